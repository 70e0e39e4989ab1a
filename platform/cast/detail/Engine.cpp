/*
 * Runs the TLS connections to receivers on one background thread built around poll. The public
 * methods only queue commands and wake that thread through an eventfd; run applies them in order,
 * and step moves a connection from connecting through the handshake to open, writing queued bytes
 * and cutting the input into frames. Events go back to the main thread as dispatched copies of the
 * callbacks. The mutex guards the command queue and the stop flag, while the connections belong to
 * the engine thread and need no lock.
 */
#include "cast/detail/Engine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"

namespace cast::detail {

namespace {

// Draining: our side is closed (close_notify sent, writes shut down) and what the receiver still
// sends is read and dropped until it closes too. Closing a socket with unread input resets the
// connection, and a reset makes the receiver drop our last frames unread.
enum class Phase { Connecting, Handshaking, Open, Draining };

// How long a closed connection waits for the receiver to close its side.
constexpr auto kDrainTime = std::chrono::seconds(2);

// Takes errors off OpenSSL's per-thread queue until it is empty, so a later failure on another
// connection does not report them again.
std::string sslErrors() {
    std::string out;
    while (unsigned long code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        if (!out.empty()) out += "; ";
        out += text;
    }
    return out;
}

bool isAddress(const std::string& host) {
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

// One connection and what it owns. It lives in Impl::connections, and erasing it there runs the
// destructor, which frees the TLS objects and closes the socket.
struct Connection {
    std::uint64_t id = 0;
    Endpoint endpoint;
    ConnectionEvents events;
    int fd = -1;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    Phase phase = Phase::Connecting;
    bool wantWrite = false;  // the handshake waits to write
    // Set once the owner has asked to close or the engine stops. From then on no event is
    // dispatched, but bytes already in the output are still written if the connection is open.
    bool closing = false;
    std::chrono::steady_clock::time_point drainDeadline;
    // Encoded frames not yet written. They may gather here before the handshake is done and go out
    // as soon as the phase is Open.
    std::string out;
    FrameReader reader;

    ~Connection() {
        if (ssl) {
            // Only an open connection still owes the receiver a close_notify: a draining one has
            // sent it, and before the handshake ends there is no session to close.
            if (phase == Phase::Open) SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        if (context) SSL_CTX_free(context);
        // SSL_set_fd leaves ownership of the descriptor with the caller, so SSL_free does not
        // close it.
        if (fd >= 0) ::close(fd);
    }
};

// What other threads ask of the engine thread. Connections are named by id and not by pointer,
// because one may be gone by the time its command is applied.
struct OpenCommand {
    std::uint64_t id;
    Endpoint endpoint;
    ConnectionEvents events;
};
struct SendCommand {
    std::uint64_t id;
    std::string bytes;
};
struct CloseCommand {
    std::uint64_t id;
};
using Command = std::variant<OpenCommand, SendCommand, CloseCommand>;

}  // namespace

struct Engine::Impl {
    std::mutex mutex;
    std::deque<Command> commands;
    std::atomic<std::uint64_t> nextID{0};
    bool stopping = false;
    int wake = -1;
    std::thread thread;
    std::map<std::uint64_t, std::unique_ptr<Connection>> connections;  // engine thread only

    // The command is queued before the wake is written, so the woken thread finds it. The eventfd
    // keeps its count, so a wake written while the engine is busy ends its next poll at once.
    void post(Command command) {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        const std::uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    }

    // Destroys the connection, so the reference is dead on return and callers must leave at once
    // without touching it. An owner that asked for the close is not told of it.
    void fail(Connection& c, const std::string& why) {
        if (!c.closing && c.events.closed) {
            // Copied out because the connection, and its callbacks with it, is erased before the
            // main thread runs this.
            auto closed = c.events.closed;
            fnd::dispatchMain([closed, why] { closed(why); });
        }
        connections.erase(c.id);
    }

    // Ends a closing connection whose output is written: an open one drains first.
    void finishClose(Connection& c) {
        if (c.phase != Phase::Open) {
            connections.erase(c.id);
            return;
        }
        // Sends close_notify, then ends the write direction alone; the read side stays open for
        // drain.
        SSL_shutdown(c.ssl);
        ::shutdown(c.fd, SHUT_WR);
        c.phase = Phase::Draining;
        c.drainDeadline = std::chrono::steady_clock::now() + kDrainTime;
    }

    void drain(Connection& c) {
        char buffer[16384];
        for (;;) {
            // Reads the raw socket and not through TLS, since the bytes are thrown away. When
            // input runs out for now, the next poll calls again; zero means the receiver has
            // closed its side.
            const ssize_t count = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (count > 0) continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
            connections.erase(c.id);  // the receiver closed its side, or the connection broke
            return;
        }
    }

    void start(OpenCommand command) {
        auto c = std::make_unique<Connection>();
        c->id = command.id;
        c->endpoint = std::move(command.endpoint);
        c->events = std::move(command.events);
        Connection& conn = *c;
        // Entered in the map before anything can go wrong, because fail removes it from there. The
        // reference above stays valid, as moving the unique_ptr does not move the object.
        connections[conn.id] = std::move(c);

        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string port = std::to_string(conn.endpoint.port);
        if (getaddrinfo(conn.endpoint.host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
            return fail(conn, "cannot resolve " + conn.endpoint.host);
        conn.fd =
            ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
        const int result = conn.fd < 0 ? -1 : ::connect(conn.fd, found->ai_addr, found->ai_addrlen);
        // Saved before freeaddrinfo, which may change errno.
        const int error = errno;
        freeaddrinfo(found);
        // EINPROGRESS is the normal answer of a non-blocking connect. The phase stays Connecting
        // even if the connect succeeded at once; poll then reports the socket writable and step
        // goes on from there.
        if (conn.fd < 0 || (result != 0 && error != EINPROGRESS))
            return fail(conn, std::string("cannot connect: ") + std::strerror(error));
    }

    // The socket is connected: set TLS up with the configured roots as the only trust.
    bool beginTls(Connection& c) {
        c.context = SSL_CTX_new(TLS_client_method());
        if (!c.context) return false;
        SSL_CTX_set_min_proto_version(c.context, TLS1_2_VERSION);
        SSL_CTX_set_verify(c.context, SSL_VERIFY_PEER, nullptr);
        X509_STORE* store = SSL_CTX_get_cert_store(c.context);
        BIO* bio = BIO_new_mem_buf(c.endpoint.trustRootsPem.data(), int(c.endpoint.trustRootsPem.size()));
        int roots = 0;
        // Reads certificate after certificate until none is left. The store takes its own
        // reference, so each one is freed here.
        while (X509* root = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
            roots += X509_STORE_add_cert(store, root) == 1;
            X509_free(root);
        }
        BIO_free(bio);
        // The loop ends on a PEM "no start line" error, which would otherwise turn up in a later
        // message.
        ERR_clear_error();
        // Without a single root no certificate could be verified, so the connection is given up
        // before the handshake.
        if (roots == 0) return false;
        c.ssl = SSL_new(c.context);
        if (!c.ssl || SSL_set_fd(c.ssl, c.fd) != 1) return false;
        // Partial writes let SSL_write return after one record, so the output can be shortened as
        // it goes. The moving buffer mode is needed because appending to or erasing from the
        // output string can change its address between a write and its retry.
        SSL_set_mode(c.ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        const std::string& name = c.endpoint.certificateName;
        // An address is compared with the IP entries of the certificate, a name with its host
        // names. Only a name is sent as SNI, which does not allow addresses.
        if (isAddress(name)) {
            if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(c.ssl), name.c_str()) != 1) return false;
        } else {
            if (SSL_set1_host(c.ssl, name.c_str()) != 1) return false;
            SSL_set_tlsext_host_name(c.ssl, name.c_str());
        }
        SSL_set_connect_state(c.ssl);
        c.phase = Phase::Handshaking;
        return true;
    }

    // Takes a connection as far as it can go without blocking. The phases are tested in turn and
    // not as alternatives, so one call can finish the connect, complete the handshake and write
    // what was queued meanwhile. Each failure or close path returns at once because the connection
    // may no longer exist.
    void step(Connection& c, short revents) {
        if (c.phase == Phase::Draining) return drain(c);
        if (c.phase == Phase::Connecting) {
            int error = 0;
            socklen_t length = sizeof error;
            // Writability only says that the connect has ended; SO_ERROR tells whether it
            // succeeded.
            getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) return fail(c, std::string("cannot connect: ") + std::strerror(error));
            if (!beginTls(c)) return fail(c, "cannot set up TLS: " + sslErrors());
        }
        if (c.phase == Phase::Handshaking) {
            const int result = SSL_connect(c.ssl);
            if (result != 1) {
                const int error = SSL_get_error(c.ssl, result);
                if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                    // Tells run which event to poll for. Waiting for writability while TLS needs
                    // input would wake the loop over and over.
                    c.wantWrite = error == SSL_ERROR_WANT_WRITE;
                    return;
                }
                // A certificate failure is told apart from other handshake errors, so that the
                // owner gets the reason for the refusal.
                const long verify = SSL_get_verify_result(c.ssl);
                std::string why = verify != X509_V_OK
                                      ? std::string("the receiver's certificate is not trusted: ") +
                                            X509_verify_cert_error_string(verify)
                                      : "TLS handshake failed: " + sslErrors();
                ERR_clear_error();
                return fail(c, why);
            }
            X509* peer = SSL_get1_peer_certificate(c.ssl);
            std::string der;
            if (peer) {
                // Given a null pointer, i2d_X509 allocates the buffer itself, hence the
                // OPENSSL_free.
                unsigned char* bytes = nullptr;
                const int length = i2d_X509(peer, &bytes);
                if (length > 0) der.assign(reinterpret_cast<char*>(bytes), std::size_t(length));
                OPENSSL_free(bytes);
                X509_free(peer);
            }
            if (der.empty() || SSL_get_verify_result(c.ssl) != X509_V_OK)
                return fail(c, "the receiver presented no trusted certificate");
            c.phase = Phase::Open;
            if (c.events.opened && !c.closing) {
                // Dispatched before any input is read, so the owner's opened call is queued ahead
                // of its first frame.
                auto opened = c.events.opened;
                fnd::dispatchMain([opened, der] { opened(der); });
            }
        }
        if (c.phase != Phase::Open) return;
        // Writes until the output is empty or the socket is full. With 40000 bytes queued, records
        // of at most 16384 bytes can take it in three rounds: 16384, 16384 and 7232.
        while (!c.out.empty()) {
            const int written = SSL_write(c.ssl, c.out.data(), int(c.out.size()));
            if (written <= 0) {
                const int error = SSL_get_error(c.ssl, written);
                if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) break;
                return fail(c, "write failed: " + sslErrors());
            }
            c.out.erase(0, std::size_t(written));
        }
        // A close waits for the output, so frames sent before it still reach the socket.
        if (c.closing && c.out.empty()) return finishClose(c);
        // run also calls with no events just to write. Input that TLS has already decrypted must
        // still be read then, because poll sees only the socket and would not report it.
        if (!(revents & (POLLIN | POLLHUP | POLLERR)) && SSL_pending(c.ssl) == 0) return;
        char buffer[16384];
        for (;;) {
            const int count = SSL_read(c.ssl, buffer, sizeof buffer);
            if (count <= 0) {
                const int error = SSL_get_error(c.ssl, count);
                if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) break;
                ERR_clear_error();
                return fail(c, error == SSL_ERROR_ZERO_RETURN ? "the receiver closed the connection"
                                                              : "the connection broke");
            }
            c.reader.append(buffer, std::size_t(count));
            // One read may hold several frames or part of one; the reader keeps the rest for the
            // next read. Once closing, frames are still taken out but dropped.
            while (auto frame = c.reader.next()) {
                if (c.closing || !c.events.received) continue;
                auto received = c.events.received;
                fnd::dispatchMain([received, f = std::move(*frame)]() mutable { received(std::move(f)); });
            }
            if (c.reader.failed()) return fail(c, "the receiver sent a malformed frame");
        }
    }

