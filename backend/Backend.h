#pragma once

// vantor-backend: the local HTTPS stand-in for the service's servers.
//
// One server on 127.0.0.1 plays the tenant discriminator ("/Vantor") and the content back end
// ("/tsoffice/client/..."), serves the sample catalogue in the feed format, keeps per-account state
// (devices, settings, watchlist, bookmarks) and can be switched into fault modes. It runs its own
// threads, so an in-process test can talk to it while its main thread drives the client's run loop.
//
//     vantor::backend::Server server;
//     std::string error;
//     if (!server.start(0, stateDir, vantor::backend::Server::defaultCatalogueDir(), &error)) FAIL() <<
//     error; setenv("VANTOR_CA_FILE", server.caFile().c_str(), 1); setenv("VANTOR_DISCRIMINATOR_HOST",
//     server.hostAndPort().c_str(), 1); server.setFaultMode(vantor::backend::FaultMode::Maintenance);
//     ...
//     server.stop();
//
// Everything here is safe to call from any thread while the server runs.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::backend {

// Switchable failures. Service errors (maintenance, geo-block, another code) hit the discriminator
// and every content request; the reply faults (malformed XML, HTML) hit XML replies only.
enum class FaultMode {
    None,
    Maintenance,      // "TS1009": discriminator JSON and content error document, HTTP 200
    GeoBlock,         // "TS1005": discriminator JSON and content error document, HTTP 403
    ServiceError,     // serviceErrorCode() (default "TS9001"), HTTP 200
    MalformedXml,     // XML replies keep status and type but the body is not well-formed
    HtmlContentType,  // XML replies come back as a "text/html" page
};

// Faults of the image routes only, independent of the fault mode above.
enum class ImageFault {
    None,
    NotFound,    // every image is 404
    NotAnImage,  // HTTP 200, "image/jpeg", a body that is not an image
};

// The program's own choice: FFmpeg's libraries log errors only, not an encoder's statistics for every
// segment. It holds for the whole process, so in-process tests leave it alone.
void quietMediaLibraryLogs();

std::string_view faultModeName(FaultMode mode);
std::optional<FaultMode> faultModeFromName(std::string_view name);

// Faults of the key server ("POST /tsoffice/drm/fps/") alone.
enum class KeyServerFault {
    None,
    Forbidden,    // HTTP 403
    Unavailable,  // HTTP 503
    HtmlPage,     // HTTP 200 with an HTML error page
    EmptyBody,    // HTTP 200 with no body
    Slow,         // the right key, after the delay set with it
};

// Faults of the stream segments ("/streams/.../seg<i>.ts") alone, for every segment or one index.
enum class StreamFault {
    None,
    CorruptSegment,      // bytes flipped after encryption (the padding kept valid): decrypts to garbage
    TruncatedSegment,    // the encrypted segment cut to half its length
    MissingSegment,      // HTTP 404
    UndecodableSegment,  // pictures whose slices are damaged, in an intact transport stream: it decrypts
                         // and demuxes, and does not decode (sound segments are left whole)
    // The same for the AAC frames of the sound renditions' segments (picture segments are left whole).
    UndecodableSoundSegment,
};

// The certificate the server presents. Anything but Valid is one a client must refuse; each is minted
// in the state folder next to the valid one.
enum class ServedCertificate {
    Valid,
    WrongHost,   // issued by the test CA, for another host name only
    Expired,     // issued by the test CA for this host, no longer valid
    SelfSigned,  // for this host, signed by its own key, not by the test CA
};

struct Account {
    std::string userName;  // the e-mail address used to sign in
    std::string password;
    std::string firstName;
    std::string lastName;
    std::string country = "SE";  // decides the account's home tenant
    std::string accountState = "active";
    bool paymentRequired = false;      // playback sessions are refused with "TS2002"
    bool playbackNeedsSignIn = false;  // playback sessions answer the status "authenticate"
};

// One request as the server saw it (control requests are not recorded).
struct RecordedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> params;   // decoded query parameters
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::string body;
    int status = 0;

    std::optional<std::string> param(std::string_view name) const;
    std::optional<std::string> header(std::string_view name) const;  // any letter case
};

class Server {
  public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The catalogue folder of the source tree.
    static std::filesystem::path defaultCatalogueDir();

    // Starts listening on 127.0.0.1 (port 0: a free port). The state folder keeps the test CA, the
    // server certificate and the account state; it is created when missing. Returns false with a
    // reason when the catalogue does not load, the certificates cannot be made or the port is taken.
    bool start(uint16_t port, const std::filesystem::path& stateDir,
               const std::filesystem::path& catalogueDir = defaultCatalogueDir(),
               std::string* error = nullptr);
    // Before start(): the certificate to present (Valid by default).
    void setServedCertificate(ServedCertificate certificate);
    // Stops listening and waits for the server threads; delayed replies are cut short.
    void stop();
    bool isRunning() const;

    uint16_t port() const;
    std::string hostAndPort() const;       // "127.0.0.1:<port>"
    std::string baseURL() const;           // "https://127.0.0.1:<port>"
    std::filesystem::path caFile() const;  // PEM of the test CA, for VANTOR_CA_FILE

