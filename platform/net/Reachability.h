#pragma once
// Network reachability from the kernel's routing table, watched over netlink: a default route, or a
// route to the monitored host (the back end's; a name by the addresses it resolves to, resolved off
// the main thread when the host is set and again when routes change), is reachable (reported as
// Wi-Fi); none is not. Change
// notices are posted as routes come and go. Where netlink cannot be used, the monitor falls back to
// the transport's outcomes (a failure to resolve or connect: not reachable; any reply: reachable).
// Tests set the status or a routing table. One monitor serves the process.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/RouteTable.h"

namespace net {

enum class ReachabilityStatus : int {
    Unknown = -1,
    NotReachable = 0,
    ReachableViaWWAN = 1,
    ReachableViaWiFi = 2
};

// Posted on the main thread on every change; userInfo "NetworkingReachabilityNotificationStatusItem"
// holds the new status as an integer.
inline constexpr const char* kReachabilityDidChangeNotification = "com.vantor.networking.reachability.change";
inline constexpr const char* kReachabilityNotificationStatusItem =
    "NetworkingReachabilityNotificationStatusItem";

class ReachabilityManager {
  public:
    static ReachabilityManager& shared();

    ReachabilityStatus networkReachabilityStatus() const;
    bool isReachable() const;
    bool isReachableViaWWAN() const;
    bool isReachableViaWiFi() const;

    // Reads the routing table and watches it (once per process).
    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const;
    // Runs on the main queue for every change while monitoring.
    void setReachabilityStatusChangeBlock(std::function<void(ReachabilityStatus)> block);

    // The host whose route counts as well as a default route; empty: only a default route counts.
    void setMonitoredHost(std::string host);
    // Whether a request to this host cannot leave the machine: a routing table is known (watched or
    // set by a test) and has no route there. The HTTP layer answers -1009 then.
    bool hasNoRouteToHost(std::string_view host) const;

    // From the transport: whether a transfer reached a server. Used only while no routing table is
    // known.
    void noteTransportOutcome(bool reachedServer);
    // Tests: a resolver in place of the system's (nothing: the system's again); forgets what was resolved
    // and resolves the monitored host again.
    void setHostResolverForTesting(std::function<std::vector<HostAddress>(const std::string&)> resolver);
    // Tests: sets the status (and reports the change) whatever the monitoring state.
    void setStatusForTesting(ReachabilityStatus status);
    // Tests: a routing table in place of the kernel's (nothing: the kernel's again, when watched);
    // the status follows it at once and the change is reported.
    void setRouteTableForTesting(std::optional<RouteTable> table);

  private:
    ReachabilityManager() = default;
    void change(ReachabilityStatus status);
    void kernelTableChanged();
    void followTable();
    void resolveMonitoredHost();
    struct State;
    State& state() const;
};

}  // namespace net
