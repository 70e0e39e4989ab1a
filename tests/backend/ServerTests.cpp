// The server as a whole: TLS with the generated CA, the discriminator, fault modes, the control
// requests and catalogue loading.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>

#include "BackendTestSupport.h"
#include "ServerImpl.h"

namespace vantor::backend::testing {
namespace {

// Reads the raw characters with no whitespace skipped; a file that cannot be opened gives an empty
// string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Checks trust from both sides: a client given the CA connects and one without it is refused. A
// restart over the same state folder must then leave both certificate files byte for byte the
// same.
TEST_F(BackendTest, TlsIsTrustedThroughTheGeneratedCaOnlyAndTheCaIsReused) {
    auto trusted = client()->Get("/Vantor");
    ASSERT_TRUE(trusted) << httplib::to_string(trusted.error());
    EXPECT_EQ(trusted->status, 200);

    // Without the test CA only the system roots are trusted: the handshake must fail.
    httplib::SSLClient untrusted("127.0.0.1", server.port());
    untrusted.enable_server_certificate_verification(true);
    auto refused = untrusted.Get("/Vantor");
    EXPECT_FALSE(refused);
    // The kind of error matters: a connection that failed for some other reason would also give no
    // reply.
    EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);

    struct stat key {};
    ASSERT_EQ(stat((stateDir / "state" / "ca-key.pem").c_str(), &key), 0);
    // The mask strips the file type bits from the mode; the key must be readable and writable by
    // its owner alone.
    EXPECT_EQ(key.st_mode & 0777, 0600u);

    const std::string ca = readFile(server.caFile());
    const std::string cert = readFile(stateDir / "state" / "server.pem");
    server.stop();
    std::string error;
    ASSERT_TRUE(server.start(0, stateDir / "state", Server::defaultCatalogueDir(), &error)) << error;
    EXPECT_EQ(readFile(server.caFile()), ca);
    EXPECT_EQ(readFile(stateDir / "state" / "server.pem"), cert);
    EXPECT_TRUE(client()->Get("/Vantor"));
}

// A client that keeps its connection open, as the app's HTTP layer does, holds a worker of the server
// in a poll: stopping ends the connection rather than wait out its keep-alive timeout (a second).
TEST_F(BackendTest, StoppingEndsIdleKeptAliveConnectionsAtOnce) {
    auto kept = client();
    kept->set_keep_alive(true);
    ASSERT_TRUE(kept->Get("/Vantor"));
    // The second request goes out on the kept connection and leaves it idle again, which is the
    // state the stop has to deal with.
    ASSERT_TRUE(kept->Get("/Vantor"));
    const auto before = std::chrono::steady_clock::now();
    server.stop();
    // Half the keep-alive timeout, so a stop that waited the timeout out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_FALSE(server.isRunning());
}

// A TLS connection of the test's own, so that its request can come a while after its handshake.
class TlsConnection {
  public:
    // Any failure on the way returns early with handshaken_ still false and ssl_ possibly empty,
    // so a test must check handshaken() before it calls the other methods.
    TlsConnection(uint16_t port, const std::filesystem::path& caFile)
        : context_(SSL_CTX_new(TLS_client_method()), SSL_CTX_free),
          socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (!context_ || socket_ < 0 ||
            SSL_CTX_load_verify_locations(context_.get(), caFile.c_str(), nullptr) != 1 ||
            ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        // With this mode SSL_connect fails unless the server's certificate leads back to the CA
        // file loaded above; a client context would otherwise go on regardless.
        SSL_CTX_set_verify(context_.get(), SSL_VERIFY_PEER, nullptr);
        ssl_.reset(SSL_new(context_.get()));
        // The session only borrows the descriptor given this way; closing it stays with the
        // destructor.
        SSL_set_fd(ssl_.get(), socket_);
        handshaken_ = SSL_connect(ssl_.get()) == 1;
    }
    ~TlsConnection() {
        // The session goes first, while its descriptor is still open; the context is released
        // after this body, with the members.
        ssl_.reset();
        if (socket_ >= 0) ::close(socket_);
    }
    bool handshaken() const { return handshaken_; }

