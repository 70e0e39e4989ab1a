// The playback session and the engine switch without a screen, with the real on-device engine against
// the local back end over TLS, on the manual clock: the session's GET and its stream, bookmarks on the
// clock and at pause, a cue point fired once also after a renewal, the close with its DELETE, and what
// each kind of refusal is reported as.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "API/VLHTTPClient.h"
#include "AppTestSupport.h"
#include "Backend.h"
#include "BackendTestServer.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Model/VLSharedBookmarkCache.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLPlaybackEngineSwitch.h"
#include "MoviePlayer/VLPlaybackSession.h"
#include "Playback/VLConvivaController.h"
#include "SignedInBackendFixture.h"
#include "app/model/API/ApiTestSupport.h"
#include "app/model/Model/ClassificationTestSupport.h"
#include "foundation/NotificationCenter.h"
#include "net/Reachability.h"
#include "security/PasswordStore.h"
#include "services/VideoAnalytics.h"
#include "ui/Application.h"
#include "ui/View.h"

namespace {

constexpr const char* kSessionGuid = "archive-amber-harbour-1948";
constexpr double kSessionLength = 7020;
const std::string kSessionTestPath = std::string("/tsoffice/client/ios/session/") + kSessionGuid;

class SessionListener : public VLPlaybackSessionListener {
  public:
    std::vector<std::string> events;
    void playbackSessionFailed(VLPlaybackSessionFailure failure, const std::string& message) override {
        events.push_back("failed " + std::to_string(int(failure)) + " " + message);
    }
    void playbackSessionReachedCuePoint(const std::string& nextGuid, double countdown) override {
        events.push_back("cue " + std::to_string(int(countdown)) + " " + (nextGuid.empty() ? "-" : nextGuid));
    }
};

class SessionSetUpDelegate : public VLVideoPlayerDelegate {
  public:
    bool setUp = false;
    void playerSetupComplete(double) override { setUp = true; }
};

class PlaybackSessionTest : public vtest::SignedInBackendFixture<PlaybackSessionTest> {
  public:
    static constexpr const char* kBackendName = "session";
    static constexpr const char* kDevice = "DEVICE-SESSION";

  protected:
    void SetUp() override {
        SignedInBackendFixture::SetUp();
        engines_ = std::make_shared<VLPlaybackEngineSwitch>();
        session_ = VLPlaybackSession::create(engines_);
        listener_ = std::make_shared<SessionListener>();
        session_->setListener(listener_);
    }
    void TearDown() override {
        if (auto engine = engines_ ? engines_->device() : nullptr) engine->tearDownSession();
        session_.reset();
        engines_.reset();
        SignedInBackendFixture::TearDown();
    }

