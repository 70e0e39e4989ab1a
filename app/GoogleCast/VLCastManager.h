#pragma once
// The one cast session of the process: receiver discovery through a device scanner, the cast state and
// the item on the receiver. The application delegate owns it (`castManager`) and replaces it at every
// initial route; content screens, the player and the cast views read it.
//
//   auto manager = VLCastManager::create();
//   manager->startScanning();        // posts "VTLMCastNoDevicesAvailable" while no receiver is known
//   if (manager->devicesExist()) showCastButton();
//   manager->stopScanning();
//
// Discovery goes through VLCastDeviceScanner: the scanner holds the receivers found so far and tells
// its listeners when one comes online or goes offline. Unless the environment has a scanner factory, it is
// backed by the cast library's scanner (the receivers of VANTOR_CAST_RECEIVERS, else DNS-SD through Avahi),
// and keeps each receiver's address for connecting (castDevice). Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cast/Device.h"
#include "foundation/NotificationCenter.h"

namespace fnd {
class Timer;
}  // namespace fnd
class VLItem;

// The receivers' states.
enum class VLCastState : unsigned { Idle = 0, Connecting = 1, Connected = 2, Casting = 3 };

inline constexpr const char* kVTLMCastStateChanged = "VTLMCastStateChanged";
// Posted after every media status the receiver sends.
inline constexpr const char* kVTLMCastStatusChanged = "VTLMCastStatusChanged";
inline constexpr const char* kVTLMCastDeviceCameOnline = "VTLMCastDeviceCameOnline";
inline constexpr const char* kVTLMCastDeviceWentOffline = "VTLMCastDeviceWentOffline";
inline constexpr const char* kVTLMCastNoDevicesAvailable = "VTLMCastNoDevicesAvailable";
inline constexpr const char* kVLCastPopoverIsVisibleNotification = "VLCastPopoverIsVisibleNotification";
inline constexpr const char* kVLCastPopoverIsHiddenNotification = "VLCastPopoverIsHiddenNotification";

// Told by the device sheet and popover when the user asks to see the player of the cast item.
class VLCastMenuDelegate {
  public:
    virtual ~VLCastMenuDelegate() = default;
    virtual void displayPlaybackControls() = 0;
};

// The built-in receiver application id.
inline constexpr const char* kVTLMReceiverAppId = "5C3F8D21";

// The receiver's player state in its media status; the cast protocol's raw values.
enum class VLCastMediaPlayerState : int { Unknown = 0, Idle = 1, Playing = 2, Paused = 3, Buffering = 4 };

// A periodic time observer of the manager: a repeating main-run-loop timer whose firing runs its
// block on the main queue. Removed by removeTimeObserver, or with the manager.
class VLCastTimeObserver {
  public:
    VLCastTimeObserver(double interval, std::function<void()> block);
    ~VLCastTimeObserver();
    VLCastTimeObserver(const VLCastTimeObserver&) = delete;
    VLCastTimeObserver& operator=(const VLCastTimeObserver&) = delete;
    double interval() const { return interval_; }
    bool isValid() const;
    void invalidate();

  private:
    double interval_;
    std::shared_ptr<fnd::Timer> timer_;
};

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
// order in which receivers were found. Listeners are held weakly.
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

    void addListener(const std::shared_ptr<VLCastDeviceScannerListener>& listener);
    void removeListener(const std::shared_ptr<VLCastDeviceScannerListener>& listener);

    // What discovery reports: a receiver was found or lost (ignored while not scanning).
    void deviceDidComeOnline(const VLCastDevice& device);
    void deviceDidGoOffline(const std::string& deviceID);

    // Where to connect to a receiver the library found; nothing for one reported otherwise.
    virtual std::optional<cast::Device> castDevice(const std::string& deviceID) const { return std::nullopt; }

  private:
    std::string applicationId_;
    bool scanning_ = false;
    std::vector<VLCastDevice> devices_;
    std::vector<std::weak_ptr<VLCastDeviceScannerListener>> listeners_;
};