    // Waits up to `bound` for the server to close the connection; says whether it did. What comes
    // before (the session tickets that follow a handshake, the rest of a reply) is read and dropped.
    bool closedWithin(std::chrono::milliseconds bound) {
        // The deadline is fixed once, so data that keeps arriving cannot stretch the wait. The
        // socket turns non-blocking for the loop because a readable socket may hold only a session
        // ticket, and SSL_read would then block for application data past the deadline.
        const auto deadline = std::chrono::steady_clock::now() + bound;
        ::fcntl(socket_, F_SETFL, ::fcntl(socket_, F_GETFL) | O_NONBLOCK);
        bool closed = false;
        // The time left is worked out anew after every pass, including those that end in continue,
        // so a poll that was interrupted simply tries again with what remains.
        for (auto left = bound; !closed && left.count() > 0;
             left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now())) {
            pollfd readable{socket_, POLLIN, 0};
            // Bytes OpenSSL has already decrypted no longer make the socket readable, so polling
            // while some are pending could wait for nothing.
            if (SSL_pending(ssl_.get()) == 0 && ::poll(&readable, 1, int(left.count())) <= 0) continue;
            char dropped[4096];
            const int read = SSL_read(ssl_.get(), dropped, sizeof dropped);
            // A wish to read more means the record held no application data and the connection
            // still stands. Any other failed read counts as closed, whether the server said
            // goodbye or just dropped the connection.
            closed = read <= 0 && SSL_get_error(ssl_.get(), read) != SSL_ERROR_WANT_READ;
        }
        ::fcntl(socket_, F_SETFL, ::fcntl(socket_, F_GETFL) & ~O_NONBLOCK);
        // The socket blocks again by now, which get() relies on: it takes any failed read as the
        // end of the reply.
        return closed;
    }
    // The status line of the reply to a GET of `path`; empty when none came.
    std::string get(const std::string& path) {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (SSL_write(ssl_.get(), request.data(), int(request.size())) != int(request.size())) return {};
        std::string reply;
        char buffer[4096];
        // Stops at the blank line after the headers. The rest of the body may stay unread, and
        // closedWithin() drops it later.
        while (reply.find("\r\n\r\n") == std::string::npos) {
            const int read = SSL_read(ssl_.get(), buffer, sizeof buffer);
            if (read <= 0) break;
            reply.append(buffer, std::size_t(read));
        }
        // Without a line end, find() gives npos and substr() returns all that came, so a
        // connection closed unanswered yields an empty string.
        return reply.substr(0, reply.find("\r\n"));
    }

  private:
    // The deleter here is a function pointer, so it has to be handed over together with the
    // context in the constructor.
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_;
    // A deleter type without state lets ssl_ start empty and take its session later through
    // reset().
    struct SslFree {
        void operator()(SSL* ssl) const { SSL_free(ssl); }
    };
    std::unique_ptr<SSL, SslFree> ssl_;
    // Negative when no socket could be made; the destructor then has nothing to close.
    int socket_;
    bool handshaken_ = false;
};

// The keep-alive timeout (a second) is for idle connections between requests. A client on a loaded
// machine took longer than that between its handshake and its first request, and the back end closed
// the connection unanswered: a sign-in then failed as if the service were down.
TEST_F(BackendTest, ANewConnectionWaitsForItsFirstRequestLongerThanAnIdleOne) {
    TlsConnection connection(server.port(), server.caFile());
    ASSERT_TRUE(connection.handshaken());
    // The 1500 milliseconds pass the one second keep-alive timeout, so a server that applied it to
    // a fresh connection would have closed this one.
    EXPECT_FALSE(connection.closedWithin(std::chrono::milliseconds(1500)))
        << "closed before its first request";
    EXPECT_EQ(connection.get("/Vantor"), "HTTP/1.1 200 OK");
    // With one request answered the connection counts as idle between requests, so now the short
    // timeout must end it; ten seconds leave room for a slow machine.
    EXPECT_TRUE(connection.closedWithin(std::chrono::seconds(10))) << "an idle connection stays";
}

