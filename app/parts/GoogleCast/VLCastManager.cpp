/*
 * Runs a cast session from discovery to its end. The scanner reports receivers, connectToDevice()
 * opens a device manager, and its callbacks launch or join the receiver application and build the
 * channels; from then on media statuses drive the cast state and the current item. Changes go out
 * as notifications and as reports to the player delegate. Callbacks of the device manager and
 * media channel first check that their sender is still the current one, and generation_ does the
 * same for queued work. Failed, lost and finished sessions end in cleanupDeviceConnection(). The
 * manager must be owned by a shared_ptr, because it hands itself out as delegate and listener.
 */
#include "GoogleCast/VLCastManager.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "GoogleCast/VLChromecastActionSheet.h"
#include "GoogleCast/VLChromecastPopover.h"
#include "Model/VLAppNotifications.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaAudioTrack.h"
#include "Model/VLMediaContent.h"
#include "Model/VLSharedBookmarkCache.h"
#include "Playback/VLConvivaController.h"
#include "Utilities/NSLocale+VTLM.h"
#include "Utilities/VLAppEnvironment.h"
#include "cast/DeviceScanner.h"
#include "foundation/Bundle.h"
#include "foundation/Device.h"
#include "foundation/Json.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "foundation/Weak.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/Transitioning.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace {

void post(const char* name) {
    fnd::NotificationCenter::defaultCenter().post(name);
}

// Absent, null, text of length 0 or a collection without elements.
bool isEmptyValue(const fnd::Value& value) {
    return fnd::isEmpty(value);
}

// The scanner backed by the cast library's discovery.
class LibraryScanner final : public VLCastDeviceScanner {
  public:
    explicit LibraryScanner(const std::string& applicationId) : VLCastDeviceScanner(applicationId) {}

    void startScan() override {
        VLCastDeviceScanner::startScan();
        // A second start keeps the running library scanner and its listener.
        if (scanner_) return;
        bridge_ = std::make_shared<Bridge>();
        bridge_->owner = this;
        scanner_ = cast::DeviceScanner::create(applicationId());
        // The listener is in place before the scan starts, so receivers reported from within
        // startScan() are not missed.
        listening_ = scanner_->addListener(bridge_);
        scanner_->startScan();
    }

    void stopScan() override {
        VLCastDeviceScanner::stopScan();
        // The subscription ends first, so the bridge hears nothing while the scan stops, and the
        // bridge itself goes last.
        listening_.reset();
        if (scanner_) scanner_->stopScan();
        scanner_.reset();
        bridge_.reset();
    }

    // The library's own record of a receiver. For an unknown id it answers nothing, and
    // connectToDevice() then builds an address from the id and names.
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
            // Stored before it is announced: a listener may connect at once, as
            // reconnectToPreviouslyConnectedDevice() does, and connectToDevice() then asks
            // castDevice() for this entry.
            owner->found_[device.deviceID] = device;
            owner->deviceDidComeOnline({device.deviceID, device.friendlyName, device.modelName});
        }
        void deviceDidGoOffline(const cast::Device& device) override {
            // The reverse order of coming online: listeners hear of the loss while castDevice()
            // still knows the receiver.
            owner->deviceDidGoOffline(device.deviceID);
            owner->found_.erase(device.deviceID);
        }
    };

    std::shared_ptr<cast::DeviceScanner> scanner_;
    std::shared_ptr<Bridge> bridge_;
    fnd::Subscription listening_;
    std::map<std::string, cast::Device> found_;
};

// The frontmost screen that stays: the key window's root, or the last screen presented over it that is
// not on its way out (the device sheet goes while a refused connection already fails).
std::shared_ptr<ui::ViewController> topPresenter() {
    auto window = ui::Application::shared().keyWindow();
    if (!window) return nullptr;
    auto top = window->rootViewController();
    if (!top) return nullptr;
    // The bound ends the walk after 64 screens even if the chain of presented screens should never
    // end.
    for (int guard = 0; guard < 64; ++guard) {
        auto presented = top->presentedViewController();
        if (!presented || presented->isBeingDismissed()) break;
        top = presented;
    }
    return top;
}

// Presents over the frontmost screen once no presentation or dismissal runs there: one asked for while
// a screen comes or goes would be refused, or shown on a screen that is leaving.
void presentOnTop(const ui::ViewControllerPtr& controller) {
    auto presenter = topPresenter();
    if (!presenter) return;
    if (auto coordinator = presenter->transitionCoordinator()) {
        auto retry = [controller](const ui::ViewControllerTransitionCoordinatorContext&) {
            // Posted to a later turn so that the running transition can finish first. The retry
            // looks for the top screen anew, since the one found now may have gone by then.
            fnd::RunLoop::main().post([controller] { presentOnTop(controller); });
        };
        // When the coordinator does not take the retry, the controller is presented right away so
        // that it is not lost.
        if (coordinator->animateAlongsideTransition({}, retry)) return;
    }
    presenter->presentViewController(controller, true, {});
}

constexpr const char* kConnectionAlert = "Problem communicating with the Chromecast Device";
constexpr const char* kApplicationGoneAlert =
    "Unable to reconnect to the chromecast application as it is no longer running.";

}  // namespace

// ---- VLCastDeviceScanner ----

std::shared_ptr<VLCastDeviceScanner> VLCastDeviceScanner::create(const std::string& applicationId) {
    // The environment's factory has precedence; without one, or when it answers null, the
    // library's discovery is used.
    if (const auto& factory = VLAppEnvironment::current().factories().castDeviceScanner)
        if (auto scanner = factory(applicationId)) return scanner;
    return std::make_shared<LibraryScanner>(applicationId);
}

// The listener is held weakly, and notices are skipped once it has gone. Listening lasts as long
// as the returned subscription, which is empty for a listener that has already expired.
fnd::Subscription VLCastDeviceScanner::addListener(std::weak_ptr<VLCastDeviceScannerListener> listener) {
    if (listener.expired()) return {};
    return listeners_.add([listener = std::move(listener)](bool online, const VLCastDevice& device) {
        auto alive = listener.lock();
        if (!alive) return;
        if (online)
            alive->deviceDidComeOnline(device);
        else
            alive->deviceDidGoOffline(device);
    });
}