    std::shared_ptr<VLItem> item(std::int64_t bookmark) {
        auto it = VLItem::insertInManagedObjectContext(*service_->mainContext());
        it->setValue("itemID", std::string("C-") + kSessionGuid);
        it->setValue("guid", std::string(kSessionGuid));
        it->setValue("title", std::string("The Amber Harbour"));
        it->setValue("groupData",
                     classtest::archived(classtest::group({classtest::content(
                         "video", "VTLM-HLS-FPS",
                         server_->baseURL() + kSessionTestPath + "?assetId=VA-100007", kSessionLength)})));
        it->setValue("bookmark", fnd::Value(bookmark));
        return it;
    }
    // Opens the session; the stream URL of its reply.
    std::optional<fnd::URL> open() {
        auto answered = std::make_shared<std::optional<std::optional<fnd::URL>>>();
        session_->open([answered](const std::optional<fnd::URL>& url) { *answered = url; });
        EXPECT_TRUE(waitForNetwork([&] { return answered->has_value() || !listener_->events.empty(); }, 15));
        return answered->value_or(std::nullopt);
    }
    // The real engine on `url` at the session's resume position, installed as the switch does.
    void startEngine(const fnd::URL& url) {
        view_ = ui::View::create(gfx::Rect{0, 0, 320, 180});
        delegate_ = std::make_shared<SessionSetUpDelegate>();
        auto engine = VLNativeVideoPlayer::create();
        engine->setPlayerDelegate(delegate_);
        engine->setPlayerLayerView(view_);
        engines_->install(engine, VLVideoPlayerType::Native);
        const auto& it = *session_->item();
        ASSERT_TRUE(engine->setupVideoSession(url.absoluteString(), it.guid(), it.title(), "", "",
                                              session_->resumePosition(), false, session_->item()));
        ASSERT_TRUE(waitForNetwork([&] { return delegate_->setUp; }, 30));
        engines_->setSetupDone(true);
        session_->engineSetUp();
    }
    VLNativeVideoPlayer& engine() { return static_cast<VLNativeVideoPlayer&>(*engines_->device()); }
    void seek(double seconds) {
        auto finished = std::make_shared<int>(0);
        engine().seekToTime(seconds, [finished](bool done) { *finished = done ? 1 : 2; });
        ASSERT_TRUE(waitForNetwork([&] { return *finished != 0; }, 15));
        ASSERT_EQ(*finished, 1);
    }
    // The bookmark posts and the DELETE, with the position each carried.
    std::vector<std::string> bookmarkRequests() {
        std::vector<std::string> out;
        for (const auto& r : server_->requests())
            if (r.path == kSessionTestPath && (r.method == "POST" || r.method == "DELETE"))
                out.push_back(r.method + " " + r.param("bookmarkSecs").value_or("-"));
        return out;
    }

    std::shared_ptr<VLPlaybackEngineSwitch> engines_;
    std::shared_ptr<VLPlaybackSession> session_;
    std::shared_ptr<SessionListener> listener_;
    std::shared_ptr<ui::View> view_;
    std::shared_ptr<SessionSetUpDelegate> delegate_;
};

TEST_F(PlaybackSessionTest, ATitleFromOpeningToItsDeleteOnTheRealEngine) {
    svc::VideoAnalytics::sharedInstance()->initWithCustomerKey("key");
    session_->setItem(item(2400));
    const auto url = open();
    ASSERT_TRUE(url) << (listener_->events.empty() ? "" : listener_->events.front());
    EXPECT_EQ(url->absoluteString(), server_->baseURL() + "/streams/" + kSessionGuid + "/master.m3u8");
    EXPECT_EQ(server_->requestCount("GET", kSessionTestPath), 1u);
    ASSERT_TRUE(session_->cuePoints() && !session_->cuePoints()->empty());
    EXPECT_EQ(session_->countdownSeconds(), VLPlaybackSession::kDefaultCountdownSeconds);
    ASSERT_TRUE(session_->convivaController() && session_->convivaController()->sessionActive());

    startEngine(*url);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_DOUBLE_EQ(engine().currentPosition(), 2400);
    ASSERT_TRUE(networkIdle());
    // At set-up; then every 30 s while it plays (the engine stands still here: the clock is the test's).
    seek(2431.6);
    session_->playing();
    pass(30, 1);
    ASSERT_TRUE(networkIdle());
    session_->paused();
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(bookmarkRequests(), (std::vector<std::string>{"POST 2400", "POST 2431", "POST 2431"}));
    EXPECT_EQ(server_->bookmark(kUser, kSessionGuid), 2431);
    EXPECT_FALSE(session_->bookmarkTimer());
    EXPECT_FALSE(session_->cuePointTimer());
    pass(60, 5);
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(bookmarkRequests().size(), 3u) << "paused: no timer";

    // Into the credits after a short pause: the cue point fires once, with a bookmark.
    seek(kSessionLength - 30 + 1);
    session_->paused();
    pass(29, 1);
    ASSERT_FALSE(session_->renewBeforePlaying({})) << "a short pause plays on at once";
    session_->playing();
    pass(3, 1);
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(listener_->events, std::vector<std::string>{"cue 15 -"});
    EXPECT_EQ(bookmarkRequests().back(), "POST " + std::to_string(int(kSessionLength - 29)));

    // A pause of over 30 s renews the session before playing on; its new cue points are the same ones.
    session_->paused();
    pass(31, 1);
    int playedOn = 0;
    ASSERT_TRUE(session_->renewBeforePlaying([&playedOn] { ++playedOn; }));
    EXPECT_TRUE(session_->requestRunning());
    EXPECT_TRUE(session_->renewBeforePlaying([&playedOn] { playedOn += 100; })) << "one renewal at a time";
    ASSERT_TRUE(waitForNetwork([&] { return playedOn != 0; }, 15));
    EXPECT_EQ(playedOn, 1);
    EXPECT_EQ(server_->requestCount("GET", kSessionTestPath), 2u);
    session_->playing();
    pass(3, 1);
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(listener_->events.size(), 1u);

    // The close: the engine goes at once, the DELETE carries the position, the completion comes 2 s
    // after its reply, under a background task until then.
    seek(kSessionLength - 12.4);
    int closed = 0;
    session_->close([&closed] { ++closed; });
    EXPECT_FALSE(engines_->device());
    EXPECT_FALSE(engines_->current());
    EXPECT_FALSE(engines_->setupDone());
    EXPECT_FALSE(session_->convivaController());
    EXPECT_EQ(ui::Application::shared().backgroundTaskCount(), 1u);
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(ui::Application::shared().backgroundTaskCount(), 0u);
    EXPECT_EQ(closed, 0);
    settle(VLPlaybackSession::kCloseSettleDelay);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(bookmarkRequests().back(), "DELETE " + std::to_string(int(kSessionLength - 13)));
    EXPECT_EQ(server_->bookmark(kUser, kSessionGuid), int(kSessionLength - 13));
    EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*session_->item()),
              std::int64_t(kSessionLength - 13));

    // Once ended, nothing more is saved; a close without an engine completes at once.
    session_->end();
    session_->saveBookmark();
    session_->close([&closed] { ++closed; });
    EXPECT_EQ(closed, 2);
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(server_->requestCount("DELETE", kSessionTestPath), 1u);
    svc::VideoAnalytics::sharedInstance()->resetForTesting();
}