// A connection a worker takes up once the server has stopped (every worker was busy then) has its
// reading ended as it starts, as the others had: stopping never waits out its handshake. A start serves
// connections again.
TEST(OpenConnectionsTest, AConnectionThatStartsAfterTheStopHasItsReadingEnded) {
    // Plays one connection against a stopped or a restarted state and tells whether its reading
    // was ended. The peer socket never sends anything, so the first socket can turn readable only
    // through an end of file.
    const auto endedAsItStarts = [](bool stopped) {
        int sockets[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) return false;
        OpenConnections connections;
        // Only its address matters here: it is the key that add() and remove() share.
        int session = 0;
        // Runs in both cases, so the restarted one shows that startReading() undoes an earlier
        // stop rather than merely that a new object serves connections.
        connections.endReading();
        if (!stopped) connections.startReading();
        connections.add(&session, sockets[0]);
        pollfd ended{sockets[0], POLLIN, 0};
        // A zero timeout asks for the state at this instant: the reading must have ended within
        // add() itself.
        const bool readable = ::poll(&ended, 1, 0) == 1;
        // Taken out before the sockets close, so no entry outlasts its descriptor.
        connections.remove(&session);
        ::close(sockets[0]);
        ::close(sockets[1]);
        return readable;
    };
    EXPECT_TRUE(endedAsItStarts(true));
    EXPECT_FALSE(endedAsItStarts(false));
}

TEST_F(BackendTest, DamagedCertificatesAreMadeAgain) {
    server.stop();
    // The temporary stream closes at the end of the statement, so the damaged text is on disk
    // before the server starts and reads the folder.
    std::ofstream(stateDir / "state" / "server.pem") << "not a certificate";
    std::string error;
    ASSERT_TRUE(server.start(0, stateDir / "state", Server::defaultCatalogueDir(), &error)) << error;
    // A successful start is not enough: the reply shows that the new certificate also passes the
    // client's check against the CA.
    auto res = client()->Get("/Vantor");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
}

TEST_F(BackendTest, DiscriminatorNamesTenantCountryAndHost) {
    auto res = client()->Get("/Vantor");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    auto json = nlohmann::json::parse(res->body);
    // By default the URL is the bare host and port; the override below is given back as set,
    // scheme included.
    EXPECT_EQ(json["url"], server.hostAndPort());
    EXPECT_EQ(json["cc"], nlohmann::json::array({"SE"}));
    EXPECT_EQ(json["name"], "VTLM");
    EXPECT_FALSE(json.contains("errorCode"));

    // Set while the server runs: the next reply must carry the new values without a restart.
    server.setTenant("Vantor Solara", {"ES"});
    server.setDiscriminatorURL("https://" + server.hostAndPort());
    json = nlohmann::json::parse(client()->Get("/Vantor")->body);
    EXPECT_EQ(json["name"], "Vantor Solara");
    EXPECT_EQ(json["cc"], nlohmann::json::array({"ES"}));
    EXPECT_EQ(json["url"], "https://" + server.hostAndPort());
}

// Replies are compressed with gzip where the client takes it, never with Brotli (the HTTP layer's
// only Brotli setting is its slowest), and come whole either way.
TEST_F(BackendTest, RepliesComeInGzipWhereAcceptedAndNeverInBrotli) {
    auto plain = client();
    // Leaves the body as it was sent, so that the coding header can be checked on the raw reply.
    plain->set_decompress(false);
    auto identity = plain->Get("/Vantor", {{"Accept-Encoding", "identity"}});
    ASSERT_TRUE(identity && identity->status == 200);
    ASSERT_FALSE(identity->has_header("Content-Encoding"));

    struct Case {
        const char* accepted;
        const char* coding;
    };
    // In the second case the client rates Brotli above gzip and must still get gzip. An empty
    // coding stands for a reply without the header, which get_header_value() also gives as an
    // empty string.
    for (const Case& c : {Case{"gzip, deflate, br, zstd", "gzip"}, Case{"br;q=1.0, gzip;q=0.5", "gzip"},
                          Case{"br", ""}, Case{"deflate", ""}}) {
        SCOPED_TRACE(c.accepted);
        auto raw = plain->Get("/Vantor", {{"Accept-Encoding", c.accepted}});
        ASSERT_TRUE(raw && raw->status == 200);
        EXPECT_EQ(raw->get_header_value("Content-Encoding"), c.coding);
        // This client unpacks the reply itself, so its body must equal the uncompressed one
        // fetched first.
        auto decoded = client()->Get("/Vantor", {{"Accept-Encoding", c.accepted}});
        ASSERT_TRUE(decoded && decoded->status == 200);
        EXPECT_EQ(decoded->body, identity->body);
    }
}