class VLCastManager : public VLCastDeviceScannerListener, public std::enable_shared_from_this<VLCastManager> {
  public:
    // A manager with no scanner yet; it observes "VLNotificationLogOut".
    static std::shared_ptr<VLCastManager> create();
    ~VLCastManager() override;

    // Creates the scanner once per manager and starts it; posts "VTLMCastNoDevicesAvailable" when it
    // knows no receiver.
    void startScanning();
    // Stops listening, stops the scanner and drops it.
    void stopScanning();
    // Ends casting: the item is forgotten and the state goes back to idle. `tearDownReceiver` also
    // asks the receiver to close its application.
    void disconnectFromDevice(bool tearDownReceiver);

    const std::shared_ptr<VLCastDeviceScanner>& deviceScanner() const { return deviceScanner_; }
    bool devicesExist() const { return deviceScanner_ && deviceScanner_->hasDiscoveredDevices(); }
    VLCastState castState() const { return castState_; }
    bool isConnected() const {
        return castState_ == VLCastState::Connecting || castState_ == VLCastState::Connected ||
               castState_ == VLCastState::Casting;
    }
    bool isCasting() const {
        return (castState_ == VLCastState::Connected || castState_ == VLCastState::Casting) &&
               currentCastingItem_ != nullptr;
    }
    const std::optional<VLCastDevice>& connectedDevice() const { return connectedDevice_; }
    const std::shared_ptr<VLItem>& currentCastingItem() const { return currentCastingItem_; }
    void setCurrentCastingItem(std::shared_ptr<VLItem> item) { currentCastingItem_ = std::move(item); }
    const std::string& castApplicationId() const { return castApplicationId_; }
    void setCastApplicationId(std::string id) { castApplicationId_ = std::move(id); }
    float volume() const { return volume_; }
    const std::optional<std::string>& subtitleKey() const { return subtitleKey_; }
    const std::optional<std::string>& audioTrackKey() const { return audioTrackKey_; }

    // ---- Media status and time observers ----
    // The player state of the receiver's last media status; Unknown while none was received.
    virtual VLCastMediaPlayerState mediaPlayerState() const { return VLCastMediaPlayerState::Unknown; }
    // A media status reports a state other than Unknown and Idle.
    bool isInPlaybackState() const;
    // Seconds: the receiver's approximate stream position while a media status exists, else the
    // casting item's bookmark in the shared bookmark cache, 0 without a casting item.
    virtual double currentPosition() const;
    // A repeating observer every `interval` seconds, kept in the manager's list and returned. The
    // block runs on the main queue; it should hold its owner weakly.
    std::shared_ptr<VLCastTimeObserver> addPeriodicTimeObserverForInterval(double interval,
                                                                           std::function<void()> block);
    // Invalidates the observer and drops it from the list.
    void removeTimeObserver(const std::shared_ptr<VLCastTimeObserver>& observer);
    const std::vector<std::shared_ptr<VLCastTimeObserver>>& timeObservers() const { return timeObservers_; }

    // ---- Discovery listener ----
    void deviceDidComeOnline(const VLCastDevice& device) override;
    void deviceDidGoOffline(const VLCastDevice& device) override;

  protected:
    VLCastManager() = default;
    // Every assignment posts "VTLMCastStateChanged", also when the value does not change.
    void setCastState(VLCastState state);
    void setConnectedDevice(std::optional<VLCastDevice> device) { connectedDevice_ = std::move(device); }

  private:
    std::shared_ptr<VLCastDeviceScanner> deviceScanner_;
    VLCastState castState_ = VLCastState::Idle;
    std::optional<VLCastDevice> connectedDevice_;
    std::shared_ptr<VLItem> currentCastingItem_;
    std::string castApplicationId_ = kVTLMReceiverAppId;
    float volume_ = 0;
    std::optional<std::string> subtitleKey_;
    std::optional<std::string> audioTrackKey_;
    fnd::Subscription logoutObserver_;
    std::vector<std::shared_ptr<VLCastTimeObserver>> timeObservers_;
};
