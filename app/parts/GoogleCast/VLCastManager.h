#pragma once
// The one cast session of the process: receiver discovery, the connection to the receiver the user
// picks (launching the service's receiver application or joining the session that runs there), the
// six channels of the receiver protocol, the cast state with its notifications, the remembered
// receiver and session for rejoining, and the tear-down. The application delegate owns it
// (`castManager`) and replaces it at every initial route; content screens, the player and the cast
// views read it.
//
//   auto manager = VLCastManager::create();
//   manager->startScanning();        // posts "VTLMCastNoDevicesAvailable" while no receiver is known
//   manager->connectToDevice(manager->deviceScanner()->devices().front());
//   ... "VTLMCastStateChanged": 1 connecting, 2 application ready, 3 casting
//   manager->disconnectFromDevice(true);   // on a later turn of the main loop
//
// Discovery goes through VLCastDeviceScanner: the scanner holds the receivers found so far and tells
// its listeners when one comes online or goes offline. Unless the environment has a scanner factory, it is
// backed by the cast library's scanner (the receivers of VANTOR_CAST_RECEIVERS, else DNS-SD through Avahi),
// and keeps each receiver's address for connecting (castDevice). The session itself is the cast
// library's device manager, which authenticates the receiver before anything is sent to it.
//
// Callbacks of a session that has since been replaced or cleaned up are dropped: every library
// callback names its device manager or channel, and only the current ones are heard. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GoogleCast/VLCastMediaControlChannel.h"
#include "GoogleCast/VLReceiverChannel.h"
#include "Playback/VLVideoPlayer.h"
#include "cast/Device.h"
#include "cast/DeviceManager.h"
#include "foundation/NotificationCenter.h"
#include "foundation/ObserverList.h"
#include "foundation/Value.h"
#include "ui/Transitioning.h"

namespace fnd {
class Timer;
}
namespace ui {
class View;
}
class VLChromecastPopover;
class VLItem;

// The receivers' states.
enum class VLCastState : unsigned { Idle = 0, Connecting = 1, Connected = 2, Casting = 3 };
// The receiver's player state, as its last media status reports it.
using VLCastMediaPlayerState = cast::MediaPlayerState;

inline constexpr const char* kVTLMCastStateChanged = "VTLMCastStateChanged";
inline constexpr const char* kVTLMCastStatusChanged = "VTLMCastStatusChanged";
inline constexpr const char* kVTLMCastDeviceCameOnline = "VTLMCastDeviceCameOnline";
inline constexpr const char* kVTLMCastDeviceWentOffline = "VTLMCastDeviceWentOffline";
inline constexpr const char* kVTLMCastNoDevicesAvailable = "VTLMCastNoDevicesAvailable";
inline constexpr const char* kVLCastPopoverIsVisibleNotification = "VLCastPopoverIsVisibleNotification";
inline constexpr const char* kVLCastPopoverIsHiddenNotification = "VLCastPopoverIsHiddenNotification";

// The remembered receiver and session.
inline constexpr const char* kVTLMLastConnectedChromecastId = "kVTLMLastConnectedChromecastId";
inline constexpr const char* kVTLMLastConnectedChromecastSessionId = "kVTLMLastConnectedChromecastSessionId";

// Told by the device sheet and popover when the user asks to see the player of the cast item.
class VLCastMenuDelegate {
  public:
    virtual ~VLCastMenuDelegate() = default;
    virtual void displayPlaybackControls() = 0;
};

// What the sender says on the chain-play channel when the user dismisses the next-episode countdown,
// byte for byte as the receiver application expects it.
inline constexpr const char* kChainPlayDismissMessage = R"({"type" : "DISMISS"})";

// The built-in receiver application id.
inline constexpr const char* kVTLMReceiverAppId = "5C3F8D21";

// A receiver found by discovery.
struct VLCastDevice {
    std::string deviceID;
    std::string friendlyName;
    std::string modelName;
};

class VLCastDeviceScannerListener {
  public:
    virtual ~VLCastDeviceScannerListener() = default;
    virtual void deviceDidComeOnline(const VLCastDevice& device) {}
    virtual void deviceDidGoOffline(const VLCastDevice& device) {}
};