TEST_F(BackendTest, DiscriminatorFaultsCarryOnlyTheErrorCode) {
    struct Case {
        FaultMode mode;
        int status;
        const char* code;
    };
    // Only the service error mode takes this code; maintenance and the geo block keep their own,
    // as the table shows.
    server.setServiceErrorCode("TS2020");
    for (const auto& c :
         {Case{FaultMode::Maintenance, 200, "TS1009"}, Case{FaultMode::GeoBlock, 403, "TS1005"},
          Case{FaultMode::ServiceError, 200, "TS2020"}}) {
        SCOPED_TRACE(std::string(faultModeName(c.mode)));
        server.setFaultMode(c.mode);
        auto res = client()->Get("/Vantor");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        auto json = nlohmann::json::parse(res->body);
        EXPECT_EQ(json["errorCode"], c.code);
        EXPECT_FALSE(json.contains("url"));
    }
}

TEST_F(BackendTest, ContentFaultModes) {
    // Signs in before any fault is set, so the sign-in itself runs into none.
    const std::string token = signIn();
    struct Case {
        FaultMode mode;
        int status;
        const char* code;  // nullptr: the body is not an error document
    };
    // No service error code is set in this test, so TS9001 is the default. Two of the three faults
    // come with status 200: a client has to read the document to notice them.
    for (const auto& c :
         {Case{FaultMode::Maintenance, 200, "TS1009"}, Case{FaultMode::GeoBlock, 403, "TS1005"},
          Case{FaultMode::ServiceError, 200, "TS9001"}}) {
        SCOPED_TRACE(std::string(faultModeName(c.mode)));
        server.setFaultMode(c.mode);
        auto res = get("/tsoffice/client/ios/browse", {}, token);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        Doc doc(res->body);
        EXPECT_EQ(doc.first("/result/errorCode"), c.code);
        EXPECT_EQ(doc.count("/result/userMessage"), 1u);
        EXPECT_EQ(doc.count("/result/systemMessage"), 1u);
    }

    // Status and type look right here and only parsing fails; the HTML fault further down is told
    // by its type instead.
    server.setFaultMode(FaultMode::MalformedXml);
    auto malformed = get("/tsoffice/client/ios/browse", {}, token);
    ASSERT_TRUE(malformed);
    EXPECT_EQ(malformed->status, 200);
    EXPECT_EQ(malformed->get_header_value("Content-Type"), "application/xml");
    EXPECT_FALSE(Doc(malformed->body).ok());

    server.setFaultMode(FaultMode::HtmlContentType);
    auto html = get("/tsoffice/client/ios/browse", {}, token);
    ASSERT_TRUE(html);
    EXPECT_EQ(html->status, 200);
    EXPECT_EQ(html->get_header_value("Content-Type"), "text/html");

    server.setFaultMode(FaultMode::None);
    EXPECT_EQ(get("/tsoffice/client/ios/browse", {}, token)->status, 200);
}

TEST_F(BackendTest, UnauthorizedFaultHitsTheNextContentRequestOnly) {
    const std::string token = signIn();
    server.failNextRequestWithUnauthorized();
    EXPECT_EQ(client()->Get("/Vantor")->status, 200);  // the discriminator does not take it
    auto first = get("/tsoffice/client/ios/browse", {}, token);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 401);
    EXPECT_EQ(Doc(first->body).first("/result/status"), "authenticate");
    EXPECT_EQ(get("/tsoffice/client/ios/browse", {}, token)->status, 200);
    // Had the forced 401 dropped the token, the device would have to sign in again.
    EXPECT_TRUE(server.isValidToken(token));  // a forced 401 does not sign the device out
}

TEST_F(BackendTest, AFailureForOneRequestHitsItsNextOneOnlyLeavingTheOthers) {
    const std::string token = signIn();
    auto post = [&] {
        return client()->Post("/tsoffice/client/settings?language=en", device(token), "<request/>",
                              "text/xml;charset=UTF-8");
    };
    // The failure waits for its own method and path: the browse request and the POST below pass by
    // without using it up.
    server.failNextRequestTo("GET", "/tsoffice/client/settings");
    EXPECT_EQ(get("/tsoffice/client/ios/browse", {}, token)->status, 200);
    EXPECT_EQ(post()->status, 200);  // the same path, another method
    auto failed = get("/tsoffice/client/settings", {}, token);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    EXPECT_EQ(Doc(failed->body).first("/result/errorCode"), "TS9001");
    EXPECT_EQ(get("/tsoffice/client/settings", {}, token)->status, 200);

    // Armed again but never used: clearing the fault mode must also drop a failure still waiting,
    // so the request after it succeeds.
    server.failNextRequestTo("GET", "/tsoffice/client/settings");
    server.setFaultMode(FaultMode::None);
    EXPECT_EQ(get("/tsoffice/client/settings", {}, token)->status, 200);
}

