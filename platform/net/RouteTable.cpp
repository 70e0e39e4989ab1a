/*
 * Builds routing tables from text or from a netlink dump, and answers from them whether an address
 * or a host has a route. Both sources fill the same Route form: network-order bytes in a 16-byte
 * array, an IPv4 address in the first four and zeros after it. Numeric text and resolver results
 * take that form too, so the queries come down to masked byte comparison. They ask whether some
 * route matches, not which one would win, so neither order nor prefix length ranks routes. Nothing
 * here keeps state between calls.
 */
#include "net/RouteTable.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/Log.h"

namespace net {

namespace {

// The carriage return is stripped at the end because fromText splits at the newline alone, which
// leaves one on each line of CRLF text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A numeric address: family and bytes.
std::optional<std::pair<int, std::array<std::uint8_t, 16>>> numericAddress(std::string_view text) {
    // inet_pton needs a terminated string, which a view does not promise, hence the copy.
    std::string host(text);
    // An IPv6 host may come bracketed, as URLs write it: "[::1]" becomes "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::array<std::uint8_t, 16> bytes{};
    if (inet_pton(AF_INET, host.c_str(), bytes.data()) == 1) return std::pair{AF_INET, bytes};
    if (inet_pton(AF_INET6, host.c_str(), bytes.data()) == 1) return std::pair{AF_INET6, bytes};
    return std::nullopt;
}

bool isLoopback(int family, const std::array<std::uint8_t, 16>& a) {
    if (family == AF_INET) return a[0] == 127;
    static const std::array<std::uint8_t, 16> one{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return a == one;
}

}  // namespace

// Peels the text from the right: first the kind after the space, then the prefix after the slash,
// then the address. "::1/128 local" gives Kind::Local, prefix 128 and the bytes of ::1.
std::optional<Route> Route::parse(std::string_view text) {
    text = trim(text);
    Route route;
    if (const auto space = text.find(' '); space != std::string_view::npos) {
        const auto kind = trim(text.substr(space + 1));
        // Another word after the space rejects the whole entry instead of being ignored.
        if (kind != "local") return std::nullopt;
        route.kind = Kind::Local;
        text = trim(text.substr(0, space));
    }
    if (text == "default" || text == "default6") {
        // The destination stays all zero. "default local" is accepted as well, but isDefault is
        // false for it because of its kind.
        route.family = text == "default" ? AF_INET : AF_INET6;
        route.prefixLength = 0;
        return route;
    }
    std::string_view address = text;
    std::optional<int> prefix;
    if (const auto slash = text.find('/'); slash != std::string_view::npos) {
        address = text.substr(0, slash);
        const std::string digits(text.substr(slash + 1));
        if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
            return std::nullopt;
        prefix = std::stoi(digits);
    }
    auto parsed = numericAddress(address);
    if (!parsed) return std::nullopt;
    route.family = parsed->first;
    route.destination = parsed->second;
    const int full = route.family == AF_INET ? 32 : 128;
    route.prefixLength = prefix.value_or(full);
    if (route.prefixLength > full) return std::nullopt;
    return route;
}

// Compares whole bytes while eight or more bits remain, then the leading bits of one more. Prefix
// 12 checks byte 0 with mask 0xff and byte 1 with 0xf0. Prefix 0 skips the loop and so covers
// every address of the family.
bool Route::covers(int otherFamily, const std::array<std::uint8_t, 16>& address) const {
    if (otherFamily != family) return false;
    int bits = prefixLength;
    for (std::size_t i = 0; bits > 0; ++i, bits -= 8) {
        const std::uint8_t mask = bits >= 8 ? 0xff : static_cast<std::uint8_t>(0xff << (8 - bits));
        if ((destination[i] & mask) != (address[i] & mask)) return false;
    }
    return true;
}

RouteTable RouteTable::fromText(std::string_view text) {
    std::vector<Route> routes;
    while (!text.empty()) {
        const auto end = text.find_first_of(",\n");
        if (auto route = Route::parse(text.substr(0, end))) routes.push_back(*route);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return RouteTable(std::move(routes));
}

bool RouteTable::hasDefaultRoute() const {
    return std::any_of(routes_.begin(), routes_.end(), [](const Route& r) { return r.isDefault(); });
}

bool RouteTable::hasRouteOffHost() const {
    return std::any_of(routes_.begin(), routes_.end(), [](const Route& r) {
        // A zero prefix counts whatever its destination bytes are, since it covers far more than
        // loopback.
        return r.kind == Route::Kind::Unicast && !(r.prefixLength > 0 && isLoopback(r.family, r.destination));
    });
}

bool RouteTable::hasRouteToHost(std::string_view host, const std::vector<HostAddress>& resolved) const {
    std::string lowered(host);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), ::tolower);
    // The nested calls pass numeric addresses, so they go one level deep; a route for either
    // family is enough.
    if (lowered == "localhost") return hasRouteToHost("127.0.0.1") || hasRouteToHost("::1");
    auto covered = [this](int family, const std::array<std::uint8_t, 16>& bytes) {
        // The kind is not looked at: a Local route counts here, unlike in hasRouteOffHost, so the
        // machine's own addresses have a route.
        return std::any_of(routes_.begin(), routes_.end(),
                           [&](const Route& r) { return r.covers(family, bytes); });
    };
    if (auto address = numericAddress(host)) return covered(address->first, address->second);
    if (resolved.empty()) return hasRouteOffHost();
    return std::any_of(resolved.begin(), resolved.end(),
                       [&](const HostAddress& a) { return covered(a.family, a.bytes); });
}

bool isHostName(std::string_view host) {
    std::string lowered(host);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), ::tolower);
    return !host.empty() && lowered != "localhost" && !numericAddress(host);
}

