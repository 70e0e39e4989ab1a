/*
 * Models the device's output routes and the app's audio session as plain settable state, with no
 * sound hardware behind it. A setter stores the new value under its object's mutex, releases it,
 * and only then tells observers, through the notification center or, for the external screen,
 * through an observer list. Route and category changes share one notification and differ in the
 * reason it carries.
 */
#include "media/AudioSession.h"

#include "foundation/NotificationCenter.h"
#include "media/ContentKey.h"

namespace media {

namespace {

// Guards only which service is the shared one; the state inside a service has its own mutex_.
std::mutex sharedMutex;
std::shared_ptr<RouteService>& sharedService() {
    // Allocated and never deleted, so the service can still be reached while other static objects
    // are being destroyed at exit.
    static auto* service = new std::shared_ptr<RouteService>(std::make_shared<RouteService>());
    return *service;
}

void postRouteChange(RouteChangeReason reason) {
    fnd::Dictionary info;
    info[kAudioSessionRouteChangeReasonKey] = static_cast<long long>(reason);
    fnd::NotificationCenter::defaultCenter().post(kAudioSessionRouteChangeNotification, nullptr,
                                                  std::move(info));
}

}  // namespace

std::shared_ptr<RouteService> RouteService::shared() {
    std::lock_guard lock(sharedMutex);
    return sharedService();
}

void RouteService::setShared(std::shared_ptr<RouteService> service) {
    std::lock_guard lock(sharedMutex);
    sharedService() = service ? std::move(service) : std::make_shared<RouteService>();
}

RouteService::RouteService() {
    route_.outputs.push_back({kAudioSessionPortBuiltInSpeaker, "Speaker"});
}

AudioSessionRouteDescription RouteService::currentRoute() const {
    std::lock_guard lock(mutex_);
    return route_;
}

void RouteService::setCurrentRoute(std::vector<AudioSessionPortDescription> outputs,
                                   RouteChangeReason reason) {
    {
        std::lock_guard lock(mutex_);
        route_.outputs = std::move(outputs);
    }
    // Posted after the lock is gone: an observer that calls currentRoute() on this thread would
    // otherwise deadlock on mutex_. Unlike the two flags below, an equal route is announced again,
    // since no comparison is made.
    postRouteChange(reason);
}

bool RouteService::wirelessRoutesAvailable() const {
    std::lock_guard lock(mutex_);
    return wireless_;
}

void RouteService::setWirelessRoutesAvailable(bool available) {
    {
        std::lock_guard lock(mutex_);
        // Setting the same value again is silent, so observers hear only of real changes.
        if (wireless_ == available) return;
        wireless_ = available;
    }
    fnd::NotificationCenter::defaultCenter().post(kVolumeViewWirelessRoutesAvailableDidChangeNotification);
}

bool RouteService::isExternalScreenActive() const {
    std::lock_guard lock(mutex_);
    return externalScreen_;
}

void RouteService::setExternalScreenActive(bool active) {
    {
        std::lock_guard lock(mutex_);
        if (externalScreen_ == active) return;
        externalScreen_ = active;
    }
    // Passes the value set by this call rather than reading externalScreen_ again, which another
    // thread may have changed since.
    externalScreenObservers_.notify(active);
}

fnd::Subscription RouteService::observeExternalScreenActive(std::function<void(bool)> observer) {
    return externalScreenObservers_.add(std::move(observer));
}

AudioSession& AudioSession::sharedInstance() {
    static auto* session = new AudioSession();
    return *session;
}

std::string AudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

fnd::Result<void> AudioSession::setCategory(const std::string& category) {
    // Rejected before the lock is taken, so an unknown name leaves the category as it was and
    // posts nothing.
    if (category != kAudioSessionCategoryAmbient && category != kAudioSessionCategorySoloAmbient &&
        category != kAudioSessionCategoryPlayback)
        return fnd::Error::make(kMediaErrorDomain, MediaError::Unknown, "Unknown audio session category.");
    {
        std::lock_guard lock(mutex_);
        // Choosing the current category succeeds without a route change.
        if (category_ == category) return fnd::success();
        category_ = category;
    }
    postRouteChange(RouteChangeReason::CategoryChange);
    return fnd::success();
}

fnd::Result<void> AudioSession::setActive(bool active) {
    // Only records the flag: it posts nothing and has no failing path.
    std::lock_guard lock(mutex_);
    active_ = active;
    return fnd::success();
}

bool AudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

}  // namespace media
