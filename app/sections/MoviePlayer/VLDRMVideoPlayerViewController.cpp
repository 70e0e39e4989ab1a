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
#include "foundation/Device.h"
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

#include <cstdlib>
#include <string_view>

namespace {

constexpr double kToolbarHeight = 56;

}  // namespace

// Builds the nib's views and connects them to the screen (the nib loader's owner).
struct VLDRMVideoPlayerLayout {
    static std::shared_ptr<ui::View> build(const std::shared_ptr<fnd::Object>& owner) {
        using AM = ui::AutoresizingMask;
        const auto screen = fnd::Device::current().mainScreenBounds();
        const double w = screen.width, h = screen.height;
        auto root = ui::View::create<VLChainPlayHitTestView>(gfx::Rect{{0, 0}, {w, h}});
        root->setAutoresizingMask(AM::FlexibleWidth | AM::FlexibleHeight);
        root->setAccessibilityIdentifier("playerView");
        auto player = std::dynamic_pointer_cast<VLDRMVideoPlayerViewController>(owner);

        // Loading view: the blurred placeholder, the title and episode line, the spinner.
        auto placeholder = ui::View::create<BlurredBackgroundView>({{0, 0}, {w, h}});
        placeholder->setAutoresizingMask(AM::FlexibleWidth | AM::FlexibleHeight);
        placeholder->setContentMode(ui::ContentMode::ScaleAspectFill);
        root->addSubview(placeholder);
        auto title = ui::View::create<ui::Label>({{20, h / 2 - 70}, {w - 40, 26}});
        title->setTextAlignment(ui::TextAlignment::Center);
        title->setFont(LumenoTheme::lightFontWithSize(20));
        title->setAutoresizingMask(AM::FlexibleWidth | AM::FlexibleTopMargin | AM::FlexibleBottomMargin);
        title->setAccessibilityIdentifier("titleLabel");
        root->addSubview(title);
        auto description = ui::View::create<ui::Label>({{20, h / 2 - 40}, {w - 40, 22}});
        description->setTextAlignment(ui::TextAlignment::Center);
        description->setFont(LumenoTheme::lightFontWithSize(15));
        description->setAutoresizingMask(AM::FlexibleWidth | AM::FlexibleTopMargin |
                                         AM::FlexibleBottomMargin);
        description->setAccessibilityIdentifier("descriptionLabel");
        root->addSubview(description);
        auto spinner = ui::View::create<VLActivityIndicatorView>();
        spinner->setFrame({{w / 2 - 18, h / 2}, {36, 36}});
        spinner->setAutoresizingMask(AM::FlexibleLeftMargin | AM::FlexibleRightMargin |
                                     AM::FlexibleTopMargin | AM::FlexibleBottomMargin);
        root->addSubview(spinner);

        auto seekImage = ui::View::create<ui::ImageView>({{w / 2 - 80, h - kToolbarHeight - 100}, {160, 90}});
        seekImage->setAlpha(0);
        seekImage->setContentMode(ui::ContentMode::ScaleAspectFit);
        seekImage->setAutoresizingMask(AM::FlexibleLeftMargin | AM::FlexibleRightMargin |
                                       AM::FlexibleTopMargin);
        seekImage->setAccessibilityIdentifier("seekImageView");
        root->addSubview(seekImage);

        // Top toolbar: Done on the left, subtitles and zoom on the right.
        auto top = ui::View::create(gfx::Rect{{0, 0}, {w, kToolbarHeight}});
        top->setAutoresizingMask(AM::FlexibleWidth | AM::FlexibleBottomMargin);
        top->setAccessibilityIdentifier("topToolbar");
        root->addSubview(top);
        auto topBlur = ui::View::create<VLBlurView>(gfx::Rect{{0, 0}, {w, kToolbarHeight}});
        topBlur->setAutoresizingMask(AM::FlexibleWidth | AM::FlexibleHeight);
        top->addSubview(topBlur);
        auto done = ui::Button::buttonWithType(ui::ButtonType::Custom);
        done->setFrame({{8, 14}, {70, 36}});
        done->setTitle(localized("Done"), ui::ControlState::Normal);
        done->setTitleColor(gfx::Color::white(), ui::ControlState::Normal);
        done->setAccessibilityIdentifier("doneButton");
        top->addSubview(done);
        auto zoom = ui::Button::buttonWithType(ui::ButtonType::Custom);
        zoom->setFrame({{w - 54, 14}, {44, 36}});
        zoom->setImage(gfx::Image::named("btn_zoom"), ui::ControlState::Normal);
        zoom->setAutoresizingMask(AM::FlexibleLeftMargin);
        zoom->setAccessibilityIdentifier("zoomButton");
        zoom->setAccessibilityLabel("Zoom");
        zoom->setAlpha(0);
        top->addSubview(zoom);
        auto subtitles = ui::Button::buttonWithType(ui::ButtonType::Custom);
        subtitles->setFrame({{w - 104, 14}, {44, 36}});
        subtitles->setTitle("CC", ui::ControlState::Normal);
        subtitles->setTitleColor(gfx::Color::white(), ui::ControlState::Normal);
        subtitles->setAutoresizingMask(AM::FlexibleLeftMargin);
        subtitles->setAccessibilityIdentifier("subtitleButton");
        subtitles->setAccessibilityLabel("Subtitles and audio");
        top->addSubview(subtitles);
        auto castButton = ui::View::create<VLCastButton>({{w - 104, 10}, {0, 44}});
        castButton->setAutoresizingMask(AM::FlexibleLeftMargin);
        castButton->setAccessibilityIdentifier("playerCastButton");
        castButton->setAccessibilityLabel("Cast");
        top->addSubview(castButton);
        auto airplay = ui::View::create<VLVolumeView>({{w - 104, 10}, {0, 44}});
        airplay->setAutoresizingMask(AM::FlexibleLeftMargin);
        airplay->setAccessibilityIdentifier("airplayView");
        top->addSubview(airplay);
        auto debug = ui::Button::buttonWithType(ui::ButtonType::Custom);
        debug->setFrame({{86, 14}, {60, 36}});
        debug->setTitle("Debug", ui::ControlState::Normal);
        debug->setTitleColor(gfx::Color::fromWhite(1, 0.5), ui::ControlState::Normal);
        debug->setAccessibilityIdentifier("debugButton");
        // Only in builds for testers (the same setting as the debug menu).
        const char* debugSetting = std::getenv("VANTOR_DEBUG_MENU");
        debug->setHidden(!(debugSetting && std::string_view(debugSetting) == "1"));
        top->addSubview(debug);

        // Bottom toolbar: play/pause, position, seek bar over the loaded share, length.
        auto bottom = ui::View::create(gfx::Rect{{0, h - kToolbarHeight}, {w, kToolbarHeight}});
        bottom->setAutoresizingMask(AM::FlexibleWidth | AM::FlexibleTopMargin);
        bottom->setAccessibilityIdentifier("bottomToolbar");
        root->addSubview(bottom);
        auto bottomBlur = ui::View::create<VLBlurView>(gfx::Rect{{0, 0}, {w, kToolbarHeight}});
        bottomBlur->setAutoresizingMask(AM::FlexibleWidth | AM::FlexibleHeight);
        bottom->addSubview(bottomBlur);
        auto playPause = ui::Button::buttonWithType(ui::ButtonType::Custom);
        playPause->setFrame({{6, 8}, {40, 40}});
        playPause->setImage(gfx::Image::named("btn_pause"), ui::ControlState::Normal);
        playPause->setAccessibilityIdentifier("playPauseButton");
        playPause->setAccessibilityLabel("Play/Pause");
        bottom->addSubview(playPause);
        auto position = ui::View::create<ui::Label>({{50, 18}, {64, 20}});
        position->setFont(LumenoTheme::regularFontWithSize(13));
        position->setTextColor(gfx::Color::white());
        position->setTextAlignment(ui::TextAlignment::Right);
        position->setAccessibilityIdentifier("durationLabel");
        bottom->addSubview(position);
        auto progress = ui::View::create<ui::ProgressView>({{122, 27}, {w - 122 - 76, 2}});
        progress->setAutoresizingMask(AM::FlexibleWidth);
        bottom->addSubview(progress);
        auto slider = ui::View::create<ui::Slider>({{120, 12}, {w - 120 - 72, 32}});
        slider->setAutoresizingMask(AM::FlexibleWidth);
        slider->setAccessibilityIdentifier("seekSlider");
        slider->setMinimumTrackTintColor(LumenoTheme::defaultTintColor());
        bottom->addSubview(slider);
        auto length = ui::View::create<ui::Label>({{w - 68, 18}, {64, 20}});
        length->setFont(LumenoTheme::regularFontWithSize(13));
        length->setTextColor(gfx::Color::white());
        length->setAutoresizingMask(AM::FlexibleLeftMargin);
        length->setAccessibilityIdentifier("timeRemainingLabel");
        bottom->addSubview(length);
        // The system volume (on-device) and the receiver's volume (casting) share the right end.
        auto volume = ui::View::create<ui::Slider>({{w - 68 - 110, 12}, {0, 32}});
        volume->setAutoresizingMask(AM::FlexibleLeftMargin);
        volume->setAccessibilityIdentifier("volumeView");
        volume->setValue(1);
        bottom->addSubview(volume);
        auto castVolume = ui::View::create<ui::Slider>({{w - 68 - 110, 12}, {0, 32}});
        castVolume->setAutoresizingMask(AM::FlexibleLeftMargin);
        castVolume->setAccessibilityIdentifier("chromecastVolumeSlider");
        castVolume->setAlpha(0);
        bottom->addSubview(castVolume);

        if (player) {
            auto& p = *player;
            p.blurredPlaceholderView_ = placeholder;
            p.titleLabel_ = title;
            p.descriptionLabel_ = description;
            p.activityIndicator_ = spinner;
            p.seekImageView_ = seekImage;
            p.topToolbar_ = top;
            p.bottomToolbar_ = bottom;
            p.doneButton_ = done;
            p.zoomButton_ = zoom;
            p.subtitleButton_ = subtitles;
            p.playPauseButton_ = playPause;
            p.durationLabel_ = position;
            p.loadProgressView_ = progress;
            p.seekSlider_ = slider;
            p.timeRemainingLabel_ = length;
            p.castButton_ = castButton;
            p.topToolbarBlur_ = topBlur;
            p.bottomToolbarBlur_ = bottomBlur;
            p.airplayView_ = airplay;
            p.debugButton_ = debug;
            p.volumeView_ = volume;
            p.chromecastVolumeSlider_ = castVolume;
        }
        return root;
    }
};

