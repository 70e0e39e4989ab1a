#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <libxml/parser.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <utility>

#include "ServerImpl.h"
#include "Streams.h"
#include "Tls.h"
#include "Xml.h"

#include "VantorBuildConfig.h"

namespace vantor::backend {

namespace {

// The oldest record goes when the limit is passed: after 1001 requests the list holds the 2nd to
// the 1001st.
constexpr size_t kMaxRecords = 1000;
// 1 << 20 is 1,048,576 bytes (1 MiB); the HTTP layer refuses a larger body itself, and the error
// handler in registerRoutes() then fills in the reply.
constexpr size_t kMaxRequestBody = 1 << 20;
constexpr size_t kKeepAliveRequests = 1000;
constexpr time_t kKeepAliveSeconds = 1;
// How long a client may take over each step of its handshake, its first request and each read and
// write, as real servers wait (and as long as the client's own time-out). A client on a loaded
// machine (a sanitizer's build beside other test runs) took more than ten seconds between its connect
// and its hello, and more than a second between its handshake and its request.
constexpr time_t kClientSeconds = 60;

// The server's sessions carry the list they are in; freeing a session takes it off (before its
// socket is closed, so a listed socket is always the session's own).
void forgetSession(void* session, void* connections, CRYPTO_EX_DATA*, int, long, void*) {
    // OpenSSL calls this for each session it frees, also for one that never started a handshake
    // and so carries no list.
    if (connections) static_cast<OpenConnections*>(connections)->remove(session);
}

// The static is set on the first call, once even when several threads arrive together, so the
// whole process shares one slot. Registering forgetSession with the slot is what ties a session's
// removal to its being freed.
int sessionListIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, forgetSession);
    return index;
}

// This slot has no free callback: a context just points at the list, which belongs to Impl.
int contextListIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// The keep-alive timeout is for an idle connection between requests, but the server library waits only
// that long for a new connection's first request too, and closes it unanswered: that wait is made
// here, at the end of the handshake, as long as any read. Stopping ends it (the connection's reading
// is ended).
void awaitFirstRequest(const SSL* session) {
    // Bytes of the first request may have been read from the socket together with the end of the
    // handshake. They then wait inside OpenSSL, where poll() cannot see them, and the wait below
    // could last its full time for nothing.
    if (SSL_has_pending(session)) return;
    pollfd socket{SSL_get_fd(session), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kClientSeconds);
    // A signal can end poll() early with EINTR. The time left is worked out anew on each turn, so
    // interruptions do not lengthen the wait: cut off after 20 s, it polls again for 40,000 ms.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        // Readable, closed, or ended by stop(): the server library's own wait finds it so at once.
        if (::poll(&socket, 1, int(left.count())) >= 0 || errno != EINTR) return;
    }
}

// Called by OpenSSL on the thread that drives the handshake. The start of a handshake puts the
// session on the list of open connections; its end, on the server side, holds the thread until the
// first request arrives.
void onSessionEvent(const SSL* session, int where, int) {
    if ((where & SSL_CB_HANDSHAKE_DONE) && SSL_is_server(session)) return awaitFirstRequest(session);
    // A session that already carries a list is on it, so a further handshake start adds no second
    // entry.
    if (!(where & SSL_CB_HANDSHAKE_START) || SSL_get_ex_data(session, sessionListIndex())) return;
    auto* connections =
        static_cast<OpenConnections*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(session), contextListIndex()));
    const int socket = SSL_get_fd(session);
    // SSL_get_fd gives -1 for a session without a descriptor, and there would be nothing to shut
    // down later.
    if (!connections || socket < 0) return;
    connections->add(session, socket);
    SSL_set_ex_data(const_cast<SSL*>(session), sessionListIndex(), connections);
}

// Returns false when either PEM text cannot be read or the key does not belong to the certificate;
// start() learns of it through is_valid().
bool installCertificate(SSL_CTX& ctx, const tls::Material& material) {
    SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(&ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // A memory BIO reads the caller's bytes in place without copying them, so the material must
    // stay unchanged until both BIOs are freed.
    BIO* certBio = BIO_new_mem_buf(material.certificatePem.data(), int(material.certificatePem.size()));
    BIO* keyBio = BIO_new_mem_buf(material.privateKeyPem.data(), int(material.privateKeyPem.size()));
    X509* cert = certBio ? PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
    bool ok = cert && key && SSL_CTX_use_certificate(&ctx, cert) == 1 &&
              SSL_CTX_use_PrivateKey(&ctx, key) == 1 && SSL_CTX_check_private_key(&ctx) == 1;
    // The context took its own references to the certificate and key, so the local ones are given
    // back on success too. These functions accept null, so one path serves each outcome.
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    return ok;
}

bool isLoopback(const std::string& address) {
    return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" turns "aba" into "aabaa". The searched text must not be empty,
// as an empty one is found at every position.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// A session may begin its handshake after endReading() has gone through the list. The flag, read
// under the same lock, ends its reading here instead, so it cannot keep stop() waiting.
void OpenConnections::add(const void* session, int socket) {
    std::lock_guard lock(mutex_);
    sockets_.emplace_back(session, socket);
    if (ended_) ::shutdown(socket, SHUT_RD);
}

// Once this returns, endReading() can no longer reach the socket's number, which the system may
// give to another connection after the close.
void OpenConnections::remove(const void* session) {
    std::lock_guard lock(mutex_);
    std::erase_if(sockets_, [session](const auto& entry) { return entry.first == session; });
}

// Shuts the receiving side alone, so a reply being written can still go out while a thread waiting
// for input wakes at once. Setting the flag and walking the list under one lock leaves no gap for
// add() to slip through.
void OpenConnections::endReading() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    for (const auto& [session, socket] : sockets_) ::shutdown(socket, SHUT_RD);
}

// start() calls this before it listens; with the flag still set from an earlier stop(), add()
// would end the reading of each new connection.
void OpenConnections::startReading() {
    std::lock_guard lock(mutex_);
    ended_ = false;
}

// Accepts digits alone, so a sign, a space or a decimal point gives nullopt, as does empty text.
// The limit of 12 characters keeps the value at or below 999,999,999,999, so the arithmetic cannot
// overflow. "300" builds up as 3, 30, 300 and is then compared with max.
std::optional<long long> parseNonNegative(const std::string& text, long long max) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        // isdigit is undefined for negative values, which a plain char can hold for bytes above
        // 127.
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > max) return std::nullopt;
    return value;
}