// Before the engine has reported its set-up its position is not the user's: a close sends none and the
// cache keeps the resume point; a chained title starts from the beginning.
TEST_F(PlaybackSessionTest, ACloseBeforeSetUpKeepsTheResumePoint) {
    session_->setItem(item(2400));
    const auto url = open();
    ASSERT_TRUE(url);
    session_->setStartFromBeginning(true);
    EXPECT_EQ(session_->resumePosition(), 0);
    EXPECT_FALSE(session_->startFromBeginning());
    EXPECT_EQ(session_->resumePosition(), 2400);

    auto engine = VLNativeVideoPlayer::create();
    engines_->install(engine, VLVideoPlayerType::Native);
    session_->saveBookmark();
    session_->close(nullptr);
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(bookmarkRequests(), std::vector<std::string>{"DELETE -"});
    EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*session_->item()), 2400);
}

// The close while the service answers with its error document: the position stays on the device, the
// service's older copy in a page does not replace it, and it reaches the service once it answers again,
// so that another device resumes there.
TEST_F(PlaybackSessionTest, ACloseTheServiceDidNotTakeReachesItWhenItAnswersAgain) {
    session_->setItem(item(29));
    const auto url = open();
    ASSERT_TRUE(url);
    startEngine(*url);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(server_->bookmark(kUser, kSessionGuid), 29);
    seek(53.4);

    server_->setFaultMode(vantor::backend::FaultMode::ServiceError);
    int closed = 0;
    session_->close([&closed] { ++closed; });
    ASSERT_TRUE(networkIdle());
    settle(VLPlaybackSession::kCloseSettleDelay);
    EXPECT_EQ(closed, 1) << "the player closes as before";
    EXPECT_EQ(bookmarkRequests().back(), "DELETE 53");
    EXPECT_EQ(server_->bookmark(kUser, kSessionGuid), 29) << "not taken";
    auto cache = VLSharedBookmarkCache::sharedCache();
    EXPECT_EQ(cache->bookmarkPositionForAsset(*session_->item()), 53);

    server_->setFaultMode(vantor::backend::FaultMode::None);
    auto answered = std::make_shared<bool>(false);
    VLHTTPClient::sharedClient()->browseToPath("browse/movies-archive", 0, 30, std::nullopt, true, true,
                                               false, [answered](fnd::ErrorPtr, auto) { *answered = true; });
    ASSERT_TRUE(waitForNetwork([&] { return *answered; }, 15));
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(bookmarkRequests().back(), "POST 53");
    EXPECT_EQ(server_->bookmark(kUser, kSessionGuid), 53);
    EXPECT_EQ(cache->bookmarkPositionForAsset(*session_->item()), 53);
    EXPECT_FALSE(cache->unsentSeconds(kSessionGuid));
}

