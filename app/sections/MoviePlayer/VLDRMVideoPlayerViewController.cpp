/*
 * Carries the player screen from its nib to its tear-down. viewDidLoad wires controls, gestures
 * and notifications once, viewWillAppear lets the engine switch start playback, and
 * viewWillDisappear pauses an on-device engine without ending its session. Layout is driven by
 * stored button widths: a method that changes one then calls layoutToolbarButtons, which alone
 * turns the widths into frames. While isPrimaryViewController_ is false, the picture's size and
 * the rotation work are left alone, and setIsPrimaryViewController catches up afterwards. tearDown
 * does its work once and queues later callers until the session has closed; the destructor clears
 * up what is still registered by then.
 */
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"

#include "API/VLHTTPClient.h"
#include "API/VLSettingsResponse.h"
#include "GoogleCast/VLCastButton.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/VLAppNotifications.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaContent.h"
#include "Model/VLSharedBookmarkCache.h"
#include "MoviePlayer/VLAirplayInformationView.h"
#include "MoviePlayer/VLDRMVideoPlayerView.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLSeekCache.h"
#include "MoviePlayer/VLVideoPlayerInfoOverlay.h"
#include "MoviePlayer/VLVolumeView.h"
#include "Playback/VLConvivaController.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/BlurredBackgroundView.h"
#include "Views/VLActivityIndicatorView.h"
#include "Views/VLBlurView.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Numbers.h"
#include "media/AudioSession.h"
#include "media/Player.h"
#include "media/PlayerLayer.h"
#include "net/Reachability.h"
#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/Event.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/ProgressView.h"
#include "ui/Slider.h"
#include "ui/View.h"

// Builds the nib's views and connects them to the screen (the nib loader's owner).
struct VLDRMVideoPlayerLayout {
    // Runs when the nib is loaded, with the screen as owner. An owner of another type still gets
    // the root view back, but no outlets are filled in. Outlets are plain shared pointers that may
    // stay null, which is why the screen's methods test each one before using it.
    static std::shared_ptr<ui::View> build(const std::shared_ptr<fnd::Object>& owner) {
        auto views = VLDRMVideoPlayerView::build();
        if (auto player = std::dynamic_pointer_cast<VLDRMVideoPlayerViewController>(owner)) {
            auto& p = *player;
            p.blurredPlaceholderView_ = views.blurredPlaceholderView;
            p.titleLabel_ = views.titleLabel;
            p.descriptionLabel_ = views.descriptionLabel;
            p.activityIndicator_ = views.activityIndicator;
            p.seekImageView_ = views.seekImageView;
            p.topToolbar_ = views.topToolbar;
            p.bottomToolbar_ = views.bottomToolbar;
            p.doneButton_ = views.doneButton;
            p.zoomButton_ = views.zoomButton;
            p.subtitleButton_ = views.subtitleButton;
            p.playPauseButton_ = views.playPauseButton;
            p.durationLabel_ = views.durationLabel;
            p.loadProgressView_ = views.loadProgressView;
            p.seekSlider_ = views.seekSlider;
            p.timeRemainingLabel_ = views.timeRemainingLabel;
            p.castButton_ = views.castButton;
            p.topToolbarBlur_ = views.topToolbarBlur;
            p.bottomToolbarBlur_ = views.bottomToolbarBlur;
            p.airplayView_ = views.airplayView;
            p.debugButton_ = views.debugButton;
            p.volumeView_ = views.volumeView;
            p.chromecastVolumeSlider_ = views.chromecastVolumeSlider;
        }
        return views.root;
    }
};

void VLDRMVideoPlayerViewController::registerNib() {
    // Ties the nib name to the build function, so this has to run before a screen with that nib
    // name loads its view. Nothing is built yet at this point.
    ui::Nib::registerNib(kNibName, &VLDRMVideoPlayerLayout::build);
    // What the screen lays over the picture.
    VLAirplayInformationView::registerNib();
    VLVideoPlayerInfoOverlay::registerNib();
}

// Needs a shared_ptr that already owns the screen, so it cannot be used in the constructor or the
// destructor. That is why the listeners are set in initWithNibName and why the destructor works
// without it.
std::shared_ptr<VLDRMVideoPlayerViewController> VLDRMVideoPlayerViewController::sharedScreen() {
    return fnd::sharedSelf(this);
}

