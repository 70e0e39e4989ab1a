/*
 * Builds the key-art view in code and keeps its casting overlay in step with the cast manager. The
 * registered builder creates the subviews and constraints and then runs awakeFromNib, which
 * subscribes to the cast notifications; the owner then hands over an item. That call and both
 * notifications end in configureChromecastState, which works out the overlay, the spinner and the
 * periodic observer afresh from isBeingCast. While the observer is held, its ticks move the
 * progress bar through updatePlayPosition; it is given back when this item is no longer being cast
 * or the view is destroyed.
 */
#include "Series/VLEpisodeThumbnail.h"

#include <cmath>

#include "GoogleCast/VLCastManager.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Theme/Theme.h"
#include "Theme/UIView+Borders.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/UIView+AutoLayoutHelpers.h"
#include "Views/VLActivityIndicatorView.h"
#include "Views/VLPlayProgressBar.h"
#include "foundation/Strings.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"

namespace {

using ui::LayoutAttribute;
using ui::LayoutConstraint;
using ui::LayoutRelation;

// The builder starts the bar at the phone height; configureWithAssetItem then picks one of the two
// for the idiom.
constexpr double kPadProgressHeight = 11;
constexpr double kPhoneProgressHeight = 5;
constexpr double kSpinnerHeight = 50;
// Negative moves the label up from the middle. For a label 20 high its bottom is then at -34 + 10
// = -24, and the 50-high spinner, hung 10 below it, covers -14 to 36, so the pair sits roughly
// centred.
constexpr double kSpinnerCenterOffset = -34;
constexpr double kDarkenedOpacity = 0.5;

// Equality with multiplier 1: a's attribute equals b's plus the constant. Constraints that need a
// ratio or an inequality are written out in full below.
ui::LayoutConstraintPtr episodeThumbnailPin(const std::shared_ptr<ui::View>& a, LayoutAttribute attributeA,
                                            const std::shared_ptr<ui::View>& b, LayoutAttribute attributeB,
                                            double constant = 0) {
    return LayoutConstraint::constraintWithItem(a, attributeA, LayoutRelation::Equal, b, attributeB, 1,
                                                constant);
}

// With no second item the constant alone is the size. Callers add the result to the view itself,
// not to its parent.
ui::LayoutConstraintPtr size(const std::shared_ptr<ui::View>& view, LayoutAttribute attribute,
                             double constant) {
    return LayoutConstraint::constraintWithItem(view, attribute, LayoutRelation::Equal, nullptr,
                                                LayoutAttribute::NotAnAttribute, 1, constant);
}

// Looked up on each call and not kept, so a manager replaced in the environment is picked up at
// the next use. It can be null.
std::shared_ptr<VLCastManager> castManager() {
    return VLAppEnvironment::current().castManager();
}

}  // namespace