// Discovery of the receivers on which one receiver application is available. The list keeps the
// order in which receivers were found.
class VLCastDeviceScanner {
  public:
    // A scanner filtered to the application id, made by the environment's factory (tests, the
    // discovery back end), else the cast library's scanner.
    static std::shared_ptr<VLCastDeviceScanner> create(const std::string& applicationId);

    explicit VLCastDeviceScanner(std::string applicationId) : applicationId_(std::move(applicationId)) {}
    virtual ~VLCastDeviceScanner() = default;

    const std::string& applicationId() const { return applicationId_; }
    virtual void startScan() { scanning_ = true; }
    virtual void stopScan() { scanning_ = false; }
    bool isScanning() const { return scanning_; }
    const std::vector<VLCastDevice>& devices() const { return devices_; }
    bool hasDiscoveredDevices() const { return !devices_.empty(); }

    // The listener hears of receivers, held weakly, while the token lives.
    [[nodiscard]] fnd::Subscription addListener(std::weak_ptr<VLCastDeviceScannerListener> listener);

    // What discovery reports: a receiver was found or lost (ignored while not scanning).
    void deviceDidComeOnline(const VLCastDevice& device);
    void deviceDidGoOffline(const std::string& deviceID);

    // Where to connect to a receiver the library found; nothing for one reported otherwise.
    virtual std::optional<cast::Device> castDevice(const std::string& deviceID) const { return std::nullopt; }

  private:
    std::string applicationId_;
    bool scanning_ = false;
    std::vector<VLCastDevice> devices_;
    fnd::ObserverList<bool, const VLCastDevice&> listeners_;  // online, or offline
};

// The handle of a periodic time observer: its block runs every `interval` seconds on the main queue
// (or the given queue) until the handle is removed from the manager.
class VLPeriodicTimeObserver {
  public:
    using Queue = std::function<void(std::function<void()>)>;
    double interval() const { return interval_; }
    // Queues the block on the observer's queue (the main queue when none).
    void fireBlock();
    bool isValid() const { return timer_ != nullptr; }
    // Stops the timer (also when the manager has gone); the block runs no more.
    void invalidate();

  private:
    friend class VLCastManager;
    double interval_ = 0;
    Queue queue_;
    std::function<void()> block_;
    std::shared_ptr<fnd::Timer> timer_;
};

