#pragma once
// The kernel's routing table as reachability sees it: which destinations have a route at all. Read
// over netlink (readKernelRouteTable); tests build one from text ("default", "127.0.0.0/8",
// "::1/128 local").

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct Route {
    enum class Kind { Unicast, Local };  // Local: the host's own addresses (the kernel's local table)
    int family = 0;                      // AF_INET or AF_INET6
    std::array<std::uint8_t, 16> destination{};
    int prefixLength = 0;
    Kind kind = Kind::Unicast;

    // "default", "default6", "10.0.0.0/8", "::1/128 local" (the prefix defaults to the full length).
    static std::optional<Route> parse(std::string_view text);
    bool isDefault() const { return prefixLength == 0 && kind == Kind::Unicast; }
    bool covers(int family, const std::array<std::uint8_t, 16>& address) const;
    bool operator==(const Route&) const = default;
};

// One address of a host, as a route's destination is kept.
struct HostAddress {
    int family = 0;  // AF_INET or AF_INET6
    std::array<std::uint8_t, 16> bytes{};
    bool operator==(const HostAddress&) const = default;
};

// What a name resolves to (the system's resolver: /etc/hosts, DNS); nothing when it does not resolve.
// Blocks: call it off the main thread.
std::vector<HostAddress> resolveHostAddresses(const std::string& name);
// Whether a host is a name to resolve (not a numeric address, not "localhost").
bool isHostName(std::string_view host);

class RouteTable {
  public:
    RouteTable() = default;
    explicit RouteTable(std::vector<Route> routes) : routes_(std::move(routes)) {}
    // Each line or comma-separated entry one route (Route::parse); malformed entries are left out.
    static RouteTable fromText(std::string_view text);

    const std::vector<Route>& routes() const { return routes_; }
    bool hasDefaultRoute() const;
    // A route leaving the host (a unicast route to anywhere but the loopback network).
    bool hasRouteOffHost() const;
    // Whether a destination has a route: a numeric address by its prefixes, "localhost" as the
    // loopback address, a name by the routes to the addresses it resolved to (any of them), or, while
    // it has not resolved, by a route off the host.
    bool hasRouteToHost(std::string_view host, const std::vector<HostAddress>& resolved = {}) const;
    bool operator==(const RouteTable&) const = default;

  private:
    std::vector<Route> routes_;
};

// Every table of the kernel's routing (main, local and the others) over a netlink socket of the
// calling thread's network namespace; nothing when netlink cannot be used.
std::optional<RouteTable> readKernelRouteTable();

}  // namespace net