// --- RecordedRequest ---

std::optional<std::string> RecordedRequest::param(std::string_view name) const {
    auto it = params.find(std::string(name));
    if (it == params.end()) return std::nullopt;
    return it->second;
}

// record() stores header names in lower case, so the name asked for is folded the same way and any
// spelling finds it.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    auto it = headers.find(lowerAscii(name));
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

// --- fault names ---

namespace {
// Read in both directions by the two functions below. A mode without an entry here would be
// reported as "none" and could not be set by name.
constexpr std::pair<FaultMode, std::string_view> kFaultNames[] = {
    {FaultMode::None, "none"},
    {FaultMode::Maintenance, "maintenance"},
    {FaultMode::GeoBlock, "geo-block"},
    {FaultMode::ServiceError, "service-error"},
    {FaultMode::MalformedXml, "malformed-xml"},
    {FaultMode::HtmlContentType, "html"},
};
}  // namespace

std::string_view faultModeName(FaultMode mode) {
    for (const auto& [m, name] : kFaultNames)
        if (m == mode) return name;
    return "none";
}

std::optional<FaultMode> faultModeFromName(std::string_view name) {
    for (const auto& [m, n] : kFaultNames)
        if (n == name) return m;
    return std::nullopt;
}

namespace {

// The control route's names of the stream segment faults.
std::optional<StreamFault> streamFaultFromName(std::string_view name) {
    // StreamFault::None has no name here, because the control route clears stream faults through
    // the general mode "none".
    static constexpr std::pair<StreamFault, std::string_view> kNames[] = {
        {StreamFault::CorruptSegment, "corrupt-segment"},
        {StreamFault::TruncatedSegment, "truncated-segment"},
        {StreamFault::MissingSegment, "missing-segment"},
        {StreamFault::UndecodableSegment, "undecodable-segment"},
        {StreamFault::UndecodableSoundSegment, "undecodable-sound-segment"},
    };
    for (const auto& [fault, n] : kNames)
        if (n == name) return fault;
    return std::nullopt;
}

}  // namespace

// --- Impl ---

Server::Impl::Impl() = default;

std::string Server::Impl::hostAndPort() const {
    return "127.0.0.1:" + std::to_string(port.load());
}
std::string Server::Impl::baseURL() const {
    return "https://" + hostAndPort();
}

// The delay in force counts from the request's arrival: lowering it releases requests already held.
void Server::Impl::waitReplyDelay() {
    std::unique_lock lock(mutex);
    const auto arrived = std::chrono::steady_clock::now();
    // Each wake reads the delay again. With 3000 ms in force, a change to 500 ms made one second
    // after arrival puts the end in the past and the reply leaves at once; a longer delay holds it
    // further. The condition variable is shared with other waits, so waking alone proves nothing.
    while (!stopping && delay.count() > 0) {
        const auto until = arrived + delay;
        if (std::chrono::steady_clock::now() >= until) break;
        wake.wait_until(lock, until);
    }
}

void Server::Impl::waitHold(const std::string& path) {
    std::unique_lock lock(mutex);
    if (!holdPrefix || !path.starts_with(*holdPrefix)) return;
    // The generation is noted before the wait. A reply held in generation 4 leaves as soon as
    // holdReplies() makes it 5, even when the new prefix matches its path again.
    const unsigned release = holdRelease;
    // Counted before the handler is told, so heldReplies() called from the handler includes this
    // reply.
    ++held;
    if (auto told = holdHeld) {
        // Outside the lock: the handler may ask how many replies are held.
        lock.unlock();
        told();
        lock.lock();
    }
    // The condition is tested before sleeping, so a release or a stop that came while the lock was
    // open for the handler is not missed.
    wake.wait(lock, [this, release] { return stopping || holdRelease != release; });
    --held;
}

