// The key loader against a scripted key server on the manual clock: the request it sends, and each
// fault of the key server (status, page, empty body, slowness, tear-down) with its outcome.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "MoviePlayer/VLLumenoAssetLoaderDelegate.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/URL.h"
#include "media/ResourceLoader.h"

namespace {

// A key server the test answers by hand: transfers stay open until answered or cancelled; a
// cancelled transfer completes with the cancelled error, as the HTTP layer's does.
class ScriptedKeyServer : public VLKeyServerTransport {
  public:
    std::uint64_t start(const net::Request& request, net::Transport::Completion done) override {
        requests.push_back(request);
        open[++lastId] = std::move(done);
        if (onStart) onStart();
        return lastId;
    }
    void cancel(std::uint64_t id) override {
        auto it = open.find(id);
        if (it == open.end()) return;
        ++cancelled;
        auto done = std::move(it->second);
        open.erase(it);
        done({fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::Cancelled, "cancelled"), nullptr, {}});
    }
    // Answers the oldest open transfer.
    void answer(int status, std::string body, std::string type = "application/octet-stream") {
        ASSERT_FALSE(open.empty());
        auto response = std::make_shared<fnd::HTTPResponse>();
        response->statusCode = status;
        response->headers = {{"Content-Type", type}};
        finish({nullptr, response, std::move(body)});
    }
    void fail(int code) { finish({fnd::Error::make(fnd::kURLErrorDomain, code, "transport"), nullptr, {}}); }

    std::vector<net::Request> requests;
    std::function<void()> onStart;  // runs while a transfer is being started
    std::map<std::uint64_t, net::Transport::Completion> open;
    std::uint64_t lastId = 0;
    int cancelled = 0;

  private:
    void finish(net::TransferResult result) {
        auto it = open.begin();
        auto done = std::move(it->second);
        open.erase(it);
        done(std::move(result));
    }
};

class ErrorCounter : public VLDRMErrorHandler {
  public:
    void drmErrorOccurred(const fnd::ErrorPtr& error) override { errors.push_back(error); }
    std::vector<fnd::ErrorPtr> errors;
};

struct Outcome {
    std::optional<std::string> key;
    fnd::ErrorPtr error;
    bool finished = false;
};

class KeyLoaderTest : public vtest::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        makeLoader();
    }
    void makeLoader() {
        server_ = std::make_shared<ScriptedKeyServer>();
        handler_ = std::make_shared<ErrorCounter>();
        loader_ =
            VLLumenoAssetLoaderDelegate::create({"keys.example.com:8443", "DEVICE-1", "TOKEN-1"}, server_);
        loader_->setAssetId("movie-1");
        loader_->setDrmErrorHandler(handler_);
    }

    // Hands a key request to the loader as the player does; the outcome fills in when it finishes.
    std::shared_ptr<Outcome> request(const std::string& url, bool* handled = nullptr) {
        auto outcome = std::make_shared<Outcome>();
        auto loading = std::make_shared<media::AssetResourceLoadingRequest>(
            url, [outcome](fnd::Result<std::string> answer) {
                outcome->finished = true;
                if (answer)
                    outcome->key = std::move(answer).value();
                else
                    outcome->error = answer.error();
            });
        media::AssetResourceLoader resourceLoader;
        const bool answer = loader_->shouldWaitForLoadingOfRequestedResource(resourceLoader, loading);
        if (handled) *handled = answer;
        runUntilIdle();
        return outcome;
    }

    std::shared_ptr<ScriptedKeyServer> server_;
    std::shared_ptr<ErrorCounter> handler_;
    std::shared_ptr<VLLumenoAssetLoaderDelegate> loader_;
};