VLDRMVideoPlayerViewController::~VLDRMVideoPlayerViewController() {
    // Remote-control events end with the screen, unless another screen (a chained title's) has
    // registered since: its commands stay enabled.
    auto& center = media::RemoteCommandCenter::shared();
    // The screen's own targets are taken off the four commands first and the rest are counted in a
    // second pass, so the counts below no longer include this screen.
    for (auto* command : {&center.playCommand(), &center.pauseCommand(), &center.togglePlayPauseCommand(),
                          &center.changePlaybackPositionCommand()})
        command->removeTarget(remoteTarget_);
    // Example: a chained title's screen has registered its own handler for play. After the removal
    // playCommand still counts one target, so it stays enabled, anyTarget becomes true and remote
    // events go on. With no target left on the four commands, each is disabled and remote events
    // end.
    bool anyTarget = false;
    for (auto* command : {&center.playCommand(), &center.pauseCommand(), &center.togglePlayPauseCommand(),
                          &center.changePlaybackPositionCommand()}) {
        if (command->targetCount() == 0)
            command->setEnabled(false);
        else
            anyTarget = true;
    }
    if (!anyTarget) center.endReceivingRemoteControlEvents();
    // The delegate goes first, so that nothing the engine reports while its session closes reaches
    // a screen that is being destroyed.
    if (engines_->device()) {
        engines_->device()->setPlayerDelegate(nullptr);
        engines_->device()->tearDownSession();
    }
}

void VLDRMVideoPlayerViewController::initWithNibName(std::optional<std::string> nibName,
                                                     const std::shared_ptr<fnd::Bundle>& bundle) {
    VLRootViewController::initWithNibName(std::move(nibName), bundle);
    auto self = sharedScreen();
    // Both objects are members made together with the screen, but they need a shared pointer to it
    // as listener. This is the first step where one can be had, and it comes before the view
    // loads, so an early failure already has a listener.
    session_->setListener(std::static_pointer_cast<VLPlaybackSessionListener>(self));
    engines_->setListener(std::static_pointer_cast<VLPlaybackEngineSwitchListener>(self));
}

