/*
 * Stands between the cast manager and a device picker view: it turns notices into calls on the
 * view, and answers the view's questions about receivers, playback and volume. The manager is
 * looked up at each use, so a replaced one is picked up without a restart. The list of receivers
 * is either read live from the scanner or taken from an own copy, which is renewed at start and
 * when a device comes or goes. Observers last from start to stop, and the destructor stops too.
 */
#include "GoogleCast/VLCastDevicePickerModel.h"

#include "Utilities/VLAppEnvironment.h"
#include "foundation/NotificationCenter.h"

namespace {

std::shared_ptr<VLCastManager> manager() {
    return VLAppEnvironment::current().castManager();
}

bool sessionConnected(const VLCastManager& cast) {
    return cast.deviceManager() &&
           cast.deviceManager()->connectionState() == cast::ConnectionState::Connected;
}

// A missing manager or scanner gives an empty list.
std::vector<VLCastDevice> discovered(const std::shared_ptr<VLCastManager>& cast) {
    if (!cast || !cast->deviceScanner()) return {};
    return cast->deviceScanner()->devices();
}

}  // namespace

std::shared_ptr<VLCastDevicePickerModel> VLCastDevicePickerModel::create(Listing listing) {
    return std::shared_ptr<VLCastDevicePickerModel>(new VLCastDevicePickerModel(listing));
}

VLCastDevicePickerModel::~VLCastDevicePickerModel() {
    stop();
}

std::string VLCastDevicePickerModel::receiverName(const VLCastManager& manager) {
    if (manager.deviceManager()) return manager.deviceManager()->device().friendlyName;
    return manager.connectedDevice() ? manager.connectedDevice()->friendlyName : std::string();
}

void VLCastDevicePickerModel::start(std::weak_ptr<VLCastDevicePickerView> view,
                                    std::optional<double> volumeEvery) {
    // Starting again first drops the earlier observers, so that the view is not told twice about
    // one change.
    stop();
    takeCopy();
    std::weak_ptr<VLCastDevicePickerModel> weak = weak_from_this();
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto follow = [&](const char* name, void (VLCastDevicePickerView::*tell)(), bool receiversChanged) {
        observers_.push_back(
            center.addObserver(name, nullptr, [weak, view, tell, receiversChanged](const fnd::Notification&) {
                auto self = weak.lock();
                auto shown = view.lock();
                // Both ends are held weakly, and a notice that arrives after either is gone is
                // dropped.
                if (!self || !shown) return;
                // The copy is renewed before the view is told, so a view that reloads its list in
                // that call reads the new receivers.
                if (receiversChanged) self->takeCopy();
                ((*shown).*tell)();
            }));
    };
    follow(kVTLMCastStateChanged, &VLCastDevicePickerView::updateCastState, false);
    follow(kVTLMCastDeviceWentOffline, &VLCastDevicePickerView::deviceWentOffline, true);
    follow(kVTLMCastDeviceCameOnline, &VLCastDevicePickerView::deviceWentOnline, true);
    follow(kVTLMCastStatusChanged, &VLCastDevicePickerView::castStatusChanged, false);
    // Periodic updates need both a manager at this moment and a requested interval; the notices
    // above are followed either way.
    if (auto cast = manager(); cast && volumeEvery) {
        periodicObserver_ = cast->addPeriodicTimeObserverForInterval(*volumeEvery, {}, [view] {
            if (auto shown = view.lock()) shown->periodicUpdate();
        });
        // The manager that issued the observer is remembered, because the current one may be
        // different by the time of stop.
        observedManager_ = cast;
    }
}

// Can be called repeatedly: with no periodic observer left it returns after clearing the list.
void VLCastDevicePickerModel::stop() {
    observers_.clear();
    if (!periodicObserver_) return;
    // The observer goes back to the manager that issued it; if that manager is gone, the observer
    // is invalidated directly.
    if (auto cast = observedManager_.lock())
        cast->removeTimeObserver(periodicObserver_);
    else
        periodicObserver_->invalidate();
    periodicObserver_.reset();
    observedManager_.reset();
}

void VLCastDevicePickerModel::takeCopy() {
    // A live listing reads the scanner at each request and needs no copy.
    if (listing_ == Listing::OwnCopy) copy_ = discovered(manager());
}

VLCastDevicePickerModel::Face VLCastDevicePickerModel::face() const {
    auto cast = manager();
    // Having no manager counts as idle, so the picker shows the receivers face.
    switch (cast ? cast->castState() : VLCastState::Idle) {
        case VLCastState::Idle:
            return Face::Receivers;
        case VLCastState::Connecting:
        case VLCastState::Connected:
            return Face::Session;
        case VLCastState::Casting:
            return Face::NowPlaying;
    }
    // Reached only for a value outside the listed states.
    return Face::Receivers;
}

void VLCastDevicePickerModel::showFace(VLCastDevicePickerView& view) const {
    switch (face()) {
        case Face::Receivers:
            view.showDisconnectedState();
            break;
        case Face::Session:
            view.showConnectedState();
            break;
        case Face::NowPlaying:
            view.showPlayingState();
            break;
    }
}

std::vector<VLCastDevice> VLCastDevicePickerModel::receivers() const {
    auto cast = manager();
    if (listing_ == Listing::Live) return discovered(cast);
    // The copy is used until the session is fully connected, so it is still listed while
    // connecting.
    if (!cast || !sessionConnected(*cast)) return copy_;
    // While connected the list shows the session's own receiver, never another one of the copy.
    if (cast->connectedDevice()) return {*cast->connectedDevice()};
    return {};
}

std::optional<VLCastDevice> VLCastDevicePickerModel::receiverAt(std::size_t row) const {
    const auto list = receivers();
    // The row is checked against a freshly read list, as receivers may have left since the view
    // drew it: with two receivers, row 2 gives nothing.
    if (row >= list.size()) return std::nullopt;
    return list[row];
}

std::string VLCastDevicePickerModel::receiverName() const {
    auto cast = manager();
    return cast ? receiverName(*cast) : std::string();
}

std::shared_ptr<VLItem> VLCastDevicePickerModel::nowPlayingItem() const {
    auto cast = manager();
    return cast ? cast->currentCastingItem() : nullptr;
}

bool VLCastDevicePickerModel::isPlaying() const {
    auto cast = manager();
    return cast && cast->isPlaying();
}

float VLCastDevicePickerModel::volume() const {
    auto cast = manager();
    return cast ? cast->volume() : 0;
}

bool VLCastDevicePickerModel::chooseReceiverAt(std::size_t row) {
    auto cast = manager();
    auto device = receiverAt(row);
    // False tells the caller that no connect was requested, either for want of a manager or
    // because the row no longer exists.
    if (!cast || !device) return false;
    // The manager ignores a repeat connect to the running session's receiver.
    cast->connectToDevice(*device);
    return true;
}

void VLCastDevicePickerModel::disconnect() {
    if (auto cast = manager()) cast->disconnectFromDevice(true);
}

// The result is the state just requested, true for play and false for pause, not one read back
// from the manager. Without a manager it is empty, which a caller must tell apart from false.
std::optional<bool> VLCastDevicePickerModel::togglePlayback() {
    auto cast = manager();
    if (!cast) return std::nullopt;
    if (cast->isPlaying()) {
        cast->pause();
        return false;
    }
    cast->play();
    return true;
}

void VLCastDevicePickerModel::setVolume(float level) {
    auto cast = manager();
    // The level goes to the session's device manager, so without a session the call does nothing;
    // the result is deliberately dropped.
    if (cast && cast->deviceManager()) (void)cast->deviceManager()->setVolume(level);
}