TEST_F(KeyLoaderTest, SendsTheKeyRequestWithTheDeviceHeadersAndTheEncodedQuery) {
    fnd::LogCapture log;
    bool handled = false;
    auto outcome = request("skd://VA-1ö 2", &handled);
    EXPECT_TRUE(handled);
    ASSERT_EQ(server_->requests.size(), 1u);
    const auto& sent = server_->requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.url,
              "https://keys.example.com:8443/tsoffice/drm/fps/?keyId=VA-1%C3%B6%202&assetId=movie-1");
    EXPECT_EQ(sent.valueForHTTPHeaderField("Content-Type"), "application/octect-stream");
    EXPECT_EQ(sent.valueForHTTPHeaderField("X-Tessaro-DeviceId"), "DEVICE-1");
    EXPECT_EQ(sent.valueForHTTPHeaderField("X-Tessaro-DeviceToken"), "TOKEN-1");
    EXPECT_EQ(sent.headers.size(), 3u);
    // The message carries the content id's UTF-8 bytes.
    EXPECT_NE(sent.body.find("VA-1ö 2"), std::string::npos);
    EXPECT_DOUBLE_EQ(sent.timeoutInterval, VLLumenoAssetLoaderDelegate::kAttemptTimeout);
    server_->answer(200, "0123456789abcdef");
    runUntilIdle();
    EXPECT_EQ(outcome->key, "0123456789abcdef");

    // Other schemes are the player's own; empty device values leave their headers out.
    outcome = request("https://example.com/key", &handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(server_->requests.size(), 1u);
    loader_ = VLLumenoAssetLoaderDelegate::create({"keys.example.com", "", ""}, server_);
    request("skd://VA-2");
    ASSERT_EQ(server_->requests.size(), 2u);
    EXPECT_FALSE(server_->requests[1].valueForHTTPHeaderField("X-Tessaro-DeviceId"));
    EXPECT_FALSE(server_->requests[1].valueForHTTPHeaderField("X-Tessaro-DeviceToken"));
}

TEST_F(KeyLoaderTest, ContentIdentifierDropsTheSchemeAndAnEmptyOneFails) {
    const std::pair<const char*, const char*> cases[] = {{"skd://VA-100001", "VA-100001"},
                                                         {"skd:VA-100001", "VA-100001"},
                                                         {"SKD://VA-100001", "VA-100001"},
                                                         {"skd://", ""},
                                                         {"skd:", ""},
                                                         {"skd", ""},
                                                         {"https://x/k", ""}};
    for (const auto& [uri, id] : cases)
        EXPECT_EQ(VLLumenoAssetLoaderDelegate::contentIdentifier(uri), id) << uri;

    // A key URI too short to hold an id is answered with an error, never cut out of range.
    bool handled = false;
    auto outcome = request("skd://", &handled);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(outcome->finished);
    ASSERT_TRUE(outcome->error);
    EXPECT_TRUE(server_->requests.empty());
}

