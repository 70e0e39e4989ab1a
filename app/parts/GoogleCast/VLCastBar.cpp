/*
 * Builds the bar's subviews once, then fills them from the cast manager it is bound to. Binding a
 * manager shows the current item, registers a half-second time observer and refreshes at once;
 * from then on each tick pulls text, duration, position and play state from the manager again. The
 * play/pause button only sends a command, and its picture follows at a later refresh. Attaching
 * and removing also change the scroll view's insets, so the two calls belong in pairs.
 */
#include "GoogleCast/VLCastBar.h"

#include "API/VLDiscriminator.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/VLItem.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Utilities/NSString+Utilities.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLBlurView.h"
#include "Views/VLPlayProgressBar.h"
#include "foundation/Bundle.h"
#include "foundation/Strings.h"
#include "graphics/Image.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Event.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"
#include "ui/ScrollView.h"

void VLCastBar::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        // Made at its size, so that the parts it places from its bounds get their real frames.
        auto bar = ui::View::create<VLCastBar>(gfx::Rect{{0, 0}, {320, kHeight}});
        bar->awakeFromNib();
        return std::static_pointer_cast<ui::View>(bar);
    });
}

void VLCastBar::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    setup();
}

void VLCastBar::initWithCoder() {
    ui::View::initWithCoder();
    setup();
}

// Needs the bar to be owned by a shared_ptr already, because it uses shared_from_this; that is why
// the init methods call it and no constructor does. The base initialiser runs first, as the parts
// are placed from the bounds.
void VLCastBar::setup() {
    const gfx::Rect area = bounds();
    blurView_ = ui::View::create<VLBlurView>(area);
    blurView_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                   ui::AutoresizingMask::FlexibleHeight);
    // The blur goes in first so that the label, progress bar and button added after it lie on top.
    addSubview(blurView_);
    // At 320 x 44 the label is 252 wide and 38 high: it ends at x 264, 12 points short of the
    // button, which starts at x 276.
    titleLabel_ =
        ui::View::create<ui::Label>(gfx::Rect{{12, 2}, {area.size.width - 68, area.size.height - 6}});
    titleLabel_->setNumberOfLines(2);
    titleLabel_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth);
    addSubview(titleLabel_);
    playProgressBar_ =
        ui::View::create<VLPlayProgressBar>(gfx::Rect{{0, area.size.height - 2}, {area.size.width, 2}});
    playProgressBar_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                          ui::AutoresizingMask::FlexibleTopMargin);
    addSubview(playProgressBar_);
    playPauseButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    playPauseButton_->setFrame({{area.size.width - 44, 0}, {44, 44}});
    // The flexible left margin keeps the button at the right edge when the bar is stretched beyond
    // the width it was built at.
    playPauseButton_->setAutoresizingMask(ui::AutoresizingMask::FlexibleLeftMargin);
    addSubview(playPauseButton_);
    tapGestureRecognizer_ = ui::GestureRecognizer::create<ui::TapGestureRecognizer>();
    ui::addGestureRecognizer(shared_from_this(), tapGestureRecognizer_);
    blurView_->setBlurBarStyle(ui::BarStyle::Black);
    titleLabel_->setTextColor(gfx::Color::white());
    auto self = fnd::sharedSelf(this);
    tapGestureRecognizer_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(self));
    playPauseButton_->addTarget(self, &VLCastBar::playPausedTapped, ui::ControlEvents::TouchUpInside);
}

VLCastBar::~VLCastBar() {
    // Ends the periodic callbacks that the manager would otherwise go on making for a bar that no
    // longer exists.
    if (castManager_ && periodicObserver_) castManager_->removeTimeObserver(periodicObserver_);
}

void VLCastBar::setCastManager(std::shared_ptr<VLCastManager> manager) {
    castManager_ = std::move(manager);
    configureWithAssetItem(castManager_ ? castManager_->currentCastingItem() : nullptr);
    if (castManager_ && !periodicObserver_) {
        // The callback holds the bar weakly. A strong reference would let the callback keep the
        // bar alive, and the destructor that removes the observer would not run.
        std::weak_ptr<VLCastBar> weak = fnd::sharedSelf(this);
        periodicObserver_ = castManager_->addPeriodicTimeObserverForInterval(0.5, {}, [weak] {
            if (auto self = weak.lock()) self->updateState();
        });
    }
    updateState();
}

void VLCastBar::updateState() {
    // Without a manager the bar keeps what it last showed.
    if (!castManager_) return;
    configureTextForAssetItem(castManager_->currentCastingItem());
    durationChanged(castManager_->duration());
    playbackPositionChanged(castManager_->currentPosition());
    playPauseButton_->setTintColor(LumenoTheme::dezodiBlueColor());
    auto image = gfx::Image::named(castManager_->isPlaying() ? "btn_pause" : "btn_play");
    // Template rendering makes the picture take the button's tint colour set above.
    if (image) image = image->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate);
    playPauseButton_->setImage(image, ui::ControlState::Normal);
}

void VLCastBar::playbackPositionChanged(double seconds) {
    playProgressBar_->setPlayPosition(seconds);
}

void VLCastBar::durationChanged(double seconds) {
    playProgressBar_->setDuration(seconds);
}

