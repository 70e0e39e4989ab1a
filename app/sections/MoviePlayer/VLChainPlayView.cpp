/*
 * Lays out the next-episode overlay and connects it to the panel inside it. The registered builder
 * creates the picture area, artwork and content area, fills the outlets and wakes the overlay,
 * which then loads the panel into the content area. From there, configuration, countdown values
 * and the delegate are handed down to the panel. Layout passes queue an arrangement on the main
 * queue, which switches five stored constraints according to idiom, orientation and cast state. As
 * those constraints carry over from one pass to the next, a branch has to restore what another one
 * released.
 */
#include "MoviePlayer/VLChainPlayView.h"

#include "GoogleCast/VLCastManager.h"
#include "Model/ProfileManager.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLThumbnail.h"
#include "MoviePlayer/CountdownTimerLabel.h"
#include "MoviePlayer/VLChainPlayNextEpisodeView.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/Theme.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/UIView+AutoLayoutHelpers.h"
#include "foundation/Device.h"
#include "foundation/RunLoop.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"

// Static, so the panel can ask without knowing its overlay. The two ask at different moments: the
// panel during its layout pass, the overlay when its queued arrangement runs.
bool VLChainPlayView::isReceiverConnected() {
    const auto& manager = VLAppEnvironment::current().castManager();
    return manager && manager->isConnected();
}

void VLChainPlayView::initWithFrame(const gfx::Rect& frame) {
    delegate_.reset();
    item_.reset();
    ui::View::initWithFrame(frame);
}

// The panel goes into chainPlayContentContainer, so the builder must have set that outlet before
// this call.
void VLChainPlayView::awakeFromNib() {
    ui::View::awakeFromNib();
    attachPanel();
}

// Loads the panel by name, which requires its nib to be registered already. If the panel or the
// container is missing, countdownView stays null and the methods that use it do nothing.
void VLChainPlayView::attachPanel() {
    auto panel = ui::loadInstanceFromNib<VLChainPlayNextEpisodeView>(VLChainPlayNextEpisodeView::kNibName);
    if (!panel || !chainPlayContentContainer) return;
    countdownView = panel;
    // The delegate is often still empty at this point; setDelegate() passes a later one on to the
    // panel.
    panel->setDelegate(delegate_);
    AutoLayoutHelpers::addSubviewAndConstrainToBounds(*chainPlayContentContainer, panel);
    // Arranges once without waiting for a layout pass, so the new panel does not stay in the
    // builder's default arrangement.
    queueArrangement();
}

// Works in either order: kept here for a panel attached later, and passed on at once to one that
// exists.
void VLChainPlayView::setDelegate(const std::weak_ptr<ChainPlayDelegate>& delegate) {
    delegate_ = delegate;
    if (countdownView) countdownView->setDelegate(delegate);
}

void VLChainPlayView::layoutSubviews() {
    if (countdownView) queueArrangement();
    ui::View::layoutSubviews();
}

// The block holds the overlay weakly, so an overlay dismissed before its turn is neither kept
// alive nor arranged.
void VLChainPlayView::queueArrangement() {
    std::weak_ptr<VLChainPlayView> weak = fnd::sharedSelf(this);
    fnd::dispatchMain([weak] {
        if (auto self = weak.lock()) self->arrange();
    });
}

