#pragma once
// The full-screen player screen. Always made by the playback container as VLVideoPlayerController,
// which hands it the item, the start-from-beginning flag and itself as playback and casting delegate.
//
// The screen draws and takes input; it is a client of three objects without a screen: the playback
// session (VLPlaybackSession: the back end's session, bookmarks, cue points, the close with its
// DELETE), the engine switch (VLPlaybackEngineSwitch: the on-device engine or the receiver, and the
// moves between them) and the track chooser (VLTrackChooser). On appearing the switch starts the
// on-device engine at the resume position, with the screen as that engine's delegate; on Done the
// session closes. The controls (two
// toolbars, play/pause, seek bar with time labels, Done, zoom and the subtitle and audio picker) hide
// 6 s after the last touch.
//
// While a receiver is ready the screen hands the item to the cast manager instead (the on-device
// session closes first, with its bookmark), covers the picture with the information panel and keeps
// its controls up; when the cast ends it goes back to a new on-device session.
//
// Split over files: this one (life cycle, layout, rotation, tear-down), +Session (what the session's
// failures and the engine switch's moves show), +Controls (controls, seeking, taps, alerts,
// application state), +Events (engine reports, cue points handed to the container), +Tracks (the
// picker), +Cast (the cast button and volume, routes, the debug overlay, the hit test while shrunk),
// +NowPlaying, +RemoteCommands. Its views are built by VLDRMVideoPlayerView.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GoogleCast/VLCastManager.h"
#include "MoviePlayer/PlaybackDelegate.h"
#include "MoviePlayer/SubtitleAndAudioCollectionViewController.h"
#include "MoviePlayer/VLChainPlayHitTestView.h"
#include "MoviePlayer/VLPlaybackEngineSwitch.h"
#include "MoviePlayer/VLPlaybackSession.h"
#include "MoviePlayer/VLTrackChooser.h"
#include "Playback/VLVideoPlayer.h"
#include "ScreenKit/VLRootViewController.h"
#include "foundation/RunLoop.h"
#include "foundation/Subscription.h"
#include "media/AudioSession.h"
#include "media/RemoteCommands.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/GestureRecognizer.h"

namespace ui {
class Button;
class Control;
class ImageView;
class Label;
class ProgressView;
class Slider;
class TapGestureRecognizer;
}  // namespace ui
class BlurredBackgroundView;
class VLActivityIndicatorView;
class VLAirplayInformationView;
class VLBlurView;
class VLVideoPlayerInfoOverlay;
class VLVolumeView;
class VLSeekCache;
namespace media {
class MediaSelectionOption;
}  // namespace media

// Posted when the system volume changes.
inline constexpr const char* kVLSystemVolumeDidChangeNotification =
    "AVSystemController_SystemVolumeDidChangeNotification";

enum class VLUserPlayerState : int { Paused = 0, Playing = 1 };