TEST_F(BackendTest, SlowRepliesOutlastTheClientAndStopCutsThemShort) {
    server.setReplyDelay(std::chrono::seconds(30));
    auto c = client();
    // The arguments are seconds and microseconds, so the client gives up after 200 milliseconds,
    // long before the 30 second delay ends.
    c->set_read_timeout(0, 200 * 1000);
    auto res = c->Get("/Vantor");
    EXPECT_FALSE(res);
    EXPECT_EQ(res.error(), httplib::Error::Read);

    auto before = std::chrono::steady_clock::now();
    server.stop();
    // The delayed reply is still pending when the stop begins; waiting for it would take close to
    // 30 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

// The hold keeps the replies under its path, a stream's or the service's, until it is lifted; the
// others answer meanwhile, and a held request is recorded once its reply has gone.
TEST_F(BackendTest, TheHoldKeepsRepliesUnderItsPathUntilLifted) {
    const std::string token = signIn();
    const std::string stream = "/streams/archive-amber-harbour-1948/";
    struct Case {
        // The held path lies under the prefix and the other one outside it.
        std::string prefix, held, other;
    } cases[] = {
        {stream + "images_1/", stream + "images_1/v_1.00000.jpg", stream + "master.m3u8"},
        {"/tsoffice/client/settings", "/tsoffice/client/settings", "/tsoffice/client/account"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        auto holding = std::make_shared<std::promise<void>>();
        server.holdReplies(c.prefix, [holding] { holding->set_value(); });
        // Taking c by reference holds even if an assertion returns early: the future of std::async
        // waits for its thread when destroyed, and the cases outlive it.
        auto held = std::async(std::launch::async, [this, &c, token] {
            auto res = get(c.held, {}, token);
            // Zero is no HTTP status, so a failed request cannot pass for an answered one.
            return res ? res->status : 0;
        });
        ASSERT_EQ(holding->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(server.heldReplies(), 1u);
        auto other = get(c.other, {}, token);
        ASSERT_TRUE(other);
        EXPECT_EQ(other->status, 200);
        EXPECT_EQ(server.requestCount("GET", c.held), 0u) << "not answered yet";

        // Lifting the hold must come before held.get(), which would otherwise block on a reply
        // that is still kept back.
        server.holdReplies(std::nullopt);
        EXPECT_EQ(held.get(), 200);
        EXPECT_EQ(server.heldReplies(), 0u);
        EXPECT_EQ(server.requestCount("GET", c.held), 1u);
    }
}

TEST_F(BackendTest, ControlRequestsSwitchFaultModesAndTenant) {
    auto c = client();
    EXPECT_EQ(c->Post("/_control/fault?mode=maintenance")->status, 200);
    EXPECT_EQ(server.faultMode(), FaultMode::Maintenance);
    EXPECT_EQ(nlohmann::json::parse(c->Get("/Vantor")->body)["errorCode"], "TS1009");

    // The code parameter does the work of setServiceErrorCode() in the same request that switches
    // the mode.
    EXPECT_EQ(c->Post("/_control/fault?mode=service-error&code=TS3333")->status, 200);
    EXPECT_EQ(nlohmann::json::parse(c->Get("/Vantor")->body)["errorCode"], "TS3333");

    EXPECT_EQ(c->Post("/_control/fault?mode=bogus")->status, 400);
    // A delay that is no number is refused, just as an unknown mode is.
    EXPECT_EQ(c->Post("/_control/fault?mode=slow&ms=soon")->status, 400);
    EXPECT_EQ(c->Post("/_control/fault?mode=none")->status, 200);
    EXPECT_EQ(server.faultMode(), FaultMode::None);

    // The country list is split at its commas, so "ES,PT" comes back as an array of two; leaving
    // cc out is refused below.
    EXPECT_EQ(c->Post("/_control/tenant?name=VTSL&cc=ES,PT")->status, 200);
    auto json = nlohmann::json::parse(c->Get("/Vantor")->body);
    EXPECT_EQ(json["name"], "VTSL");
    EXPECT_EQ(json["cc"], nlohmann::json::array({"ES", "PT"}));
    EXPECT_EQ(c->Post("/_control/tenant?name=VTSL")->status, 400);

    // Control requests are not part of the recorded traffic.
    for (const auto& r : server.requests()) EXPECT_NE(r.path.rfind("/_control", 0), 0u) << r.path;
}

TEST_F(BackendTest, RecordsRequestsWithDecodedParametersAndHeaders) {
    const std::string token = signIn();
    // Drops what the sign-in recorded, so the exact count of two holds.
    server.clearRequests();
    get("/tsoffice/client/ios/search", {{"query", "glass orchard"}}, token);
    get("/tsoffice/client/ios/nowhere", {}, token);
    // A copy taken now: the request to the unknown path further down does not change it.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The space travels encoded in the URL and must be recorded decoded.
    EXPECT_EQ(requests[0].param("query"), "glass orchard");
    EXPECT_EQ(requests[0].header("x-tessaro-devicetoken"), token);
    EXPECT_EQ(requests[0].status, 200);
    EXPECT_EQ(requests[1].status, 404);
    EXPECT_EQ(Doc(client()->Get("/tsoffice/client/ios/nowhere")->body).first("/result/errorCode"), "TS4040");
    EXPECT_EQ(server.requestCount("GET", "/tsoffice/client/ios/search"), 1u);
}

TEST(BackendCatalogueLoad, InconsistentCataloguesAreRefusedWithAReason) {
    const std::string ns =
        R"(xmlns:media="http://search.yahoo.com/mrss/" xmlns:tessaro="http://xmlns.tessaro.example/feed/1.0")";
    // Builds the smallest feed the cases need. The namespaces are a parameter so that one case can
    // add a foreign one to the root element.
    auto feed = [&](const std::string& guid, const std::string& items, const std::string& rootNs) {
        return "<rss version=\"2.0\" " + rootNs + "><channel><guid>" + guid + "</guid><title>t</title>" +
               items + "</channel></rss>";
    };
    struct Case {
        const char* name;
        // File name to file text, written out as the catalogue folder of the case.
        std::map<std::string, std::string> files;
        // A part of the expected error text, so the rest of the wording may change freely.
        const char* reason;
    };
    // Each catalogue has a flaw of its own. The duplicate sits in two files, so item ids must be
    // unique across the whole catalogue and not just within one feed.
    const Case cases[] = {
        {"no root menu", {{"a.xml", feed("a", "", ns)}}, "no root menu"},
        {"foreign namespace", {{"ROOT.xml", feed("ROOT", "", ns + " xmlns:x=\"urn:x\"")}}, "namespace x"},
        {"nested declaration",
         {{"ROOT.xml", feed("ROOT", "<item xmlns:y=\"urn:y\"><guid>i</guid></item>", ns)}},
         "declares a namespace"},
        {"unknown reference",
         {{"ROOT.xml", feed("ROOT", "<item ref=\"ghost\"/>", ns)}},
         "unknown item \"ghost\""},
        {"duplicate item",
         {{"ROOT.xml", feed("ROOT", "<item><guid>i</guid></item>", ns)},
          {"b.xml", feed("b", "<item><guid>i</guid></item>", ns)}},
         "defined twice"},
        {"entity declarations",
         {{"ROOT.xml", "<!DOCTYPE rss [<!ENTITY a \"b\">]>" + feed("ROOT", "", ns)}},
         "DTD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // mkdtemp() writes the folder's real name over the X's, so this must be a writable array,
        // made afresh for every case.
        char pattern[] = "/tmp/vantor-backend-catalogue-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        std::filesystem::path dir = pattern;
        std::filesystem::create_directory(dir / "catalogue");
        // Each temporary stream closes with its statement, so the files are complete before the
        // server loads them.
        for (const auto& [file, text] : c.files) std::ofstream(dir / "catalogue" / file) << text;
        Server server;
        std::string error;
        // These checks do not end the test when they fail, so the folder is still removed and the
        // remaining cases still run.
        EXPECT_FALSE(server.start(0, dir / "state", dir / "catalogue", &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
}  // namespace vantor::backend::testing