void VLDRMVideoPlayerViewController::viewDidLoad() {
    VLRootViewController::viewDidLoad();
    // The decoders' libraries load while the screen slides in and the session is asked for.
    media::preparePlayback();
    auto self = sharedScreen();
    // The root view passes its hit-test questions to the screen, which answers them in
    // shouldHandleHitWithPoint while it is shrunk. A root of another type simply gets no such
    // delegate.
    if (auto root = std::dynamic_pointer_cast<VLChainPlayHitTestView>(view()))
        root->setDelegate(std::static_pointer_cast<VLTapHandleable>(self));
    // Before the controls' own actions, which may pause, close or open a menu after the hold ends.
    const std::shared_ptr<ui::Control> controls[] = {
        doneButton_, playPauseButton_, subtitleButton_,         zoomButton_, castButton_,
        seekSlider_, volumeView_,      chromecastVolumeSlider_, debugButton_};
    for (const auto& control : controls) watchHolds(control);
    setCanShowCastIntro(true);
    userPlayerState_ = VLUserPlayerState::Playing;
    airplayButtonWidth_ = 0;
    isPrimaryViewController_ = true;
    view()->setBackgroundColor(gfx::Color::black());
    // Without a factory the transition stays null, and both animationControllerFor... methods then
    // return null.
    if (auto factory = VLAppEnvironment::current().factories().transparentModalTransition)
        modalTransition_ = factory(nullptr);
    session_->newAnalytics();

    if (doneButton_) {
        doneButton_->setTitle(localized("Done"), ui::ControlState::Normal);
        doneButton_->setTitleColor(gfx::Color::white(), ui::ControlState::Normal);
    }
    if (seekSlider_) {
        // No seeking until the engine has set up.
        seekSlider_->setUserInteractionEnabled(false);
        seekSlider_->setThumbImage(gfx::Image::named("video_player_handle"), ui::ControlState::Normal);
    }

    // A refused category is logged and nothing more: setting up the screen goes on and playback is
    // still tried.
    if (auto category =
            media::AudioSession::sharedInstance().setCategory(media::kAudioSessionCategoryPlayback);
        !category)
        VLOG_ERROR("Error setting audio session: ", category.error()->description().c_str());

    addObservers();

    if (volumeView_)
        volumeView_->setThumbImage(gfx::Image::named("video_player_handle"), ui::ControlState::Normal);
    if (airplayView_) {
        airplayView_->setAlpha(0);
        airplayView_->setTintColor(gfx::Color::white());
    }
    if (castButton_) {
        castButton_->setConnectedTintColor(LumenoTheme::dezodiBlueColor());
        castButton_->addTarget(self, &VLDRMVideoPlayerViewController::castButtonPressed,
                               ui::ControlEvents::TouchUpInside);
    }
    if (chromecastVolumeSlider_)
        chromecastVolumeSlider_->addTarget(self, &VLDRMVideoPlayerViewController::chromecastVolumeChanged,
                                           ui::ControlEvents::ValueChanged);
    if (debugButton_)
        debugButton_->addTarget(self, &VLDRMVideoPlayerViewController::debugTapped,
                                ui::ControlEvents::TouchUpInside);

    // The returned subscription is kept in a member because the listening lasts as long as it
    // does; tearDown resets it to stop hearing about receivers.
    if (auto manager = castManager(); manager && manager->deviceScanner())
        castScannerListening_ = manager->deviceScanner()->addListener(self);
    // The same handler that runs when a receiver comes online, called once by hand so that the
    // cast button does not have to wait for the next such event.
    castDeviceAvailable();

    for (const auto& blur : {topToolbarBlur_, bottomToolbarBlur_})
        if (blur) blur->setBlurBarStyle(ui::BarStyle::Black);
    if (seekSlider_) {
        seekSlider_->addTarget(self, &VLDRMVideoPlayerViewController::seekBarTouched,
                               ui::ControlEvents::TouchDown);
        seekSlider_->addTarget(self, &VLDRMVideoPlayerViewController::seekBarChanged,
                               ui::ControlEvents::ValueChanged);
        // A drag can also end with the finger off the slider or with the touch cancelled by the
        // system. The three events share one handler, since a seek begun by seekBarTouched would
        // otherwise be left without an end.
        seekSlider_->addTarget(self, &VLDRMVideoPlayerViewController::seekBarDoneSeeking,
                               ui::ControlEvents::TouchUpInside | ui::ControlEvents::TouchUpOutside |
                                   ui::ControlEvents::TouchCancel);
    }
    if (doneButton_)
        doneButton_->addTarget(self, &VLDRMVideoPlayerViewController::doneTapped,
                               ui::ControlEvents::TouchUpInside);
    if (playPauseButton_)
        playPauseButton_->addTarget(self, &VLDRMVideoPlayerViewController::playPauseTapped,
                                    ui::ControlEvents::TouchUpInside);
    if (subtitleButton_) {
        subtitleButton_->addTarget(self, &VLDRMVideoPlayerViewController::subtitleButtonTapped,
                                   ui::ControlEvents::TouchUpInside);
        // Shown only when there is something to choose.
        subtitleButton_->setAlpha(0);
    }
    if (zoomButton_)
        zoomButton_->addTarget(self, &VLDRMVideoPlayerViewController::zoomTapped,
                               ui::ControlEvents::TouchUpInside);
    if (loadProgressView_) {
        loadProgressView_->setBackgroundColor(LumenoTheme::progressBarBackgroundColor());
        loadProgressView_->setProgressTintColor(LumenoTheme::progressBarLoadColor());
    }

    // The screen owns both recognizers, so their actions hold it weakly. A strong pointer in the
    // closures would form a cycle and the screen would never be released.
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = self;
    doubleTapGestureRecognizer_ =
        ui::GestureRecognizer::create<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto s = weak.lock()) s->zoomTapped();
        });
    doubleTapGestureRecognizer_->setNumberOfTapsRequired(2);
    tapGestureRecognizer_ =
        ui::GestureRecognizer::create<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto s = weak.lock()) s->tapGestureRecognizerTriggered();
        });
    // The single tap waits until a double tap has been ruled out. Without this a double tap would
    // zoom and also trigger the single-tap action on its first touch.
    tapGestureRecognizer_->requireGestureRecognizerToFail(doubleTapGestureRecognizer_);
    tapGestureRecognizer_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(self));
    doubleTapGestureRecognizer_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(self));
    ui::addGestureRecognizer(view(), tapGestureRecognizer_);
    ui::addGestureRecognizer(view(), doubleTapGestureRecognizer_);

    if (titleLabel_) titleLabel_->setTextColor(LumenoTheme::defaultTintColor());
    if (descriptionLabel_) descriptionLabel_->setTextColor(LumenoTheme::slabColor());

    // The item is normally handed over before the view loads, so the loading view can name the
    // title at once. Without an item the labels and the spinner are left as the nib made them.
    if (session_->item()) {
        updateLoadingViewInformation();
        setLoadingIndicatorHidden(false);
    }
    setupPlaceholderBlur();
    // Sets the first zoom state. Without an engine, or in portrait, this gives the hidden width
    // and lays out the top toolbar.
    updateZoomForOrientation(ui::Application::shared().statusBarOrientation());

    // The remembered subtitle and audio choice from the back end.
    if (auto client = VLHTTPClient::sharedClient()) {
        // The reply may arrive after the screen has gone or on another thread, so the closure
        // holds the screen weakly and the choice is made on the main thread. An error or a reply
        // of another type leaves the track choice as it was.
        client->getSettingsWithCompletion([weak](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
            auto reply = std::dynamic_pointer_cast<VLSettingsResponse>(result);
            if (error || !reply) return;
            auto subtitle = VLTrackChooser::subtitleFromServerSetting(reply->settingWithName("subtitle"));
            auto audio = reply->settingWithName("audioTrack");
            fnd::dispatchMain([weak, subtitle, audio] {
                if (auto s = weak.lock()) s->trackChooser()->choose(subtitle, audio);
            });
        });
    }
}