void VLCastDeviceScanner::deviceDidComeOnline(const VLCastDevice& device) {
    if (!scanning_) return;
    // One entry for each id: a repeated report neither adds a row nor notifies, and the details
    // from the first report stay until the receiver goes offline.
    if (std::any_of(devices_.begin(), devices_.end(),
                    [&](const auto& d) { return d.deviceID == device.deviceID; }))
        return;
    devices_.push_back(device);
    listeners_.notify(true, device);
}

void VLCastDeviceScanner::deviceDidGoOffline(const std::string& deviceID) {
    auto found =
        std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d.deviceID == deviceID; });
    if (found == devices_.end()) return;
    // Copied because erasing destroys the entry. Listeners are told after the removal, so one that
    // asks for the list no longer finds this receiver.
    VLCastDevice device = *found;
    devices_.erase(found);
    listeners_.notify(false, device);
}

// ---- Periodic time observers ----

void VLPeriodicTimeObserver::fireBlock() {
    if (!block_) return;
    if (queue_)
        queue_(block_);
    else
        fnd::dispatchMain(block_);
}

// The observer and its repeating timer hold each other, so dropping the returned handle does not
// stop the block. Each observer needs a matching removeTimeObserver().
std::shared_ptr<VLPeriodicTimeObserver> VLCastManager::addPeriodicTimeObserverForInterval(
    double interval, VLPeriodicTimeObserver::Queue queue, std::function<void()> block) {
    auto observer = std::make_shared<VLPeriodicTimeObserver>();
    observer->interval_ = interval;
    observer->queue_ = std::move(queue);
    observer->block_ = std::move(block);
    // The timer holds the observer; the caller's handle ends it through removeTimeObserver.
    observer->timer_ =
        fnd::Timer::scheduled(interval, true, [observer](fnd::Timer&) { observer->fireBlock(); });
    timeObservers_.push_back(observer);
    return observer;
}

void VLCastManager::removeTimeObserver(const std::shared_ptr<VLPeriodicTimeObserver>& observer) {
    std::erase(timeObservers_, observer);
    if (observer) observer->invalidate();
}

void VLPeriodicTimeObserver::invalidate() {
    if (!timer_) return;
    // Moved to a local first: invalidating may release the timer's block and with it the last
    // reference to this observer. The emptied timer_ also makes a second call do nothing.
    auto timer = std::move(timer_);
    timer->invalidate();
}

// ---- Life ----

std::shared_ptr<VLCastManager> VLCastManager::create() {
    // The notification blocks below capture only a weak pointer, so the observers kept in
    // observers_ do not keep the manager alive.
    std::shared_ptr<VLCastManager> manager(new VLCastManager());
    std::weak_ptr<VLCastManager> weak = manager;
    auto& center = fnd::NotificationCenter::defaultCenter();
    manager->observers_.push_back(
        center.addObserver(kVLNotificationLogOut, nullptr, [weak](const fnd::Notification& notification) {
            // A notice carrying a failure keeps the sign-in, and so the cast session.
            if (!VLHTTPClient::logOutEndsSignIn(notification)) return;
            if (auto self = weak.lock()) self->disconnectFromDevice(true);
        }));
    // Only marks the wake-up; the next media status uses the mark once, in
    // mediaChannelDidUpdateStatus(), to notice an item that ended in the meantime.
    manager->observers_.push_back(center.addObserver(ui::kApplicationDidBecomeActiveNotification, nullptr,
                                                     [weak](const fnd::Notification&) {
                                                         if (auto self = weak.lock())
                                                             self->appIsWakingFromInactive_ = true;
                                                     }));
    // A popover that closed by itself must be forgotten here, or the next
    // showDeviceSelectorInView() would take it for an open one and hide it instead of showing a
    // new one.
    manager->observers_.push_back(
        center.addObserver(kVLCastPopoverIsHiddenNotification, nullptr, [weak](const fnd::Notification&) {
            if (auto self = weak.lock())
                if (isPad()) self->actionPopover_.reset();
        }));
    return manager;
}

// Closes only the scan and the connection. shared_from_this() no longer works in a destructor, so
// disconnectFromDevice(), which depends on it, cannot be used here.
VLCastManager::~VLCastManager() {
    if (deviceScanner_) deviceScanner_->stopScan();
    if (deviceManager_) deviceManager_->disconnect();
}

// ---- Discovery ----

void VLCastManager::startScanning() {
    // The scanner is made once. Later calls only repeat the notice about missing receivers, which
    // also goes out after a first start that has found none yet.
    if (!deviceScanner_) {
        deviceScanner_ = VLCastDeviceScanner::create(castApplicationId_);
        scannerListening_ = deviceScanner_->addListener(weak_from_this());
        deviceScanner_->startScan();
    }
    if (!deviceScanner_->hasDiscoveredDevices()) post(kVTLMCastNoDevicesAvailable);
}

// Ends discovery only. A running session goes on, and connectToDevice() copes without a scanner.
void VLCastManager::stopScanning() {
    if (!deviceScanner_) return;
    scannerListening_.reset();
    deviceScanner_->stopScan();
    deviceScanner_.reset();
}

void VLCastManager::deviceDidComeOnline(const VLCastDevice& device) {
    // Posted before the reconnect, so observers hear of the receiver before the Connecting state
    // that may follow.
    post(kVTLMCastDeviceCameOnline);
    reconnectToPreviouslyConnectedDevice(device);
}

