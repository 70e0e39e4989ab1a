/*
 * Finds cast devices and turns what happens to them into application-wide notifications. A
 * scanner, either supplied by the environment's factory or backed by the cast library, keeps the
 * list of devices and tells its weakly held listeners; the manager is one of them and posts
 * notices, disconnecting when its own device goes away. The manager also ends its session at
 * log-out and hands out repeating time observers. Create it through create(), since scanning needs
 * a shared_ptr owner and the log-out observer is attached there.
 */
#include "GoogleCast/VLCastManager.h"

#include <algorithm>
#include <map>

#include "API/VLHTTPClient.h"
#include "Model/VLAppNotifications.h"
#include "Utilities/VLAppEnvironment.h"
#include "Utilities/VLSharedBookmarkCache.h"
#include "cast/DeviceScanner.h"
#include "foundation/RunLoop.h"

namespace {

void post(const char* name) {
    fnd::NotificationCenter::defaultCenter().post(name);
}

// The scanner backed by the cast library's discovery.
class LibraryScanner final : public VLCastDeviceScanner {
  public:
    explicit LibraryScanner(const std::string& applicationId) : VLCastDeviceScanner(applicationId) {}

    void startScan() override {
        // The base class starts first because deviceDidComeOnline drops reports while scanning_ is
        // false, and the library may report during its own start.
        VLCastDeviceScanner::startScan();
        if (scanner_) return;
        bridge_ = std::make_shared<Bridge>();
        bridge_->owner = this;
        scanner_ = cast::DeviceScanner::create(applicationId());
        // The bridge listens before the scan starts, so devices reported straight away aren't
        // missed.
        scanner_->addListener(bridge_);
        scanner_->startScan();
    }

    void stopScan() override {
        VLCastDeviceScanner::stopScan();
        if (scanner_) scanner_->stopScan();
        scanner_.reset();
        bridge_.reset();
    }

    std::optional<cast::Device> castDevice(const std::string& deviceID) const override {
        auto found = found_.find(deviceID);
        if (found == found_.end()) return std::nullopt;
        return found->second;
    }

  private:
    // The library's scanner reports synchronously on the main thread and dies with this scanner, so
    // the bridge's back pointer never outlives its owner.
    struct Bridge : cast::DeviceScannerListener {
        LibraryScanner* owner = nullptr;
        void deviceDidComeOnline(const cast::Device& device) override {
            // Stored before the listeners are told, so a listener can call castDevice from its
            // notice. A device reported again refreshes this entry, though the base class tells
            // nobody twice.
            owner->found_[device.deviceID] = device;
            owner->deviceDidComeOnline({device.deviceID, device.friendlyName, device.modelName});
        }
        void deviceDidGoOffline(const cast::Device& device) override {
            owner->deviceDidGoOffline(device.deviceID);
            // Erased after the listeners are told, so castDevice still finds the device during
            // their notice.
            owner->found_.erase(device.deviceID);
        }
    };

    std::shared_ptr<cast::DeviceScanner> scanner_;
    std::shared_ptr<Bridge> bridge_;
    std::map<std::string, cast::Device> found_;
};

}  // namespace

std::shared_ptr<VLCastDeviceScanner> VLCastDeviceScanner::create(const std::string& applicationId) {
    // A factory from the environment takes precedence; without one, or when it returns null, the
    // library's scanner is used.
    if (const auto& factory = VLAppEnvironment::current().factories().castDeviceScanner)
        if (auto scanner = factory(applicationId)) return scanner;
    return std::make_shared<LibraryScanner>(applicationId);
}

void VLCastDeviceScanner::addListener(const std::shared_ptr<VLCastDeviceScannerListener>& listener) {
    // Removing first keeps a listener from being registered twice; adding it again moves it to the
    // end. The removal also clears out listeners that no longer exist.
    removeListener(listener);
    listeners_.push_back(listener);
}

void VLCastDeviceScanner::removeListener(const std::shared_ptr<VLCastDeviceScannerListener>& listener) {
    std::erase_if(listeners_, [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held == listener;
    });
}

void VLCastDeviceScanner::deviceDidComeOnline(const VLCastDevice& device) {
    if (!scanning_) return;
    if (std::any_of(devices_.begin(), devices_.end(),
                    [&](const auto& d) { return d.deviceID == device.deviceID; }))
        return;
    devices_.push_back(device);
    // Loops over a copy because a listener may add or remove listeners during its notice, which
    // would invalidate the iteration. One removed midway still gets this notice if it is alive.
    auto listeners = listeners_;
    for (auto& weak : listeners)
        if (auto listener = weak.lock()) listener->deviceDidComeOnline(device);
}

void VLCastDeviceScanner::deviceDidGoOffline(const std::string& deviceID) {
    auto found =
        std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d.deviceID == deviceID; });
    if (found == devices_.end()) return;
    // Copied before the erase, which invalidates `found`. The list is already shorter when the
    // listeners are told, so they see what is left.
    VLCastDevice device = *found;
    devices_.erase(found);
    auto listeners = listeners_;
    for (auto& weak : listeners)
        if (auto listener = weak.lock()) listener->deviceDidGoOffline(device);
}