void VLDRMVideoPlayerViewController::didReceiveMemoryWarning() {
    VLOG_WARNING("Memory warning on video playback");
    VLRootViewController::didReceiveMemoryWarning();
}

// The right end of the top toolbar from the right: zoom, subtitles, cast, AirPlay; a button of width
// 0 takes no room.
void VLDRMVideoPlayerViewController::viewDidLayoutSubviews() {
    VLRootViewController::viewDidLayoutSubviews();
    layoutToolbarButtons();
    layoutPicture();
}

// The picture fills the view (a turn, a window resized) while the screen fills its container; shrunk
// into the countdown's corner, the container places it.
void VLDRMVideoPlayerViewController::layoutPicture() {
    // Comes before the primary check, so subtitles are placed again even while the screen is
    // shrunk and its picture frame is left to the container.
    placeCaptions();
    if (!isPrimaryViewController_) return;
    // Only the native engine has a layer to size here. With no on-device engine, or one of another
    // type, the cast gives null and the method ends.
    auto native = std::dynamic_pointer_cast<VLNativeVideoPlayer>(engines_->device());
    auto layer = native ? native->playerLayer() : nullptr;
    if (!layer) return;
    const auto size = view()->bounds().size;
    const media::LayerRect frame{0, 0, size.width, size.height};
    // Layout passes are frequent, so the layer is touched only when its frame really differs.
    if (!(layer->frame() == frame)) layer->setFrame(frame);
}