void VLCastManager::deviceDidGoOffline(const VLCastDevice& device) {
    if (deviceManager_ && connectedDevice_ && connectedDevice_->deviceID == device.deviceID) {
        // The receiver is gone, so it hears nothing; the back end still closes the item's session.
        closeBackendSessionOfLostReceiver();
        // Only queued here, so the two notices below go out while the session still stands. False
        // sends no teardown message and closes no back end session, which the line above has just
        // done.
        disconnectFromDevice(false);
    }
    post(kVTLMCastDeviceWentOffline);
    if (!devicesExist()) post(kVTLMCastNoDevicesAvailable);
}

void VLCastManager::reconnectToPreviouslyConnectedDevice(const VLCastDevice& device) {
    auto& defaults = fnd::UserDefaults::standard();
    const auto deviceID = defaults.stringForKey(kVTLMLastConnectedChromecastId);
    const auto sessionID = defaults.stringForKey(kVTLMLastConnectedChromecastSessionId);
    // Both ids are needed. cleanupDeviceConnection() removes them, so a stored pair belongs to a
    // session that did not go through it, and deviceManagerDidConnect() joins that session by its
    // id.
    if (!deviceID || deviceID->empty() || !sessionID || sessionID->empty()) return;
    if (*deviceID != device.deviceID) return;
    connectToDevice(device);
}

// ---- The device picker ----

void VLCastManager::showDeviceSelectorInView(const std::shared_ptr<ui::View>& view,
                                             const std::shared_ptr<VLCastMenuDelegate>& delegate) {
    if (isPad()) {
        if (actionPopover_) {
            // On a tablet the cast button toggles. The member is emptied before hiding, because
            // the popover's hidden notice resets it too.
            auto popover = std::move(actionPopover_);
            popover->hidePopover();
            return;
        }
        auto popover = ui::View::create<VLChromecastPopover>(gfx::Rect{{0, 0}, {200, 200}});
        popover->setCastMenuDelegate(delegate);
        actionPopover_ = popover;
        if (view) popover->showInView(view);
        return;
    }
    auto sheet = ui::ViewController::create<VLChromecastActionSheet>();
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    sheet->setTransitioningDelegate(fnd::sharedSelf(this));
    sheet->setCastMenuDelegate(delegate);
    presentOnTop(sheet);
}

ui::AnimatedTransitioningPtr VLCastManager::animationControllerForPresentedController(
    const ui::ViewControllerPtr&, const ui::ViewControllerPtr&, const ui::ViewControllerPtr&) {
    // Made on first use and then kept, so presenting and dismissing share one transition object.
    // It stays null when the environment has no factory.
    if (!transition_)
        if (const auto& factory = VLAppEnvironment::current().factories().transparentModalTransition)
            transition_ = factory(nullptr);
    return transition_;
}

ui::AnimatedTransitioningPtr VLCastManager::animationControllerForDismissedController(
    const ui::ViewControllerPtr&) {
    return transition_;
}

// ---- State ----

void VLCastManager::setCastState(VLCastState state) {
    castState_ = state;
    post(kVTLMCastStateChanged);
}

// Asks about the receiver application, not the device, and counts one that is still connecting.
// isCasting() is stricter: it needs a finished connection and a known item.
bool VLCastManager::isConnected() const {
    if (!deviceManager_) return false;
    const auto state = deviceManager_->applicationConnectionState();
    return state == cast::ConnectionState::Connected || state == cast::ConnectionState::Connecting;
}

bool VLCastManager::isCasting() const {
    return deviceManager_ &&
           deviceManager_->applicationConnectionState() == cast::ConnectionState::Connected &&
           currentCastingItem_ != nullptr;
}

// Unknown also stands for a missing channel or status, so isInPlaybackState() is false in those
// cases.
VLCastMediaPlayerState VLCastManager::mediaPlayerState() const {
    if (!mediaChannel_ || !mediaChannel_->mediaStatus()) return VLCastMediaPlayerState::Unknown;
    return mediaChannel_->mediaStatus()->playerState;
}

bool VLCastManager::isInPlaybackState() const {
    const auto state = mediaPlayerState();
    return state != VLCastMediaPlayerState::Unknown && state != VLCastMediaPlayerState::Idle;
}

// ---- Connecting ----

void VLCastManager::connectToDevice(const VLCastDevice& device) {
    if (deviceManager_) {
        // The receiver of the running session again: nothing to do.
        if (connectedDevice_ && connectedDevice_->deviceID == device.deviceID &&
            deviceManager_->connectionState() != cast::ConnectionState::Disconnected)
            return;
        // Another receiver: the running session ends first, its receiver left playing.
        cacheBookmark();
        // Leaving, unlike stopping, keeps the application running on the old receiver. The
        // bookmark is cached before this, while the item and the media channel can still give a
        // position.
        if (deviceManager_->applicationConnectionState() == cast::ConnectionState::Connected)
            (void)deviceManager_->leaveApplication();
        deviceManager_->disconnect();
        cleanupDeviceConnection();
    }
    // Counted here too, because without an earlier device manager no cleanup has run. A disconnect
    // queued before this call then finds another generation and does nothing.
    ++generation_;
    setCastState(VLCastState::Connecting);
    // Must follow the cleanup above, which clears connectedDevice_ and sets the state to Idle.
    connectedDevice_ = device;
    std::optional<cast::Device> address =
        deviceScanner_ ? deviceScanner_->castDevice(device.deviceID) : std::nullopt;
    if (!address) {
        // A receiver the scanner does not know, or no scanner at all: the address then carries
        // only the id and the names.
        address = cast::Device{};
        address->deviceID = device.deviceID;
        address->friendlyName = device.friendlyName;
        address->modelName = device.modelName;
    }
    const std::string package =
        fnd::Bundle::main().objectForInfoDictionaryKey("CFBundleIdentifier").stringValue();
    deviceManager_ = cast::DeviceManager::create(*address, package);
    // Set before connect(), so that no callback of the connection is missed.
    deviceManager_->setDelegate(fnd::sharedSelf(this));
    auto& defaults = fnd::UserDefaults::standard();
    // Stored after the cleanup above, which removes both remembered ids. The session id follows
    // once the application has been joined.
    defaults.setString(kVTLMLastConnectedChromecastId, device.deviceID);
    (void)defaults.synchronize();
    deviceManager_->connect();
}

