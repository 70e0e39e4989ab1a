// Redirects, end to end over TLS with the test CA: a transfer follows at most ten, relative or absolute,
// of any redirect status; the eleventh, or a loop, fails once with too many redirects and delivers no
// body. A redirect may go to another host, which is verified like any other, but never away from https.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LoopbackHttpsServer.h"
#include "TestSupport.h"
#include "Tls.h"
#include "foundation/Error.h"
#include "net/Session.h"
#include "net/Transport.h"
#include "platform/net/DataTaskOutcome.h"

// Named: a unity build puts this file beside the other transport tests.
namespace redirect_tests {
namespace {

// HTTPS on a loopback address, with the test CA's certificate for 127.0.0.1, ::1 and localhost.
//   /chain/N  redirects to /chain/N-1, with each redirect status in turn, relative and absolute
//             Locations alternating; /chain/0 answers kFinalBody
//   /loop/a   redirects to /loop/b, and /loop/b to /loop/a
//   /to?location=L  redirects to L
// Every redirect carries a body of its own, which must never arrive as the reply.
class RedirectingServer {
  public:
    static constexpr const char* kFinalBody = "the end of the chain";

    RedirectingServer(const std::filesystem::path& stateDir, const char* address)
        : address_(address),
          https_(stateDir, address,
                 [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); }) {}
    bool isValid() const { return https_.isValid(); }
    std::string origin(const std::string& host) const { return https_.origin(host); }
    int port() const { return https_.port(); }

    std::vector<std::string> paths() const {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    void clearPaths() {
        std::lock_guard lock(mutex_);
        paths_.clear();
    }

  private:
    void answer(const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex_);
            paths_.push_back(req.path);
        }
        static constexpr int kStatuses[] = {301, 302, 303, 307, 308};
        std::string location;
        int status = 302;
        if (req.path.rfind("/chain/", 0) == 0) {
            const int n = std::atoi(req.path.c_str() + 7);
            if (n <= 0) {
                res.set_content(kFinalBody, "text/plain");
                return;
            }
            const std::string next = "/chain/" + std::to_string(n - 1);
            location = n % 2 ? next : origin(address_) + next;
            status = kStatuses[n % 5];
        } else if (req.path == "/loop/a" || req.path == "/loop/b") {
            location = req.path == "/loop/a" ? "/loop/b" : "/loop/a";
        } else if (req.path == "/to") {
            location = req.get_param_value("location");
        } else {
            res.status = 404;
            return;
        }
        res.status = status;
        res.set_header("Location", location);
        res.set_content("moved from " + req.path, "text/plain");
    }

    std::string address_;
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
    // Last: it answers as soon as it is made, and stops before the rest goes.
    vtest::LoopbackHttpsServer https_;
};

using nettest::Outcome;

class RedirectTest : public vtest::Fixture {
  protected:
    RedirectTest() : Fixture(vtest::Queues::Threaded) {}

    static void SetUpTestSuite() {
        static int suites = 0;
        stateDir_ = std::filesystem::temp_directory_path() /
                    ("vantor-redirect-" + std::to_string(::getpid()) + "-" + std::to_string(++suites));
        std::string error;
        if (!vantor::backend::tls::prepare(stateDir_, material_, error))
            ADD_FAILURE() << "no test certificates: " << error;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(stateDir_); }

    void SetUp() override {
        Fixture::SetUp();
        ::setenv("VANTOR_CA_FILE", material_.caFile.c_str(), 1);
        server_ = std::make_unique<RedirectingServer>(stateDir_, "127.0.0.1");
        // Loopback too, but an address the certificate does not name.
        unnamed_ = std::make_unique<RedirectingServer>(stateDir_, "127.0.0.2");
        ASSERT_TRUE(server_->isValid() && unnamed_->isValid());
    }
    void TearDown() override {
        EXPECT_TRUE(waitForNetwork([] { return net::DataTask::unreportedCount() == 0; }));
        server_.reset();
        unnamed_.reset();
        ::unsetenv("VANTOR_CA_FILE");
        Fixture::TearDown();
    }

    // Fetches `url` through a session and waits for its completion, then until nothing is left to
    // report, so that a second completion would have been counted.
    Outcome fetch(const std::string& url) {
        Outcome outcome;
        net::Request request;
        request.url = url;
        auto session = net::SessionManager::create();
        session->dataTask(request, outcome.completion())->resume();
        EXPECT_TRUE(waitForNetwork([&outcome] { return outcome.calls > 0; })) << url;
        EXPECT_TRUE(waitUntilQuiet()) << url;
        return outcome;
    }

    std::unique_ptr<RedirectingServer> server_;
    std::unique_ptr<RedirectingServer> unnamed_;
    static inline std::filesystem::path stateDir_;
    static inline vantor::backend::tls::Material material_;
};

TEST_F(RedirectTest, UpToTenAreFollowedOverVerifiedHTTPSAndAnythingElseFailsOnce) {
    const std::string origin = server_->origin("127.0.0.1");
    const std::string port = std::to_string(server_->port());
    struct Case {
        std::string what;
        std::string path;  // on the server for 127.0.0.1
        int code;          // 0: the final reply arrives
        std::string finalURL;
        std::size_t requests;  // seen by both servers together
    };
    const Case cases[] = {
        {"a chain of ten", "/chain/10", 0, origin + "/chain/0", 11},
        {"no redirect", "/chain/0", 0, origin + "/chain/0", 1},
        {"a chain of eleven", "/chain/11", net::kErrorHTTPTooManyRedirects, "", 11},
        {"a chain of twelve", "/chain/12", net::kErrorHTTPTooManyRedirects, "", 11},
        {"a loop", "/loop/a", net::kErrorHTTPTooManyRedirects, "", 11},
        {"to another host the certificate names", "/to?location=https://localhost:" + port + "/chain/0", 0,
         "https://localhost:" + port + "/chain/0", 2},
        {"to a host the certificate does not name",
         "/to?location=https://127.0.0.2:" + std::to_string(unnamed_->port()) + "/chain/0",
         fnd::URLError::SecureConnectionFailed, "", 1},
        {"to plain http on loopback", "/to?location=http://127.0.0.1:" + port + "/chain/0",
         net::kErrorAppTransportSecurityRequiresSecureConnection, "", 1},
        {"to a file", "/to?location=file:///etc/hostname", fnd::URLError::UnsupportedURL, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->clearPaths();
        unnamed_->clearPaths();
        const Outcome outcome = fetch(origin + c.path);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(server_->paths().size() + unnamed_->paths().size(), c.requests);
        if (c.code == 0) {
            ASSERT_FALSE(outcome.error) << outcome.error->description();
            ASSERT_TRUE(outcome.response);
            EXPECT_EQ(outcome.response->statusCode, 200);
            EXPECT_EQ(outcome.response->url, c.finalURL);
            EXPECT_EQ(outcome.object, fnd::Value(RedirectingServer::kFinalBody));
            continue;
        }
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), fnd::kURLErrorDomain);
        EXPECT_EQ(outcome.error->code(), c.code) << outcome.error->description();
        EXPECT_TRUE(fnd::isEmpty(outcome.object)) << "no body arrives as the reply";
        EXPECT_TRUE(unnamed_->paths().empty()) << "nothing reaches a host that is refused";
        const auto paths = server_->paths();
        EXPECT_TRUE(std::find(paths.begin(), paths.end(), "/chain/0") == paths.end()) << "not followed";
    }
}

}  // namespace
}  // namespace redirect_tests