// The caller must pass the query folded by foldForSearch, as the stored one is, since the two are
// compared exactly. With a delay of zero or less the reply neither waits nor calls the handler.
void Server::Impl::waitSlowSearch(const std::string& foldedQuery) {
    std::unique_lock lock(mutex);
    if (!slowSearchQuery || *slowSearchQuery != foldedQuery || slowSearchDelay.count() <= 0) return;
    const unsigned release = slowSearchRelease;
    // The end is fixed here, unlike in waitReplyDelay(): a later change of the delay does not move
    // it. Such a wait ends at that time, by a new release generation or by stop().
    const auto until = std::chrono::steady_clock::now() + slowSearchDelay;
    ++slowSearchesWaiting;
    if (auto held = slowSearchHeld) {
        // Outside the lock: the handler may ask the server how many replies it holds. A release
        // meanwhile shows as a new release generation.
        lock.unlock();
        held();
        lock.lock();
    }
    wake.wait_until(lock, until, [this, release] { return stopping || slowSearchRelease != release; });
    --slowSearchesWaiting;
}

// Taken when a request arrives and handed to record() at its end, so that record() can tell
// whether the records were cleared in between.
std::uint64_t Server::Impl::arrivalGeneration() {
    std::lock_guard lock(mutex);
    return clearGeneration;
}

// The record is built before the lock is taken, to keep other threads from waiting on the copying.
// The request's own reply must be settled by now, as the status is read from it.
void Server::Impl::record(const httplib::Request& req, const httplib::Response& res, std::uint64_t arrived) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.params.insert(req.params.begin(), req.params.end());
    for (const auto& [name, value] : req.headers) r.headers.emplace(lowerAscii(name), value);
    r.body = req.body;
    r.status = res.status;
    std::function<void(const std::string&)> log;
    {
        std::lock_guard lock(mutex);
        // The records were cleared while this request was under way. One that arrived in
        // generation 2 and ends in generation 3 is neither stored nor logged, so it cannot turn up
        // in a list just emptied.
        if (arrived != clearGeneration) return;
        records.push_back(std::move(r));
        if (records.size() > kMaxRecords) records.pop_front();
        log = logger;
    }
    // Called on a copy after the lock is released, so the logger may itself call server methods
    // that take the lock.
    if (log) log(req.method + " " + req.path + " -> " + std::to_string(res.status));
}

void Server::Impl::replyXml(httplib::Response& res, int status, std::string body) const {
    res.status = status;
    res.set_content(replaceAll(std::move(body), kBasePlaceholder, baseURL()), "application/xml");
    res.set_header("Cache-Control", "no-store");
}

void Server::Impl::replyError(httplib::Response& res, int status, std::string_view errorCode,
                              std::string_view userMessage, std::string_view systemMessage) const {
    // The kind of error follows the HTTP status: 401 gives "authenticate" and anything else
    // "failure", including the errors sent with status 200.
    replyXml(res, status,
             xml::errorDocument(status == 401 ? "authenticate" : "failure", errorCode, userMessage,
                                systemMessage));
}

// The mode is read again after the handler has run, so a change made meanwhile counts for this
// reply. The status stays as it was, and so a client meets a bad body under an ordinary status.
void Server::Impl::applyReplyFault(httplib::Response& res) {
    FaultMode mode;
    {
        std::lock_guard lock(mutex);
        mode = fault;
    }
    // Images, JSON and other types pass unchanged, as does a redirect, which has no content type.
    if (res.get_header_value("Content-Type") != "application/xml") return;
    if (mode == FaultMode::MalformedXml) {
        // Cut the document short inside an element, the way a broken proxy would.
        std::string body = res.body.substr(0, std::min<size_t>(res.body.size(), 120));
        res.set_content(body + "<unclosed attr=\"", "application/xml");
    } else if (mode == FaultMode::HtmlContentType) {
        res.set_content(
            "<!DOCTYPE html><html><head><title>Service notice</title></head>"
            "<body><h1>Service notice</h1><p>Please try again later.</p></body></html>",
            "text/html");
    }
}