void VLDRMVideoPlayerViewController::layoutToolbarButtons() {
    if (bottomToolbar_) {
        // Bottom: play/pause, position, seek bar, length, and the volume where there is room for it.
        const double width = bottomToolbar_->bounds().size.width;
        // From 600 points on, 120 are kept for the volume; at 599 none are and both volume sliders
        // are hidden. Example for a width of 1024: the remaining-time label starts at 1024 - 68 -
        // 120 = 836, and the seek bar runs from 120 for 712 points, ending 4 before the label. The
        // max calls keep widths from going negative on a very narrow toolbar.
        const double volume = width >= 600 ? 120 : 0;
        const double lengthX = width - 68 - volume;
        if (seekSlider_) seekSlider_->setFrame({120, 12, std::max(0.0, lengthX - 4 - 120), 32});
        if (loadProgressView_) loadProgressView_->setFrame({122, 27, std::max(0.0, lengthX - 8 - 122), 2});
        if (timeRemainingLabel_) timeRemainingLabel_->setFrame({lengthX, 18, 64, 20});
        // The system volume slider and the receiver's share one slot, so they get the same frame.
        for (const auto& slider : {volumeView_, chromecastVolumeSlider_})
            if (slider) {
                slider->setFrame({width - volume - 8, 12, std::max(0.0, volume - 8), 32});
                slider->setHidden(volume <= 0);
            }
    }
    if (!topToolbar_) return;
    const double width = topToolbar_->bounds().size.width;
    double x = width - 10;
    // Moves x left by the button's width and puts the button there, so the order of the calls is
    // the order from the right edge. A missing button leaves x alone. Example, width 375 with the
    // zoom at its hidden width of 10: x goes from 365 to 355 for the zoom, 311 for subtitles and
    // 253 for a 58-point cast button. The hidden zoom is thus a small margin, made invisible by
    // its alpha and not by the hidden flag.
    auto place = [&x](const std::shared_ptr<ui::View>& button, double buttonWidth, double y, double height) {
        if (!button) return;
        x -= buttonWidth;
        button->setFrame({x, y, buttonWidth, height});
        button->setHidden(buttonWidth <= 0);
    };
    place(zoomButton_, zoomButtonWidth_, 14, 36);
    place(subtitleButton_, 44, 14, 36);
    place(castButton_, castButtonWidth_, 6, 44);
    // Shrunk into the next-episode panel neither the zoom nor the cast is offered, whatever room they
    // keep: chain play hid them, and a turn or a receiver found meanwhile lays the toolbar out again.
    if (!isPrimaryViewController_) {
        // Has to follow the place calls, which have just set the hidden flag from the width alone
        // and would show these buttons again.
        if (zoomButton_) zoomButton_->setHidden(true);
        if (castButton_) castButton_->setHidden(true);
    }
    place(airplayView_, airplayButtonWidth_, 6, 44);
    // The cast icon sits centred, 4 points below the middle.
    if (castButton_ && castButton_->castImageView()) {
        // Read after place has set the frame. For a button of 58 by 44 the icon's centre is at
        // (29, 26).
        const auto size = castButton_->bounds().size;
        castButton_->castImageView()->setCenter({size.width / 2, size.height / 2 + 4});
    }
}

void VLDRMVideoPlayerViewController::setupPlaceholderBlur() {
    if (!blurredPlaceholderView_) return;
    blurredPlaceholderView_->setBlurRadius(15);
    blurredPlaceholderView_->setBlurSaturationDeltaFactor(0.75);
    blurredPlaceholderView_->setBlurTintColor(LumenoTheme::blurTintColor());
    blurredPlaceholderView_->setBlurEdgeInsets({0, 0, 1, 0});
    blurredPlaceholderView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    // Without a poster there is nothing to blur, yet the placeholder is still made opaque below
    // and covers the picture area.
    if (posterImage_) blurredPlaceholderView_->blurFromImage(posterImage_);
    blurredPlaceholderView_->setAlpha(1);
}

void VLDRMVideoPlayerViewController::willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation,
                                                                      double duration) {
    VLRootViewController::willRotateToInterfaceOrientation(orientation, duration);
    if (!isPrimaryViewController_) return;
    // The status bar still has the orientation being left, which is what tells a real change of
    // shape from a turn between the two landscape sides. Such a turn keeps the view's size, so no
    // layout work is needed.
    const auto from = ui::Application::shared().statusBarOrientation();
    if (fnd::isLandscape(from) == fnd::isLandscape(orientation)) return;
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    ui::View::animate(duration, [weak, orientation] {
        auto self = weak.lock();
        if (!self) return;
        self->updateZoomForOrientation(orientation);
        if (self->airplayInformationView_) self->airplayInformationView_->updateForOrientation(orientation);
        // Width and height are swapped on purpose. Turning from 375 by 667, the picture gets 667
        // by 375 inside the rotation's animation and the labels may be 667 - 40 = 627 wide. Once
        // the view itself measures 667 by 375, layoutPicture finds the frame already right.
        const auto size = self->view()->bounds().size;
        // The view still has the old size: the picture takes the size it is about to get.
        if (auto native = std::dynamic_pointer_cast<VLNativeVideoPlayer>(self->engines_->device()))
            if (auto layer = native->playerLayer()) layer->setFrame({0, 0, size.height, size.width});
        for (const auto& label : {self->titleLabel_, self->descriptionLabel_})
            if (label) label->setPreferredMaxLayoutWidth(size.height - 40);
    });
}

