/*
 * Builds, fills and rearranges the panel that offers the next episode. The builder registered here
 * creates the subviews and constraints in code, stores them in the outlets and then wakes the
 * panel, which styles its two buttons. After that, configuring puts an item's texts and countdown
 * into the labels, and each layout pass queues one of two arrangements that switch the stored
 * constraints for casting or local playback. Both arrangements work on the same outlets, so each
 * has to undo what the other one set. Taps are passed to a weakly held delegate, and the outlets
 * are tested before use, so a missing one skips its step.
 */
#include "MoviePlayer/VLChainPlayNextEpisodeView.h"

#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "MoviePlayer/CountdownTimerLabel.h"
#include "MoviePlayer/VLChainPlayView.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "foundation/RunLoop.h"
#include "graphics/AttributedString.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/Nib.h"

// Item and delegate are cleared before the base initialiser runs, so a layout or other callback it
// might trigger finds neither.
void VLChainPlayNextEpisodeView::initWithFrame(const gfx::Rect& frame) {
    item_.reset();
    delegate_.reset();
    ui::View::initWithFrame(frame);
}

// Styling has to wait for this call because setup() reads the button outlets, which the builder
// fills in just before waking the panel.
void VLChainPlayNextEpisodeView::awakeFromNib() {
    ui::View::awakeFromNib();
    setup();
}

// Sets plain values and keeps no state, so running it again gives the same look. Colours and
// titles are set for the Normal state; the faded look of a disabled "Watch Credits" comes from
// VLChainPlayView::disableWatchCreditsButton(), which changes the alpha instead.
void VLChainPlayNextEpisodeView::setup() {
    // Fixed colours: the panel does not follow the profile's theme.
    if (watchEpisodeButton) {
        watchEpisodeButton->setTitleColor(gfx::Color::white(), ui::ControlState::Normal);
        watchEpisodeButton->setBackgroundColor(LumenoTheme::dezodiBlueColor());
        watchEpisodeButton->layer()->setCornerRadius(5.0);
        watchEpisodeButton->setTitle(localized("Watch Now"), ui::ControlState::Normal);
    }
    if (castingWatchCreditsButton) {
        castingWatchCreditsButton->setTitleColor(LumenoTheme::obsidianColor(), ui::ControlState::Normal);
        castingWatchCreditsButton->setBackgroundColor(LumenoTheme::slabColor());
        castingWatchCreditsButton->layer()->setCornerRadius(5.0);
        castingWatchCreditsButton->setTitle(localized("Watch Credits"), ui::ControlState::Normal);
    }
}

// delegate() locks the weak pointer, and target keeps the controller alive until the call returns.
// If the controller is already gone, the tap does nothing.
void VLChainPlayNextEpisodeView::watchEpisodeTapped() {
    if (auto target = delegate()) target->playNextEpisode();
}

// Choosing the credits means giving up the overlay, so this sends the same delegate message as
// VLChainPlayView::dismissChainPlay(). The panel does not hide itself.
void VLChainPlayNextEpisodeView::watchCreditsTapped() {
    if (auto target = delegate()) target->dismissChainPlay();
}

// A null item is accepted: the description becomes empty, the title line shrinks to a single space
// and item_ is cleared. The duration is shown once, as the starting value; later values reach the
// label through VLChainPlayView::updateCountdown().
void VLChainPlayNextEpisodeView::configureWithItem(const std::shared_ptr<VLItem>& item,
                                                   std::int64_t duration) {
    const double titleSize = isPad() ? 40 : 30;
    if (nextEpisodeCountdownLabel) {
        nextEpisodeCountdownLabel->setFontSize(16);
        nextEpisodeCountdownLabel->updateCountdownLabelWithTimeLeft(duration);
    }
    const auto white = gfx::Color::white();
    if (nextEpisodeDescriptionLabel) {
        gfx::AttributedString description;
        description.append(item ? item->itemDescription() : std::string(),
                           {{gfx::kForegroundColorAttribute, white},
                            {gfx::kFontAttribute, gfx::Font::system(16, gfx::FontWeight::Regular)}});
        nextEpisodeDescriptionLabel->setAttributedText(std::move(description));
    }
    // The title line is two runs in one string, so that number and title can differ in colour and
    // weight. Episode 4 called "Home" gives "4" in blue medium type followed by " Home" in light
    // white. Without an episode number the first run is empty and the line starts with the space.
    if (nextEpisodeTitleLabel) {
        std::string number;
        if (item)
            if (auto episode = item->episodeInSeason()) number = std::to_string(*episode);
        const std::string title = item ? VLItemClassification::episodeTitle(*item).value_or("") : "";
        gfx::AttributedString text;
        text.append(number, {{gfx::kForegroundColorAttribute, LumenoTheme::dezodiBlueColor()},
                             {gfx::kFontAttribute, gfx::Font::system(titleSize, gfx::FontWeight::Medium)}});
        text.append(" " + title,
                    {{gfx::kForegroundColorAttribute, white},
                     {gfx::kFontAttribute, gfx::Font::system(titleSize, gfx::FontWeight::Light)}});
        nextEpisodeTitleLabel->setAttributedText(std::move(text));
    }
    item_ = item;
    // Reverts what VLChainPlayView::disableWatchCreditsButton() did for the previous item. Without
    // this the button would stay faded and dead for the next episode.
    if (castingWatchCreditsButton) {
        castingWatchCreditsButton->setEnabled(true);
        castingWatchCreditsButton->setAlpha(1.0);
    }
}