void VLCastManager::deviceManagerDidConnect(cast::DeviceManager& manager) {
    if (!isCurrent(manager)) return;
    const auto sessionID = fnd::UserDefaults::standard().stringForKey(kVTLMLastConnectedChromecastSessionId);
    if (castApplicationId_.empty()) castApplicationId_ = kVTLMReceiverAppId;
    bool sent;
    // Without a remembered session id the application is launched; with one, the running session
    // is joined. A join that fails later arrives in deviceManagerDidFailToConnectToApplication().
    if (!sessionID || sessionID->empty()) {
        sent = manager.launchApplication(castApplicationId_, false);
        if (!sent) VLOG_ERROR("Chromecast: Unable to launch application");
    } else {
        sent = manager.joinApplication(castApplicationId_, *sessionID);
        if (!sent) VLOG_ERROR("Chromecast: Unable to rejoin application");
    }
    // A request that never left would keep the button animating for ever.
    if (!sent) connectionFailed();
}

void VLCastManager::deviceManagerDidConnectToCastApplication(cast::DeviceManager& manager,
                                                             const cast::ApplicationMetadata& metadata,
                                                             const std::string& sessionID, bool) {
    if (!isCurrent(manager)) return;
    // The channels come first: the status request below needs the media channel, which is made
    // here.
    rebuildChannels();
    if (mediaChannel_) (void)mediaChannel_->requestStatus();
    applicationMetadata_ = metadata;
    auto& defaults = fnd::UserDefaults::standard();
    // Together with the device id this lets a later connection join the same session instead of
    // launching the application anew.
    defaults.setString(kVTLMLastConnectedChromecastSessionId, sessionID);
    (void)defaults.synchronize();
    applicationIsReady();
}

// Reached twice in a usual start: when the application is joined and when the receiver sends
// "ready" on the subtitle channel.
void VLCastManager::applicationIsReady() {
    // Set by performDisconnect() and not cleared by the cleanup, so failed media requests stay
    // unreported until an application is ready again.
    disconnecting_ = false;
    // A "ready" may arrive after a load has already set Casting, which must not fall back to
    // Connected.
    if (castState_ != VLCastState::Casting) setCastState(VLCastState::Connected);
    if (!mediaChannel_ || mediaChannel_->requestStatus() == cast::kInvalidRequestID)
        VLOG_ERROR("Unable to request media status");
}

// Takes the member by reference and empties it; an empty one is fine. Call it while deviceManager_
// is still set, or the channel is dropped without being unregistered.
void VLCastManager::removeChannel(std::shared_ptr<VLReceiverChannel>& channel) {
    if (channel && deviceManager_) deviceManager_->removeChannel(channel);
    channel.reset();
}

void VLCastManager::rebuildChannels() {
    auto self = shared_from_this();
    // The old channel goes before its successor with the same namespace is added. The member and
    // the delegate are set before addChannel(), because channelDidReceiveMessage() recognises a
    // channel by comparing its address with the members.
    auto make = [&](std::shared_ptr<VLReceiverChannel>& slot, const char* ns) {
        removeChannel(slot);
        slot = std::make_shared<VLReceiverChannel>(ns);
        slot->setDelegate(std::static_pointer_cast<VLReceiverChannelDelegate>(self));
        deviceManager_->addChannel(slot);
    };
    make(subtitleChannel_, kVLSubtitlesNamespace);
    make(audioTrackChannel_, kVLDubbingNamespace);
    make(errorChannel_, kVLErrorNamespace);
    make(receiverTearDownChannel_, kVLReceiverTeardownNamespace);
    if (mediaChannel_) deviceManager_->removeChannel(mediaChannel_);
    mediaChannel_ = std::make_shared<VLCastMediaControlChannel>();
    mediaChannel_->setDelegate(std::static_pointer_cast<cast::MediaChannelDelegate>(self));
    // The media channel reports in two ways: the library's callbacks go to the first delegate and
    // idle messages to this one.
    mediaChannel_->setIdleDelegate(std::static_pointer_cast<VLCastMediaControlChannelDelegate>(self));
    deviceManager_->addChannel(mediaChannel_);
    make(chainPlayChannel_, kVLChainPlayNamespace);
}

void VLCastManager::showAlert(const std::string& message) {
    showAlertText(localized(message));
}

// Shows the text as given, as handleErrorMessage() needs for the receiver's own words; showAlert()
// localizes its message first.
void VLCastManager::showAlertText(const std::string& text) {
    auto alert = ui::AlertController::create(std::string(), text, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::create(localized("OK"), ui::AlertActionStyle::Default));
    presentOnTop(alert);
}

// The common end for a device that cannot be reached and for a launch or join request that could
// not be sent.
void VLCastManager::connectionFailed() {
    showAlert(kConnectionAlert);
    cleanupDeviceConnection();
}

void VLCastManager::deviceManagerDidFailToConnectToApplication(cast::DeviceManager& manager,
                                                               const fnd::ErrorPtr& error) {
    if (!isCurrent(manager)) return;
    VLOG_ERROR("Chromecast: Unable to connect to chromecast application: ",
               error ? error->localizedDescription() : std::string("(no error)"));
    // The remembered session has no running application any more, so the user gets that message
    // instead of the general communication alert.
    if (error && error->domain() == cast::kErrorDomain &&
        error->code() == cast::kErrorApplicationNotRunning) {
        forgetRememberedSession();
        showAlert(kApplicationGoneAlert);
    } else {
        showAlert(kConnectionAlert);
    }
    cleanupDeviceConnection();
}

void VLCastManager::deviceManagerDidFailToConnect(cast::DeviceManager& manager, const fnd::ErrorPtr& error) {
    if (!isCurrent(manager)) return;
    VLOG_ERROR("Chromecast: Failed to connect to device: ",
               error ? error->localizedDescription() : std::string("(no error)"));
    connectionFailed();
}