// The nib: logo, key art and darkening layer filling the view; the play button in the middle; the
// casting label and the spinner below it (the label rises by the centre constraint to make room); the
// progress bar along the bottom.
void VLEpisodeThumbnail::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto view = ui::View::createFromNib<VLEpisodeThumbnail>();
        view->setTag(kTag);
        // Only a starting size, about 16:9 (375 / 211 = 1.78); in the episode screen the cell's
        // edge constraints decide the real one.
        view->setFrame({0, 0, 375, 211});
        view->setAccessibilityIdentifier("episodeThumbnail");
        auto& v = *view;

        // Subviews are stacked in the order they are added. The logo goes in first, so the key art
        // covers it once an image is there.
        v.logoImage_ = ui::View::createFromNib<ui::ImageView>();
        v.logoImage_->setTranslatesAutoresizingMaskIntoConstraints(false);
        v.logoImage_->setContentMode(ui::ContentMode::ScaleAspectFit);
        view->addSubview(v.logoImage_);
        // Centred at 40% of each dimension: in the 375 by 211 starting frame the logo gets 150 by
        // 84.4, and aspect-fit keeps its proportions inside that.
        view->addConstraints({
            episodeThumbnailPin(v.logoImage_, LayoutAttribute::CenterX, view, LayoutAttribute::CenterX),
            episodeThumbnailPin(v.logoImage_, LayoutAttribute::CenterY, view, LayoutAttribute::CenterY),
            LayoutConstraint::constraintWithItem(v.logoImage_, LayoutAttribute::Width, LayoutRelation::Equal,
                                                 view, LayoutAttribute::Width, 0.4, 0),
            LayoutConstraint::constraintWithItem(v.logoImage_, LayoutAttribute::Height, LayoutRelation::Equal,
                                                 view, LayoutAttribute::Height, 0.4, 0),
        });

        v.thumbnail_ = ui::View::createFromNib<ui::ImageView>();
        v.thumbnail_->setContentMode(ui::ContentMode::ScaleAspectFill);
        // Aspect-fill draws past the bounds when the image and the view differ in shape, so the
        // overflow has to be cut off.
        v.thumbnail_->setClipsToBounds(true);
        v.thumbnail_->setAccessibilityIdentifier("keyArt");
        AutoLayoutHelpers::addSubviewAndConstrainToBounds(*view, v.thumbnail_);

        v.darkenBackgroundView_ = ui::View::createFromNib<ui::View>();
        v.darkenBackgroundView_->setBackgroundColor(gfx::Color::black());
        // Stays invisible until configureChromecastState raises it for casting. It lies above the
        // art but below the play button, which therefore is not dimmed.
        v.darkenBackgroundView_->setAlpha(0);
        // The layer covers the whole view, even at half opacity, and must not take touches.
        v.darkenBackgroundView_->setUserInteractionEnabled(false);
        AutoLayoutHelpers::addSubviewAndConstrainToBounds(*view, v.darkenBackgroundView_);

        v.playButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
        v.playButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
        v.playButton_->setAccessibilityIdentifier("playButton");
        v.playButton_->setAccessibilityLabel("Play");
        view->addSubview(v.playButton_);
        const double playSize = isPad() ? 100 : 70;
        view->addConstraints({
            episodeThumbnailPin(v.playButton_, LayoutAttribute::CenterX, view, LayoutAttribute::CenterX),
            episodeThumbnailPin(v.playButton_, LayoutAttribute::CenterY, view, LayoutAttribute::CenterY),
        });
        v.playButton_->addConstraints({size(v.playButton_, LayoutAttribute::Width, playSize),
                                       size(v.playButton_, LayoutAttribute::Height, playSize)});

        v.chromecastLabel_ = ui::View::createFromNib<ui::Label>();
        v.chromecastLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
        v.chromecastLabel_->setTextColor(gfx::Color::white());
        v.chromecastLabel_->setFont(gfx::Font::named("HelveticaNeue-Medium", isPad() ? 20 : 16));
        v.chromecastLabel_->setTextAlignment(gfx::TextAlignment::Center);
        v.chromecastLabel_->setNumberOfLines(2);
        v.chromecastLabel_->setAlpha(0);
        v.chromecastLabel_->setAccessibilityIdentifier("chromecastLabel");
        view->addSubview(v.chromecastLabel_);
        // Kept as a member because its constant is the one thing that changes when the spinner
        // needs room: 0 at rest, kSpinnerCenterOffset while it spins.
        v.centerLayoutConstraint_ =
            episodeThumbnailPin(v.chromecastLabel_, LayoutAttribute::CenterY, view, LayoutAttribute::CenterY);
        v.centerLayoutConstraint_->setIdentifier("centerLayoutConstraint");
        // The label is at most the view's width less 30, so at 375 it stops at 345, leaving 15 on
        // each side. A longer receiver name wraps onto the second line.
        view->addConstraints({
            v.centerLayoutConstraint_,
            episodeThumbnailPin(v.chromecastLabel_, LayoutAttribute::CenterX, view, LayoutAttribute::CenterX),
            LayoutConstraint::constraintWithItem(v.chromecastLabel_, LayoutAttribute::Width,
                                                 LayoutRelation::LessThanOrEqual, view,
                                                 LayoutAttribute::Width, 1, -30),
        });

        v.loadingView_ = ui::View::createFromNib<VLActivityIndicatorView>();
        v.loadingView_->setTranslatesAutoresizingMaskIntoConstraints(false);
        v.loadingView_->setAlpha(0);
        v.loadingView_->setAccessibilityIdentifier("castingSpinner");
        view->addSubview(v.loadingView_);
        // Collapsed to zero height until casting needs it; the width stays at 50 throughout, so
        // only the height has to be switched.
        v.loadingViewHeightConstraint_ = size(v.loadingView_, LayoutAttribute::Height, 0);
        v.loadingViewHeightConstraint_->setIdentifier("loadingViewHeightConstraint");
        v.loadingView_->addConstraints(
            {v.loadingViewHeightConstraint_, size(v.loadingView_, LayoutAttribute::Width, kSpinnerHeight)});
        view->addConstraints({
            episodeThumbnailPin(v.loadingView_, LayoutAttribute::CenterX, view, LayoutAttribute::CenterX),
            episodeThumbnailPin(v.loadingView_, LayoutAttribute::Top, v.chromecastLabel_,
                                LayoutAttribute::Bottom, 10),
        });

        v.playProgressBar_ = ui::View::createFromNib<VLPlayProgressBar>();
        v.playProgressBar_->setTranslatesAutoresizingMaskIntoConstraints(false);
        v.playProgressBar_->setAccessibilityIdentifier("playProgressBar");
        view->addSubview(v.playProgressBar_);
        v.playProgressHeightConstraint_ =
            size(v.playProgressBar_, LayoutAttribute::Height, kPhoneProgressHeight);
        v.playProgressHeightConstraint_->setIdentifier("playProgressHeightConstraint");
        v.playProgressBar_->addConstraint(v.playProgressHeightConstraint_);
        view->addConstraints({
            episodeThumbnailPin(v.playProgressBar_, LayoutAttribute::Leading, view, LayoutAttribute::Leading),
            episodeThumbnailPin(v.playProgressBar_, LayoutAttribute::Trailing, view,
                                LayoutAttribute::Trailing),
            episodeThumbnailPin(v.playProgressBar_, LayoutAttribute::Bottom, view, LayoutAttribute::Bottom),
        });

        // Must come last: it runs setup(), and by now all subviews are in place. The local shared
        // pointer already owns the view, which setup() needs to take a weak pointer to it.
        view->awakeFromNib();
        return std::static_pointer_cast<ui::View>(view);
    });
}