void VLDRMVideoPlayerViewController::registerNib() {
    ui::Nib::registerNib(kNibName, &VLDRMVideoPlayerLayout::build);
    // What the screen lays over the picture.
    VLAirplayInformationView::registerNib();
    VLVideoPlayerInfoOverlay::registerNib();
}

std::shared_ptr<VLDRMVideoPlayerViewController> VLDRMVideoPlayerViewController::sharedScreen() {
    return fnd::sharedSelf(this);
}

VLDRMVideoPlayerViewController::~VLDRMVideoPlayerViewController() {
    // Remote-control events end with the screen, unless another screen (a chained title's) has
    // registered since: its commands stay enabled.
    auto& center = media::RemoteCommandCenter::shared();
    for (auto* command : {&center.playCommand(), &center.pauseCommand(), &center.togglePlayPauseCommand(),
                          &center.changePlaybackPositionCommand()})
        command->removeTarget(remoteTarget_);
    bool anyTarget = false;
    for (auto* command : {&center.playCommand(), &center.pauseCommand(), &center.togglePlayPauseCommand(),
                          &center.changePlaybackPositionCommand()}) {
        if (command->targetCount() == 0)
            command->setEnabled(false);
        else
            anyTarget = true;
    }
    if (!anyTarget) center.endReceivingRemoteControlEvents();
    if (engines_->device()) {
        engines_->device()->setPlayerDelegate(nullptr);
        engines_->device()->tearDownSession();
    }
}

