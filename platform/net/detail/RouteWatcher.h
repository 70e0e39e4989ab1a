#pragma once
// Watches the kernel's routing table over netlink: a thread waits on a socket subscribed to route
// changes and calls `changed` (on that thread) after each burst of them. The socket belongs to the
// network namespace of the thread that calls start().

#include <functional>
#include <thread>

namespace net::detail {

class RouteWatcher {
  public:
    explicit RouteWatcher(std::function<void()> changed) : changed_(std::move(changed)) {}
    ~RouteWatcher() { stop(); }
    RouteWatcher(const RouteWatcher&) = delete;
    RouteWatcher& operator=(const RouteWatcher&) = delete;

    // False when netlink cannot be used.
    bool start();
    void stop();
    bool isRunning() const { return thread_.joinable(); }

  private:
    void run();

    std::function<void()> changed_;
    int socket_ = -1;
    int wake_ = -1;
    std::thread thread_;
};

}  // namespace net::detail