void VLCastManager::deviceManagerDidDisconnect(cast::DeviceManager& manager, const fnd::ErrorPtr& error) {
    // While performDisconnect() waits for the back end, the disconnect callbacks must not clean
    // up. That would raise generation_ and end the session before the position is stored; the back
    // end's answer does the cleanup instead.
    if (!isCurrent(manager) || closingBackendSession_) return;
    // A receiver lost under a casting item: the back end still closes the item's playback session.
    if (error && !disconnecting_) closeBackendSessionOfLostReceiver();
    cleanupDeviceConnection();
}

void VLCastManager::deviceManagerDidDisconnectFromApplication(cast::DeviceManager& manager,
                                                              const fnd::ErrorPtr&) {
    if (!isCurrent(manager) || closingBackendSession_) return;
    cleanupDeviceConnection();
}

void VLCastManager::deviceManagerDidReceiveApplicationMetadata(cast::DeviceManager& manager,
                                                               const cast::ApplicationMetadata& metadata) {
    if (!isCurrent(manager)) return;
    applicationMetadata_ = metadata;
}

void VLCastManager::deviceManagerVolumeDidChange(cast::DeviceManager& manager, float level, bool muted) {
    if (!isCurrent(manager)) return;
    // Kept before the report, so a delegate that asks for the volume in its callback gets the new
    // level.
    volume_ = level;
    reportVolume(level, muted);
}

// ---- Disconnecting ----

void VLCastManager::forgetRememberedSession() {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.removeObjectForKey(kVTLMLastConnectedChromecastId);
    defaults.removeObjectForKey(kVTLMLastConnectedChromecastSessionId);
    (void)defaults.synchronize();
}

// Nothing for a position that does not convert to a 64-bit integer or is negative, so such values
// never reach the bookmark cache.
std::optional<std::int64_t> VLCastManager::positionSeconds() const {
    const auto seconds = fnd::checkedInteger<std::int64_t>(currentPosition());
    if (!seconds || *seconds < 0) return std::nullopt;
    return seconds;
}

// Needs the item and works best before the media channel goes: without a status currentPosition()
// answers the cached bookmark, and writing that back changes nothing.
void VLCastManager::cacheBookmark() {
    if (!currentCastingItem_) return;
    // A position that is no number of seconds leaves the resume point as it was.
    if (auto seconds = positionSeconds())
        VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(*seconds, *currentCastingItem_);
}

std::int64_t VLCastManager::cachedBookmark() const {
    if (!currentCastingItem_) return 0;
    return VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*currentCastingItem_);
}

void VLCastManager::closeBackendSessionOfLostReceiver() {
    // Once per session: the discovery's loss and the connection's may both report it.
    if (!currentCastingItem_ || lostReceiverSessionClosed_) return;
    // Set before the work and cleared by cleanupDeviceConnection(), so the next session can report
    // a loss again.
    lostReceiverSessionClosed_ = true;
    // The position is written to the cache and then read back from it. When the receiver gives no
    // usable position, the back end gets the last cached one.
    cacheBookmark();
    tearDownBackendSession(currentCastingItem_, cachedBookmark(), {});
}

void VLCastManager::disconnectFromDevice(bool tearDownReceiver) {
    // The work runs on a later turn; a session started in between is not this call's to end. The
    // queued work keeps the manager, so a manager replaced meanwhile still closes its session.
    auto self = shared_from_this();
    // Say the call is made at generation 4 and the user picks another receiver before the block
    // runs: the cleanup makes it 5 and the new connection 6, so the block leaves the new session
    // alone.
    const unsigned generation = generation_;
    fnd::dispatchMain([self, generation, tearDownReceiver] {
        if (self->generation_ != generation) return;
        self->performDisconnect(tearDownReceiver);
    });
}

// Saves the position, tells the receiver, leaves the application, and closes the back end session
// if asked to. The order matters, because each step needs something that a later one takes away.
void VLCastManager::performDisconnect(bool tearDownReceiver) {
    // Set first, so that requests failing from here on raise no video error and a disconnect with
    // an error is not taken for a lost receiver.
    disconnecting_ = true;
    forgetRememberedSession();
    cacheBookmark();
    // Read before the stop below, so a position reset by stopping cannot reach the back end.
    const std::int64_t position = cachedBookmark();
    if (mediaChannel_ && mediaChannel_->mediaStatus()) (void)mediaChannel_->stop();
    // Sent before leaving, while the channel can still deliver it. Results are ignored here, since
    // the session ends whether or not the receiver hears of it.
    if (tearDownReceiver && receiverTearDownChannel_)
        (void)receiverTearDownChannel_->sendTextMessage("disconnect");
    if (deviceManager_) {
        (void)deviceManager_->leaveApplication();
        deviceManager_->disconnect();
    }
    auto item = currentCastingItem_;
    // Without tearDownReceiver the back end is not contacted from here. An item without a content
    // URL has no session to close, so both cases go straight to the cleanup below.
    if (tearDownReceiver && item) {
        auto content =
            VLItemClassification::movieMediaContentForType(*item, VLMediaContentType::SmoothPlayReady);
        if (content && !content->url().empty()) {
            const unsigned generation = generation_;
            std::weak_ptr<VLCastManager> weak = shared_from_this();
            // The session ends when the back end has the position, not when the receiver has gone.
            closingBackendSession_ = true;
            tearDownBackendSession(item, position, [weak, generation] {
                auto self = weak.lock();
                // The answer may come after the session was cleaned up or another one began; the
                // changed generation then keeps it from ending the wrong session.
                if (!self || self->generation_ != generation) return;
                self->closingBackendSession_ = false;
                self->setCastState(VLCastState::Idle);
                self->cleanupDeviceConnection();
            });
            // Until the back end answers, the cast state, the item and the channels stay as they
            // are.
            return;
        }
    }
    setCastState(VLCastState::Idle);
    cleanupDeviceConnection();
}