std::vector<HostAddress> resolveHostAddresses(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo would list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return {};
    std::vector<HostAddress> addresses;
    for (const addrinfo* at = found; at; at = at->ai_next) {
        HostAddress address;
        address.family = at->ai_family;
        if (at->ai_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(at->ai_addr);
            std::memcpy(address.bytes.data(), &v4->sin_addr, 4);
        } else if (at->ai_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(at->ai_addr);
            std::memcpy(address.bytes.data(), &v6->sin6_addr, 16);
        } else {
            continue;
        }
        // Keeps the resolver's order and drops repeats.
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    return addresses;
}

// ---- Netlink ----

std::optional<RouteTable> readKernelRouteTable() {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        VLOG_WARNING("reachability: no netlink socket: ", std::strerror(errno));
        return std::nullopt;
    }
    struct {
        nlmsghdr header;
        rtmsg message;
    } request{};
    // The length covers header and payload: 16 + 12 = 28 bytes.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    // A dump asks for all routes instead of one lookup; the answer may span several datagrams,
    // hence the receive loop below.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.message.rtm_family = AF_UNSPEC;
    // The port id stays zero, which addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<Route> routes;
    std::vector<char> buffer(64 * 1024);
    bool done = false;
    bool failed = false;
    while (!done) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        if (got == 0) break;
        // One datagram can carry many messages; the NLMSG macros step through them and lower this
        // count.
        auto remaining = static_cast<unsigned>(got);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (header->nlmsg_type == NLMSG_ERROR) {
                // An error message voids the whole read, so routes gathered before it are not
                // passed off as a full table.
                failed = true;
                done = true;
                break;
            }
            if (header->nlmsg_type != RTM_NEWROUTE) continue;
            const auto* message = static_cast<const rtmsg*>(NLMSG_DATA(header));
            if (message->rtm_family != AF_INET && message->rtm_family != AF_INET6) continue;
            Route route;
            if (message->rtm_type == RTN_UNICAST)
                route.kind = Route::Kind::Unicast;
            else if (message->rtm_type == RTN_LOCAL)
                route.kind = Route::Kind::Local;
            else
                continue;  // broadcast, multicast, unreachable, blackhole, prohibit: no way out
            // The kernel sends no RTA_DST for a default route; destination then keeps its zeros
            // and the prefix length is 0, which is what isDefault expects.
            route.family = message->rtm_family;
            route.prefixLength = message->rtm_dst_len;
            int length = static_cast<int>(RTM_PAYLOAD(header));
            for (auto* attribute = RTM_RTA(message); RTA_OK(attribute, length);
                 attribute = RTA_NEXT(attribute, length)) {
                if (attribute->rta_type != RTA_DST) continue;
                // The cap keeps an oversized attribute from writing past the 16-byte array.
                const std::size_t size = std::min<std::size_t>(RTA_PAYLOAD(attribute), 16);
                std::memcpy(route.destination.data(), RTA_DATA(attribute), size);
            }
            routes.push_back(route);
        }
    }
    ::close(fd);
    if (failed) return std::nullopt;
    return RouteTable(std::move(routes));
}

}  // namespace net
