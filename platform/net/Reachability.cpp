#include "net/Reachability.h"

#include <atomic>
#include <mutex>

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

namespace net {

struct ReachabilityManager::State {
    std::atomic<int> status{static_cast<int>(ReachabilityStatus::Unknown)};
    std::atomic<bool> monitoring{false};
    std::mutex mutex;
    std::function<void(ReachabilityStatus)> block;
};

ReachabilityManager& ReachabilityManager::shared() {
    static ReachabilityManager manager;
    return manager;
}

ReachabilityManager::State& ReachabilityManager::state() const {
    static State s;
    return s;
}

ReachabilityStatus ReachabilityManager::networkReachabilityStatus() const {
    return static_cast<ReachabilityStatus>(state().status.load());
}

bool ReachabilityManager::isReachable() const {
    return isReachableViaWWAN() || isReachableViaWiFi();
}
bool ReachabilityManager::isReachableViaWWAN() const {
    return networkReachabilityStatus() == ReachabilityStatus::ReachableViaWWAN;
}
bool ReachabilityManager::isReachableViaWiFi() const {
    return networkReachabilityStatus() == ReachabilityStatus::ReachableViaWiFi;
}

void ReachabilityManager::startMonitoring() {
    state().monitoring = true;
}
void ReachabilityManager::stopMonitoring() {
    state().monitoring = false;
}
bool ReachabilityManager::isMonitoring() const {
    return state().monitoring.load();
}

void ReachabilityManager::setReachabilityStatusChangeBlock(std::function<void(ReachabilityStatus)> block) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().block = std::move(block);
}

void ReachabilityManager::noteTransportOutcome(bool reachedServer) {
    if (!isMonitoring()) return;
    change(reachedServer ? ReachabilityStatus::ReachableViaWiFi : ReachabilityStatus::NotReachable);
}

void ReachabilityManager::setStatusForTesting(ReachabilityStatus status) {
    change(status);
}

void ReachabilityManager::change(ReachabilityStatus status) {
    const int previous = state().status.exchange(static_cast<int>(status));
    if (previous == static_cast<int>(status)) return;
    // The state is process-wide: the task names no manager.
    fnd::dispatchMain([status] {
        std::function<void(ReachabilityStatus)> block;
        {
            auto& state = ReachabilityManager::shared().state();
            std::lock_guard<std::mutex> lock(state.mutex);
            block = state.block;
        }
        if (block) block(status);
        fnd::NotificationCenter::defaultCenter().post(
            kReachabilityDidChangeNotification, {},
            fnd::Dictionary{{kReachabilityNotificationStatusItem, static_cast<int>(status)}});
    });
}

}  // namespace net