    // On stop, every connection ends as a close would: what was already sent is written and the
    // receiver hears the close, within the drain time. Stopping at once dropped the last frames
    // (a tear-down sent just before the last manager went was never written).
    void closeAllForStop() {
        // The ids are gathered first because the loop below erases from the map. Connections
        // already closing are left to finish, which also makes repeated calls harmless.
        std::vector<std::uint64_t> ids;
        for (auto& [id, c] : connections)
            if (!c->closing) ids.push_back(id);
        for (auto id : ids) {
            auto it = connections.find(id);
            if (it == connections.end()) continue;
            it->second->closing = true;
            if (it->second->phase != Phase::Open)
                connections.erase(it);
            else if (it->second->out.empty())
                finishClose(*it->second);
        }
    }

    // Each round takes the queued commands, applies them, writes, drops expired drains and then
    // waits in poll. After a stop the rounds go on until no connection is left or the stop
    // deadline has passed.
    void run() {
        bool stopped = false;
        std::chrono::steady_clock::time_point stopDeadline;
        for (;;) {
            std::deque<Command> pending;
            {
                std::lock_guard lock(mutex);
                if (stopping && !stopped) {
                    stopped = true;
                    stopDeadline = std::chrono::steady_clock::now() + kDrainTime;
                }
                // Swapping empties the queue under the lock in one go, so callers of post do not
                // wait while commands are carried out.
                pending.swap(commands);
            }
            for (auto& command : pending) {
                if (auto* open = std::get_if<OpenCommand>(&command)) {
                    start(std::move(*open));
                } else if (auto* send = std::get_if<SendCommand>(&command)) {
                    auto it = connections.find(send->id);
                    // Bytes for an unknown or closing connection are dropped without notice.
                    if (it != connections.end() && !it->second->closing) it->second->out += send->bytes;
                } else if (auto* close = std::get_if<CloseCommand>(&command)) {
                    auto it = connections.find(close->id);
                    if (it == connections.end()) continue;
                    it->second->closing = true;
                    if (it->second->phase != Phase::Open)
                        connections.erase(it);
                    else if (it->second->out.empty())
                        finishClose(*it->second);
                }
            }
            if (stopped) {
                // Comes after the commands of this round, so a send posted just before the stop is
                // already in the output.
                closeAllForStop();
                if (connections.empty() || std::chrono::steady_clock::now() >= stopDeadline) break;
            }
            // Queued bytes are written at once where the connection is open.
            std::vector<std::uint64_t> ids;
            // Ids and not iterators, since step may erase the connection it is given.
            for (auto& [id, c] : connections)
                if (c->phase == Phase::Open && !c->out.empty()) ids.push_back(id);
            for (auto id : ids)
                if (auto it = connections.find(id); it != connections.end()) step(*it->second, 0);

            // Drained connections past their time go; the nearest deadline bounds the wait.
            int timeout = -1;
            const auto now = std::chrono::steady_clock::now();
            for (auto it = connections.begin(); it != connections.end();) {
                if (it->second->phase != Phase::Draining) {
                    ++it;
                    continue;
                }
                if (it->second->drainDeadline <= now) {
                    it = connections.erase(it);
                    continue;
                }
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(it->second->drainDeadline - now);
                // The cast rounds down, so one is added: with 1.4 ms left the wait is 2 ms and
                // ends after the deadline. Without it poll would return early and spin with a zero
                // timeout.
                const int ms = int(left.count()) + 1;
                timeout = timeout < 0 ? ms : std::min(timeout, ms);
                ++it;
            }
            if (stopped) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    stopDeadline - std::chrono::steady_clock::now());
                const int ms = std::max(0, int(left.count()) + 1);
                timeout = timeout < 0 ? ms : std::min(timeout, ms);
            }
            std::vector<pollfd> fds{{wake, POLLIN, 0}};
            std::vector<std::uint64_t> order;
            // Entry 0 of the poll list is the wake descriptor, so the connection at order[i - 1]
            // belongs to fds[i].
            for (auto& [id, c] : connections) {
                short events = POLLIN;
                if (c->phase == Phase::Connecting || (c->phase == Phase::Handshaking && c->wantWrite) ||
                    (c->phase == Phase::Open && !c->out.empty()))
                    events = POLLOUT;
                if (c->phase == Phase::Open && !c->out.empty()) events |= POLLIN;
                fds.push_back({c->fd, events, 0});
                order.push_back(id);
            }
            if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
            if (fds[0].revents & POLLIN) {
                // One read resets the eventfd counter, however many posts were made; the commands
                // themselves are taken at the top of the next round.
                std::uint64_t value;
                (void)!::read(wake, &value, sizeof value);
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                auto it = connections.find(order[i - 1]);
                if (it != connections.end()) step(*it->second, fds[i].revents);
            }
        }
        connections.clear();
    }
};