// Each row: what the key server does at each attempt, then what the request and the handler get.
TEST_F(KeyLoaderTest, KeyServerFaultsEndInAKeyOrOneReportedFailure) {
    enum class Step { Key, Forbidden, Unavailable, Page, Empty, TransportError, Slow, TearDown };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool gotKey;
        int attempts;
        int reported;
        int cancelled;
    };
    const Case cases[] = {
        {"403 three times", {Step::Forbidden, Step::Forbidden, Step::Forbidden}, false, 3, 1, 0},
        {"503 then the key", {Step::Unavailable, Step::Key}, true, 2, 0, 0},
        {"an HTML error page", {Step::Page, Step::Page, Step::Page}, false, 3, 1, 0},
        {"an empty body", {Step::Empty, Step::Empty, Step::Empty}, false, 3, 1, 0},
        {"a transport error then the key", {Step::TransportError, Step::Key}, true, 2, 0, 0},
        {"slow beyond the time-out", {Step::Slow, Step::Slow, Step::Slow}, false, 3, 1, 3},
        {"slow once then the key", {Step::Slow, Step::Key}, true, 2, 0, 1},
        {"torn down mid-attempt", {Step::Unavailable, Step::TearDown}, false, 2, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeLoader();
        fnd::LogCapture log;
        auto outcome = request("skd://VA-100001");
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            ASSERT_EQ(server_->open.size(), 1u) << "attempt " << i + 1;
            switch (c.steps[i]) {
                case Step::Key:
                    server_->answer(200, "0123456789abcdef");
                    break;
                case Step::Forbidden:
                    server_->answer(403, "forbidden\n", "text/plain");
                    break;
                case Step::Unavailable:
                    server_->answer(503, "key server unavailable\n", "text/plain");
                    break;
                case Step::Page:
                    server_->answer(200, "<html><body>Something went wrong</body></html>", "text/html");
                    break;
                case Step::Empty:
                    server_->answer(200, "");
                    break;
                case Step::TransportError:
                    server_->fail(fnd::URLError::NetworkConnectionLost);
                    break;
                case Step::Slow:
                    advance(VLLumenoAssetLoaderDelegate::kAttemptTimeout);
                    break;
                case Step::TearDown:
                    loader_->cancelAll();
                    break;
            }
            runUntilIdle();
            // Nothing new starts before the pause after a failed attempt.
            if (!outcome->finished) {
                EXPECT_TRUE(server_->open.empty());
                advance(VLLumenoAssetLoaderDelegate::kRetryDelay);
            }
        }
        // Nothing more happens, however long one waits.
        advance(60);
        EXPECT_TRUE(outcome->finished);
        EXPECT_EQ(outcome->key.has_value(), c.gotKey);
        if (!c.gotKey) {
            EXPECT_TRUE(outcome->error);
        }
        EXPECT_EQ(int(server_->requests.size()), c.attempts);
        EXPECT_EQ(int(handler_->errors.size()), c.reported);
        EXPECT_EQ(server_->cancelled, c.cancelled);
        if (c.reported) {
            EXPECT_TRUE(handler_->errors[0]->is("com.vantorlumeno", -1));
            EXPECT_EQ(handler_->errors[0]->localizedDescription(), "Playback DRM failure.");
            EXPECT_TRUE(log.contains("DRM FAILED: "));
            EXPECT_TRUE(log.contains("attempt 3 of 3"));
        }
        EXPECT_EQ(log.contains("attempt 1 of 3"), !c.gotKey || c.attempts > 1);
    }
}

// A key request the player drops (its item seeked or went away) gets no more attempts and no report,
// so a failing key server is reported once, for the request the player still waits on.
TEST_F(KeyLoaderTest, ARequestThePlayerDroppedIsNotRetriedOrReported) {
    fnd::LogCapture log;
    bool called = false;
    auto loading = std::make_shared<media::AssetResourceLoadingRequest>(
        "skd://VA-100001", [&called](fnd::Result<std::string>) { called = true; });
    media::AssetResourceLoader resourceLoader;
    ASSERT_TRUE(loader_->shouldWaitForLoadingOfRequestedResource(resourceLoader, loading));
    runUntilIdle();
    server_->answer(503, "key server unavailable\n", "text/plain");
    runUntilIdle();
    loading->cancel();
    advance(VLLumenoAssetLoaderDelegate::kRetryDelay);
    EXPECT_EQ(server_->requests.size(), 1u);

    // Dropped while an attempt is under way: its failure ends the exchange.
    auto again = std::make_shared<media::AssetResourceLoadingRequest>("skd://VA-100001",
                                                                      [](fnd::Result<std::string>) {});
    ASSERT_TRUE(loader_->shouldWaitForLoadingOfRequestedResource(resourceLoader, again));
    runUntilIdle();
    again->cancel();
    server_->answer(503, "key server unavailable\n", "text/plain");
    runUntilIdle();
    advance(60);
    EXPECT_EQ(server_->requests.size(), 2u);
    EXPECT_TRUE(server_->open.empty());
    EXPECT_TRUE(handler_->errors.empty());
    EXPECT_FALSE(called);
    EXPECT_FALSE(log.contains("DRM FAILED: "));
}