TEST_F(PlaybackSessionTest, EachRefusalIsReportedAsItsKind) {
    using F = VLPlaybackSessionFailure;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string event;
    };
    const auto reply = [](std::string body, int status) {
        return [body, status] { server_->setSessionReply(body, status); };
    };
    const std::vector<Case> cases{
        {"payment required", [this] { signIn("unpaid@example.com"); },
         "failed " + std::to_string(int(F::PaymentRequired)) + " "},
        {"service error with a message",
         [] { server_->setFaultMode(vantor::backend::FaultMode::ServiceError); },
         "failed " + std::to_string(int(F::RefusedWithMessage)) +
             " The service could not complete the request."},
        {"unauthorized", [] { apitest::storeSignIn("not-a-token"); },
         "failed " + std::to_string(int(F::SignInRefused)) + " "},
        {"a status with a message",
         reply("<result><status>refused</status><userMessage>Not here.</userMessage></result>", 200),
         "failed " + std::to_string(int(F::ServerMessage)) + " Not here."},
        {"a new sign-in", reply("<result><status>authenticate</status></result>", 200),
         "failed " + std::to_string(int(F::AuthenticationRequired)) + " "},
        {"no result", reply("<html><body>Bad gateway</body></html>", 200),
         "failed " + std::to_string(int(F::Unavailable)) + " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->setFaultMode(vantor::backend::FaultMode::None);
        server_->setSessionReply(std::nullopt);
        signIn(kUser);
        c.arrange();
        VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
        listener_->events.clear();
        session_->setItem(item(0));
        bool announced = false;
        auto observer = fnd::NotificationCenter::defaultCenter().addObserver(
            kVLNotificationAuthenticationRequired, nullptr,
            [&announced](const fnd::Notification&) { announced = true; });  // capture: this case's
        EXPECT_FALSE(open());
        ASSERT_TRUE(networkIdle());
        EXPECT_EQ(listener_->events, std::vector<std::string>{c.event});
        // A refused sign-in is announced by the client itself.
        EXPECT_EQ(announced, c.event == "failed " + std::to_string(int(F::AuthenticationRequired)) + " " ||
                                 c.event == "failed " + std::to_string(int(F::SignInRefused)) + " ");
        EXPECT_FALSE(session_->requestRunning());
    }

    // No stream to ask for: unavailable at once, without a request.
    listener_->events.clear();
    auto bare = item(0);
    bare->setValue("groupData", classtest::archived(classtest::group({})));
    session_->setItem(bare);
    const auto gets = server_->requests().size();
    session_->open(nullptr);
    EXPECT_EQ(listener_->events,
              std::vector<std::string>{"failed " + std::to_string(int(F::Unavailable)) + " "});
    EXPECT_EQ(server_->requests().size(), gets);
}

}  // namespace