// Decides whether zoom is offered: there must be a current engine, its video must be zoomable and
// the orientation landscape. It is called again whenever one of these may have changed, which
// makes it safe to repeat with the same answer.
void VLDRMVideoPlayerViewController::updateZoomForOrientation(fnd::InterfaceOrientation orientation) {
    if (engines_->current() && engines_->current()->videoIsZoomable() && fnd::isLandscape(orientation)) {
        zoomButtonWidth_ = kZoomButtonWidth;
        if (zoomButton_) zoomButton_->setAlpha(1);
    } else {
        // Leaving the zoomable state also undoes a zoom: the whole picture is fitted again, since
        // the button that could switch it back is about to vanish. The layer belongs to the
        // on-device engine, so nothing is done here when there is none.
        if (auto native = std::dynamic_pointer_cast<VLNativeVideoPlayer>(engines_->device()))
            if (auto layer = native->playerLayer()) layer->setVideoGravity(kVLVideoGravityResizeAspect);
        zoomButtonWidth_ = kHiddenZoomButtonWidth;
        if (zoomButton_) zoomButton_->setAlpha(0);
    }
    // Must follow the change of zoomButtonWidth_, because the buttons to the left of the zoom are
    // placed from it.
    layoutToolbarButtons();
    if (engines_->current()) engines_->current()->updateZoomForOrientation(int(orientation));
}

void VLDRMVideoPlayerViewController::setIsPrimaryViewController(bool value) {
    // Compared before the field is overwritten, so that setting true twice does the catching up
    // just once.
    const bool regained = value && !isPrimaryViewController_;
    isPrimaryViewController_ = value;
    // Before the view is loaded there is nothing to catch up with; viewDidLoad sets the flag and
    // the zoom state itself.
    if (!regained || !isViewLoaded()) return;
    // A turn while shrunk left the zoom, and the labels' width limit, of the orientation before it.
    updateZoomForOrientation(ui::Application::shared().statusBarOrientation());
    // A label without a limit (never turned) fits either orientation and keeps none.
    const double limit = view()->bounds().size.width - 40;
    for (const auto& label : {titleLabel_, descriptionLabel_})
        if (label && label->preferredMaxLayoutWidth() > 0) label->setPreferredMaxLayoutWidth(limit);
}

// New track information can change whether the video is zoomable, so the zoom button is decided
// again for the orientation the screen already has.
void VLDRMVideoPlayerViewController::playerTrackInformationChanged() {
    updateZoomForOrientation(ui::Application::shared().statusBarOrientation());
}

ui::AnimatedTransitioningPtr VLDRMVideoPlayerViewController::animationControllerForPresentedController(
    const ui::ViewControllerPtr&, const ui::ViewControllerPtr&, const ui::ViewControllerPtr&) {
    return modalTransition_;
}

ui::AnimatedTransitioningPtr VLDRMVideoPlayerViewController::animationControllerForDismissedController(
    const ui::ViewControllerPtr&) {
    return modalTransition_;
}

// Walks from the touched view up through its superviews, so a touch on an image or label inside a
// button counts as the button's. A touch without a view passes the loop and is accepted.
bool VLDRMVideoPlayerViewController::shouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch) {
    for (auto v = touch.view(); v; v = v->superview())
        if (std::dynamic_pointer_cast<ui::Control>(v)) return false;
    return true;
}