void VLCastManager::tearDownBackendSession(const std::shared_ptr<VLItem>& item, std::int64_t position,
                                           std::function<void()> done) {
    // done runs on every path, at once without a client or URL and otherwise on the answer, even a
    // failed one, so a waiting performDisconnect() is not left hanging.
    auto finish = [done] {
        if (done) done();
    };
    auto content =
        item ? VLItemClassification::movieMediaContentForType(*item, VLMediaContentType::SmoothPlayReady)
             : nullptr;
    auto client = VLHTTPClient::sharedClient();
    auto url = content ? fnd::URL::parse(content->url()) : std::nullopt;
    // A null item gives no content and so no URL, which means the call below, which reads the
    // item's guid, is reached only with an item.
    if (!client || !url) {
        finish();
        return;
    }
    // With the title: a position the service does not take is sent again when it next answers.
    client->tearDownSessionAtURL(*url, position, item->guid(),
                                 [finish](fnd::ErrorPtr, std::shared_ptr<fnd::Object>) { finish(); });
}

// Returns the manager to its state without a session and can be called when there is none, though
// Idle is posted each time. It does not save the position, so callers that want it kept call
// cacheBookmark() first.
void VLCastManager::cleanupDeviceConnection() {
    mediaInformation_.reset();
    forgetRememberedSession();
    setCastState(VLCastState::Idle);
    VLOG_INFO("Cleaning media channel");
    // Channels are unregistered while deviceManager_ is still there; it is released only further
    // down.
    removeChannel(subtitleChannel_);
    removeChannel(audioTrackChannel_);
    removeChannel(errorChannel_);
    removeChannel(receiverTearDownChannel_);
    connectedDevice_.reset();
    // Sent while the media channel and the item are still set, so the delegate can read the last
    // position when it takes playback back.
    reportExternalPlaybackActive(false);
    if (mediaChannel_ && deviceManager_) deviceManager_->removeChannel(mediaChannel_);
    mediaChannel_.reset();
    removeChannel(chainPlayChannel_);
    currentCastingItem_.reset();
    if (deviceManager_) {
        // Detached before disconnecting, so closing the connection does not call back into this
        // cleanup.
        deviceManager_->setDelegate({});
        if (deviceManager_->connectionState() != cast::ConnectionState::Disconnected)
            deviceManager_->disconnect();
    }
    deviceManager_.reset();
    // Later callbacks of this session, and a queued disconnect of it, find nothing to do.
    ++generation_;
    closingBackendSession_ = false;
    lostReceiverSessionClosed_ = false;
    // Lets the next session look up an item that this one could not find.
    lookedUpGuid_.clear();
}

// ---- Receiver messages ----

void VLCastManager::setSubtitleWithURL(const std::optional<std::string>& url,
                                       std::optional<std::string> key) {
    // No URL switches subtitles off on the receiver with the word "off". The key is remembered
    // even without a channel to send through.
    if (subtitleChannel_) (void)subtitleChannel_->sendTextMessage(url ? *url : std::string("off"));
    subtitleKey_ = std::move(key);
}

void VLCastManager::setAudioTrackMessage(const std::optional<std::string>& message,
                                         std::optional<std::string> key) {
    if (audioTrackChannel_)
        (void)audioTrackChannel_->sendTextMessage(message ? *message : std::string("off"));
    audioTrackKey_ = std::move(key);
}

void VLCastManager::dismissChainPlay() {
    if (!chainPlayChannel_ || !chainPlayChannel_->isConnected()) return;
    if (!chainPlayChannel_->sendTextMessage(kChainPlayDismissMessage))
        VLOG_WARNING("Chromecast send dismiss message failed");
}

void VLCastManager::channelDidReceiveMessage(VLReceiverChannel& channel, const std::string& message) {
    // Keeps the manager alive while the handler runs alerts, notices and delegate code that may
    // release it. A message from a channel that has since been replaced matches no member and is
    // dropped.
    auto self = shared_from_this();
    if (&channel == subtitleChannel_.get()) {
        if (message == "ready") applicationIsReady();
    } else if (&channel == audioTrackChannel_.get()) {
        handleDubbingMessage(message);
    } else if (&channel == receiverTearDownChannel_.get()) {
        // Whatever the text, a message here ends the session. The disconnect is queued, so the
        // channel is not removed from within its own callback.
        disconnectFromDevice(true);
    } else if (&channel == errorChannel_.get()) {
        handleErrorMessage(message);
    } else if (&channel == chainPlayChannel_.get()) {
        handleChainPlayMessage(message);
    }
}

// Replaces the item's audio tracks with those the receiver lists. Malformed entries are skipped,
// and with several enabled tracks the last one gives audioTrackKey_.
void VLCastManager::handleDubbingMessage(const std::string& message) {
    auto parsed = fnd::parseJSON(message);
    if (!parsed || !currentCastingItem_ || !parsed->isDictionary()) return;
    const fnd::Value& tracks = (*parsed)["tracks"];
    if (!tracks.isArray()) return;
    std::vector<std::shared_ptr<VLMediaAudioTrack>> list;
    for (const auto& entry : tracks.arrayItems()) {
        if (!entry.isDictionary()) continue;
        auto track = VLMediaAudioTrack::fromJSONDictionary(entry);
        if (!track) continue;
        if (track->enabled()) audioTrackKey_ = track->name();
        list.push_back(track);
    }
    // A local reference keeps the item alive through the save and the report, even if they change
    // currentCastingItem_.
    auto item = currentCastingItem_;
    item->setAudioTracks(list);
    if (auto context = item->context()) (void)context->save();
    reportTracksChanged();
}

