#pragma once
// An X display of a test's own in front of a virtual one (VirtualDisplay.h): every connection a child
// run makes to it is forwarded to the Xvfb request by request, until the proxy cuts them all at once at
// a chosen point, as the server's end would: at the n-th request of the first connection (SDL's main
// one: the first to make a request, so that one set up and closed before it, as the window's check
// that the display answers, counts for none), at the n-th request with an opcode (the window's making,
// its map, its unmap at the end), a number of requests after one, or when the test says so. A connection
// its client closes ends alone, as with a server. It can also hand the first connection a property
// change on the root window, as a desktop's tools make them, and cut at the atom's name asked for next,
// so that the server has gone when that event is read. Instead of cutting, it can hold every connection
// at a request: nothing more goes either way, the connections open, as a server that stopped answering
// (or until the test has acted and lets them go on); held from the start, no connection's set-up is
// answered, as a server that takes connections and never answers; held once the first connection's client
// has closed it, the others then closed after it wait for a server that stopped answering. A cut is where the
// run is, not when: the points are the same on a loaded machine.
//
//   auto proxy = vtest::XProxy::start(xvfb->name(), vtest::XProxy::Cut::atOpcode(vtest::XProxy::kMapWindow),
//                                     &problem);
//   auto child = vtest::DisplayChild::spawn("Child.*", proxy->name(), "VARIABLE", &problem);
//   proxy->cutNow();                           // or changeRootPropertyThenCut()
//   proxy->cutAt()                             // where it cut: "request 128 (opcode 8) of connection 1"
//
//   auto held = vtest::XProxy::start(xvfb->name(), vtest::XProxy::Cut::holdAtOpcode(kMapWindow), &problem);
//   if (held->waitForHold(60)) { ...; held->release(); }  // release(): as though nothing had happened
//
// The display is named ":N" (X's libraries take no other path to a local socket): the proxy listens on
// the abstract socket of that number, and holds the number as a server does, with its lock file in
// /tmp, so that no Xvfb started meanwhile takes it. Writes to a cut connection's peer are made without
// SIGPIPE.

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vtest {

class XProxy {
  public:
    // Core requests' opcodes the points are named by.
    static constexpr int kCreateWindow = 1;
    static constexpr int kDestroyWindow = 4;
    static constexpr int kMapWindow = 8;
    static constexpr int kUnmapWindow = 10;
    static constexpr int kGetAtomName = 17;

    struct Cut {
        enum class Kind {
            OnlyWhenTold,
            AtRequest,
            AtOpcode,
            AfterOpcode,
            RootPropertyAfterOpcode,
            HoldAtOpcode,
            HoldFromTheStart,
            HoldOnceClosed
        };
        Kind kind = Kind::OnlyWhenTold;
        int opcode = 0;
        int count = 1;
        int minor = -1;  // an extension's request: its minor opcode (the request's second byte), or any
        // The first connection's `n`-th request (1 is the first after the connection's set-up).
        static Cut atRequest(int n) { return {Kind::AtRequest, 0, n}; }
        // The `n`-th request with this opcode (and minor opcode), on any connection.
        static Cut atOpcode(int opcode, int n = 1, int minor = -1) {
            return {Kind::AtOpcode, opcode, n, minor};
        }
        // Every connection held, both ways, at the `n`-th request with this opcode (which does not go).
        static Cut holdAtOpcode(int opcode, int n = 1) { return {Kind::HoldAtOpcode, opcode, n}; }
        // Every connection held from its set-up on, which no answer follows.
        static Cut holdFromTheStart() { return {Kind::HoldFromTheStart}; }
        // Every connection held once the first connection's client has closed it.
        static Cut holdOnceClosed() { return {Kind::HoldOnceClosed}; }
        // The `n`-th request after the first with this opcode, on any connection.
        static Cut afterOpcode(int opcode, int n) { return {Kind::AfterOpcode, opcode, n}; }
        // Once a request with this opcode has gone through, a root property change for the first
        // connection, then the cut at the next atom's name asked for.
        static Cut rootPropertyAfterOpcode(int opcode) { return {Kind::RootPropertyAfterOpcode, opcode, 1}; }
    };

    // Nothing, with `problem`, when no display number is free or the thread does not start.
    static std::unique_ptr<XProxy> start(const std::string& target, Cut cut, std::string* problem) {
        auto proxy = std::unique_ptr<XProxy>(new XProxy);
        proxy->cut_ = cut;
        proxy->target_ = "/tmp/.X11-unix/X" + target.substr(target.find(':') + 1);
        if (!proxy->reserveNumber()) {
            *problem = "no free display number for the proxy";
            return nullptr;
        }
        proxy->wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (proxy->wake_ < 0) {
            *problem = "no eventfd for the proxy";
            return nullptr;
        }
        if (cut.kind == Cut::Kind::HoldFromTheStart) proxy->hold();
        proxy->thread_ = std::thread([raw = proxy.get()] { raw->loop(); });
        return proxy;
    }

    ~XProxy() {
        if (thread_.joinable()) {
            stopping_ = true;
            poke();
            thread_.join();
        }
        closeAll();
        if (listener_ >= 0) ::close(listener_);
        if (wake_ >= 0) ::close(wake_);
        if (!lockPath_.empty()) ::unlink(lockPath_.c_str());
    }
    XProxy(const XProxy&) = delete;
    XProxy& operator=(const XProxy&) = delete;

    const std::string& name() const { return name_; }

    // Cuts every connection now.
    void cutNow() {
        cutAsked_ = true;
        poke();
    }
    // A root property change for the first connection now, then the cut at the next atom's name.
    void changeRootPropertyThenCut() {
        rootPropertyAsked_ = true;
        poke();
    }
    // Whether the connections are held (Cut::holdAtOpcode) within `seconds`.
    bool waitForHold(double seconds) {
        std::unique_lock lock(mutex_);
        return heldChanged_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return held_; });
    }
    // The held connections go on: what was held goes on its way, in order.
    void release() {
        releaseAsked_ = true;
        poke();
    }
    // Where it cut, once it has.
    std::optional<std::string> cutAt() const {
        std::lock_guard lock(mutex_);
        return cutAt_;
    }
    // When it cut, once it has.
    std::optional<std::chrono::steady_clock::time_point> cutWhen() const {
        std::lock_guard lock(mutex_);
        return cutWhen_;
    }

  private:
    XProxy() = default;

    // One direction's bytes, read in whole units (requests, or replies, events and errors) before they go.
    struct Stream {
        std::vector<std::uint8_t> pending;
        bool setUp = false;
    };
    struct Connection {
        int index = 0;  // from its first request on: the order among those that made one
        int client = -1, server = -1;
        bool littleEndian = true;
        Stream requests, answers;
        int requestCount = 0;
        std::uint32_t root = 0;
        std::uint16_t sequence = 0;
    };

    bool reserveNumber() {
        for (int number = 300 + static_cast<int>(::getpid() % 500); number < 1000; ++number) {
            if (::access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0) continue;
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            const int fd = ::open(lock.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0444);
            if (fd < 0) continue;
            char pid[16];
            const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
            const bool written = ::write(fd, pid, static_cast<std::size_t>(length)) == length;
            ::close(fd);
            const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            std::memcpy(address.sun_path + 1, path.data(), path.size());
            const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (written && listener >= 0 &&
                ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                ::listen(listener, 8) == 0) {
                listener_ = listener;
                lockPath_ = lock;
                name_ = ":" + std::to_string(number);
                return true;
            }
            if (listener >= 0) ::close(listener);
            ::unlink(lock.c_str());
        }
        return false;
    }

    void poke() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    }

    static bool sendAll(int fd, const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            data += sent;
            size -= static_cast<std::size_t>(sent);
        }
        return true;
    }

    std::uint32_t number(const Connection& c, const std::uint8_t* at, int bytes) const {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            const int shift = c.littleEndian ? 8 * i : 8 * (bytes - 1 - i);
            value |= static_cast<std::uint32_t>(at[i]) << shift;
        }
        return value;
    }

    void loop() {
        while (!stopping_) {
            std::vector<pollfd> watched{{wake_, POLLIN, 0}};
            const bool listening = listener_ >= 0;
            if (listening) watched.push_back({listener_, POLLIN, 0});
            for (const auto& c : connections_) {
                watched.push_back({c.client, POLLIN, 0});
                watched.push_back({c.server, POLLIN, 0});
            }
            if (::poll(watched.data(), watched.size(), -1) < 0) continue;
            if (watched[0].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] auto read = ::read(wake_, &count, sizeof count);
            }
            if (cutAsked_.exchange(false)) cutAll("when told");
            if (rootPropertyAsked_.exchange(false)) changeRootProperty();
            if (releaseAsked_.exchange(false)) letGo();
            if (listening && listener_ >= 0 && (watched[1].revents & POLLIN)) accept();
            const std::size_t first = listening ? 2 : 1;
            // A cut or a new connection changes the list: what is ready is looked at on the next turn.
            const std::size_t open = connections_.size();
            for (std::size_t i = 0; i < open && first + 2 * i + 1 < watched.size(); ++i) {
                if (connections_.size() != open) break;
                if (watched[first + 2 * i].revents) fromClient(connections_[i]);
                if (connections_.size() != open) break;
                if (watched[first + 2 * i + 1].revents) fromServer(connections_[i]);
            }
        }
    }

    void accept() {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, target_.data(), target_.size());
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            if (server >= 0) ::close(server);
            return;
        }
        Connection c;
        c.client = client;
        c.server = server;
        connections_.push_back(std::move(c));
    }

    // Reads what came; false when the peer has closed.
    static bool take(int fd, std::vector<std::uint8_t>& into) {
        std::uint8_t buffer[65536];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return false;
        into.insert(into.end(), buffer, buffer + got);
        return true;
    }

    // The connection's set-up, then its requests, each looked at before it goes on; while held, kept.
    void fromClient(Connection& c) {
        if (!take(c.client, c.requests.pending)) return closeOne(c);
        if (!holding_) forwardRequests(c);
    }

    void forwardRequests(Connection& c) {
        auto& in = c.requests.pending;
        std::size_t at = 0;
        while (true) {
            const std::size_t left = in.size() - at;
            const std::uint8_t* unit = in.data() + at;
            std::size_t size = 0;
            if (!c.requests.setUp) {
                if (left < 12) break;
                c.littleEndian = unit[0] == 'l';
                size = 12 + ((number(c, unit + 6, 2) + 3) & ~3u) + ((number(c, unit + 8, 2) + 3) & ~3u);
            } else {
                if (left < 4) break;
                size = number(c, unit + 2, 2) * 4;
                if (size == 0) {  // BIG-REQUESTS: the length follows
                    if (left < 8) break;
                    size = std::size_t(number(c, unit + 4, 4)) * 4;
                }
            }
            if (size == 0 || left < size) break;
            if (c.requests.setUp && c.index == 0) c.index = ++connectionCount_;
            if (c.requests.setUp && holdsAt(unit[0])) {
                if (!sendAll(c.server, in.data(), at)) return cutAll("as the server went");
                in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
                return hold();
            }
            if (c.requests.setUp && cutsAt(c, unit[0], unit[1])) {
                sendAll(c.server, in.data(), at);
                return cutAll("at request " + std::to_string(c.requestCount) + " (opcode " +
                              std::to_string(unit[0]) + ") of connection " + std::to_string(c.index));
            }
            if (c.requests.setUp && cut_.kind == Cut::Kind::RootPropertyAfterOpcode &&
                unit[0] == cut_.opcode && !rootPropertySent_)
                injectAfterThis_ = true;
            c.requests.setUp = true;
            at += size;
        }
        if (!sendAll(c.server, in.data(), at)) return cutAll("as the server went");
        in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
        if (injectAfterThis_) {
            injectAfterThis_ = false;
            changeRootProperty();
        }
    }

    // Whether the proxy holds every connection at this request: once, at the `n`-th with the opcode (the
    // held request, looked at again as it goes on, is past it).
    bool holdsAt(int opcode) {
        if (cut_.kind != Cut::Kind::HoldAtOpcode || opcode != cut_.opcode || heldOnce_) return false;
        if (opcodeCounts_[opcode & 0xff] + 1 != cut_.count) return false;
        heldOnce_ = true;
        return true;
    }

    void hold() {
        holding_ = true;
        std::lock_guard lock(mutex_);
        held_ = true;
        heldChanged_.notify_all();
    }

    // What each connection held goes on, the held request first (not held again).
    void letGo() {
        if (!holding_) return;
        holding_ = false;
        const std::size_t open = connections_.size();
        for (std::size_t i = 0; i < open && connections_.size() == open; ++i) {
            forwardRequests(connections_[i]);
            if (connections_.size() == open) forwardAnswers(connections_[i]);
        }
    }

    // Whether the proxy cuts instead of passing on this request.
    bool cutsAt(Connection& c, int opcode, int minor) {
        ++c.requestCount;
        const int seen = ++opcodeCounts_[opcode & 0xff];
        if (afterCount_ >= 0) ++afterCount_;
        // After a root property change handed on, its atom's name is not answered.
        if (rootPropertySent_ && opcode == kGetAtomName) return true;
        switch (cut_.kind) {
            case Cut::Kind::AtRequest:
                return c.index == 1 && c.requestCount == cut_.count;
            case Cut::Kind::AtOpcode:
                if (opcode != cut_.opcode) return false;
                if (cut_.minor < 0) return seen == cut_.count;
                return minor == cut_.minor && ++minorSeen_ == cut_.count;
            case Cut::Kind::AfterOpcode:
                if (afterCount_ == cut_.count) return true;
                if (opcode == cut_.opcode && afterCount_ < 0) afterCount_ = 0;
                return false;
            case Cut::Kind::RootPropertyAfterOpcode:
            case Cut::Kind::HoldAtOpcode:
            case Cut::Kind::HoldFromTheStart:
            case Cut::Kind::HoldOnceClosed:
            case Cut::Kind::OnlyWhenTold:
                return false;
        }
        return false;
    }

    // The server's set-up reply (with the root window), then its answers, passed on whole; while held,
    // kept.
    void fromServer(Connection& c) {
        if (!take(c.server, c.answers.pending)) return cutAll("as the server went");
        if (!holding_) forwardAnswers(c);
    }

    void forwardAnswers(Connection& c) {
        auto& in = c.answers.pending;
        std::size_t at = 0;
        while (true) {
            const std::size_t left = in.size() - at;
            const std::uint8_t* unit = in.data() + at;
            std::size_t size = 0;
            if (!c.answers.setUp) {
                if (left < 8) break;
                size = 8 + std::size_t(number(c, unit + 6, 2)) * 4;
                if (left < size) break;
                if (unit[0] == 1 && size >= 40) {
                    const std::size_t vendor = (number(c, unit + 24, 2) + 3) & ~3u;
                    const std::size_t screen = 40 + vendor + 8 * std::size_t(unit[29]);
                    if (screen + 4 <= size) c.root = number(c, unit + screen, 4);
                }
                c.answers.setUp = true;
            } else {
                if (left < 32) break;
                size = 32;
                // A reply, or a generic event, says how much more follows.
                if (unit[0] == 1 || (unit[0] & 0x7f) == 35) size += std::size_t(number(c, unit + 4, 4)) * 4;
                if (left < size) break;
                // KeymapNotify alone carries no sequence number.
                if ((unit[0] & 0x7f) != 11) c.sequence = static_cast<std::uint16_t>(number(c, unit + 2, 2));
            }
            at += size;
        }
        if (!sendAll(c.client, in.data(), at)) return closeOne(c);
        in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
    }

    // A PropertyNotify for the root window, with the sequence number of the last answer passed on, into
    // the first connection's stream, which is always between two whole answers.
    void changeRootProperty() {
        const auto first = std::find_if(connections_.begin(), connections_.end(),
                                        [](const Connection& c) { return c.index == 1; });
        if (first == connections_.end() || !first->answers.setUp) return;
        Connection& c = *first;
        std::uint8_t event[32] = {};
        auto put = [&c, &event](std::size_t at, std::uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) {
                const int shift = c.littleEndian ? 8 * i : 8 * (bytes - 1 - i);
                event[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> shift);
            }
        };
        event[0] = 28;  // PropertyNotify
        put(2, c.sequence, 2);
        put(4, c.root, 4);
        put(8, kCutBuffer7, 4);  // a predefined atom no library has asked the name of
        rootPropertySent_ = sendAll(c.client, event, sizeof event);
    }

    static void close(const Connection& c) {
        ::shutdown(c.client, SHUT_RDWR);
        ::shutdown(c.server, SHUT_RDWR);
        ::close(c.client);
        ::close(c.server);
    }

    void closeAll() {
        for (const auto& c : connections_) close(c);
        connections_.clear();
    }

    // The client closed its connection: its server end goes with it, the others stay (held from now on,
    // where the first one's close is the point).
    void closeOne(const Connection& gone) {
        const int client = gone.client;
        const bool holdNow = cut_.kind == Cut::Kind::HoldOnceClosed && gone.index == 1 && !heldOnce_;
        close(gone);
        std::erase_if(connections_, [client](const Connection& c) { return c.client == client; });
        if (!holdNow) return;
        heldOnce_ = true;
        hold();
    }

    // Every connection closed at both ends, and no new one taken.
    void cutAll(const std::string& where) {
        {
            std::lock_guard lock(mutex_);
            if (!cutAt_) {
                cutAt_ = where;
                cutWhen_ = std::chrono::steady_clock::now();
            }
        }
        closeAll();
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
    }

    static constexpr std::uint32_t kCutBuffer7 = 16;

    Cut cut_;
    std::string target_;
    std::string name_;
    std::string lockPath_;
    int listener_ = -1;
    int wake_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> cutAsked_{false};
    std::atomic<bool> rootPropertyAsked_{false};
    std::atomic<bool> releaseAsked_{false};
    // The proxy thread's own.
    std::vector<Connection> connections_;
    int connectionCount_ = 0;
    int opcodeCounts_[256] = {};
    int afterCount_ = -1;
    bool rootPropertySent_ = false;
    bool injectAfterThis_ = false;
    int minorSeen_ = 0;
    bool holding_ = false;
    bool heldOnce_ = false;
    mutable std::mutex mutex_;
    std::condition_variable heldChanged_;
    bool held_ = false;
    std::optional<std::string> cutAt_;
    std::optional<std::chrono::steady_clock::time_point> cutWhen_;
};

}  // namespace vtest