// Moves just the three texts; the buttons are placed by constraints. VLChainPlayView::arrange()
// picks the side: left on a tablet, centred when casting on a phone, and otherwise left in
// portrait and right in landscape on a phone.
void VLChainPlayNextEpisodeView::alignUI(gfx::TextAlignment alignment) {
    if (nextEpisodeTitleLabel) nextEpisodeTitleLabel->setTextAlignment(alignment);
    if (nextEpisodeDescriptionLabel) nextEpisodeDescriptionLabel->setTextAlignment(alignment);
    if (nextEpisodeCountdownLabel) nextEpisodeCountdownLabel->setTextAlignment(alignment);
}

void VLChainPlayNextEpisodeView::layoutSubviews() {
    // The cast state as it is now; the arrangement itself waits for a later turn.
    const bool casting = VLChainPlayView::isReceiverConnected();
    // The queued block holds a weak reference, so a panel removed before its turn is not kept
    // alive and the block then does nothing.
    std::weak_ptr<VLChainPlayNextEpisodeView> weak = fnd::sharedSelf(this);
    fnd::dispatchMain([weak, casting] {
        if (auto self = weak.lock())
            casting ? self->applyCastingArrangement() : self->applyLocalArrangement();
    });
    // The base pass runs straight away with the constraints as they stand; the queued arrangement
    // changes them afterwards, outside this pass. Several passes may queue several blocks, which
    // is harmless because an arrangement sets fixed values rather than adding to earlier ones.
    ui::View::layoutSubviews();
}

// A tablet needs just the visible button and the wider gap, since its side-by-side constraints are
// active from the start. A phone goes on to choose between stacked and side-by-side buttons.
void VLChainPlayNextEpisodeView::applyCastingArrangement() {
    if (castingWatchCreditsButton) castingWatchCreditsButton->setHidden(false);
    if (castingSpacerWidthConstraint) castingSpacerWidthConstraint->setConstant(20);
    if (isPad()) return;
    // The label is hidden but keeps its constraints, so the countdown stays pinned beneath it.
    if (nextEpisodeDescriptionLabel) nextEpisodeDescriptionLabel->setHidden(true);
    const auto screen = fnd::Device::current().mainScreenBounds();
    // The comparison is strict, so a square screen takes the landscape branch.
    const bool portrait = screen.width < screen.height;
    auto activate = [](const ui::LayoutConstraintPtr& constraint, bool active) {
        if (constraint) constraint->setActive(active);
    };
    // Deactivate before activating, so the two arrangements never hold at once.
    if (portrait) {
        // Stacked buttons: "Watch Now" reaches the trailing edge again, and "Watch Credits" starts
        // at the leading edge 10 points below it. The fixed equal-width constraint then makes both
        // span the panel.
        activate(castingSpacerWidthConstraint, false);
        activate(castingTopAlignmentConstraint, false);
        activate(castingSpacerVerticalConstraint, true);
        activate(watchEpisodeButtonTrailingConstraint, true);
        activate(watchCreditsLeadingConstraint, true);
    } else {
        // Side by side: "Watch Now" must let go of the trailing edge to make room. With equal
        // widths and a gap of 20, a panel 320 wide leaves at most (320 - 20) / 2 = 150 for each
        // button, still above the minimum of 140.
        activate(castingSpacerVerticalConstraint, false);
        activate(watchEpisodeButtonTrailingConstraint, false);
        activate(watchCreditsLeadingConstraint, false);
        activate(castingSpacerWidthConstraint, true);
        activate(castingTopAlignmentConstraint, true);
    }
}