// Reads screen, idiom and cast state afresh, so a late or repeated run still fits the current
// situation.
void VLChainPlayView::arrange() {
    auto panel = countdownView;
    if (!panel) return;
    const auto screen = fnd::Device::current().mainScreenBounds();
    const double w = screen.width;
    // Both tests are strict, so a square screen is neither portrait nor landscape and falls into
    // the else branches below.
    const bool portrait = w < screen.height;
    const bool landscape = screen.height < w;
    const bool pad = isPad();
    auto& top = chainPlayContentContainerTopConstraint;
    auto& leading = chainPlayContentContainerLeadingConstraint;
    auto& width = chainPlayContentContainerWidthConstraint;
    auto& trailing = chainPlayContentContainerTrailingConstraint;
    auto& bottom = chainPlayContentContainerBottomConstraint;
    // Checked before the first change, so an overlay lacking one of the five constraints is left
    // as it was instead of half arranged.
    if (!top || !leading || !width || !trailing || !bottom) return;

    if (pad) {
        if (ipadBackgroundOverlayImageView) {
            ipadBackgroundOverlayImageView->setImage(
                gfx::Image::named(portrait ? "img_ipad_portrait_background_chainplay"
                                           : "img_ipad_landscape_background_chainplay"));
        }
        panel->alignUI(gfx::TextAlignment::Left);
        // A share of the screen width: 768 points in portrait give 576, 1024 in landscape give
        // 614.4.
        width->setConstant(w * (portrait ? 0.75 : 0.6));
        // Trailing is released before the width is switched on, since leading, width and trailing
        // together would fix the horizontal extent twice.
        trailing->setActive(false);
        width->setActive(true);
        if (ipadBackgroundOverlayImageView) ipadBackgroundOverlayImageView->setNeedsDisplay();
    }
    if (isReceiverConnected()) {
        // The player's controls stay up while casting (a seek dismisses the receiver's countdown):
        // on a phone the panel keeps clear of them in portrait too.
        bottom->setConstant(landscape || !pad ? kCastingBottomMargin : 10);
        if (pad) {
            panel->alignUI(gfx::TextAlignment::Left);
            leading->setConstant(10);
            trailing->setActive(false);
            // In portrait the bottom is released, so the area hangs below the picture and the
            // low-priority zero height keeps it as short as its content allows. In landscape it is
            // held 64 points above the overlay's bottom edge.
            bottom->setActive(landscape);
        } else {
            panel->alignUI(gfx::TextAlignment::Center);
            if (landscape) {
                // The side insets grow with the screen: a width of 800 gives 80 points on either
                // side.
                leading->setConstant(w * 0.1);
                trailing->setConstant(w * 0.1);
                // The local landscape branch below releases the leading constraint, so it has to
                // be switched on again when casting starts in that orientation.
                leading->setActive(true);
                trailing->setActive(true);
            } else {
                leading->setConstant(10);
                trailing->setConstant(10);
                trailing->setActive(true);
            }
        }
        return;
    }
    if (!pad) {
        if (portrait) {
            // Portrait on a phone: the area spans the screen between its side insets, 20 points
            // below the picture. The width goes first because it would compete with leading and
            // trailing.
            width->setActive(false);
            top->setActive(true);
            leading->setActive(true);
            panel->alignUI(gfx::TextAlignment::Left);
        } else {
            // Landscape on a phone: without top and leading, the area hangs from the trailing and
            // bottom edges with 60 % of the width. On a screen 800 wide that is 480 points ending
            // 10 from the right, with the texts aligned to that side.
            top->setActive(false);
            leading->setActive(false);
            width->setConstant(w * 0.6);
            width->setActive(true);
            panel->alignUI(gfx::TextAlignment::Right);
        }
    }
    // Common end of the local branches. It takes back the margins set while casting, such as the
    // 64 at the bottom, and reactivates the bottom constraint that a tablet in portrait releases
    // while casting.
    leading->setConstant(10);
    trailing->setConstant(10);
    bottom->setConstant(10);
    bottom->setActive(true);
}

void VLChainPlayView::configureWithItem(const std::shared_ptr<VLItem>& item, std::int64_t duration) {
    item_ = item;
    auto theme = ProfileManager::activeProfile() == ProfileType::Kids ? KidsModeTheme::singleton()
                                                                      : AdultModeTheme::singleton();
    if (chainPlayImageView) {
        // The placeholder goes in before the image is requested, so it cannot cover artwork that
        // has already arrived. It is also applied when there is no item or no poster address.
        theme->applyToPlaceholderImageView(*chainPlayImageView);
        if (item)
            if (auto url = VLItemClassification::imageURLForType(*item, VLImageType::PosterLarge))
                VLNetworking::setImageWithURLConstrainedToSize(chainPlayImageView, url->absoluteString(),
                                                               chainPlayImageView->frame().size);
    }
    // A null item is passed on too; the panel then shows empty texts.
    if (countdownView) countdownView->configureWithItem(item, duration);
}

