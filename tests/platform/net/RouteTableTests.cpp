// The routing table reachability reads: matching destinations against routes, and the kernel's table
// read and watched over netlink in a network namespace of its own.

#include <gtest/gtest.h>

#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "net/RouteTable.h"
#include "net/detail/RouteWatcher.h"

namespace {

TEST(RouteTableTest, ADestinationHasARouteByItsPrefixesAndANameByARouteOffTheHost) {
    struct Case {
        const char* routes;
        const char* host;
        bool routed;
    };
    const Case cases[] = {
        {"", "127.0.0.1", false},
        {"", "localhost", false},
        {"127.0.0.0/8 local", "127.0.0.1", true},
        {"127.0.0.0/8 local", "LOCALHOST", true},
        {"127.0.0.0/8 local", "10.0.0.1", false},
        {"127.0.0.0/8 local", "backend.example", false},  // a name needs a route off the host
        {"10.0.0.0/8", "10.200.1.1", true},
        {"10.0.0.0/8", "11.0.0.1", false},
        {"192.168.1.0/25", "192.168.1.127", true},
        {"192.168.1.0/25", "192.168.1.128", false},
        {"10.0.0.0/8", "backend.example", true},
        {"default", "203.0.113.9", true},
        {"default", "2001:db8::1", false},  // an IPv4 default says nothing of IPv6
        {"default6", "[2001:db8::1]", true},
        {"::1/128 local", "::1", true},
        {"::1/128 local", "localhost", true},
        {"::1/128 local, 10.1.2.3 local", "backend.example", false},  // own addresses lead nowhere
        {"bogus, 10.0.0.0/33, 10.0.0.0/8 weird", "10.0.0.1", false},  // malformed entries are left out
    };
    for (const auto& c : cases) {
        const auto table = net::RouteTable::fromText(c.routes);
        EXPECT_EQ(table.hasRouteToHost(c.host), c.routed) << "[" << c.routes << "] " << c.host;
    }
    // A name by what it resolved to.
    net::HostAddress tenOne{AF_INET, {10, 1, 2, 3}};
    net::HostAddress v6{AF_INET6, {0x20, 0x01, 0x0d, 0xb8}};
    const auto table = net::RouteTable::fromText("10.0.0.0/8, 127.0.0.0/8 local");
    EXPECT_TRUE(table.hasRouteToHost("backend.example", {tenOne}));
    EXPECT_TRUE(table.hasRouteToHost("backend.example", {v6, tenOne})) << "any of its addresses";
    EXPECT_FALSE(table.hasRouteToHost("backend.example", {v6}));
    EXPECT_FALSE(net::RouteTable::fromText("192.168.0.0/16").hasRouteToHost("backend.example", {tenOne}));
    EXPECT_TRUE(net::RouteTable::fromText("192.168.0.0/16").hasRouteToHost("backend.example"))
        << "not resolved: a route off the host";
    EXPECT_FALSE(net::isHostName("10.1.2.3"));
    EXPECT_FALSE(net::isHostName("localhost"));
    EXPECT_TRUE(net::isHostName("backend.example"));
    const auto loopback = net::resolveHostAddresses("localhost");
    EXPECT_FALSE(loopback.empty()) << "localhost resolves from /etc/hosts";

    EXPECT_TRUE(net::RouteTable::fromText("127.0.0.0/8 local, default").hasDefaultRoute());
    EXPECT_FALSE(net::RouteTable::fromText("127.0.0.0/8 local, 0.0.0.0/0 local").hasDefaultRoute());
}

// Brings the loopback interface of the calling thread's namespace up.
bool bringLoopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return ok;
}

// A new network namespace starts with its loopback down, so no route at all; bringing it up adds the
// loopback routes, which the watcher reports and the next read shows. Runs on a thread of its own
// (a namespace is per thread); skipped where namespaces cannot be made.
TEST(RouteTableTest, TheKernelsTableInAFreshNamespaceAndItsChangeWhenLoopbackComesUp) {
    std::string skip;
    std::optional<net::RouteTable> before, after;
    bool watched = false;
    bool noticed = false;
    std::thread worker([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            skip = std::string("no network namespace: ") + std::strerror(errno);
            return;
        }
        before = net::readKernelRouteTable();
        std::mutex mutex;
        std::condition_variable changed;
        bool fired = false;
        net::detail::RouteWatcher watcher([&] {
            std::lock_guard<std::mutex> lock(mutex);
            fired = true;
            changed.notify_all();
        });
        watched = watcher.start();
        if (!bringLoopbackUp()) {
            skip = "cannot bring the loopback up";
            return;
        }
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The kernel's notice, not a fixed wait: this only bounds a failure.
            noticed = changed.wait_for(lock, std::chrono::seconds(10), [&] { return fired; });
        }
        watcher.stop();
        after = net::readKernelRouteTable();
    });
    worker.join();
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(before && after) << "netlink unreadable";
    EXPECT_FALSE(before->hasRouteToHost("127.0.0.1"));
    EXPECT_FALSE(before->hasDefaultRoute());
    ASSERT_TRUE(watched);
    EXPECT_TRUE(noticed) << "no route change reported";
    EXPECT_TRUE(after->hasRouteToHost("127.0.0.1"));
    EXPECT_TRUE(after->hasRouteToHost("localhost"));
    EXPECT_FALSE(after->hasDefaultRoute());
    EXPECT_FALSE(after->hasRouteOffHost());
    EXPECT_FALSE(after->hasRouteToHost("198.51.100.7"));
}

}  // namespace