// The handler runs only when no fault has taken the reply and the client's headers, session and
// language have passed; it finds the results in the context. A method other than the four below
// registers nothing.
void Server::Impl::content(const std::string& method, const std::string& pattern, Access access,
                           ContentHandler handler) {
    auto wrapped = [this, access, handler = std::move(handler)](const httplib::Request& req,
                                                                httplib::Response& res) {
        // Must come before the waits: a clearRequests() during them then keeps this request out of
        // the records.
        const auto arrived = arrivalGeneration();
        waitReplyDelay();
        waitHold(req.path);
        FaultMode mode;
        bool unauthorized;
        std::optional<std::string> redirect;
        bool failed = false;
        std::string serviceCode;
        {
            // Read after the waits, so a fault set while the reply was held still applies to it.
            // Taking all values under one lock gives the request a consistent set.
            std::lock_guard lock(mutex);
            mode = fault;
            // The exchange hands each single-use fault to exactly one request, even when several
            // arrive together. A request that finds both set uses up both, though it answers with
            // the redirect alone.
            unauthorized = std::exchange(unauthorizedNext, false);
            redirect = std::exchange(redirectNext, std::nullopt);
            // Unlike the two above, this fault stays pending until a request with the same method
            // and path comes by.
            if (failNext && failNext->first == req.method && failNext->second == req.path) {
                failNext.reset();
                failed = true;
            }
            serviceCode = serviceErrorCode;
        }
        RequestContext context;
        // A lambda, so that an early return ends the choice of the reply alone; the reply fault
        // and the recording below still follow. The order of the checks is the precedence: in
        // maintenance mode a request without the required headers gets the maintenance reply, not
        // a 400.
        auto run = [&] {
            if (redirect) {
                res.status = 302;
                res.set_header("Location", *redirect);
                return;
            }
            if (unauthorized)
                return replyError(res, 401, codes::kNotSignedIn, "Please sign in again.",
                                  "forced by fault mode");
            if (failed)
                return replyError(res, 500, codes::kOther, "The service could not complete the request.",
                                  "forced by fault mode");
            if (mode == FaultMode::GeoBlock)
                return replyError(res, 403, codes::kGeoBlocked,
                                  "The service is not available in your region.", "geo-blocked");
            if (mode == FaultMode::Maintenance)
                return replyError(res, 200, codes::kMaintenance,
                                  "The service is down for maintenance. Please try again later.",
                                  "maintenance");
            if (mode == FaultMode::ServiceError)
                return replyError(res, 200, serviceCode, "The service could not complete the request.",
                                  "service error");
            // An empty header counts as missing, and the reply names the first one lacking in this
            // order.
            for (const char* name : {"X-Tessaro-DeviceId", "X-Client-Version", "X-Client-Name"})
                if (req.get_header_value(name).empty())
                    return replyError(res, 400, codes::kBadRequest, "The request could not be handled.",
                                      std::string("missing header ") + name);
            if (access == Access::SignedIn) {
                context.token = req.get_header_value("X-Tessaro-DeviceToken");
                context.session = state.session(context.token);
                // A token counts only together with the device it was issued to: sent with another
                // device's id, it gets the same 401 as an unknown token.
                if (!context.session ||
                    context.session->deviceId != req.get_header_value("X-Tessaro-DeviceId"))
                    return replyError(res, 401, codes::kNotSignedIn, "Please sign in again.",
                                      "missing or unknown device token");
            }
            context.language = req.get_param_value("language");
            if (context.language.empty())
                return replyError(res, 400, codes::kBadRequest, "The request could not be handled.",
                                  "missing parameter language");
            handler(req, res, context);
        };
        run();
        applyReplyFault(res);
        // Comes last so that the recorded status is the one sent.
        record(req, res, arrived);
    };
    if (method == "GET")
        http->Get(pattern, wrapped);
    else if (method == "POST")
        http->Post(pattern, wrapped);
    else if (method == "DELETE")
        http->Delete(pattern, wrapped);
    else if (method == "PUT")
        http->Put(pattern, wrapped);
}

// For routes that the general faults must not touch: the delay and the hold apply and the request
// is recorded, but there are no fault checks, no required headers and no reply faults. Only GET
// and POST are registered.
void Server::Impl::plain(const std::string& method, const std::string& pattern,
                         std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    auto wrapped = [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        const auto arrived = arrivalGeneration();
        waitReplyDelay();
        waitHold(req.path);
        handler(req, res);
        record(req, res, arrived);
    };
    if (method == "GET")
        http->Get(pattern, wrapped);
    else if (method == "POST")
        http->Post(pattern, wrapped);
}

namespace {

// The HTTP layer answers a client that accepts Brotli with Brotli at its slowest, densest setting:
// seconds of CPU for a catalogue's feeds, longer than the whole exchange on loopback. Such a client is
// answered with gzip (or nothing) instead; its other codings stay as it sent them.
void dropBrotli(httplib::Request& req) {
    if (!req.has_header("Accept-Encoding")) return;
    const std::string accepted = req.get_header_value("Accept-Encoding");
    std::string kept;
    bool dropped = false;
    // Takes the list apart at its commas. "gzip, br;q=1.0, deflate" yields "gzip", "br;q=1.0" and
    // "deflate", of which "gzip, deflate" is kept. After the last piece start lies one past the
    // end, which stops the loop.
    for (size_t start = 0; start <= accepted.size();) {
        size_t comma = accepted.find(',', start);
        if (comma == std::string::npos) comma = accepted.size();
        std::string coding = accepted.substr(start, comma - start);
        const size_t first = coding.find_first_not_of(" \t");
        coding = first == std::string::npos ? "" : coding.substr(first);
        // The layer looks for "br" anywhere in the header, so no kept coding may contain it.
        if (coding.find("br") != std::string::npos) {
            dropped = true;
        } else if (!coding.empty()) {
            kept += (kept.empty() ? "" : ", ") + coding;
        }
        start = comma + 1;
    }
    if (!dropped) return;
    // set_header adds an entry beside an existing one, so the old header has to go first. If
    // Brotli was the only coding, no header is left and the reply goes out uncompressed.
    req.headers.erase("Accept-Encoding");
    if (!kept.empty()) req.set_header("Accept-Encoding", kept);
}

}  // namespace