// Holds the engine weakly: it lives as long as some caller keeps it, and the next call after that
// starts a new one. The lock covers the creation, so two callers cannot each make one.
std::shared_ptr<Engine> Engine::shared() {
    static std::mutex mutex;
    static std::weak_ptr<Engine> current;
    std::lock_guard lock(mutex);
    if (auto engine = current.lock()) return engine;
    std::shared_ptr<Engine> engine(new Engine());
    current = engine;
    return engine;
}

Engine::Engine() : impl_(std::make_unique<Impl>()) {
    // Created before the thread starts, because run polls it from its first round.
    impl_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

// Blocks the caller while run writes and drains what is left. The wake descriptor is closed after
// the join, as the thread uses it until then.
Engine::~Engine() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    const std::uint64_t one = 1;
    (void)!::write(impl_->wake, &one, sizeof one);
    impl_->thread.join();
    ::close(impl_->wake);
}

// Returns before any connecting is done; a failure arrives later through the closed event. Ids
// start at 1 and come from an atomic counter.
std::uint64_t Engine::open(Endpoint endpoint, ConnectionEvents events) {
    const std::uint64_t id = ++impl_->nextID;
    impl_->post(OpenCommand{id, std::move(endpoint), std::move(events)});
    return id;
}

void Engine::send(std::uint64_t connection, const Frame& frame) {
    std::string bytes = encodeFrame(frame);
    // encodeFrame answers an empty string for a frame it cannot encode, and no command is posted
    // for it.
    if (bytes.empty()) {
        VLOG_WARNING("Cast: a message too large to send was dropped");
        return;
    }
    impl_->post(SendCommand{connection, std::move(bytes)});
}

// Takes its place in the queue behind earlier sends. Events dispatched before the engine applies
// it can still reach the main thread afterwards.
void Engine::close(std::uint64_t connection) {
    impl_->post(CloseCommand{connection});
}

}  // namespace cast::detail