// A view made this way has no subviews from the builder, so their pointers stay null. That is why
// the methods below test each one before use.
void VLEpisodeThumbnail::initWithFrame(const gfx::Rect& frame) {
    View::initWithFrame(frame);
    setup();
}

void VLEpisodeThumbnail::awakeFromNib() {
    View::awakeFromNib();
    setup();
}

// The observer was registered with the manager, not with this view, so it has to be given back
// before the view goes.
VLEpisodeThumbnail::~VLEpisodeThumbnail() {
    removePeriodicObserver();
}

// Both subscriptions take the notification from any sender and hold the view weakly, so they do
// not keep it alive. Running this again replaces the stored subscriptions.
void VLEpisodeThumbnail::setup() {
    std::weak_ptr<VLEpisodeThumbnail> weak = fnd::sharedSelf(this);
    auto& center = fnd::NotificationCenter::defaultCenter();
    castStateObserver_ = center.addObserver(
        kVTLMCastStateChanged, nullptr, weak,
        [](VLEpisodeThumbnail& self, const fnd::Notification&) { self.castStateChanged(); });
    castStatusObserver_ = center.addObserver(
        kVTLMCastStatusChanged, nullptr, weak,
        [](VLEpisodeThumbnail& self, const fnd::Notification&) { self.castStatusChanged(); });
}

void VLEpisodeThumbnail::configureWithAssetItem(const std::shared_ptr<VLItem>& item) {
    // A null item leaves the earlier item and everything shown for it as they were.
    if (!item) return;
    assetItem_ = item;
    const bool pad = isPad();
    if (playProgressHeightConstraint_)
        playProgressHeightConstraint_->setConstant(pad ? kPadProgressHeight : kPhoneProgressHeight);
    if (pad) Borders::addBorder(*this);
    if (playProgressBar_) playProgressBar_->configureWithAssetItem(*item);
    if (thumbnail_) {
        // The image already on show is passed along with the new URL. An item without a URL for
        // this type leaves the thumbnail as it is.
        if (auto url = VLItemClassification::imageURLForType(*item, VLImageType::MoviePoster))
            VLNetworking::setImageWithURL(thumbnail_, url->absoluteString(), thumbnail_->image(), nullptr,
                                          nullptr);
    }
    if (logoImage_) Theme::forActiveProfile()->applyToPlaceholderImageView(*logoImage_);
    if (playButton_) playButton_->setImage(gfx::Image::named(kPlayImageName), ui::ControlState::Normal);
    // Comes last because it compares assetItem_ with the casting item, and it may take the play
    // icon just set away again.
    configureChromecastState();
}

