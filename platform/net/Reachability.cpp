/*
 * Keeps one process-wide reachability status, worked out from the routing table or, while no table
 * is known, from the outcomes of requests. A changed table, another monitored host, a finished
 * lookup or a test's override leads to followTable(), which weighs the routes and passes the
 * result to change(); that announces real changes on the main thread. The status is an atomic read
 * without a lock; the tables, host, addresses and callbacks share one mutex, which must be
 * released before calling a method that takes it.
 */
#include "net/Reachability.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/NotificationCenter.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "net/detail/RouteWatcher.h"

namespace net {

struct ReachabilityManager::State {
    std::atomic<int> status{static_cast<int>(ReachabilityStatus::Unknown)};
    std::atomic<bool> monitoring{false};
    mutable std::mutex mutex;
    std::function<void(ReachabilityStatus)> block;
    std::optional<RouteTable> kernel;    // the watched table
    std::optional<RouteTable> injected;  // a test's
    std::string host;
    // What names resolved to, by lower-cased name; a name that stops resolving keeps its last
    // addresses (with the network gone, so are the routes to them).
    std::map<std::string, std::vector<HostAddress>> resolved;
    std::function<std::vector<HostAddress>(const std::string&)> resolver;  // a test's
    std::uint64_t resolution = 0;  // the latest resolution asked for; older answers are dropped
    std::unique_ptr<detail::RouteWatcher> watcher;  // stopped (joined) when the process ends

    // Lower-cases the name just as resolveMonitoredHost() does when storing, so "Example.COM"
    // finds "example.com". A name not resolved yet gives an empty list. Takes the mutex, so the
    // caller must not hold it.
    std::vector<HostAddress> addressesOf(std::string_view host) const {
        std::string key(host);
        std::transform(key.begin(), key.end(), key.begin(), ::tolower);
        std::lock_guard<std::mutex> lock(mutex);
        auto found = resolved.find(key);
        return found == resolved.end() ? std::vector<HostAddress>{} : found->second;
    }

    // The table in force; nothing when none is known.
    std::optional<RouteTable> table() const {
        // Returns a copy, so callers examine the routes without holding the mutex. A test's table
        // hides the kernel's.
        std::lock_guard<std::mutex> lock(mutex);
        return injected ? injected : kernel;
    }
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
    auto& s = state();
    s.monitoring = true;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // stopMonitoring() leaves the watcher in place, so a later start only sets the flag again.
        if (s.watcher) return;
        s.watcher = std::make_unique<detail::RouteWatcher>([] { shared().kernelTableChanged(); });
        if (!s.watcher->start()) return;  // no netlink: the transport's outcomes stand in
    }
    // Reads the first table now instead of waiting for a change; outside the block above, because
    // it locks the same mutex.
    kernelTableChanged();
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

void ReachabilityManager::setMonitoredHost(std::string host) {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().host = std::move(host);
    }
    followTable();
    resolveMonitoredHost();
}

// True only when a known table lacks a route; with no table the answer is false, as nothing is
// known against the host.
bool ReachabilityManager::hasNoRouteToHost(std::string_view host) const {
    auto table = state().table();
    return table && !table->hasRouteToHost(host, state().addressesOf(host));
}

void ReachabilityManager::setHostResolverForTesting(
    std::function<std::vector<HostAddress>(const std::string&)> resolver) {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().resolver = std::move(resolver);
        // Addresses from the previous resolver must not answer for the new one.
        state().resolved.clear();
    }
    followTable();
    resolveMonitoredHost();
}

// The resolver blocks (a DNS server may take seconds to answer or fail): on a queue, then the status
// follows what it found.
void ReachabilityManager::resolveMonitoredHost() {
    std::string host;
    std::function<std::vector<HostAddress>(const std::string&)> resolver;
    std::uint64_t resolution = 0;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        host = state().host;
        resolver = state().resolver;
        // Raised even when the host needs no lookup, so an answer still on its way for the
        // previous host is dropped as well.
        resolution = ++state().resolution;
    }
    if (!isHostName(host)) return;
    fnd::globalQueue().async([host, resolver, resolution] {
        auto addresses = resolver ? resolver(host) : resolveHostAddresses(host);
        auto& manager = ReachabilityManager::shared();
        {
            auto& state = manager.state();
            std::lock_guard<std::mutex> lock(state.mutex);
            // If lookups 1 and 2 are both running and 2 is the latest, the answer of 1 is dropped
            // whenever it comes. An empty answer leaves the stored addresses alone.
            if (resolution != state.resolution || addresses.empty()) return;
            std::string key = host;
            std::transform(key.begin(), key.end(), key.begin(), ::tolower);
            state.resolved[key] = std::move(addresses);
        }
        // Called once the lock's scope has ended, since followTable() takes the mutex again.
        manager.followTable();
    });
}

// Counts only while monitoring and without a table: once routes are known, one server's failure
// does not mark the network as gone.
void ReachabilityManager::noteTransportOutcome(bool reachedServer) {
    if (!isMonitoring() || state().table()) return;
    change(reachedServer ? ReachabilityStatus::ReachableViaWiFi : ReachabilityStatus::NotReachable);
}

void ReachabilityManager::setStatusForTesting(ReachabilityStatus status) {
    change(status);
}

// An empty optional puts the kernel's table back in force.
void ReachabilityManager::setRouteTableForTesting(std::optional<RouteTable> table) {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().injected = std::move(table);
    }
    followTable();
}

void ReachabilityManager::kernelTableChanged() {
    // Read before locking, so other threads do not wait for the mutex meanwhile.
    auto table = readKernelRouteTable();
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().kernel = std::move(table);
    }
    followTable();
    // A new network may answer the name with other addresses.
    resolveMonitoredHost();
}

void ReachabilityManager::followTable() {
    auto table = state().table();
    // Without a table the status stays as it was, left to noteTransportOutcome().
    if (!table) return;
    std::string host;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        host = state().host;
    }
    // A default route is enough by itself. Without one, such as on a local network, the monitored
    // host must have a route of its own.
    const bool reachable =
        table->hasDefaultRoute() || (!host.empty() && table->hasRouteToHost(host, state().addressesOf(host)));
    change(reachable ? ReachabilityStatus::ReachableViaWiFi : ReachabilityStatus::NotReachable);
}

void ReachabilityManager::change(ReachabilityStatus status) {
    // The exchange is atomic, so when two threads report the same new status, only one sees a
    // different previous value and announces it.
    const int previous = state().status.exchange(static_cast<int>(status));
    if (previous == static_cast<int>(status)) return;
    // The state is process-wide: the task names no manager.
    fnd::dispatchMain([status] {
        std::function<void(ReachabilityStatus)> block;
        {
            auto& state = ReachabilityManager::shared().state();
            std::lock_guard<std::mutex> lock(state.mutex);
            // Copied under the lock and called after it, so the block may itself call
            // setReachabilityStatusChangeBlock() without a deadlock. It gets the status of this
            // change, even if another has followed since.
            block = state.block;
        }
        if (block) block(status);
        fnd::NotificationCenter::defaultCenter().post(
            kReachabilityDidChangeNotification, {},
            fnd::Dictionary{{kReachabilityNotificationStatusItem, static_cast<int>(status)}});
    });
}

}  // namespace net