void VLDRMVideoPlayerViewController::initWithNibName(std::optional<std::string> nibName,
                                                     const std::shared_ptr<fnd::Bundle>& bundle) {
    VLRootViewController::initWithNibName(std::move(nibName), bundle);
    auto self = sharedScreen();
    session_->setListener(std::static_pointer_cast<VLPlaybackSessionListener>(self));
    engines_->setListener(std::static_pointer_cast<VLPlaybackEngineSwitchListener>(self));
}

void VLDRMVideoPlayerViewController::viewDidLoad() {
    VLRootViewController::viewDidLoad();
    // The decoders' libraries load while the screen slides in and the session is asked for.
    media::preparePlayback();
    auto self = sharedScreen();
    if (auto root = std::dynamic_pointer_cast<VLChainPlayHitTestView>(view()))
        root->setDelegate(std::static_pointer_cast<VLTapHandleable>(self));
    setCanShowCastIntro(true);
    userPlayerState_ = VLUserPlayerState::Playing;
    airplayButtonWidth_ = 0;
    isPrimaryViewController_ = true;
    view()->setBackgroundColor(gfx::Color::black());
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

    if (auto manager = castManager(); manager && manager->deviceScanner())
        castScannerListening_ = manager->deviceScanner()->addListener(self);
    castDeviceAvailable();

    for (const auto& blur : {topToolbarBlur_, bottomToolbarBlur_})
        if (blur) blur->setBlurBarStyle(ui::BarStyle::Black);
    if (seekSlider_) {
        seekSlider_->addTarget(self, &VLDRMVideoPlayerViewController::seekBarTouched,
                               ui::ControlEvents::TouchDown);
        seekSlider_->addTarget(self, &VLDRMVideoPlayerViewController::seekBarChanged,
                               ui::ControlEvents::ValueChanged);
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
    tapGestureRecognizer_->requireGestureRecognizerToFail(doubleTapGestureRecognizer_);
    tapGestureRecognizer_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(self));
    doubleTapGestureRecognizer_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(self));
    ui::addGestureRecognizer(view(), tapGestureRecognizer_);
    ui::addGestureRecognizer(view(), doubleTapGestureRecognizer_);

    if (titleLabel_) titleLabel_->setTextColor(LumenoTheme::defaultTintColor());
    if (descriptionLabel_) descriptionLabel_->setTextColor(LumenoTheme::slabColor());

    if (session_->item()) {
        updateLoadingViewInformation();
        setLoadingIndicatorHidden(false);
    }
    setupPlaceholderBlur();
    updateZoomForOrientation(ui::Application::shared().statusBarOrientation());

    // The remembered subtitle and audio choice from the back end.
    if (auto client = VLHTTPClient::sharedClient()) {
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
    if (!isPrimaryViewController_) return;
    auto native = std::dynamic_pointer_cast<VLNativeVideoPlayer>(engines_->device());
    auto layer = native ? native->playerLayer() : nullptr;
    if (!layer) return;
    const auto size = view()->bounds().size;
    const media::LayerRect frame{0, 0, size.width, size.height};
    if (!(layer->frame() == frame)) layer->setFrame(frame);
}