std::shared_ptr<VLCastManager> VLCastManager::create() {
    std::shared_ptr<VLCastManager> manager(new VLCastManager());
    // The manager holds the observer, so a strong capture would keep the manager alive through its
    // own member.
    std::weak_ptr<VLCastManager> weak = manager;
    manager->logoutObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationLogOut, nullptr, [weak](const fnd::Notification& notification) {
            // A notice carrying a failure keeps the sign-in, and so the cast session.
            if (!VLHTTPClient::logOutEndsSignIn(notification)) return;
            if (auto self = weak.lock())
                if (self->isConnected()) self->disconnectFromDevice(true);
        });
    return manager;
}

VLCastManager::~VLCastManager() {
    // The listener isn't removed here: shared_from_this no longer works in a destructor, and the
    // scanner's weak entry has expired anyway.
    if (deviceScanner_) deviceScanner_->stopScan();
}

void VLCastManager::startScanning() {
    if (!deviceScanner_) {
        deviceScanner_ = VLCastDeviceScanner::create(castApplicationId_);
        deviceScanner_->addListener(shared_from_this());
        deviceScanner_->startScan();
    }
    // Tested on each call, so calling again while a scan finds nothing posts the notice again.
    if (!deviceScanner_->hasDiscoveredDevices()) post(kVTLMCastNoDevicesAvailable);
}

void VLCastManager::stopScanning() {
    if (!deviceScanner_) return;
    // Removed before the stop, so reports made while stopping don't reach the manager. The next
    // startScanning makes a new scanner.
    deviceScanner_->removeListener(shared_from_this());
    deviceScanner_->stopScan();
    deviceScanner_.reset();
}

void VLCastManager::disconnectFromDevice(bool) {
    // No receiver session exists until the cast session is built; the state still returns to idle.
    currentCastingItem_.reset();
    connectedDevice_.reset();
    // Comes last, so observers of the state change find the item and the device already cleared.
    setCastState(VLCastState::Idle);
}

void VLCastManager::deviceDidComeOnline(const VLCastDevice&) {
    post(kVTLMCastDeviceCameOnline);
}

void VLCastManager::deviceDidGoOffline(const VLCastDevice& device) {
    // Losing the connected device ends the session first, so kVTLMCastStateChanged is posted
    // before the offline notice; losing another device leaves the session alone.
    if (isConnected() && connectedDevice_ && connectedDevice_->deviceID == device.deviceID)
        disconnectFromDevice(false);
    post(kVTLMCastDeviceWentOffline);
    if (!devicesExist()) post(kVTLMCastNoDevicesAvailable);
}

void VLCastManager::setCastState(VLCastState state) {
    // Stored before posting so observers read the new state. Setting the same state again still
    // posts.
    castState_ = state;
    post(kVTLMCastStateChanged);
}

// MARK: Media status and time observers

VLCastTimeObserver::VLCastTimeObserver(double interval, std::function<void()> block) : interval_(interval) {
    // Each tick queues the block on the main thread instead of running it inside the timer, so one
    // already queued can still run after invalidate. The timer holds the block and not the
    // observer, which lets the destructor stop it.
    timer_ = fnd::Timer::scheduled(interval, true, [block = std::move(block)](fnd::Timer&) {
        if (block) fnd::dispatchMain(block);
    });
}

VLCastTimeObserver::~VLCastTimeObserver() {
    invalidate();
}

bool VLCastTimeObserver::isValid() const {
    return timer_ && timer_->isValid();
}

void VLCastTimeObserver::invalidate() {
    if (timer_) timer_->invalidate();
    // Dropping the timer makes a further call, such as the destructor's, do nothing.
    timer_.reset();
}

bool VLCastManager::isInPlaybackState() const {
    const auto state = mediaPlayerState();
    return state != VLCastMediaPlayerState::Unknown && state != VLCastMediaPlayerState::Idle;
}

double VLCastManager::currentPosition() const {
    // Without an item the position is 0; otherwise it is the bookmark kept for that item, not a
    // position asked from the receiver.
    if (!currentCastingItem_) return 0;
    return static_cast<double>(
        VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*currentCastingItem_));
}

std::shared_ptr<VLCastTimeObserver> VLCastManager::addPeriodicTimeObserverForInterval(
    double interval, std::function<void()> block) {
    auto observer = std::make_shared<VLCastTimeObserver>(interval, std::move(block));
    // The manager keeps its own reference, so the ticks go on even if the caller drops the
    // returned observer, until removeTimeObserver is called.
    timeObservers_.push_back(observer);
    return observer;
}

void VLCastManager::removeTimeObserver(const std::shared_ptr<VLCastTimeObserver>& observer) {
    if (!observer) return;
    // Stopped explicitly, because the caller's reference can keep the observer alive after it
    // leaves the list.
    observer->invalidate();
    std::erase(timeObservers_, observer);
}