// Each subscription is kept in observers_, and clearing that vector in tearDown ends them
// together. The centre gets the screen as a weak pointer, so being registered does not keep it
// alive.
void VLDRMVideoPlayerViewController::addObservers() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    observers_.push_back(center.addObserver(
        kVLNotificationLogIn, nullptr, weak,
        [](VLDRMVideoPlayerViewController& s, const fnd::Notification&) { s.authenticationComplete(); }));
    observers_.push_back(center.addObserver(
        ui::kApplicationWillResignActiveNotification, nullptr, weak,
        [](VLDRMVideoPlayerViewController& s, const fnd::Notification&) { s.appWillResignActive(); }));
    observers_.push_back(center.addObserver(
        ui::kApplicationDidBecomeActiveNotification, nullptr, weak,
        [](VLDRMVideoPlayerViewController& s, const fnd::Notification&) { s.appBecameActive(); }));
    observers_.push_back(center.addObserver(
        ui::kApplicationWillTerminateNotification, nullptr, weak,
        [](VLDRMVideoPlayerViewController& s, const fnd::Notification&) { s.appWillTerminate(); }));
    // The route change may come from another thread.
    observers_.push_back(center.addObserver(
        media::kAudioSessionRouteChangeNotification, nullptr, weak,
        [weak](VLDRMVideoPlayerViewController&, const fnd::Notification& note) {
            // The reason is read before the hop, as the notification is only lent to this handler
            // and the main-thread block runs later.
            const auto reason =
                media::RouteChangeReason(note.userInfo[media::kAudioSessionRouteChangeReasonKey].intValue());
            fnd::dispatchMain([weak, reason] {
                if (auto s = weak.lock()) s->audioRouteChanged(reason);
            });
        }));
    observers_.push_back(
        center.addObserver(media::kVolumeViewWirelessRoutesAvailableDidChangeNotification, nullptr, weak,
                           [weak](VLDRMVideoPlayerViewController&, const fnd::Notification&) {
                               // Moved to the main thread like the route change, because the
                               // handler deals with the toolbar; a screen released meanwhile is
                               // skipped.
                               fnd::dispatchMain([weak] {
                                   if (auto s = weak.lock()) s->wirelessRoutesChanged();
                               });
                           }));
    observers_.push_back(center.addObserver(
        kVLSystemVolumeDidChangeNotification, nullptr, weak,
        [](VLDRMVideoPlayerViewController& s, const fnd::Notification&) { s.volumeChanged(); }));
    observers_.push_back(center.addObserver(
        net::kReachabilityDidChangeNotification, nullptr, weak,
        [](VLDRMVideoPlayerViewController& s, const fnd::Notification&) { s.networkStatusChanged(); }));
    observers_.push_back(center.addObserver(
        kVTLMCastDeviceCameOnline, nullptr, weak,
        [](VLDRMVideoPlayerViewController& s, const fnd::Notification&) { s.castDeviceAvailable(); }));
    observers_.push_back(center.addObserver(
        kVTLMCastNoDevicesAvailable, nullptr, weak,
        [](VLDRMVideoPlayerViewController& s, const fnd::Notification&) { s.noCastDevicesAvailble(); }));
    observers_.push_back(center.addObserver(
        kVTLMCastStateChanged, nullptr, weak,
        [](VLDRMVideoPlayerViewController& s, const fnd::Notification&) { s.castStateChanged(); }));
    observers_.push_back(center.addObserver(
        kVLCastPopoverIsVisibleNotification, nullptr, weak,
        [](VLDRMVideoPlayerViewController& s, const fnd::Notification&) { s.castMenuVisible(); }));
    observers_.push_back(center.addObserver(
        kVLCastPopoverIsHiddenNotification, nullptr, weak,
        [](VLDRMVideoPlayerViewController& s, const fnd::Notification&) { s.castMenuHidden(); }));
}

void VLDRMVideoPlayerViewController::viewWillAppear(bool animated) {
    VLRootViewController::viewWillAppear(animated);
    // viewWillDisappear gave these up for an on-device engine, so they are taken back when the
    // screen returns from under another one.
    if (engines_->onDevice()) beginRemoteControlEvents();
    auto& app = ui::Application::shared();
    app.setStatusBarHidden(true, ui::StatusBarAnimation::None);
    app.setStatusBarHidden(false, ui::StatusBarAnimation::None);
    // The session is asked for as the screen starts to slide in, not after the slide's 0.4 s: the
    // picture is what the user waits for. Appearing again (a presented screen closed) starts nothing
    // new: the type already matches.
    engines_->choose();
}

void VLDRMVideoPlayerViewController::viewDidAppear(bool animated) {
    VLRootViewController::viewDidAppear(animated);
    // Disappearing does not stop the timer, so on a later appearance the one already running is
    // kept. Making another would run timerUpdate twice per half second.
    if (!uiUpdateTimer_) {
        std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
        uiUpdateTimer_ =
            fnd::Timer::scheduled(kUIUpdateInterval, true, weak,
                                  [](VLDRMVideoPlayerViewController& s, fnd::Timer&) { s.timerUpdate(); });
    }
    updateZoomForOrientation(ui::Application::shared().statusBarOrientation());
    wirelessRoutesChanged();
    castDeviceAvailable();
    becomeFirstResponder();
}