class VLDRMVideoPlayerViewController : public VLRootViewController,
                                       public VLCastVideoPlayerDelegate,
                                       public ui::AlertViewDelegate,
                                       public ui::GestureRecognizerDelegate,
                                       public SubtitleAndAudioCollectionViewControllerDelegate,
                                       public VLCastDeviceScannerListener,
                                       public VLPlaybackSessionListener,
                                       public VLPlaybackEngineSwitchListener,
                                       public VLTapHandleable {
  public:
    static constexpr const char* kNibName = "VLDRMVideoPlayerViewController";
    static constexpr double kHideControlsDelay = 6.0;
    static constexpr double kUIUpdateInterval = 0.5;
    static constexpr double kTearDownSettleDelay = VLPlaybackSession::kCloseSettleDelay;
    static constexpr double kSeekEndMargin = 2.0;
    static constexpr double kAirplayButtonWidth = 40.0;
    static constexpr double kCastButtonWidth = 58.0;
    static constexpr double kZoomButtonWidth = 44.0;
    static constexpr double kHiddenZoomButtonWidth = 10.0;

    // Makes the on-device engine of each session; the default is VLNativeVideoPlayer. Tests replace it.
    using NativePlayerFactory = std::function<std::shared_ptr<VLVideoPlayer>()>;
    static void setNativePlayerFactory(NativePlayerFactory factory);

    // The nib (with the information panel and diagnostics overlay it uses): the root view, the loading view
    // (placeholder, title, episode line, spinner), the seek thumbnail, and the two toolbars with Done,
    // play/pause, the seek bar and its labels, subtitles and zoom.
    static void registerNib();

    ~VLDRMVideoPlayerViewController() override;
    // The screen listens to its session and engine switch from its creation on.
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    bool isPlayerScreen() const override { return true; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return controlsHidden_; }
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
    void didReceiveMemoryWarning() override;
    void viewDidLayoutSubviews() override;
    // The on-device engine's picture laid out with the view (primary only).
    void layoutPicture();
    // Subtitles sit above the bottom toolbar while it shows and near the picture's bottom once it has
    // gone.
    void placeCaptions();
    double captionBottomInset() const;
    // Re-lays the picture when the rotation crosses between portrait and landscape (primary only).
    void willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation, double duration) override;
    // The zoom button (landscape and a zoomable picture only) and the engine's gravity.
    void updateZoomForOrientation(fnd::InterfaceOrientation orientation);
    // After a new sign-in: the cast session when a receiver is connected, else the on-device one.
    void authenticationComplete() { engines_->signedIn(); }

    // The title's session with the back end, and the switch between the engines that play it.
    const std::shared_ptr<VLPlaybackSession>& session() const { return session_; }
    const std::shared_ptr<VLPlaybackEngineSwitch>& engineSwitch() const { return engines_; }
    const std::shared_ptr<VLItem>& assetItem() const { return session_->item(); }
    void setAssetItem(std::shared_ptr<VLItem> item) { session_->setItem(std::move(item)); }
    bool startFromBeginning() const { return session_->startFromBeginning(); }
    void setStartFromBeginning(bool value) { session_->setStartFromBeginning(value); }
    std::shared_ptr<PlaybackDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<PlaybackDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<CastingEventDelegate> castingDelegate() const { return castingDelegate_.lock(); }
    void setCastingDelegate(const std::shared_ptr<CastingEventDelegate>& delegate) {
        castingDelegate_ = delegate;
    }
    // NO while the container shows the player shrunk into the next-episode view. Made primary again,
    // the screen takes up the orientation it ignored meanwhile: the zoom button and the gravity, and
    // the loading labels' width limit.
    bool isPrimaryViewController() const { return isPrimaryViewController_; }
    void setIsPrimaryViewController(bool value);
    bool tearingDown() const { return tearingDown_; }
    VLUserPlayerState userPlayerState() const { return userPlayerState_; }
    const std::shared_ptr<VLSeekCache>& seekCache() const { return seekCache_; }
    void setSeekCache(std::shared_ptr<VLSeekCache> cache) { seekCache_ = std::move(cache); }
    const std::shared_ptr<ui::ImageView>& seekImageView() const { return seekImageView_; }
    const std::shared_ptr<fnd::Timer>& uiUpdateTimer() const { return uiUpdateTimer_; }
    const std::shared_ptr<fnd::Timer>& hideControlsTimer() const { return hideControlsTimer_; }
    // The engine the screen drives; only it reports to the screen.
    const std::shared_ptr<VLVideoPlayer>& currentVideoPlayer() const { return engines_->current(); }
    const std::shared_ptr<VLVideoPlayer>& nativePlayer() const { return engines_->device(); }
    // Installs an engine that is already set up (the cast engine, a test's engine).
    void setCurrentVideoPlayer(std::shared_ptr<VLVideoPlayer> player, VLVideoPlayerType type);
    // Whether the current engine has reported set-up complete.
    bool playerSetupDone() const { return engines_->setupDone(); }
    bool controlsHidden() const { return controlsHidden_; }
    bool isLoadingIndicatorShown() const { return !loadingIndicatorHidden_; }
    const std::shared_ptr<ui::AlertView>& errorAlert() const { return errorAlert_; }
    const std::shared_ptr<ui::Slider>& seekSlider() const { return seekSlider_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<ui::Label>& timeRemainingLabel() const { return timeRemainingLabel_; }
    const std::shared_ptr<ui::Button>& subtitleButton() const { return subtitleButton_; }
    const std::shared_ptr<ui::View>& topToolbar() const { return topToolbar_; }

    // ---- Session set-up ----
    // Once per type: a session on the on-device engine (the engine switch's move).
    virtual void setupNativeSession() { engines_->startOnDevice(); }

    // ---- Controls ----
    void setControlsHidden(bool hidden);
    void autoHideControls();
    virtual void timerUpdate();
    void updatePlaybackUI();
    void updateLoadingViewInformation();
    void updateSeekBar();
    void setLoadingIndicatorHidden(bool hidden);
    void playPauseTapped();
    virtual void play();
    virtual void pause();
    void internalPlay();
    void doneTapped();
    // Ends every timer of the screen.
    void stopTimers();
    void zoomTapped();
    void startHideControlTimer();
    void resetHideControlTimer();
    void cancelHideControlTimer();
    static std::string timeStringFromSeconds(std::int64_t seconds);
    // Seeking by the slider: touch down, value changed, release.
    void seekBarTouched();
    void seekBarChanged();
    void seekBarDoneSeeking();
    void tapGestureRecognizerTriggered();
    // A finger on one of the controls holds them up: they neither hide nor run their hide timer until
    // it lifts, which starts the timer again while the title plays.
    bool controlsHeld() const { return !heldControls_.empty(); }
    // A touch on the toolbars holds the controls up; its end starts the hide timer again.
    void touchesBegan(const ui::TouchList& touches, const ui::Event* event) override;
    void touchesMoved(const ui::TouchList& touches, const ui::Event* event) override;
    void touchesEnded(const ui::TouchList& touches, const ui::Event* event) override;
    void touchesCancelled(const ui::TouchList& touches, const ui::Event* event) override;
    void showUnknownPlaybackError(bool timedOut);
    void appBecameActive();
    void appWillResignActive();
    // The program ends: the session closes as closing the player would close it.
    void appWillTerminate();
    void networkStatusChanged();
    void setupPlaceholderBlur();

    // ---- Tear-down ----
    void tearDown() override { tearDown(nullptr); }
    // Ends the session and every registration; `completion` runs once the session is down. Only the
    // first call does the work; later ones get their completion when it is done.
    virtual void tearDown(std::function<void()> completion);
    // Ends the on-device session with its last position (the session's close).
    void tearDownNativeSession(std::function<void()> completion) {
        engines_->closeDevice(std::move(completion));
    }
    // Plays `item` on this screen from a new on-device session.
    void startPlaybackWithItem(const std::shared_ptr<VLItem>& item) { engines_->playItem(item); }

    // ---- Casting ----
    // Once per type: a session on the cast manager (its Smooth Streaming stream, or the media the
    // receiver already plays).
    virtual void setupChromecastSession() { engines_->startOnReceiver(); }
    // Leaves the external layout when the cast manager or no engine is current.
    void tearDownChromecastSession();
    // Idle: back to the device 2 s later (or close 0.5 s later without an on-device stream); ready:
    // the cast session at once.
    void castStateChanged() { engines_->castStateChanged(); }
    void castDeviceAvailable() override;
    void noCastDevicesAvailble() override;
    void castButtonPressed() override;
    void castMenuVisible();
    void castMenuHidden();
    void displayPlaybackControls() override;
    void castVolumeChanged(float volume) override;
    void chromecastVolumeChanged();
    void chainPlayDidDismiss() override;

    // ---- Routes and volume ----
    // Headphones unplugged while playing on the device: pause.
    void audioRouteChanged(media::RouteChangeReason reason);
    void wirelessRoutesChanged();
    void volumeChanged();

    // ---- Debug overlay ----
    void debugTapped();
    const std::shared_ptr<VLVideoPlayerInfoOverlay>& debugOverlay() const { return debugOverlay_; }

    // ---- VLTapHandleable: touches while shrunk ----
    bool shouldHandleHitWithPoint(gfx::Point point) override;

    // ---- Transitions of what the screen presents (the picker) ----
    ui::AnimatedTransitioningPtr animationControllerForPresentedController(
        const ui::ViewControllerPtr& presented, const ui::ViewControllerPtr& presenting,
        const ui::ViewControllerPtr& source) override;
    ui::AnimatedTransitioningPtr animationControllerForDismissedController(
        const ui::ViewControllerPtr& dismissed) override;

    const std::shared_ptr<VLAirplayInformationView>& airplayInformationView() const {
        return airplayInformationView_;
    }
    const std::shared_ptr<VLCastButton>& playerCastButton() const { return castButton_; }
    const std::shared_ptr<ui::Slider>& chromecastVolumeSlider() const { return chromecastVolumeSlider_; }
    const std::shared_ptr<VLVolumeView>& airplayView() const { return airplayView_; }
    const std::shared_ptr<ui::View>& bottomToolbar() const { return bottomToolbar_; }
    const std::shared_ptr<ui::Button>& zoomButton() const { return zoomButton_; }
    const std::shared_ptr<BlurredBackgroundView>& blurredPlaceholderView() const {
        return blurredPlaceholderView_;
    }
    double castButtonWidth() const { return castButtonWidth_; }
    double airplayButtonWidth() const { return airplayButtonWidth_; }
    double zoomButtonWidth() const { return zoomButtonWidth_; }
    bool isZoomEnabled() const { return isZoomEnabled_; }
    // The image blurred into the placeholder; the system assigns none.
    void setPosterImage(gfx::ImagePtr image) { posterImage_ = std::move(image); }

    void saveBookmarkForCurrentLocation() { session_->saveBookmark(); }

    // ---- VLPlaybackSessionListener ----
    void playbackSessionFailed(VLPlaybackSessionFailure failure, const std::string& message) override;
    void playbackSessionReachedCuePoint(const std::string& nextGuid, double countdown) override;

    // ---- VLPlaybackEngineSwitchListener ----
    std::shared_ptr<VLVideoPlayer> engineSwitchMakeDeviceEngine() override;
    std::shared_ptr<VLCastVideoPlayerDelegate> engineSwitchReceiverDelegate() override;
    bool engineSwitchWantsToPlay() const override { return userPlayerState_ == VLUserPlayerState::Playing; }
    void engineSwitchWantsDevice() override { setupNativeSession(); }
    void engineSwitchWillCloseDevice() override;
    void engineSwitchLeavingReceiver() override;
    void engineSwitchWillStartOnDevice(const fnd::URL& url) override;
    void engineSwitchStartedOnDevice(double position) override;
    void engineSwitchLeavingDevice() override { dropSeekCache(); }
    void engineSwitchWillStartOnReceiver() override;
    void engineSwitchStartedOnReceiver(VLCastManager& manager) override;
    void engineSwitchFailed() override { showUnknownPlaybackError(false); }
    void engineSwitchReceiverFailed(bool backToDevice) override;
    void engineSwitchClose() override { doneTapped(); }

    // ---- Subtitles and audio ----
    // The choice on whichever engine is current.
    const std::shared_ptr<VLTrackChooser>& trackChooser();
    void subtitleButtonTapped();
    void subtitleAndAudioViewControllerDidSelect(SubtitleAndAudioCollectionViewController& picker,
                                                 const std::string& subtitle,
                                                 const std::string& audioTrack) override;

    // ---- VLVideoPlayerDelegate ----
    void playerPaused() { updatePlaybackUI(); }
    void playerTrackInformationChanged() override;
    void playerIsPlaying() override { updatePlaybackUI(); }
    void playerIsSeeking() override { updatePlaybackUI(); }
    void playerRateChanged(float rate) override;
    void setBuffering(bool buffering) override;
    void handleVideoError(const std::shared_ptr<const fnd::Error>& error) override;
    void playerSetupComplete(double position) override;
    void currentBufferedTime(double seconds) override;
    void playbackPositionChanged(double seconds) override;
    void durationChanged(double seconds) override;
    void externalPlaybackIsActive(bool active) override;
    void selectNativeSubtitleAndAudioTrack() override;
    void availableSubtitlesAndAudioTracksChanged(
        const std::shared_ptr<const media::MediaSelectionGroup>& subtitles,
        const std::shared_ptr<const media::MediaSelectionGroup>& audioTracks) override;
    void playerReachedEnd() override;
    void externalPlaybackFailedToLoad() override { doneTapped(); }
    void assetItemDidChange(const std::shared_ptr<VLItem>& item) override;
    void cuePointHit(const std::string& guid, double countdown) override;

    // ---- ui::GestureRecognizerDelegate ----
    // A tap on a control (Done, play, the seek bar) is the control's, not a toggle of the controls.
    bool shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;

    // ---- ui::AlertViewDelegate ----
    void didDismissWithButtonIndex(ui::AlertView& alertView, int buttonIndex) override;

    // ---- Remote commands ----
    void beginRemoteControlEvents();
    void endRemoteControlEvents();
    bool canBecomeFirstResponder() const override { return true; }
    media::RemoteCommandHandlerStatus playCommand();
    media::RemoteCommandHandlerStatus pauseCommand();
    media::RemoteCommandHandlerStatus togglePlayPauseCommand();
    media::RemoteCommandHandlerStatus seekCommand(const media::RemoteCommandEvent& event);

    // ---- Lock-screen information ----
    // The item's duration, title (or episode, series and number) and the start position; then the
    // poster as artwork once it has downloaded.
    void setupNowPlaying(const std::shared_ptr<VLItem>& item, double position);
    // The elapsed time and the rate of the title set up last; nothing without one (a player opened over
    // a running cast, which gets no set-up).
    void updateTime(double seconds);
    void updateRate(float rate);
    // Nothing plays any more: the information is emptied (the desktop shows no title, stopped) and an
    // artwork still on its way is dropped.
    static void clearNowPlaying();

  protected:
    // The rate of the current engine; nothing while there is none.
    virtual std::optional<double> currentPlayerRate() const;
    // Asks the current engine to seek; false when there is none. `done` gets whether the seek finished,
    // on the main thread.
    virtual bool seekCurrentPlayerToTime(double seconds, std::function<void(bool finished)> done);

  private:
    friend struct VLDRMVideoPlayerLayout;
    friend class VLVideoPlayerController;
    std::shared_ptr<VLDRMVideoPlayerViewController> sharedScreen();
    // Every alert has the screen as delegate, so its dismissal frees `errorAlert`; it closes the player
    // unless `closesPlayer` is false.
    void showErrorAlert(const std::string& title, const std::string& message, bool closesPlayer);
    void finishTearDown();
    // Cancels and deletes the seek thumbnails and forgets the cache.
    void dropSeekCache();
    void startDueSeekPictures();
    void addObservers();
    void layoutToolbarButtons();
    // Follows the touches of the screen's controls (controlsHeld).
    void watchHolds(const std::shared_ptr<ui::Control>& control);
    void controlTouchDown(const std::shared_ptr<ui::Control>& control);
    void controlTouchUp(const std::shared_ptr<ui::Control>& control);
    void holdEnded();
    static std::shared_ptr<VLCastManager> castManager();

    std::weak_ptr<PlaybackDelegate> delegate_;
    std::weak_ptr<CastingEventDelegate> castingDelegate_;
    bool isPrimaryViewController_ = false;
    bool tearingDown_ = false;
    bool tearDownFinished_ = false;
    std::vector<std::function<void()>> tearDownCompletions_;
    VLUserPlayerState userPlayerState_ = VLUserPlayerState::Playing;
    std::shared_ptr<VLSeekCache> seekCache_;
    // The seek pictures wait for the first picture of the title: until then every transfer and core
    // goes to playback start.
    struct SeekPictures {
        fnd::URL playlist;
        std::uint64_t step = 1;
        std::uint64_t maxFrame = 0;
    };
    std::optional<SeekPictures> seekPicturesDue_;
    bool nativeBufferingEnded_ = false;  // the on-device engine has stopped buffering since it started
    std::shared_ptr<VLPlaybackEngineSwitch> engines_ = std::make_shared<VLPlaybackEngineSwitch>();
    std::shared_ptr<VLPlaybackSession> session_ = VLPlaybackSession::create(engines_);
    // The casting error: its dismissal frees the slot but leaves the player open.
    std::weak_ptr<ui::AlertView> alertKeepingPlayerOpen_;
    std::optional<fnd::URL> contentURL_;
    std::shared_ptr<ui::AlertView> errorAlert_;
    std::shared_ptr<VLTrackChooser> trackChooser_;

    std::shared_ptr<fnd::Timer> uiUpdateTimer_;
    std::shared_ptr<fnd::Timer> hideControlsTimer_;
    std::vector<fnd::Subscription> observers_;
    fnd::Subscription castScannerListening_;  // receivers coming and going

    bool controlsHidden_ = false;
    // The controls a finger holds now.
    std::vector<const ui::Control*> heldControls_;
    // The subtitles keep clear of the bottom toolbar: from the moment it starts to show until it has
    // slid away.
    bool captionsClearOfControls_ = true;
    bool loadingIndicatorHidden_ = false;
    bool isUserSeeking_ = false;
    bool waitingForSeekToNormalize_ = false;
    bool isZoomEnabled_ = false;
    double castButtonWidth_ = 0;
    double airplayButtonWidth_ = 0;
    double zoomButtonWidth_ = kHiddenZoomButtonWidth;
    gfx::ImagePtr posterImage_;
    std::shared_ptr<VLAirplayInformationView> airplayInformationView_;
    std::shared_ptr<VLVideoPlayerInfoOverlay> debugOverlay_;
    ui::AnimatedTransitioningPtr modalTransition_;

    // Outlets of the nib.
    std::shared_ptr<ui::View> topToolbar_;
    std::shared_ptr<ui::View> bottomToolbar_;
    std::shared_ptr<ui::Button> doneButton_;
    std::shared_ptr<ui::Button> playPauseButton_;
    std::shared_ptr<ui::Button> subtitleButton_;
    std::shared_ptr<ui::Button> zoomButton_;
    std::shared_ptr<ui::Slider> seekSlider_;
    std::shared_ptr<ui::ProgressView> loadProgressView_;
    std::shared_ptr<ui::ImageView> seekImageView_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<ui::Label> timeRemainingLabel_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> descriptionLabel_;
    std::shared_ptr<VLActivityIndicatorView> activityIndicator_;
    std::shared_ptr<BlurredBackgroundView> blurredPlaceholderView_;
    std::shared_ptr<VLCastButton> castButton_;
    std::shared_ptr<VLBlurView> topToolbarBlur_;
    std::shared_ptr<VLBlurView> bottomToolbarBlur_;
    std::shared_ptr<VLVolumeView> airplayView_;
    std::shared_ptr<ui::Slider> volumeView_;
    std::shared_ptr<ui::Slider> chromecastVolumeSlider_;
    std::shared_ptr<ui::Button> debugButton_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGestureRecognizer_;
    std::shared_ptr<ui::TapGestureRecognizer> doubleTapGestureRecognizer_;

    // The screen as the remote commands know it (one registration per command and action).
    std::weak_ptr<const void> remoteTarget_;
    bool receivingRemoteEvents_ = false;
};