// Touches nothing but the countdown label, so the texts and the state of the credits button
// survive each update.
void VLChainPlayView::updateCountdown(std::int64_t timeLeft) {
    if (countdownView && countdownView->nextEpisodeCountdownLabel)
        countdownView->nextEpisodeCountdownLabel->updateCountdownLabelWithTimeLeft(timeLeft);
}

// The overlay does not remove itself; it asks the delegate, and without one nothing happens.
void VLChainPlayView::dismissChainPlay() {
    if (auto target = delegate()) target->dismissChainPlay();
}

// Returns early when not casting, as the button is hidden then. Disabling stops the taps and the
// alpha shows it; the panel's configureWithItem() restores both.
void VLChainPlayView::disableWatchCreditsButton() {
    if (!countdownView || !isReceiverConnected()) return;
    if (auto& button = countdownView->castingWatchCreditsButton) {
        button->setEnabled(false);
        button->setAlpha(kDisabledCreditsAlpha);
    }
}

// "Watch Now" takes the focus; before a panel is attached the result is null.
std::shared_ptr<ui::View> VLChainPlayView::preferredFocusedView() const {
    return countdownView ? countdownView->watchEpisodeButton : nullptr;
}

void VLChainPlayView::registerNib() {
    // The panel's nib comes first because waking an overlay loads the panel by name.
    VLChainPlayNextEpisodeView::registerNib();
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto overlay = ui::View::createFromNib<VLChainPlayView>();
        overlay->setFrame({0, 0, 375, 623});
        overlay->setAccessibilityIdentifier("chainPlayView");
        overlay->setBackgroundColor(gfx::Color::black());
        overlay->setClipsToBounds(true);

        auto background = ui::View::createFromNib<ui::ImageView>();
        background->setContentMode(ui::ContentMode::ScaleAspectFill);
        background->setHidden(!isPad());
        auto artworkContainer = ui::View::createFromNib<ui::View>();
        // The fade sits on the container, so the artwork view keeps its own alpha. Over the black
        // overlay the picture shows at 35 % strength.
        artworkContainer->setAlpha(0.35);
        auto artwork = ui::View::createFromNib<ui::ImageView>();
        artwork->setAccessibilityIdentifier("chainPlayImage");
        artwork->setContentMode(ui::ContentMode::ScaleAspectFill);
        artwork->setClipsToBounds(true);
        auto video = ui::View::createFromNib<ui::View>();
        video->setAccessibilityIdentifier("chainPlayVideoContainer");
        auto content = ui::View::createFromNib<ui::View>();
        content->setAccessibilityIdentifier("chainPlayContent");
        for (const auto& part :
             std::initializer_list<std::shared_ptr<ui::View>>{background, artworkContainer, video, content}) {
            part->setTranslatesAutoresizingMaskIntoConstraints(false);
            overlay->addSubview(part);
        }
        AutoLayoutHelpers::addSubviewAndConstrainToBounds(*overlay, background);
        AutoLayoutHelpers::addSubviewAndConstrainToBounds(*overlay, artworkContainer);
        AutoLayoutHelpers::addSubviewAndConstrainToBounds(*artworkContainer, artwork);
        // The order of these two calls matters: the artwork goes to the back first, then the
        // background goes behind it. From back to front that gives background, artwork, picture
        // area, content.
        overlay->sendSubviewToBack(artworkContainer);
        overlay->sendSubviewToBack(background);

        using A = ui::LayoutAttribute;
        using R = ui::LayoutRelation;
        auto pin = [](const std::shared_ptr<ui::LayoutItem>& a, A attributeA,
                      const std::shared_ptr<ui::LayoutItem>& b, A attributeB, double constant,
                      R relation = R::Equal, double multiplier = 1) {
            return ui::LayoutConstraint::constraintWithItem(a, attributeA, relation, b, attributeB,
                                                            multiplier, constant);
        };
        // The picture: 16:9 from the top left, as wide as it may be within 40 % of the height.
        auto videoWidth = pin(video, A::Width, overlay, A::Width, -20);
        // Weaker than the required height limit, so it yields on wide screens. At 375 by 623 the
        // width is 355 and the height about 200, within the limit of 249. At 800 by 400 the limit
        // is 160, so the width drops to about 284 instead of 780.
        videoWidth->setPriority(500);
        overlay->addConstraints({
            pin(video, A::Leading, overlay, A::Leading, 10),
            pin(video, A::Top, overlay, A::Top, 0),
            pin(video, A::Width, video, A::Height, 0, R::Equal, 16.0 / 9.0),
            pin(video, A::Height, overlay, A::Height, 0, R::LessThanOrEqual, 0.4),
            videoWidth,
        });
        // The content area: the five switched constraints, and a low pull that keeps it to its content.
        auto top = pin(content, A::Top, video, A::Bottom, 20);
        top->setIdentifier("chainPlayContentContainerTopConstraint");
        auto leading = pin(content, A::Leading, overlay, A::Leading, 10);
        leading->setIdentifier("chainPlayContentContainerLeadingConstraint");
        auto width = ui::LayoutConstraint::constraintWithItem(content, A::Width, R::Equal, nullptr,
                                                              A::NotAnAttribute, 1, 225);
        // Not in the list added below, so it stays inactive until arrange() uses it, and arrange()
        // replaces the 225 before switching it on.
        width->setIdentifier("chainPlayContentContainerWidthConstraint");
        width->setPriority(999);
        // The overlay is the first item here, so a positive constant is an inset: the content ends
        // 10 points before the overlay does. The bottom constraint is built the same way.
        auto trailing = pin(overlay, A::Trailing, content, A::Trailing, 10);
        trailing->setIdentifier("chainPlayContentContainerTrailingConstraint");
        trailing->setPriority(999);
        auto bottom = pin(overlay, A::Bottom, content, A::Bottom, 10);
        bottom->setIdentifier("chainPlayContentContainerBottomConstraint");
        // Asks for zero height at a very low priority, which pulls the area in around its content
        // whenever nothing stronger fixes its height.
        auto hug = ui::LayoutConstraint::constraintWithItem(content, A::Height, R::Equal, nullptr,
                                                            A::NotAnAttribute, 1, 0);
        hug->setPriority(ui::LayoutPriorities::fittingSizeLevel);
        // The minimum distance of 10 below the picture is permanent, so it still holds when
        // arrange() releases the top constraint on a phone in landscape.
        overlay->addConstraints({top, leading, trailing, bottom, hug,
                                 pin(content, A::Top, video, A::Bottom, 10, R::GreaterThanOrEqual)});

        overlay->videoContainerView = video;
        overlay->chainPlayImageView = artwork;
        overlay->chainPlayImageContainer = artworkContainer;
        overlay->chainPlayContentContainer = content;
        overlay->chainPlayContentContainerTopConstraint = top;
        overlay->chainPlayContentContainerLeadingConstraint = leading;
        overlay->chainPlayContentContainerWidthConstraint = width;
        overlay->chainPlayContentContainerTrailingConstraint = trailing;
        overlay->chainPlayContentContainerBottomConstraint = bottom;
        overlay->ipadBackgroundOverlayImageView = background;
        overlay->backgroundOverlayImageView = background;
        // Must follow the outlet assignments: waking attaches the panel to the container and
        // queues the first arrangement, which needs the five constraints.
        overlay->awakeFromNib();
        return std::static_pointer_cast<ui::View>(overlay);
    });
}