void VLDRMVideoPlayerViewController::viewWillDisappear(bool animated) {
    VLRootViewController::viewWillDisappear(animated);
    // Applies to the on-device engine alone: a receiver goes on playing while the screen is away.
    // The condition also guards the use of current(), which must be set whenever onDevice() is
    // true.
    if (engines_->onDevice()) {
        endRemoteControlEvents();
        engines_->current()->pause();
        // A seek still under way would otherwise finish behind the screen that now covers this
        // one.
        engines_->current()->cancelPendingSeeks();
    }
    ui::Application::shared().setStatusBarHidden(false, ui::StatusBarAnimation::None);
}

void VLDRMVideoPlayerViewController::setCurrentVideoPlayer(std::shared_ptr<VLVideoPlayer> player,
                                                           VLVideoPlayerType type) {
    // The engine is moved into the switch, so it is read back through current() for the delegate.
    // Installing comes first; a null engine just leaves no delegate to set.
    engines_->install(std::move(player), type);
    if (engines_->current()) engines_->current()->setPlayerDelegate(sharedScreen());
}

// An empty result means there is no engine, which differs from a rate of 0, an engine that stands
// still.
std::optional<double> VLDRMVideoPlayerViewController::currentPlayerRate() const {
    if (!engines_->current()) return std::nullopt;
    return engines_->current()->rate();
}

bool VLDRMVideoPlayerViewController::seekCurrentPlayerToTime(double seconds,
                                                             std::function<void(bool finished)> done) {
    // With no engine `done` is never called, so a caller waiting for it has to look at the
    // returned value too.
    if (!engines_->current()) return false;
    engines_->current()->seekToTime(seconds, [done = std::move(done)](bool finished) {
        // Engines may finish a seek on another thread.
        fnd::dispatchMain([done, finished] {
            if (done) done(finished);
        });
    });
    return true;
}

// ---- Tear-down ----

void VLDRMVideoPlayerViewController::tearDown(std::function<void()> completion) {
    // Only the first call tears down; later ones wait for it (or run at once when it is done).
    if (tearingDown_) {
        if (!completion) return;
        if (tearDownFinished_)
            completion();
        else
            tearDownCompletions_.push_back(std::move(completion));
        return;
    }
    // Keeps the screen alive to the end of the method. Dropping registrations or running a
    // completion may release the last pointer held elsewhere.
    auto self = sharedScreen();
    // Set before the session is ended, so that a call coming back in during the steps below is
    // queued and does not start a second tear-down.
    tearingDown_ = true;
    session_->end();
    if (completion) tearDownCompletions_.push_back(std::move(completion));
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = self;
    // Taken once, because it decides two steps that belong together: a device session finishes
    // through its close callback, a cast session directly at the end of this method.
    const bool casting = engines_->type() == VLVideoPlayerType::Chromecast;
    // The callback holds the screen weakly, so a close that outlasts the screen does not call into
    // it.
    if (!casting) tearDownNativeSession(fnd::weakBind(weak, &VLDRMVideoPlayerViewController::finishTearDown));
    // The system's media controls let go of the title now, not once the screen is released (the engine
    // that goes reports no more rates): no title, stopped, no commands.
    clearNowPlaying();
    endRemoteControlEvents();
    // Forgets seek pictures still waiting for the title's first picture, so they cannot start
    // loading after this point.
    seekPicturesDue_.reset();
    if (seekCache_) {
        seekCache_->cancelDownloads();
        seekCache_->deleteCache();
    }
    castScannerListening_.reset();
    observers_.clear();
    VLRootViewController::tearDown();
    // A cast session stays with the receiver: done at once.
    if (casting) finishTearDown();
}

// For a change of engine while the screen lives on. Unlike tearDown it also releases the cache
// object. Downloads are cancelled before the files are deleted, as a late one could otherwise
// write into the cache just removed, and a load still due is forgotten even when no cache exists
// yet.
void VLDRMVideoPlayerViewController::dropSeekCache() {
    seekPicturesDue_.reset();
    if (!seekCache_) return;
    seekCache_->cancelDownloads();
    seekCache_->deleteCache();
    seekCache_.reset();
}

void VLDRMVideoPlayerViewController::finishTearDown() {
    // The flag is set and the list moved out before the first completion runs. A completion that
    // calls tearDown again is therefore answered at once, and the loop never walks a vector that
    // is being added to.
    tearDownFinished_ = true;
    auto completions = std::move(tearDownCompletions_);
    tearDownCompletions_.clear();
    for (auto& completion : completions)
        if (completion) completion();
}