// start() calls this on a new HTTP object before it listens, so no request meets a half-filled set
// of routes.
void Server::Impl::registerRoutes() {
    // A request without Content-Length and without chunked encoding has an empty body (RFC 9112
    // 6.3); the HTTP layer would refuse such a POST, so it is given its length before routing. The
    // request object is the server's own, handed in as const only by the hook's signature.
    http->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        if ((req.method == "POST" || req.method == "PUT") && !req.has_header("Content-Length") &&
            !req.has_header("Transfer-Encoding"))
            const_cast<httplib::Request&>(req).set_header("Content-Length", "0");
        dropBrotli(const_cast<httplib::Request&>(req));
        // Unhandled lets the request go on to its route; this hook only adjusts headers.
        return httplib::Server::HandlerResponse::Unhandled;
    });

    registerDiscriminatorRoutes();
    registerAccountRoutes();
    registerCatalogueRoutes();
    registerPlaybackRoutes();
    registerImageRoutes();
    registerStreamRoutes();
    registerKeyServerRoutes();
    registerControlRoutes();

    // Unknown paths and requests the HTTP layer refused itself (bad request line, body too large).
    // Replies our routes made already carry a body and pass through unchanged.
    http->set_error_handler(
        httplib::Server::HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            const bool notFound = res.status == 404;
            replyError(res, res.status, notFound ? codes::kNotFound : codes::kBadRequest,
                       notFound ? "The page could not be found." : "The request could not be handled.",
                       notFound ? "no such path: " + req.path
                                : "refused by the HTTP layer with status " + std::to_string(res.status));
            // The control routes record nothing, so a mistyped control path is kept out as well.
            // No wait came before this point, so the current generation serves as the arrival.
            if (req.path.rfind("/_control", 0) != 0) record(req, res, arrivalGeneration());
            return httplib::Server::HandlerResponse::Handled;
        }));
}

void Server::Impl::registerControlRoutes() {
    // Loopback only: tests and scripts flip fault modes of a running server.
    //   POST /_control/fault?mode=maintenance|geo-block|service-error[&code=TS…]|malformed-xml|html|none
    //   POST /_control/fault?mode=unauthorized      (the next content request gets 401)
    //   POST /_control/fault?mode=slow&ms=3000      (every reply waits; "none" clears it)
    //   POST /_control/fault?mode=slow-search&query=…&ms=3000   (search and suggestion replies for
    //                                                 that query wait; "none" clears it)
    //   POST /_control/fault?mode=image-404|image-not-image   (image replies only; "none" clears it)
    //   POST /_control/fault?mode=corrupt-segment|truncated-segment|missing-segment|undecodable-segment|
    //        undecodable-sound-segment[&segment=I][&variant=N]   (stream segments only: every one or
    //                                                 index I, of every track or of variant N's
    //                                                 pictures; "none" clears it)
    //   POST /_control/fault?mode=throttle&kbps=300   (stream replies paced to 300 kbit/s on each
    //                                                 connection; "none" lifts it)
    //   POST /_control/tenant?name=VTSL&cc=ES
    auto guard = [](const httplib::Request& req, httplib::Response& res) {
        // A false result means the 403 is already filled in, and the calling route must return
        // without touching the reply.
        if (isLoopback(req.remote_addr)) return true;
        res.status = 403;
        res.set_content("{\"error\":\"control requests are accepted from loopback only\"}",
                        "application/json");
        return false;
    };
    http->Post("/_control/fault", [this, guard](const httplib::Request& req, httplib::Response& res) {
        if (!guard(req, res)) return;
        const std::string name = req.get_param_value("mode");
        // Held to the end of the handler, so that the several fields a mode sets change together
        // for the request threads that read them under this lock.
        std::lock_guard lock(mutex);
        if (name == "unauthorized") {
            unauthorizedNext = true;
        } else if (name == "image-404") {
            imageFault = ImageFault::NotFound;
        } else if (name == "image-not-image") {
            imageFault = ImageFault::NotAnImage;
        } else if (auto segmentFault = streamFaultFromName(name)) {
            // Both numbers are checked before anything is set, so a refused request leaves the
            // earlier fault as it was. A parameter left out stays empty, which means every segment
            // or every track.
            std::optional<long long> segment;
            if (req.has_param("segment")) {
                segment = parseNonNegative(req.get_param_value("segment"), 999999);
                if (!segment) {
                    res.status = 400;
                    res.set_content("{\"error\":\"segment must be a whole number\"}", "application/json");
                    return;
                }
            }
            std::optional<long long> variant;
            if (req.has_param("variant")) {
                // The variant is an index into kVariants, so the largest one accepted is its size
                // less one.
                variant = parseNonNegative(req.get_param_value("variant"),
                                           static_cast<long long>(streams::kVariants.size()) - 1);
                if (!variant) {
                    res.status = 400;
                    res.set_content("{\"error\":\"variant must be 0, 1 or 2\"}", "application/json");
                    return;
                }
            }
            media->segmentFault = *segmentFault;
            media->faultySegment = segment;
            media->faultyVariant = variant ? std::optional<int>(int(*variant)) : std::nullopt;
        } else if (name == "throttle") {
            auto kbps = parseNonNegative(req.get_param_value("kbps"), 10000000);
            // Zero is refused because a stored 0 stands for no throttling, which is what "none"
            // sets.
            if (!kbps || *kbps == 0) {
                res.status = 400;
                res.set_content("{\"error\":\"kbps must be a whole number above 0\"}", "application/json");
                return;
            }
            throttleKbps = int(*kbps);
            wake.notify_all();
        } else if (name == "slow") {
            // Without ms the delay is 3000; an ms that is present but empty is refused. The limit
            // of 600000 is ten minutes.
            auto ms = parseNonNegative(req.has_param("ms") ? req.get_param_value("ms") : "3000", 600000);
            if (!ms) {
                res.status = 400;
                res.set_content("{\"error\":\"ms must be a whole number of milliseconds\"}",
                                "application/json");
                return;
            }
            delay = std::chrono::milliseconds(*ms);
        } else if (name == "slow-search") {
            auto ms = parseNonNegative(req.has_param("ms") ? req.get_param_value("ms") : "3000", 600000);
            if (!ms || !req.has_param("query")) {
                res.status = 400;
                res.set_content("{\"error\":\"query and ms (whole milliseconds) are required\"}",
                                "application/json");
                return;
            }
            // Folded here because waitSlowSearch() compares with a folded query, so case or
            // spelling that folds alike still matches.
            slowSearchQuery = foldForSearch(req.get_param_value("query"));
            slowSearchDelay = std::chrono::milliseconds(*ms);
        } else if (auto mode = faultModeFromName(name)) {
            fault = *mode;
            // Goes further than setFaultMode(None), which drops just the pending single failure. A
            // pending redirect and a hold on replies stay in force here.
            if (*mode == FaultMode::None) {
                unauthorizedNext = false;
                failNext.reset();
                imageFault = ImageFault::None;
                media->segmentFault = StreamFault::None;
                media->faultySegment.reset();
                media->faultyVariant.reset();
                delay = std::chrono::milliseconds(0);
                throttleKbps = 0;
                slowSearchQuery.reset();
                // Clearing the query stops later searches from waiting; the new generation and the
                // notification free those already asleep.
                ++slowSearchRelease;
                wake.notify_all();
            }
            // The code is kept after the mode changes, so a later service-error request without a
            // code uses it again.
            if (*mode == FaultMode::ServiceError && req.has_param("code"))
                serviceErrorCode = req.get_param_value("code");
        } else {
            res.status = 400;
            res.set_content("{\"error\":\"unknown mode\"}", "application/json");
            return;
        }
        res.set_content("{\"ok\":true}", "application/json");
    });
    http->Post("/_control/tenant", [this, guard](const httplib::Request& req, httplib::Response& res) {
        if (!guard(req, res)) return;
        std::vector<std::string> cc;
        std::string list = req.get_param_value("cc");
        // Empty pieces are skipped: "ES,,FR," gives ES and FR. An empty list gives no codes and is
        // refused below.
        for (size_t start = 0; start <= list.size();) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            if (comma > start) cc.push_back(list.substr(start, comma - start));
            start = comma + 1;
        }
        if (!req.has_param("name") || cc.empty()) {
            res.status = 400;
            res.set_content("{\"error\":\"name and cc are required\"}", "application/json");
            return;
        }
        std::lock_guard lock(mutex);
        tenantName = req.get_param_value("name");
        countryCodes = std::move(cc);
        res.set_content("{\"ok\":true}", "application/json");
    });
}