// Items are matched by guid and not by pointer, so another object for the same episode counts too.
// Without a manager or an item the answer is false.
bool VLEpisodeThumbnail::isBeingCast() const {
    auto manager = castManager();
    if (!manager || !assetItem_) return false;
    const auto& casting = manager->currentCastingItem();
    return casting && casting->guid() == assetItem_->guid() && manager->isCasting() &&
           manager->isInPlaybackState();
}

// Only the icon is removed during casting; the button is not disabled here and still takes taps.
void VLEpisodeThumbnail::configurePlayButton() {
    if (!playButton_) return;
    playButton_->setImage(isBeingCast() ? nullptr : gfx::Image::named(kPlayImageName),
                          ui::ControlState::Normal);
}

// Can be called any number of times: each run sets every part for the present state, whatever the
// state before.
void VLEpisodeThumbnail::configureChromecastState() {
    configurePlayButton();
    // Used only in the casting branch, where isBeingCast has already found a manager, so it is not
    // tested again.
    auto manager = castManager();
    if (isBeingCast()) {
        if (darkenBackgroundView_) darkenBackgroundView_->setAlpha(kDarkenedOpacity);
        if (chromecastLabel_) {
            chromecastLabel_->setAlpha(1);
            const auto& device = manager->connectedDevice();
            // With no connected device the name is empty and the label shows just the text around
            // it.
            const std::string name = device ? device->friendlyName : std::string();
            chromecastLabel_->setText(fnd::formatTemplate(localized("Casting to %@"), {fnd::Value(name)}));
        }
        const auto state = manager->mediaPlayerState();
        // Every state other than playing or paused counts as busy and shows the spinner.
        const bool settled =
            state == VLCastMediaPlayerState::Playing || state == VLCastMediaPlayerState::Paused;
        if (loadingView_) {
            loadingView_->setAlpha(settled ? 0 : 1);
            if (settled)
                loadingView_->stopAnimating();
            else
                loadingView_->startAnimating();
        }
        // The height and the label's offset change together: busy gives 50 and -34, settled gives
        // 0 and 0, which puts the label back in the middle.
        if (loadingViewHeightConstraint_)
            loadingViewHeightConstraint_->setConstant(settled ? 0 : kSpinnerHeight);
        if (centerLayoutConstraint_) centerLayoutConstraint_->setConstant(settled ? 0 : kSpinnerCenterOffset);
        // This method runs on every cast notification; without the test each one would add another
        // observer.
        if (!periodicObserver_) {
            // The block is handed to the manager, so it holds the view weakly; a strong pointer
            // would let the manager keep the view alive.
            std::weak_ptr<VLEpisodeThumbnail> weak = fnd::sharedSelf(this);
            periodicObserver_ =
                manager->addPeriodicTimeObserverForInterval(kObserverInterval, nullptr, [weak] {
                    if (auto self = weak.lock()) self->updatePlayPosition();
                });
            // Remembered so that removal goes to the manager that did the registering, even if the
            // environment has another by then.
            observedManager_ = manager;
        }
    } else {
        if (loadingView_) {
            loadingView_->setAlpha(0);
            loadingView_->stopAnimating();
        }
        if (darkenBackgroundView_) darkenBackgroundView_->setAlpha(0);
        if (chromecastLabel_) chromecastLabel_->setAlpha(0);
        // The bar is not reset here; it keeps the last cast position until the item is configured
        // again.
        removePeriodicObserver();
    }
    setNeedsLayout();
}

void VLEpisodeThumbnail::updatePlayPosition() {
    auto manager = castManager();
    if (!manager || !playProgressBar_) return;
    // Whole seconds only: with two ticks a second, 12.0 and 12.5 both give 12, so the bar moves in
    // one-second steps.
    playProgressBar_->setPlayPosition(std::trunc(manager->currentPosition()));
}

void VLEpisodeThumbnail::removePeriodicObserver() {
    if (!periodicObserver_) return;
    // If that manager is gone there is nobody to remove the observer from, so it is invalidated
    // directly. Clearing both members lets the next cast register a new one.
    if (auto manager = observedManager_.lock())
        manager->removeTimeObserver(periodicObserver_);
    else
        periodicObserver_->invalidate();
    periodicObserver_.reset();
    observedManager_.reset();
}

// Neither notification's content is read; both handlers work everything out again from the
// manager.
void VLEpisodeThumbnail::castStateChanged() {
    configureChromecastState();
}

void VLEpisodeThumbnail::castStatusChanged() {
    configureChromecastState();
}