    // Discriminator reply: "name" and "cc"; "url" is hostAndPort() unless overridden.
    void setTenant(std::string name, std::vector<std::string> countryCodes);
    void setDiscriminatorURL(std::optional<std::string> url);
    // Replaces the whole discriminator body (HTTP 200, "application/json") with this text, whatever
    // it holds, until cleared with nothing; fault modes still win. For replies of the wrong shape.
    void setDiscriminatorReply(std::optional<std::string> body);
    // Replaces the reply to every playback-session GET of a playable title with this XML body and
    // status ("${BASE}" filled in), until cleared with nothing. For replies the catalogue never gives.
    void setSessionReply(std::optional<std::string> body, int status = 200);

    // Fault modes.
    void setFaultMode(FaultMode mode);
    FaultMode faultMode() const;
    void setServiceErrorCode(std::string code);
    void setImageFault(ImageFault fault);
    ImageFault imageFault() const;
    // The next content request (under "/tsoffice") is answered with HTTP 401, once.
    void failNextRequestWithUnauthorized();
    // The next content request is answered with "302 Found" to this location, once.
    void redirectNextRequestTo(std::string location);
    // The next content request with this method and path (its query aside) is answered with HTTP 500
    // and the service-error document (TS9001), once; the others meanwhile as usual. The fault mode
    // None clears it.
    void failNextRequestTo(std::string method, std::string path);
    // Every reply waits this long from its arrival (0: no delay); lowering it releases held replies.
    void setReplyDelay(std::chrono::milliseconds delay);
    // Replies to requests whose path begins with this prefix wait until the hold changes or is lifted
    // (nothing), or the server stops; a change releases those held. Other replies go as usual, so a
    // test sees what a client does while some of its requests are outstanding, however loaded the
    // machine. Such a request is recorded once its reply goes. `held` is called on a server thread,
    // without the server's lock, each time a reply starts waiting, so a waiting test can wake up.
    void holdReplies(std::optional<std::string> pathPrefix, std::function<void()> held = {});
    // Replies the hold keeps waiting now.
    size_t heldReplies() const;
    // The slow search: search and suggestion replies whose query equals this one (ignoring case)
    // wait `delay` first, or until released or stopped; nothing clears it and releases the waiting.
    // Other replies are not held, so an older query's reply can arrive after a newer one's.
    void setSlowSearch(std::optional<std::string> query,
                       std::chrono::milliseconds delay = std::chrono::milliseconds(3000));
    // Lets every reply held by the slow search go now.
    void releaseSlowSearches();
    // Replies held by the slow search now.
    size_t slowSearchesWaiting() const;
    // Called on a server thread, without the server's lock, each time the slow search starts holding
    // a reply, so a waiting test can wake up instead of polling (empty: nothing is called).
    void setSlowSearchHeldHandler(std::function<void()> handler);

    // Key server faults, while running; "slow" waits `delay` (cut short by stop()).
    void setKeyServerFault(KeyServerFault fault,
                           std::chrono::milliseconds delay = std::chrono::milliseconds(3000));
    // Segment faults, while running: every segment, or only those with this index; in every track (the
    // variants and the sound renditions), or only in this variant (0-2, its pictures' segments).
    void setStreamFault(StreamFault fault, std::optional<std::int64_t> segment = std::nullopt,
                        std::optional<int> variant = std::nullopt);
    // Every reply of the stream routes (playlists, segments, subtitles, thumbnails) goes out at this
    // many kilobits (1000 bits) per second on its connection, the head at once and the body paced, as
    // over a slow link; 0 (the default, and what the fault mode None sets) lifts it. A change holds for
    // replies under way from their next piece on.
    void setStreamThrottle(int kbps);
    // Segments encoded since start (a segment served again from the cache is not encoded again).
    size_t segmentsEncoded() const;
    // The AES-128 key of a title's stream by content id (house id), for checks.
    std::string contentKey(std::string_view contentId) const;

    // Accounts. The server starts with the demo accounts of backend/README.md.
    void addAccount(const Account& account);  // replaces an account of the same user name
    void removeAllAccounts();
    // Signs a device in without the login request; returns the device token.
    std::string signInDevice(const std::string& userName, const std::string& deviceId);
    bool isValidToken(const std::string& token) const;

    // Per-account state, for checks.
    std::map<std::string, std::string> settings(const std::string& userName) const;
    // Sets one setting as a client's update would (nullopt removes it), for tests.
    void setSetting(const std::string& userName, const std::string& name, std::optional<std::string> value);
    std::vector<std::string> watchlist(const std::string& userName) const;  // most recent first
    std::optional<int> bookmark(const std::string& userName, const std::string& guid) const;

    // Requests seen, oldest first (the last 1000).
    std::vector<RecordedRequest> requests() const;
    std::optional<RecordedRequest> lastRequest() const;
    size_t requestCount(std::string_view method, std::string_view path) const;
    void clearRequests();
    // TLS handshakes since start: all (full and resumed), and the resumed ones among them.
    size_t tlsHandshakes() const;
    size_t tlsResumedHandshakes() const;

    // One line per request ("GET /path -> 200"), without query, headers or body.
    void setLogger(std::function<void(const std::string&)> logger);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantor::backend
