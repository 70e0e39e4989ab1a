#pragma once

// Inside of vantor::backend::Server, shared by the route files. Each area registers its own routes
// (discriminator, accounts, catalogue, playback, control); later areas add files of their own.

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Backend.h"
#include "Catalogue.h"
#include "State.h"

namespace vantor::backend {

namespace streams {
struct MediaState;
}

// Who may use a content route.
enum class Access {
    Device,    // device headers and "language" required, no token (sign-in, forgot password)
    SignedIn,  // device headers, a valid device token and "language" required
};

struct RequestContext {
    std::optional<DeviceSession> session;  // set for SignedIn routes
    std::string token;
    std::string language;
};

using ContentHandler = std::function<void(const httplib::Request&, httplib::Response&, RequestContext&)>;

// The connections being served, by their TLS session. An idle keep-alive connection holds a worker in a
// poll until its timeout, also after the server stopped; ending the connections' reading wakes each
// at once (a reply being written still goes out whole).
class OpenConnections {
  public:
    void add(const void* session, int socket);
    void remove(const void* session);
    // Also of a connection that starts after it (one a worker takes from the queue once the server
    // stopped), until the server starts again.
    void endReading();
    void startReading();

  private:
    std::mutex mutex_;
    std::vector<std::pair<const void*, int>> sockets_;
    bool ended_ = false;
};

struct Server::Impl {
    Impl();

    // Set at start, read-only while running.
    std::filesystem::path stateDir;
    std::filesystem::path caFile;
    std::unique_ptr<Catalogue> catalogue;
    OpenConnections connections;  // outlives http, whose sessions it lists
    std::unique_ptr<httplib::SSLServer> http;
    std::thread thread;
    std::atomic<uint16_t> port{0};
    std::atomic<bool> listenEnded{false};

    State state;  // locks itself

    // Guarded by mutex.
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    FaultMode fault = FaultMode::None;
    ImageFault imageFault = ImageFault::None;
    std::string serviceErrorCode = "TS9001";
    bool unauthorizedNext = false;
    std::optional<std::string> redirectNext;
    // The method and path of the next content request to fail with 500.
    std::optional<std::pair<std::string, std::string>> failNext;
    ServedCertificate servedCertificate = ServedCertificate::Valid;
    std::chrono::milliseconds delay{0};
    int throttleKbps = 0;  // stream replies' pace, 0: none
    // The slow search: search and suggestion replies for this (folded) query wait slowSearchDelay,
    // or until released (a new release generation) or stopped.
    std::optional<std::string> slowSearchQuery;
    std::chrono::milliseconds slowSearchDelay{0};
    unsigned slowSearchRelease = 0;
    size_t slowSearchesWaiting = 0;
    std::function<void()> slowSearchHeld;
    // The hold: replies to paths under this prefix wait for a new release generation, or the stop.
    std::optional<std::string> holdPrefix;
    unsigned holdRelease = 0;
    size_t held = 0;
    std::function<void()> holdHeld;
    std::string tenantName = "VTLM";
    std::vector<std::string> countryCodes{"SE"};
    std::optional<std::string> discriminatorURL;
    std::optional<std::string> discriminatorReply;
    std::optional<std::string> sessionReply;
    int sessionReplyStatus = 200;
    std::deque<RecordedRequest> records;
    // Counts clearRequests(): a request is recorded only if no clear came between its arrival and its
    // reply, so a slow reply to a request of before the clear does not land among those after it.
    std::uint64_t clearGeneration = 0;
    std::function<void(const std::string&)> logger;

    std::string baseURL() const;
    std::string hostAndPort() const;

    void registerRoutes();
    void registerDiscriminatorRoutes();
    void registerAccountRoutes();
    void registerCatalogueRoutes();
    void registerPlaybackRoutes();
    // GET, POST and DELETE of one kind of playback session; its reply's "url" is the stream's path.
    void registerPlaybackSession(const std::string& pattern,
                                 std::function<std::string(const std::string& guid)> streamPath);
    void registerControlRoutes();
    void registerImageRoutes();
    void registerStreamRoutes();     // StreamRoutes.cpp
    void registerKeyServerRoutes();  // KeyServerRoutes.cpp

    std::shared_ptr<streams::MediaState> media;  // made by registerStreamRoutes

    // A content route under "/tsoffice": waits out the reply delay, applies the fault modes, checks
    // device headers, token and "language" by access, then runs the handler; records the request.
    void content(const std::string& method, const std::string& pattern, Access access,
                 ContentHandler handler);
    // Any other route (discriminator): delay and recording only.
    void plain(const std::string& method, const std::string& pattern,
               std::function<void(const httplib::Request&, httplib::Response&)> handler);

    void waitReplyDelay();
    // Keeps a reply while the hold names a prefix of its path.
    void waitHold(const std::string& path);
    // A stream route: the plain route's delay and recording, its body paced by the throttle.
    void stream(const std::string& pattern,
                std::function<void(const httplib::Request&, httplib::Response&)> handler);
    void paceReply(httplib::Response& res);
    // Holds a search or suggestions reply while the slow search names its (folded) query.
    void waitSlowSearch(const std::string& foldedQuery);
    std::uint64_t arrivalGeneration();
    void record(const httplib::Request& req, const httplib::Response& res, std::uint64_t arrived);
    void applyReplyFault(httplib::Response& res);

    // Replies. XML bodies get "${BASE}" replaced by the server's own address.
    void replyXml(httplib::Response& res, int status, std::string body) const;
    void replyError(httplib::Response& res, int status, std::string_view errorCode,
                    std::string_view userMessage, std::string_view systemMessage) const;
};

// Error codes of the stand-in beyond the service's own ("TS1005", "TS1009", "TS2002", "TS3003").
namespace codes {
inline constexpr std::string_view kGeoBlocked = "TS1005";
inline constexpr std::string_view kMaintenance = "TS1009";
inline constexpr std::string_view kPaymentRequired = "TS2002";
inline constexpr std::string_view kWrongCredentials = "TS3003";
inline constexpr std::string_view kNotSignedIn = "TS3010";
inline constexpr std::string_view kBadRequest = "TS4000";
inline constexpr std::string_view kNotFound = "TS4040";
inline constexpr std::string_view kOther = "TS9001";
}  // namespace codes

std::optional<long long> parseNonNegative(const std::string& text, long long max);

}  // namespace vantor::backend