void VLDRMVideoPlayerViewController::layoutToolbarButtons() {
    if (bottomToolbar_) {
        // Bottom: play/pause, position, seek bar, length, and the volume where there is room for it.
        const double width = bottomToolbar_->bounds().size.width;
        const double volume = width >= 600 ? 120 : 0;
        const double lengthX = width - 68 - volume;
        if (seekSlider_) seekSlider_->setFrame({120, 12, std::max(0.0, lengthX - 4 - 120), 32});
        if (loadProgressView_) loadProgressView_->setFrame({122, 27, std::max(0.0, lengthX - 8 - 122), 2});
        if (timeRemainingLabel_) timeRemainingLabel_->setFrame({lengthX, 18, 64, 20});
        for (const auto& slider : {volumeView_, chromecastVolumeSlider_})
            if (slider) {
                slider->setFrame({width - volume - 8, 12, std::max(0.0, volume - 8), 32});
                slider->setHidden(volume <= 0);
            }
    }
    if (!topToolbar_) return;
    const double width = topToolbar_->bounds().size.width;
    double x = width - 10;
    auto place = [&x](const std::shared_ptr<ui::View>& button, double buttonWidth, double y, double height) {
        if (!button) return;
        x -= buttonWidth;
        button->setFrame({x, y, buttonWidth, height});
        button->setHidden(buttonWidth <= 0);
    };
    place(zoomButton_, zoomButtonWidth_, 14, 36);
    place(subtitleButton_, 44, 14, 36);
    place(castButton_, castButtonWidth_, 6, 44);
    place(airplayView_, airplayButtonWidth_, 6, 44);
    // The cast icon sits centred, 4 points below the middle.
    if (castButton_ && castButton_->castImageView()) {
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
    if (posterImage_) blurredPlaceholderView_->blurFromImage(posterImage_);
    blurredPlaceholderView_->setAlpha(1);
}

void VLDRMVideoPlayerViewController::willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation,
                                                                      double duration) {
    VLRootViewController::willRotateToInterfaceOrientation(orientation, duration);
    if (!isPrimaryViewController_) return;
    const auto from = ui::Application::shared().statusBarOrientation();
    if (fnd::isLandscape(from) == fnd::isLandscape(orientation)) return;
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = sharedScreen();
    ui::View::animate(duration, [weak, orientation] {
        auto self = weak.lock();
        if (!self) return;
        self->updateZoomForOrientation(orientation);
        if (self->airplayInformationView_) self->airplayInformationView_->updateForOrientation(orientation);
        const auto size = self->view()->bounds().size;
        // The view still has the old size: the picture takes the size it is about to get.
        if (auto native = std::dynamic_pointer_cast<VLNativeVideoPlayer>(self->engines_->device()))
            if (auto layer = native->playerLayer()) layer->setFrame({0, 0, size.height, size.width});
        for (const auto& label : {self->titleLabel_, self->descriptionLabel_})
            if (label) label->setPreferredMaxLayoutWidth(size.height - 40);
    });
}