// --- Server ---

Server::Server() : impl_(std::make_unique<Impl>()) {}

Server::~Server() {
    // The listening thread uses Impl, so it must be joined before impl_ is destroyed.
    stop();
}

std::filesystem::path Server::defaultCatalogueDir() {
    return VANTOR_BACKEND_CATALOGUE;
}

// With port 0 the system picks a free port, which port() then tells. Returns true only once the
// accept loop runs; otherwise returns false and writes the reason to error, unless that is null.
bool Server::start(uint16_t port, const std::filesystem::path& stateDir,
                   const std::filesystem::path& catalogueDir, std::string* error) {
    std::string reason;
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (isRunning()) return fail("the server is running already");

    xmlInitParser();  // once, before the request threads use libxml2
    auto catalogue = Catalogue::load(catalogueDir, reason);
    if (!catalogue) return fail("catalogue: " + reason);
    tls::Material material;
    if (!tls::prepare(stateDir, material, reason)) return fail("certificates: " + reason);
    ServedCertificate served;
    {
        // Copied so that the lock is not held while certificates are made. A choice set after this
        // point counts from the next start.
        std::lock_guard lock(impl_->mutex);
        served = impl_->servedCertificate;
    }
    if (served != ServedCertificate::Valid && !tls::mintRefused(stateDir, served, material, reason))
        return fail("certificates: " + reason);
    if (!impl_->state.attach(stateDir / "state.json", reason)) return fail(reason);

    // The callback holds its own copy of the material but a plain pointer to the list in Impl.
    // Sessions use that list until they are freed, so the HTTP object must go before Impl does.
    auto http =
        std::make_unique<httplib::SSLServer>([material, connections = &impl_->connections](SSL_CTX& ctx) {
            SSL_CTX_set_ex_data(&ctx, contextListIndex(), connections);
            SSL_CTX_set_info_callback(&ctx, onSessionEvent);
            return installCertificate(ctx, material);
        });
    if (!http->is_valid()) return fail("certificates: the TLS context could not be set up");
    // Connections stay open for many requests, as real servers keep them: a client then pays one TLS
    // handshake per host. An idle connection holds a worker until its keep-alive timeout (stop() ends
    // the connections' reading rather than wait for it).
    http->set_keep_alive_max_count(kKeepAliveRequests);
    // A reply goes out in more than one write (its head, then its body); with Nagle's algorithm the
    // second waited for the client's delayed acknowledgement, about 40 ms on every small reply.
    http->set_tcp_nodelay(true);
    http->set_keep_alive_timeout(kKeepAliveSeconds);
    http->set_read_timeout(kClientSeconds, 0);
    http->set_write_timeout(kClientSeconds, 0);
    http->set_payload_max_length(kMaxRequestBody);

    impl_->catalogue = std::move(catalogue);
    // This and the reset of stopping below undo what an earlier stop() left behind; otherwise new
    // connections would be cut off and the reply waits would return at once.
    impl_->connections.startReading();
    impl_->http = std::move(http);
    impl_->stateDir = stateDir;
    impl_->caFile = material.caFile;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = false;
    }
    impl_->registerRoutes();

    // The two calls report differently, one with the port or a negative number and the other with
    // a bool. Both are brought to one form: the bound port, or -1 on failure.
    int bound = port == 0 ? impl_->http->bind_to_any_port("127.0.0.1")
                          : (impl_->http->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        // Without an HTTP object, isRunning() is false and stop() does nothing, so another start()
        // can follow.
        impl_->http.reset();
        return fail("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    // Set before the thread listens, because the first replies already need the port for the
    // addresses in their documents.
    impl_->port = uint16_t(bound);
    impl_->listenEnded = false;
    impl_->thread = std::thread([impl = impl_.get()] {
        // A peer that hangs up mid-reply must give EPIPE, not end the process. The worker threads
        // are started from this one and inherit the mask.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        impl->http->listen_after_bind();
        // Lets the loop in start() finish when listening ends so soon that is_running() is not
        // seen as true.
        impl->listenEnded = true;
    });
    // Wait until the accept loop runs: a stop() before it would be missed and the thread never end.
    while (!impl_->http->is_running() && !impl_->listenEnded) std::this_thread::yield();
    if (impl_->listenEnded) {
        impl_->thread.join();
        impl_->http.reset();
        return fail("the listening loop ended at once");
    }
    return true;
}

// Must not be called from the logger or a held-reply handler: these run on a request thread, and
// the join below waits for those threads to finish. A second call, or one before start(), does
// nothing.
void Server::stop() {
    if (!impl_->http) return;
    {
        // Set under the lock, so that a thread which has just tested the flag is already asleep
        // when the notification comes and cannot miss it.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    impl_->http->stop();
    // After the accept loop was told to stop, idle connections still hold their threads, up to 60
    // s for one awaiting its first request. Ending their reading lets the join return soon.
    impl_->connections.endReading();
    if (impl_->thread.joinable()) impl_->thread.join();
    // Only after the join, since the listening thread works on this object until it ends.
    impl_->http.reset();
    impl_->port = 0;
}

bool Server::isRunning() const {
    return impl_->http && impl_->http->is_running();
}
uint16_t Server::port() const {
    return impl_->port;
}
std::string Server::hostAndPort() const {
    return impl_->hostAndPort();
}
std::string Server::baseURL() const {
    return impl_->baseURL();
}
std::filesystem::path Server::caFile() const {
    return impl_->caFile;
}

// Both values change under one lock, so that a new name is not paired with the old countries.
void Server::setTenant(std::string name, std::vector<std::string> countryCodes) {
    std::lock_guard lock(impl_->mutex);
    impl_->tenantName = std::move(name);
    impl_->countryCodes = std::move(countryCodes);
}

void Server::setDiscriminatorURL(std::optional<std::string> url) {
    std::lock_guard lock(impl_->mutex);
    impl_->discriminatorURL = std::move(url);
}

void Server::setDiscriminatorReply(std::optional<std::string> body) {
    std::lock_guard lock(impl_->mutex);
    impl_->discriminatorReply = std::move(body);
}

void Server::setSessionReply(std::optional<std::string> body, int status) {
    std::lock_guard lock(impl_->mutex);
    impl_->sessionReply = std::move(body);
    impl_->sessionReplyStatus = status;
}

// Lasting modes stay until replaced. None also drops a failure that failNextRequestTo() left
// pending, but not a pending 401 or redirect.
void Server::setFaultMode(FaultMode mode) {
    std::lock_guard lock(impl_->mutex);
    impl_->fault = mode;
    if (mode == FaultMode::None) impl_->failNext.reset();
}

FaultMode Server::faultMode() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->fault;
}

void Server::setServiceErrorCode(std::string code) {
    std::lock_guard lock(impl_->mutex);
    impl_->serviceErrorCode = std::move(code);
}

void Server::setImageFault(ImageFault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->imageFault = fault;
}

ImageFault Server::imageFault() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->imageFault;
}

