#pragma once
// Network reachability. On Linux the monitor follows the transport's outcomes: a failure to resolve or
// connect means not reachable, any reply means reachable (reported as Wi-Fi). Tests set the status.
// One monitor serves the process.

#include <functional>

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

    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const;
    // Runs on the main queue for every change while monitoring.
    void setReachabilityStatusChangeBlock(std::function<void(ReachabilityStatus)> block);

    // From the transport: whether a transfer reached a server. Changes the status while monitoring.
    void noteTransportOutcome(bool reachedServer);
    // Tests: sets the status (and reports the change) whatever the monitoring state.
    void setStatusForTesting(ReachabilityStatus status);

  private:
    ReachabilityManager() = default;
    void change(ReachabilityStatus status);
    struct State;
    State& state() const;
};

}  // namespace net