void VLCastManager::handleErrorMessage(const std::string& message) {
    std::string text = localized("There was an error playing the video.");
    auto parsed = fnd::parseJSON(message);
    if (parsed && parsed->isDictionary()) {
        const fnd::Value& code = (*parsed)["errorCode"];
        const fnd::Value& userMessage = (*parsed)["userMessage"];
        // The payment code goes before the receiver's own message, and %@ in the text becomes the
        // tenant's address for users. Without either, the general text above stays.
        if (code.isString() && code.stringValue() == "TS2002") {
            text = fnd::formatTemplate(
                localized("Please update your payment information to activate your subscription. Go to "
                          "your settings on %@."),
                {VLDiscriminator::tenantUserURL()});
        } else if (!isEmptyValue(userMessage) && userMessage.isString()) {
            text = userMessage.stringValue();
        }
    }
    showAlertText(text);
    reportFailedToLoad();
    // Only the item is dropped. The session stays connected, so another title can be loaded
    // without choosing the receiver again.
    currentCastingItem_.reset();
    setCastState(VLCastState::Connected);
}

// START announces the next item with a countdown, DISMISSED takes it back, and NEXT_MEDIA_KNOWN
// reports the new media's setup and, for chain play, its cue point. Other types are ignored.
void VLCastManager::handleChainPlayMessage(const std::string& message) {
    auto parsed = fnd::parseJSON(message);
    if (!parsed || !parsed->isDictionary()) return;
    const std::string type = (*parsed)["type"].isString() ? (*parsed)["type"].stringValue() : std::string();
    std::weak_ptr<VLCastManager> weak = shared_from_this();
    auto cue = [&](const fnd::Value& countdown) {
        const fnd::Value& media = (*parsed)["media"];
        if (isEmptyValue(media) || !media.isDictionary()) return;
        const fnd::Value& custom = media["customData"];
        if (!custom.isDictionary() || isEmptyValue(custom["item"])) return;
        // Copied for the callback, which may run after the parsed message has gone; the cue
        // function itself is used only within this call.
        fnd::Value seconds = countdown;
        obtainItemFromDictionary(custom["item"], [weak, seconds](const std::shared_ptr<VLItem>& item) {
            auto self = weak.lock();
            if (!self || !item) return;
            self->reportCuePoint(item->guid(), seconds);
        });
    };
    if (type == "START") {
        const fnd::Value& media = (*parsed)["media"];
        fnd::Value countdown = media.isDictionary() && media["customData"].isDictionary()
                                   ? media["customData"]["chainplayTimerStart"]
                                   : fnd::Value();
        // A START whose custom data lacks chainplayTimerStart counts down from 15; a value that is
        // present is passed on as it came.
        cue(countdown.isAbsent() ? fnd::Value(std::int64_t{15}) : countdown);
    } else if (type == "DISMISSED") {
        reportChainPlayDismissed();
    } else if (type == "NEXT_MEDIA_KNOWN") {
        playerSetupComplete();
        const fnd::Value& chain = (*parsed)["isChainplay"];
        // Only a real boolean true asks for the cue. Its countdown has no default here, unlike in
        // START.
        if (chain.isBool() && chain.boolValue()) cue((*parsed)["chainplayCountdownValue"]);
    }
}

// Accepts ASCII letters, digits and - _ . : up to kMaximumGuidLength. So "ab-12:7" passes, while
// "a/b", a space or an empty text does not.
bool VLCastManager::isAcceptableGuid(const std::string& guid) {
    if (guid.empty() || guid.size() > kMaximumGuidLength) return false;
    return std::all_of(guid.begin(), guid.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_' || c == '.' || c == ':';
    });
}

// Tries the local store first and the back end second. A hit in the store calls the completion
// before this returns, the back end calls it later. It is not called for a refused guid, a missing
// client or an error, and may be called with null, so callers check the item.
void VLCastManager::obtainItemFromDictionary(const fnd::Value& dictionary,
                                             std::function<void(const std::shared_ptr<VLItem>&)> completion) {
    if (isEmptyValue(dictionary) || !dictionary.isDictionary()) return;
    const fnd::Value& guidValue = dictionary["guid"];
    const std::string guid = guidValue.isString() ? guidValue.stringValue() : std::string();
    // The guid comes from the receiver: only a plain, bounded one is looked up.
    if (!isAcceptableGuid(guid)) {
        VLOG_WARNING("Chromecast: ignoring an item with an unusable guid");
        return;
    }
    if (auto service = VLCoreDataService::registeredService())
        if (auto context = service->mainContext())
            if (auto item =
                    fnd::valueOrLogged(VLItem::fetchFirstByAttribute(*context, VLItemAttributes::guid, guid),
                                       "fetching the receiver's item")) {
                completion(item);
                return;
            }
    auto client = VLHTTPClient::sharedClient();
    if (!client) return;
    client->getItemWithGuid(guid, true, true,
                            [completion](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
                                if (error) {
                                    VLOG_ERROR("Chromecast: Error fetching chain play item");
                                    return;
                                }
                                if (auto channel = std::dynamic_pointer_cast<VLChannel>(result)) {
                                    auto items = channel->items();
                                    // The back end answers with a channel of items, of which the
                                    // first is taken; an empty channel gives null.
                                    completion(items.empty() ? nullptr : items.front());
                                }
                            });
}

// ---- Media channel ----

void VLCastManager::mediaChannelDidCompleteLoad(cast::MediaChannel& channel, const std::string&) {
    if (!isCurrent(channel)) return;
    playerSetupComplete();
}

void VLCastManager::mediaChannelDidFailToLoad(cast::MediaChannel& channel, const fnd::ErrorPtr& error) {
    if (!isCurrent(channel)) return;
    VLOG_ERROR("Media control channel did fail to load media ",
               error ? error->localizedDescription() : std::string());
}

void VLCastManager::mediaChannelRequestDidFail(cast::MediaChannel& channel, long long,
                                               const fnd::ErrorPtr& error) {
    if (!isCurrent(channel)) return;
    VLOG_ERROR("Request did fail ", error ? error->localizedDescription() : std::string());
    if (disconnecting_) return;
    // An invalid request is logged but not shown as a playback error.
    if (error && error->domain() == cast::kErrorDomain && error->code() == cast::kErrorInvalidRequest) return;
    reportVideoError(error);
}