// start() reads this, so a running server keeps the certificate it has.
void Server::setServedCertificate(ServedCertificate certificate) {
    std::lock_guard lock(impl_->mutex);
    impl_->servedCertificate = certificate;
}

// Applies to the next content request whatever its path; routes registered through plain() do not
// use it up.
void Server::redirectNextRequestTo(std::string location) {
    std::lock_guard lock(impl_->mutex);
    impl_->redirectNext = std::move(location);
}

// There is room for one pending failure: a second call replaces the first.
void Server::failNextRequestTo(std::string method, std::string path) {
    std::lock_guard lock(impl_->mutex);
    impl_->failNext.emplace(std::move(method), std::move(path));
}

void Server::failNextRequestWithUnauthorized() {
    std::lock_guard lock(impl_->mutex);
    impl_->unauthorizedNext = true;
}

void Server::setReplyDelay(std::chrono::milliseconds delay) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->delay = delay;
    }
    // Wakes the delayed replies so that they work out their end anew; without it a shortened delay
    // would go unnoticed until the old end.
    impl_->wake.notify_all();
}

// Each call releases the replies held before it, and those arriving later are held if the new
// prefix matches. Without a prefix nothing more is held. The handler runs on a request thread,
// once for each held reply, with the lock open.
void Server::holdReplies(std::optional<std::string> pathPrefix, std::function<void()> held) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->holdPrefix = std::move(pathPrefix);
        impl_->holdHeld = std::move(held);
        ++impl_->holdRelease;
    }
    impl_->wake.notify_all();
}