void VLDRMVideoPlayerViewController::updateZoomForOrientation(fnd::InterfaceOrientation orientation) {
    if (engines_->current() && engines_->current()->videoIsZoomable() && fnd::isLandscape(orientation)) {
        zoomButtonWidth_ = kZoomButtonWidth;
        if (zoomButton_) zoomButton_->setAlpha(1);
    } else {
        if (auto native = std::dynamic_pointer_cast<VLNativeVideoPlayer>(engines_->device()))
            if (auto layer = native->playerLayer()) layer->setVideoGravity(kVLVideoGravityResizeAspect);
        zoomButtonWidth_ = kHiddenZoomButtonWidth;
        if (zoomButton_) zoomButton_->setAlpha(0);
    }
    layoutToolbarButtons();
    if (engines_->current()) engines_->current()->updateZoomForOrientation(int(orientation));
}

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

bool VLDRMVideoPlayerViewController::shouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch) {
    for (auto v = touch.view(); v; v = v->superview())
        if (std::dynamic_pointer_cast<ui::Control>(v)) return false;
    return true;
}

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
            const auto reason =
                media::RouteChangeReason(note.userInfo[media::kAudioSessionRouteChangeReasonKey].intValue());
            fnd::dispatchMain([weak, reason] {
                if (auto s = weak.lock()) s->audioRouteChanged(reason);
            });
        }));
    observers_.push_back(
        center.addObserver(media::kVolumeViewWirelessRoutesAvailableDidChangeNotification, nullptr, weak,
                           [weak](VLDRMVideoPlayerViewController&, const fnd::Notification&) {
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
    if (engines_->onDevice()) {
        endRemoteControlEvents();
        engines_->current()->pause();
        engines_->current()->cancelPendingSeeks();
    }
    ui::Application::shared().setStatusBarHidden(false, ui::StatusBarAnimation::None);
}

void VLDRMVideoPlayerViewController::setCurrentVideoPlayer(std::shared_ptr<VLVideoPlayer> player,
                                                           VLVideoPlayerType type) {
    engines_->install(std::move(player), type);
    if (engines_->current()) engines_->current()->setPlayerDelegate(sharedScreen());
}

std::optional<double> VLDRMVideoPlayerViewController::currentPlayerRate() const {
    if (!engines_->current()) return std::nullopt;
    return engines_->current()->rate();
}

bool VLDRMVideoPlayerViewController::seekCurrentPlayerToTime(double seconds,
                                                             std::function<void(bool finished)> done) {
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
    auto self = sharedScreen();
    tearingDown_ = true;
    session_->end();
    if (completion) tearDownCompletions_.push_back(std::move(completion));
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = self;
    const bool casting = engines_->type() == VLVideoPlayerType::Chromecast;
    if (!casting) tearDownNativeSession(fnd::weakBind(weak, &VLDRMVideoPlayerViewController::finishTearDown));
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

void VLDRMVideoPlayerViewController::dropSeekCache() {
    seekPicturesDue_.reset();
    if (!seekCache_) return;
    seekCache_->cancelDownloads();
    seekCache_->deleteCache();
    seekCache_.reset();
}

void VLDRMVideoPlayerViewController::finishTearDown() {
    tearDownFinished_ = true;
    auto completions = std::move(tearDownCompletions_);
    tearDownCompletions_.clear();
    for (auto& completion : completions)
        if (completion) completion();
}