void VLCastBar::playPausedTapped() {
    if (!castManager_) return;
    if (castManager_->isPlaying())
        castManager_->pause();
    else
        castManager_->play();
}

bool VLCastBar::shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) {
    if (&recognizer != tapGestureRecognizer_.get()) return true;
    // The button's frame is in the bar's coordinates, so the touch is measured in the bar too. On
    // a bar 320 points wide a touch at x 290 is left to the button, while one at x 100 goes to the
    // tap recognizer.
    return !playPauseButton_->frame().contains(touch.locationInView(fnd::sharedSelf(this)));
}

// A null item leaves the text and the progress bar's item as they were, but the button image is
// still set from the play state.
void VLCastBar::configureWithAssetItem(const std::shared_ptr<VLItem>& item) {
    configureTextForAssetItem(item);
    if (item) playProgressBar_->configureWithAssetItem(*item);
    const bool playing = castManager_ && castManager_->isPlaying();
    playPauseButton_->setImage(gfx::Image::named(playing ? "btn_pause" : "btn_play"),
                               ui::ControlState::Normal);
}

void VLCastBar::configureTextForAssetItem(const std::shared_ptr<VLItem>& item) {
    if (isPad()) {
        const bool landscape = fnd::isLandscape(ui::Application::shared().statusBarOrientation());
        titleLabel_->setPreferredMaxLayoutWidth(landscape ? 980 : 724);
    }
    if (!item) return;
    std::string first;
    // An episode needs both a series and a season; anything else shows its plain title. Series
    // "Example", season "2" and episode 5 give "Example: S2 / E5" where the two letters are not
    // translated.
    if (!item->series().empty() && !item->season().empty()) {
        const std::string episode = item->episodeInSeason() ? std::to_string(*item->episodeInSeason()) : "";
        first = fnd::formatTemplate(
            "%@: %@%@ / %@%@", {item->series(), localized("S"), item->season(), localized("E"), episode});
    } else {
        first = item->title();
    }
    // A preferred width of zero or less counts as unset, and the label's present width is used
    // instead. If that is zero as well, the title is left uncut below.
    double width = titleLabel_->preferredMaxLayoutWidth();
    if (width <= 0) width = titleLabel_->bounds().size.width;
    const gfx::Font regular = LumenoTheme::regularFontWithSize(14);
    const gfx::Font light = LumenoTheme::lightFontWithSize(12);
    std::string device;
    // The running session's device is preferred; the connected device is the fallback, and with
    // neither the name is empty.
    if (castManager_ && castManager_->deviceManager())
        device = castManager_->deviceManager()->device().friendlyName;
    else if (castManager_ && castManager_->connectedDevice())
        device = castManager_->connectedDevice()->friendlyName;
    gfx::AttributedString text;
    // The title is cut to one line's width because the label has just two lines, and a wrapped
    // title would push the receiver's name off the second.
    text.append(width > 0 ? Utilities::vantor_truncateToWidth(first, width, regular) : first,
                {{gfx::kFontAttribute, regular}});
    text.append("\n" + fnd::formatTemplate(localized("Casting to %@"), {device}),
                {{gfx::kFontAttribute, light}});
    titleLabel_->setAttributedText(text);
}

void VLCastBar::attachToSuperView(const std::shared_ptr<ui::View>& view,
                                  const std::shared_ptr<ui::ScrollView>& scrollView) {
    if (!view) return;
    // Attaching again to the same view skips this block, so the constraints are not added twice.
    if (superview() != view) {
        view->addSubview(shared_from_this());
        // Otherwise the autoresizing mask would be turned into constraints that compete with the
        // ones added here.
        setTranslatesAutoresizingMaskIntoConstraints(false);
        ui::VisualFormatViews views{{"bar", shared_from_this()}};
        view->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("|[bar]|", {}, {}, views));
        view->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("V:[bar]|", {}, {}, views));
        // The vertical format pins just the bottom edge, so the height has to come from this
        // constraint.
        addConstraint(ui::LayoutConstraint::constraintWithItem(
            shared_from_this(), ui::LayoutAttribute::Height, ui::LayoutRelation::Equal, nullptr,
            ui::LayoutAttribute::NotAnAttribute, 1, kHeight));
    }
    // This runs even when the bar was already in the view, so each call with a scroll view needs
    // one matching removal.
    if (scrollView) adjustInsets(*scrollView, kHeight);
}

void VLCastBar::removeFromSuperviewAdjustingScrollView(const std::shared_ptr<ui::ScrollView>& scrollView) {
    removeFromSuperview();
    if (scrollView) adjustInsets(*scrollView, -kHeight);
}

// Changes the insets by a difference instead of setting them, so that space reserved by others is
// kept: a bottom inset of 20 becomes 64 on attaching and 20 again on removal. The scroll indicator
// gets the same change, to end where the content does.
void VLCastBar::adjustInsets(ui::ScrollView& scrollView, double delta) {
    gfx::EdgeInsets content = scrollView.contentInset();
    content.bottom += delta;
    scrollView.setContentInset(content);
    gfx::EdgeInsets indicators = scrollView.scrollIndicatorInsets();
    indicators.bottom += delta;
    scrollView.setScrollIndicatorInsets(indicators);
}