size_t Server::heldReplies() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->held;
}

void Server::setSlowSearch(std::optional<std::string> query, std::chrono::milliseconds delay) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->slowSearchQuery = query ? std::optional(foldForSearch(*query)) : std::nullopt;
        impl_->slowSearchDelay = delay;
        // Only clearing the query frees the searches already waiting; with a new query or delay
        // they keep the end they started with.
        if (!query) ++impl_->slowSearchRelease;
    }
    impl_->wake.notify_all();
}

// Frees the searches waiting now. The slow query stays set, so the next search for it waits again.
void Server::releaseSlowSearches() {
    {
        std::lock_guard lock(impl_->mutex);
        ++impl_->slowSearchRelease;
    }
    impl_->wake.notify_all();
}

void Server::setSlowSearchHeldHandler(std::function<void()> handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->slowSearchHeld = std::move(handler);
}

size_t Server::slowSearchesWaiting() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->slowSearchesWaiting;
}

void Server::addAccount(const Account& account) {
    impl_->state.addAccount(account);
}
void Server::removeAllAccounts() {
    impl_->state.removeAllAccounts();
}

// Works on the state directly, without a request, so nothing appears in the records.
std::string Server::signInDevice(const std::string& userName, const std::string& deviceId) {
    return impl_->state.signIn(userName, deviceId);
}

bool Server::isValidToken(const std::string& token) const {
    return impl_->state.session(token).has_value();
}

std::map<std::string, std::string> Server::settings(const std::string& userName) const {
    return impl_->state.settings(userName);
}

void Server::setSetting(const std::string& userName, const std::string& name,
                        std::optional<std::string> value) {
    impl_->state.updateSettings(userName, {{name, std::move(value)}});
}

std::vector<std::string> Server::watchlist(const std::string& userName) const {
    return impl_->state.watchlist(userName);
}

std::optional<int> Server::bookmark(const std::string& userName, const std::string& guid) const {
    return impl_->state.bookmark(userName, guid);
}

// Returns a copy, which the caller can go through while the server keeps recording.
std::vector<RecordedRequest> Server::requests() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->records.begin(), impl_->records.end()};
}

// Requests are recorded when their reply is ready, so this is the last one finished, not the last
// to arrive; a held one is absent.
std::optional<RecordedRequest> Server::lastRequest() const {
    std::lock_guard lock(impl_->mutex);
    if (impl_->records.empty()) return std::nullopt;
    return impl_->records.back();
}

// Method and path must match exactly. Requests still waiting for their reply are not counted, nor
// are those already dropped beyond the limit of records.
size_t Server::requestCount(std::string_view method, std::string_view path) const {
    std::lock_guard lock(impl_->mutex);
    return size_t(std::count_if(impl_->records.begin(), impl_->records.end(), [&](const RecordedRequest& r) {
        return r.method == method && r.path == path;
    }));
}

// OpenSSL counts per context the handshakes begun as a server. Each start() makes a new context,
// so the count begins at 0 again, and it is 0 while the server is stopped.
size_t Server::tlsHandshakes() const {
    SSL_CTX* ctx = impl_->http ? impl_->http->ssl_context() : nullptr;
    return ctx ? size_t(SSL_CTX_sess_accept(ctx)) : 0;
}

// A resumed handshake is included in tlsHandshakes() as well: 5 there and 3 here leaves 2 that did
// not resume.
size_t Server::tlsResumedHandshakes() const {
    SSL_CTX* ctx = impl_->http ? impl_->http->ssl_context() : nullptr;
    return ctx ? size_t(SSL_CTX_sess_hits(ctx)) : 0;
}

void Server::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->records.clear();
    // Keeps out requests that arrived before the clearing but are still being answered; record()
    // sees that their generation is past.
    ++impl_->clearGeneration;
}

// A request thread may have copied the old logger just before the change, so that one can still be
// called once this has returned.
void Server::setLogger(std::function<void(const std::string&)> logger) {
    std::lock_guard lock(impl_->mutex);
    impl_->logger = std::move(logger);
}

}  // namespace vantor::backend