// A tear-down that lands while a transfer is being started still cancels that transfer.
TEST_F(KeyLoaderTest, ATearDownDuringTheStartOfATransferCancelsIt) {
    std::weak_ptr<VLLumenoAssetLoaderDelegate> weak = loader_;
    server_->onStart = [weak] {
        if (auto loader = weak.lock()) loader->cancelAll();
    };
    auto outcome = request("skd://VA-100001");
    advance(60);
    EXPECT_TRUE(outcome->finished);
    EXPECT_TRUE(outcome->error && outcome->error->is(fnd::kURLErrorDomain, fnd::URLError::Cancelled));
    EXPECT_EQ(server_->requests.size(), 1u);
    EXPECT_TRUE(server_->open.empty());
    EXPECT_EQ(server_->cancelled, 1);
    EXPECT_TRUE(handler_->errors.empty());
}

// A torn-down loader refuses what the player still asks of it, at once and without a report.
TEST_F(KeyLoaderTest, AfterCancellingNewRequestsFailAtOnce) {
    loader_->cancelAll();
    auto outcome = request("skd://VA-100001");
    EXPECT_TRUE(outcome->finished);
    EXPECT_TRUE(outcome->error && outcome->error->is(fnd::kURLErrorDomain, fnd::URLError::Cancelled));
    EXPECT_TRUE(server_->requests.empty());
    EXPECT_TRUE(handler_->errors.empty());
}

// A key server that refuses at once, on whichever thread asks.
class RefusingKeyServer : public VLKeyServerTransport {
  public:
    std::uint64_t start(const net::Request&, net::Transport::Completion done) override {
        auto response = std::make_shared<fnd::HTTPResponse>();
        response->statusCode = 403;
        done({nullptr, response, {}});
        return ++lastId;
    }
    void cancel(std::uint64_t) override {}
    std::atomic<std::uint64_t> lastId = 0;
};

// The engine hearing of the failure; whoever tells it lets go of it then, so that the loader's own
// hold is the last one.
class LastHeldHandler : public VLDRMErrorHandler {
  public:
    explicit LastHeldHandler(std::shared_ptr<std::atomic<int>> endedOnMain)
        : endedOnMain_(std::move(endedOnMain)) {}
    ~LastHeldHandler() override { endedOnMain_->store(fnd::isMainThread() ? 1 : 0); }
    void drmErrorOccurred(const fnd::ErrorPtr&) override {
        if (auto letGo = std::exchange(onError, nullptr)) letGo();
    }
    std::function<void()> onError;

  private:
    std::shared_ptr<std::atomic<int>> endedOnMain_;
};

class KeyLoaderThreadsTest : public vtest::AppFixture {
  protected:
    KeyLoaderThreadsTest() : AppFixture(vtest::Queues::Threaded) {}
};

// The last attempt fails on the "DRM Queue"; the engine that hears of it is the main thread's and
// ends there, also when the report is what lets go of it.
TEST_F(KeyLoaderThreadsTest, TheEngineToldOfTheLastFailureEndsOnTheMainThread) {
    auto ended = std::make_shared<std::atomic<int>>(-1);
    auto holder =
        std::make_shared<std::shared_ptr<LastHeldHandler>>(std::make_shared<LastHeldHandler>(ended));
    (*holder)->onError = [holder] { holder->reset(); };
    auto loader = VLLumenoAssetLoaderDelegate::create({"keys.example.com", "DEVICE-1", "TOKEN-1"},
                                                      std::make_shared<RefusingKeyServer>());
    loader->setDrmErrorHandler(*holder);
    std::atomic<bool> finished = false;
    auto loading = std::make_shared<media::AssetResourceLoadingRequest>(
        "skd://VA-100001", [&finished](fnd::Result<std::string>) { finished = true; });
    media::AssetResourceLoader resourceLoader;
    ASSERT_TRUE(loader->shouldWaitForLoadingOfRequestedResource(resourceLoader, loading));
    ASSERT_TRUE(passUntil([&] { return ended->load() >= 0; }));
    EXPECT_EQ(ended->load(), 1);
    EXPECT_TRUE(waitForNetwork([&] { return finished.load(); })) << "the request ends with the error";
}

}  // namespace