class VLCastManager : public VLVideoPlayer,
                      public VLCastDeviceScannerListener,
                      public cast::DeviceManagerDelegate,
                      public cast::MediaChannelDelegate,
                      public VLCastMediaControlChannelDelegate,
                      public VLReceiverChannelDelegate,
                      public ui::ViewControllerTransitioningDelegate,
                      public std::enable_shared_from_this<VLCastManager> {
  public:
    // How long a launch or join may go unanswered before the connection counts as failed.
    static constexpr double kApplicationConnectTimeout = 15;
    // Longest receiver guid looked up in the catalogue.
    static constexpr std::size_t kMaximumGuidLength = 128;

    // A manager with no scanner yet; it observes "VLNotificationLogOut", becoming active and the
    // popover's hiding.
    static std::shared_ptr<VLCastManager> create();
    ~VLCastManager() override;

    // ---- Discovery ----
    // Creates the scanner once per manager and starts it; posts "VTLMCastNoDevicesAvailable" when it
    // knows no receiver.
    void startScanning();
    // Stops listening, stops the scanner and drops it.
    void stopScanning();
    const std::shared_ptr<VLCastDeviceScanner>& deviceScanner() const { return deviceScanner_; }
    bool devicesExist() const { return deviceScanner_ && deviceScanner_->hasDiscoveredDevices(); }

    // ---- The device picker ----
    // Tablet: opens the device popover in `view`, or closes the one shown. Phone: presents the device
    // sheet from the key window's topmost screen.
    void showDeviceSelectorInView(const std::shared_ptr<ui::View>& view,
                                  const std::shared_ptr<VLCastMenuDelegate>& delegate);
    const std::shared_ptr<VLChromecastPopover>& actionPopover() const { return actionPopover_; }

    // ---- The connection ----
    // Connects to a receiver of the scanner's list. A repeat connect to the receiver of the running
    // session does nothing; a connect to another receiver first ends the running session without
    // telling its receiver to tear down.
    void connectToDevice(const VLCastDevice& device);
    // Ends casting on a later turn of the main loop: bookmark cached, media stopped, application left,
    // device disconnected; `tearDownReceiver` also tells the receiver application to tear down and
    // closes the back-end playback session with the position.
    void disconnectFromDevice(bool tearDownReceiver);
    // Forgets the connection, its channels and its item; the state goes to idle.
    void cleanupDeviceConnection();

    VLCastState castState() const { return castState_; }
    // The device session's application connection is connected or connecting.
    virtual bool isConnected() const;
    // The application is connected and an item is casting.
    virtual bool isCasting() const;
    // The player state of the receiver's last media status; Unknown while none was received.
    virtual VLCastMediaPlayerState mediaPlayerState() const;
    // The media status's player state is neither unknown nor idle.
    bool isInPlaybackState() const;
    bool isDisconnecting() const { return disconnecting_; }

    const std::optional<VLCastDevice>& connectedDevice() const { return connectedDevice_; }
    const std::shared_ptr<cast::DeviceManager>& deviceManager() const { return deviceManager_; }
    const std::shared_ptr<VLCastMediaControlChannel>& mediaChannel() const { return mediaChannel_; }
    const std::shared_ptr<VLReceiverChannel>& subtitleChannel() const { return subtitleChannel_; }
    const std::shared_ptr<VLReceiverChannel>& audioTrackChannel() const { return audioTrackChannel_; }
    const std::shared_ptr<VLReceiverChannel>& errorChannel() const { return errorChannel_; }
    const std::shared_ptr<VLReceiverChannel>& receiverTearDownChannel() const {
        return receiverTearDownChannel_;
    }
    const std::shared_ptr<VLReceiverChannel>& chainPlayChannel() const { return chainPlayChannel_; }
    const std::optional<cast::ApplicationMetadata>& applicationMetadata() const {
        return applicationMetadata_;
    }
    const std::shared_ptr<const cast::MediaInformation>& mediaInformation() const {
        return mediaInformation_;
    }

    const std::shared_ptr<VLItem>& currentCastingItem() const { return currentCastingItem_; }
    void setCurrentCastingItem(std::shared_ptr<VLItem> item) { currentCastingItem_ = std::move(item); }
    const std::string& castApplicationId() const { return castApplicationId_; }
    void setCastApplicationId(std::string id) { castApplicationId_ = std::move(id); }
    float volume() const { return volume_; }
    const std::optional<std::string>& subtitleKey() const { return subtitleKey_; }
    const std::optional<std::string>& audioTrackKey() const { return audioTrackKey_; }
    bool appIsWakingFromInactive() const { return appIsWakingFromInactive_; }

    // ---- Receiver messages ----
    // Sends the subtitle URL (or "off") on the subtitles channel; stores the key either way.
    void setSubtitleWithURL(const std::optional<std::string>& url, std::optional<std::string> key);
    // Sends the dubbing message (or "off") on the dubbing channel; stores the key either way. The key is
    // the track's name, as the picker marks audio rows and the receiver's dubbing reports set it.
    void setAudioTrackMessage(const std::optional<std::string>& message, std::optional<std::string> key);
    // Tells the receiver that the user dismissed the next-episode countdown.
    void dismissChainPlay();

    // ---- The player engine ----
    // Loads the item on the receiver (or rejoins it when the receiver already plays or pauses it);
    // false without a connected device session. The guid argument is not used, the item's guid is.
    bool setupVideoSession(const std::string& url, const std::string& guid, const std::string& title,
                           const std::string& subtitle, const std::string& thumbnailURL,
                           double initialPosition, bool autoPlay,
                           const std::shared_ptr<VLItem>& item) override;
    void tearDownSession() override;
    void play() override;
    void pause() override;
    // Completes with true once the seek was sent; with false when it could not be (no media status,
    // nothing sent). Always on a later turn of the main loop.
    void seekToTime(double seconds, std::function<void(bool finished)> completion) override;
    void cancelPendingSeeks() override {}
    void setRate(float rate) override;
    bool isPlaying() const override;
    bool isSeeking() const override { return false; }
    double duration() const override;
    double currentPosition() const override;
    double bufferPosition() const override { return 0; }
    bool externalPlaybackActive() const override { return true; }
    bool videoIsZoomable() const override { return false; }
    // Rejoining media already playing or paused on the receiver.
    void reconnectSession();
    // The load-complete report.
    void playerSetupComplete();

    // ---- Periodic time observers ----
    std::shared_ptr<VLPeriodicTimeObserver> addPeriodicTimeObserverForInterval(
        double interval, VLPeriodicTimeObserver::Queue queue, std::function<void()> block);
    void removeTimeObserver(const std::shared_ptr<VLPeriodicTimeObserver>& observer);
    // The observers added and not yet removed, oldest first.
    const std::vector<std::shared_ptr<VLPeriodicTimeObserver>>& timeObservers() const {
        return timeObservers_;
    }

    // ---- Discovery listener ----
    void deviceDidComeOnline(const VLCastDevice& device) override;
    void deviceDidGoOffline(const VLCastDevice& device) override;

    // ---- Device session ----
    void deviceManagerDidConnect(cast::DeviceManager& manager) override;
    void deviceManagerDidConnectToCastApplication(cast::DeviceManager& manager,
                                                  const cast::ApplicationMetadata& metadata,
                                                  const std::string& sessionID,
                                                  bool launchedApplication) override;
    void deviceManagerDidFailToConnectToApplication(cast::DeviceManager& manager,
                                                    const fnd::ErrorPtr& error) override;
    void deviceManagerDidFailToConnect(cast::DeviceManager& manager, const fnd::ErrorPtr& error) override;
    void deviceManagerDidDisconnect(cast::DeviceManager& manager, const fnd::ErrorPtr& error) override;
    void deviceManagerDidDisconnectFromApplication(cast::DeviceManager& manager,
                                                   const fnd::ErrorPtr& error) override;
    void deviceManagerDidReceiveApplicationMetadata(cast::DeviceManager& manager,
                                                    const cast::ApplicationMetadata& metadata) override;
    void deviceManagerVolumeDidChange(cast::DeviceManager& manager, float level, bool muted) override;

    // ---- Media and custom channels ----
    void mediaChannelDidCompleteLoad(cast::MediaChannel& channel, const std::string& sessionID) override;
    void mediaChannelDidFailToLoad(cast::MediaChannel& channel, const fnd::ErrorPtr& error) override;
    void mediaChannelDidUpdateStatus(cast::MediaChannel& channel) override;
    void mediaChannelRequestDidFail(cast::MediaChannel& channel, long long requestID,
                                    const fnd::ErrorPtr& error) override;
    void mediaControlChannelDidReceiveIdleMessage(int code) override;
    void channelDidReceiveMessage(VLReceiverChannel& channel, const std::string& message) override;

    // ---- The phone sheet's transition ----
    ui::AnimatedTransitioningPtr animationControllerForPresentedController(
        const ui::ViewControllerPtr& presented, const ui::ViewControllerPtr& presenting,
        const ui::ViewControllerPtr& source) override;
    ui::AnimatedTransitioningPtr animationControllerForDismissedController(
        const ui::ViewControllerPtr& dismissed) override;

    // The custom data of a media load for the item (device id and token, asset, languages, the item
    // dictionary, the analytics tags). It carries the device token: never log it.
    static fnd::Value customDataForItem(const VLItem& item);
    // A receiver's guid fit to look up: bounded, and of letters, digits and "-", "_", ".", ":" only.
    static bool isAcceptableGuid(const std::string& guid);

  protected:
    VLCastManager() = default;
    // Every assignment posts "VTLMCastStateChanged", also when the value does not change.
    void setCastState(VLCastState state);
    void setConnectedDevice(std::optional<VLCastDevice> device) { connectedDevice_ = std::move(device); }
    // Runs the status pass over the media channel's current status.
    void updateDeviceMetaData();
    // Looks an item of the receiver up in the store, else at the back end; the completion runs only
    // with an item found.
    void obtainItemFromDictionary(const fnd::Value& dictionary,
                                  std::function<void(const std::shared_ptr<VLItem>&)> completion);

  private:
    void applicationIsReady();
    void rebuildChannels();
    void removeChannel(std::shared_ptr<VLReceiverChannel>& channel);
    void reconnectToPreviouslyConnectedDevice(const VLCastDevice& device);
    void showAlert(const std::string& message);
    void showAlertText(const std::string& text);
    void connectionFailed();
    void performDisconnect(bool tearDownReceiver);
    // Closes the back-end playback session of the item with the position, then runs `done`.
    void tearDownBackendSession(const std::shared_ptr<VLItem>& item, std::int64_t position,
                                std::function<void()> done);
    // The receiver's position in whole seconds; none when its number is no such thing (not a number,
    // infinite, beyond any integer, negative): that never replaces the resume point.
    std::optional<std::int64_t> positionSeconds() const;
    void cacheBookmark();
    // The casting item's resume point in the bookmark cache; 0 without an item.
    std::int64_t cachedBookmark() const;
    // A receiver lost under a casting item: the back end closes the item's playback session, once.
    void closeBackendSessionOfLostReceiver();
    void handleDubbingMessage(const std::string& message);
    void handleErrorMessage(const std::string& message);
    void handleChainPlayMessage(const std::string& message);
    bool isCurrent(const cast::DeviceManager& manager) const { return deviceManager_.get() == &manager; }
    bool isCurrent(const cast::MediaChannel& channel) const { return mediaChannel_.get() == &channel; }
    static void forgetRememberedSession();
    // Reports to the player delegate (the cast delegate for the volume).
    void reportVolume(float level, bool muted);
    void reportExternalPlaybackActive(bool active);
    void reportTracksChanged();
    void reportFailedToLoad();
    void reportCuePoint(const std::string& guid, const fnd::Value& countdown);
    void reportChainPlayDismissed();
    void reportReachedEnd();
    void reportVideoError(const fnd::ErrorPtr& error);
    void reportAssetItemChanged(const std::shared_ptr<VLItem>& item);
    void reportStatus(const cast::MediaStatus& status);

    std::shared_ptr<VLCastDeviceScanner> deviceScanner_;
    fnd::Subscription scannerListening_;
    std::shared_ptr<cast::DeviceManager> deviceManager_;
    std::optional<VLCastDevice> connectedDevice_;
    std::vector<std::shared_ptr<VLPeriodicTimeObserver>> timeObservers_;
    std::shared_ptr<VLCastMediaControlChannel> mediaChannel_;
    std::shared_ptr<VLReceiverChannel> subtitleChannel_;
    std::shared_ptr<VLReceiverChannel> audioTrackChannel_;
    std::shared_ptr<VLReceiverChannel> errorChannel_;
    std::shared_ptr<VLReceiverChannel> receiverTearDownChannel_;
    std::shared_ptr<VLReceiverChannel> chainPlayChannel_;
    std::optional<cast::ApplicationMetadata> applicationMetadata_;
    std::shared_ptr<const cast::MediaInformation> mediaInformation_;
    std::shared_ptr<VLChromecastPopover> actionPopover_;
    ui::AnimatedTransitioningPtr transition_;

    VLCastState castState_ = VLCastState::Idle;
    std::shared_ptr<VLItem> currentCastingItem_;
    std::string castApplicationId_ = kVTLMReceiverAppId;
    float volume_ = 0;
    std::optional<std::string> subtitleKey_;
    std::optional<std::string> audioTrackKey_;
    bool appIsWakingFromInactive_ = false;
    bool disconnecting_ = false;
    // A disconnect waits for the back end to close the item's playback session before it cleans up.
    bool closingBackendSession_ = false;
    bool lostReceiverSessionClosed_ = false;
    // The item a media status named whose lookup runs or found nothing: not looked up again.
    std::string lookedUpGuid_;
    // Counts sessions: a queued disconnect of an earlier session does not end a later one.
    unsigned generation_ = 0;
    std::vector<fnd::Subscription> observers_;
};