// Returns to a single visible button. The description comes back on both idioms, while the
// constraint switching is limited to phones because a tablet keeps its side-by-side pair.
void VLChainPlayNextEpisodeView::applyLocalArrangement() {
    if (!isPad()) {
        // The tie to "Watch Credits" has to go before "Watch Now" can fill the width. That button
        // is equally wide, at least 140, and may not pass the panel's trailing edge, so with the
        // tie active the trailing pin at priority 900 would have to give way.
        if (castingSpacerWidthConstraint) castingSpacerWidthConstraint->setActive(false);
        if (castingTopAlignmentConstraint) castingTopAlignmentConstraint->setActive(false);
        if (watchEpisodeButtonTrailingConstraint) watchEpisodeButtonTrailingConstraint->setActive(true);
    }
    if (nextEpisodeDescriptionLabel) nextEpisodeDescriptionLabel->setHidden(false);
    if (castingWatchCreditsButton) castingWatchCreditsButton->setHidden(true);
    // On a tablet this constraint is still active, so the zero closes the gap that casting had
    // opened. On a phone it is inactive by now and the value just waits.
    if (castingSpacerWidthConstraint) castingSpacerWidthConstraint->setConstant(0);
}

void VLChainPlayNextEpisodeView::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto panel = ui::View::createFromNib<VLChainPlayNextEpisodeView>();
        // A starting size; once VLChainPlayView::attachPanel() has constrained the panel to its
        // container, the container decides.
        panel->setFrame({0, 0, 320, 220});
        panel->setAccessibilityIdentifier("nextEpisodePanel");

        auto title = ui::View::createFromNib<ui::Label>();
        title->setAccessibilityIdentifier("nextEpisodeTitle");
        title->setNumberOfLines(2);
        auto description = ui::View::createFromNib<ui::Label>();
        description->setAccessibilityIdentifier("nextEpisodeDescription");
        description->setNumberOfLines(3);
        auto countdown = ui::View::createFromNib<CountdownTimerLabel>();
        countdown->setAccessibilityIdentifier("nextEpisodeCountdown");
        auto watch = ui::View::createFromNib<ui::Button>();
        watch->setAccessibilityIdentifier("watchEpisodeButton");
        auto credits = ui::View::createFromNib<ui::Button>();
        credits->setAccessibilityIdentifier("watchCreditsButton");
        // Hidden from the start, because applyCastingArrangement() is what reveals it.
        credits->setHidden(true);
        for (const auto& part : std::initializer_list<std::shared_ptr<ui::View>>{title, description,
                                                                                 countdown, watch, credits}) {
            // Otherwise the autoresizing masks would be turned into constraints of their own and
            // clash with the ones built below.
            part->setTranslatesAutoresizingMaskIntoConstraints(false);
            panel->addSubview(part);
        }

        using A = ui::LayoutAttribute;
        using R = ui::LayoutRelation;
        // Reads as a.attributeA = b.attributeB + constant, or the given inequality. For example,
        // credits Top, watch Bottom, 10 puts the credits button 10 points below the other.
        auto pin = [](const std::shared_ptr<ui::View>& a, A attributeA, const std::shared_ptr<ui::View>& b,
                      A attributeB, double constant, R relation = R::Equal) {
            return ui::LayoutConstraint::constraintWithItem(a, attributeA, relation, b, attributeB, 1,
                                                            constant);
        };
        auto size = [](const std::shared_ptr<ui::View>& v, A attribute, double constant,
                       R relation = R::Equal) {
            return ui::LayoutConstraint::constraintWithItem(v, attribute, relation, nullptr,
                                                            A::NotAnAttribute, 1, constant);
        };
        // The buttons sit at the bottom; the texts stack above them.
        auto watchBottom = pin(watch, A::Bottom, panel, A::Bottom, 0, R::LessThanOrEqual);
        // The required inequality above merely stops the button at the panel's edge; this weak
        // equality pulls it down there. With "Watch Credits" stacked below, 10 + 44 = 54 points
        // are needed under it, so the weak pull yields and the button moves up.
        auto watchAtBottom = pin(watch, A::Bottom, panel, A::Bottom, 0);
        watchAtBottom->setPriority(250);
        auto creditsBottom = pin(credits, A::Bottom, panel, A::Bottom, 0, R::LessThanOrEqual);
        // This constraint and the four created next are left out of the fixed set below. They
        // depend on idiom, orientation and casting, so they are switched one by one through the
        // outlets.
        auto watchTrailing = pin(watch, A::Trailing, panel, A::Trailing, 0);
        watchTrailing->setIdentifier("watchEpisodeButtonTrailingConstraint");
        watchTrailing->setPriority(900);
        auto spacerWidth = pin(credits, A::Leading, watch, A::Trailing, 0);
        spacerWidth->setIdentifier("castingSpacerWidthConstraint");
        auto topAlignment = pin(credits, A::Top, watch, A::Top, 0);
        topAlignment->setIdentifier("castingTopAlignmentConstraint");
        auto spacerVertical = pin(credits, A::Top, watch, A::Bottom, 10);
        spacerVertical->setIdentifier("castingSpacerVerticalConstraint");
        auto creditsLeading = pin(credits, A::Leading, panel, A::Leading, 0);
        creditsLeading->setIdentifier("watchCreditsLeadingConstraint");
        // The fixed set forms one chain from title to "Watch Now". Since the button is pulled to
        // the bottom and the title may sit lower than the panel's top, spare height collects above
        // the title. In a panel 220 high with one button, the button spans 176 to 220 and the
        // countdown ends at 164.
        panel->addConstraints({
            pin(title, A::Leading, panel, A::Leading, 0),
            pin(title, A::Trailing, panel, A::Trailing, 0),
            pin(description, A::Top, title, A::Bottom, 8),
            pin(description, A::Leading, panel, A::Leading, 0),
            pin(description, A::Trailing, panel, A::Trailing, 0),
            pin(countdown, A::Top, description, A::Bottom, 8),
            pin(countdown, A::Leading, panel, A::Leading, 0),
            pin(countdown, A::Trailing, panel, A::Trailing, 0),
            pin(watch, A::Top, countdown, A::Bottom, 12),
            pin(watch, A::Leading, panel, A::Leading, 0),
            size(watch, A::Width, 140, R::GreaterThanOrEqual),
            size(watch, A::Height, 44),
            size(credits, A::Height, 44),
            pin(credits, A::Width, watch, A::Width, 0),
            pin(credits, A::Trailing, panel, A::Trailing, 0, R::LessThanOrEqual),
            watchBottom,
            watchAtBottom,
            creditsBottom,
            pin(title, A::Top, panel, A::Top, 0, R::GreaterThanOrEqual),
        });
        // A phone starts with one full-width button and switches to the casting arrangement; a tablet
        // keeps the buttons side by side (the casting arrangement only widens the space between them,
        // and "Watch Credits" shows only while casting).
        if (isPad()) {
            spacerWidth->setActive(true);
            topAlignment->setActive(true);
        } else {
            watchTrailing->setActive(true);
        }
        watch->addTarget(panel, &VLChainPlayNextEpisodeView::watchEpisodeTapped,
                         ui::ControlEvents::TouchUpInside);
        credits->addTarget(panel, &VLChainPlayNextEpisodeView::watchCreditsTapped,
                           ui::ControlEvents::TouchUpInside);

        // The outlets have to be filled before the panel wakes, because setup() skips a null
        // button and would leave it unstyled.
        panel->nextEpisodeCountdownLabel = countdown;
        panel->nextEpisodeTitleLabel = title;
        panel->nextEpisodeDescriptionLabel = description;
        panel->watchEpisodeButton = watch;
        panel->castingWatchCreditsButton = credits;
        panel->castingTopAlignmentConstraint = topAlignment;
        panel->castingSpacerWidthConstraint = spacerWidth;
        panel->watchEpisodeButtonTrailingConstraint = watchTrailing;
        panel->castingSpacerVerticalConstraint = spacerVertical;
        panel->watchCreditsLeadingConstraint = creditsLeading;
        // The buttons wake before the panel, so the panel's own styling is applied last.
        watch->awakeFromNib();
        credits->awakeFromNib();
        panel->awakeFromNib();
        return std::static_pointer_cast<ui::View>(panel);
    });
}
