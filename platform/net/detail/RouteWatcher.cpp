/*
 * Runs one thread that waits on two descriptors: a netlink socket subscribed to IPv4 and IPv6
 * route changes, and an eventfd that ends the wait. A burst of messages is drained unread and
 * leads to one callback. Stopping writes to the eventfd, joins the thread and only then closes
 * both descriptors.
 */
#include "net/detail/RouteWatcher.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace net::detail {

bool RouteWatcher::start() {
    if (thread_.joinable()) return true;
    socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (socket_ < 0) return false;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0 || wake_ < 0) {
        ::close(socket_);
        if (wake_ >= 0) ::close(wake_);
        socket_ = wake_ = -1;
        return false;
    }
    // The thread starts last, so run() finds both descriptors ready; from here on the joinable
    // thread marks the watcher as running.
    thread_ = std::thread([this] { run(); });
    return true;
}

void RouteWatcher::stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(socket_);
    ::close(wake_);
    socket_ = wake_ = -1;
}

void RouteWatcher::run() {
    char buffer[16 * 1024];
    for (;;) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake descriptor is checked first, so a stop wins over route messages that arrived in
        // the same wait.
        if (fds[1].revents) return;
        if (!fds[0].revents) continue;
        // One look at the table per burst: the messages only say that something changed (an overrun,
        // ENOBUFS, says so as well).
        for (;;) {
            const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
            if (got > 0 || (got < 0 && (errno == ENOBUFS || errno == EINTR))) continue;
            break;
        }
        if (changed_) changed_();
    }
}

}  // namespace net::detail