void VLCastManager::mediaControlChannelDidReceiveIdleMessage(int code) {
    // Only this code ends the item. The end is reported while currentCastingItem_ is still set,
    // and the receiver stays connected for the next title.
    if (code != 2) return;
    reportReachedEnd();
    currentCastingItem_.reset();
    setCastState(VLCastState::Connected);
}

void VLCastManager::mediaChannelDidUpdateStatus(cast::MediaChannel& channel) {
    if (!isCurrent(channel)) return;
    auto self = shared_from_this();
    updateDeviceMetaData();
    // If the first status after the app woke is Idle, the item ended meanwhile and the player is
    // told now. Clearing the mark first makes this happen once per wake-up.
    if (appIsWakingFromInactive_) {
        appIsWakingFromInactive_ = false;
        // Read again, because the update above runs delegate code that may have ended the session.
        const auto& status = mediaChannel_ ? mediaChannel_->mediaStatus() : nullptr;
        if (status && status->playerState == cast::MediaPlayerState::Idle) {
            reportReachedEnd();
            currentCastingItem_.reset();
        }
    }
}

// Takes the receiver's latest status into the manager: the media information, the item being cast,
// the resume point and the cast state. Status updates and reconnectSession() both come through
// here. In the Idle cast state the status is not applied, but the notice at the end still goes
// out.
void VLCastManager::updateDeviceMetaData() {
    auto status = mediaChannel_ ? mediaChannel_->mediaStatus() : nullptr;
    if (castState_ != VLCastState::Idle && status) {
        // Kept up to date with what the receiver really plays, so a later play() without a status
        // loads that.
        if (status->mediaInformation) mediaInformation_ = status->mediaInformation;
        const auto state = status->playerState;
        if (state != cast::MediaPlayerState::Unknown && state != cast::MediaPlayerState::Idle) {
            const fnd::Value custom =
                status->mediaInformation ? status->mediaInformation->customData : fnd::Value();
            if (!isEmptyValue(custom) && custom.isDictionary() && !isEmptyValue(custom["item"])) {
                const std::string previous =
                    currentCastingItem_ ? currentCastingItem_->guid() : std::string();
                const fnd::Value& guid = custom["item"]["guid"];
                const std::string named = guid.isString() ? guid.stringValue() : std::string();
                // Every status names the item: one the manager does not hold is looked up once while
                // the lookup runs, and not again when neither the store nor the back end knows it.
                if (!named.empty() && named != previous && named != lookedUpGuid_) {
                    // Set before the lookup, because a hit in the store completes at once and
                    // clears it. With A held and a status naming B, the first status starts the
                    // lookup, a second one before the answer is skipped, and afterwards B is the
                    // held item.
                    lookedUpGuid_ = named;
                    std::weak_ptr<VLCastManager> weak = shared_from_this();
                    obtainItemFromDictionary(custom["item"],
                                             [weak, previous](const std::shared_ptr<VLItem>& item) {
                                                 auto self = weak.lock();
                                                 if (!self || !item) return;
                                                 self->lookedUpGuid_.clear();
                                                 self->currentCastingItem_ = item;
                                                 // Compared with the guid held when the lookup began,
                                                 // so the delegate hears only of a real change.
                                                 if (item->guid() != previous)
                                                     self->reportAssetItemChanged(item);
                                             });
                }
                setCastState(VLCastState::Casting);
            }
            // Every active status refreshes the resume point, so a receiver lost without warning
            // costs only the time since the last one.
            cacheBookmark();
        }
        if (state == cast::MediaPlayerState::Idle) {
            switch (status->idleReason) {
                case cast::MediaPlayerIdleReason::Finished:
                    // The item and state change before the report, so a delegate that starts the
                    // next title from its callback is not undone afterwards.
                    currentCastingItem_.reset();
                    setCastState(VLCastState::Connected);
                    reportReachedEnd();
                    break;
                case cast::MediaPlayerIdleReason::Error:
                    showAlert(kConnectionAlert);
                    // An error differs from a cancelled item only by the alert; both report a
                    // failed load and leave the session connected.
                    [[fallthrough]];
                case cast::MediaPlayerIdleReason::Cancelled:
                    reportFailedToLoad();
                    currentCastingItem_.reset();
                    setCastState(VLCastState::Connected);
                    break;
                default:
                    break;
            }
        }
        // Runs for idle statuses too, so the delegate gets rate 0 and the end of buffering after
        // the item has been dropped.
        reportStatus(*status);
    }
    post(kVTLMCastStatusChanged);
}

// ---- Media load ----

fnd::Value VLCastManager::customDataForItem(const VLItem& item) {
    auto& defaults = fnd::UserDefaults::standard();
    auto client = VLHTTPClient::sharedClient();
    std::string deviceId, deviceToken;
    if (client) {
        deviceId = client->deviceId();
        deviceToken = client->deviceToken().value_or(std::string());
    }
    fnd::Dictionary custom;
    custom.set("deviceId", deviceId);
    custom.set("deviceToken", deviceToken);
    custom.set("assetId", item.guid());
    custom.set("language", VTLM::vtlm_preferredLanguageString().value_or(std::string()));
    custom.set("subtitleLanguage",
               defaults.stringForKey("VLLastSelectedSubtitleKey").value_or(std::string()));
    custom.set("audioTrack", defaults.stringForKey("VLLastSelectedAudioTrackKey").value_or(std::string()));
    // updateDeviceMetaData() reads this entry from the custom data in the receiver's status to
    // learn which item is being cast, so its key must stay the same in both places.
    custom.set("item", fnd::Value(VLItemClassification::chromecastDictionary(item)));
    // The receiver reports its playback to the video analytics with the same tags as on-device
    // playback, and the viewer and label that it cannot know itself.
    custom.set("convivaMetadata", fnd::Value(VLConvivaController::convivaMetadataFromAsset(
                                      item, client, VLAppEnvironment::current().discriminator(), true)));
    return fnd::Value(std::move(custom));
}
