// The player screen against the local back end over TLS, on the manual clock, with an engine double in
// place of the on-device engine: the session set-up and each of its replies, the resume position,
// bookmarks on the clock and at pause, tear-down and resign, cue points, the end of the title, the
// controls through the driver, and the subtitle and audio choice.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "API/VLHTTPClient.h"
#include "AppTestSupport.h"
#include "Backend.h"
#include "BackendTestServer.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Sections/MoviePlayer/VLConvivaController.h"
#include "Sections/MoviePlayer/VLNativeVideoPlayer.h"
#include "Sections/MoviePlayer/VLVideoPlayerController.h"
#include "Utilities/VLAppEnvironment.h"
#include "Utilities/VLSharedBookmarkCache.h"
#include "app/API/ApiTestSupport.h"
#include "app/Model/ClassificationTestSupport.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "media/RemoteCommands.h"
#include "net/Reachability.h"
#include "security/PasswordStore.h"
#include "ui/AlertRegistry.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/Slider.h"
#include "ui/Window.h"

namespace {

using classtest::archived;
using classtest::content;
using classtest::group;

constexpr const char* kGuid = "archive-amber-harbour-1948";
constexpr const char* kHouseId = "VA-100007";
// In seconds: 7020 is 1 hour and 57 minutes. The credits mark at 6990 and the furthest seek at
// 7018 follow from it.
constexpr double kDuration = 7020;
constexpr const char* kUser = "demo@example.com";
constexpr const char* kDeviceId = "DEVICE-PLAYER";
const std::string kSessionPath = std::string("/tsoffice/client/ios/session/") + kGuid;

// The on-device engine as the screen sees it: set up with a URL and a position, moved by the test.
class FakeEngine : public VLVideoPlayer {
  public:
    std::string url;
    // Stays at -1 until the set-up is called, so a start at 0 can be told from no start at all.
    double initialPosition = -1;
    bool autoPlay = false;
    // One ordered list of play, pause, seek and tearDown, so tests can check what came last or
    // that nothing was called.
    std::vector<std::string> calls;
    double position = 0;
    double length = kDuration;

    // Records what the screen asks for and reports success, but does not tell the delegate that
    // the set-up is complete. That is left to setupComplete(), so a test can hold an engine in the
    // state between the two.
    bool setupVideoSession(const std::string& u, const std::string&, const std::string&, const std::string&,
                           const std::string&, double start, bool play,
                           const std::shared_ptr<VLItem>&) override {
        url = u;
        initialPosition = start;
        position = start;
        autoPlay = play;
        return true;
    }
    void tearDownSession() override { calls.push_back("tearDown"); }
    void play() override {
        calls.push_back("play");
        setRate(1);
    }
    void pause() override {
        calls.push_back("pause");
        setRate(0);
    }
    double currentPosition() const override { return position; }
    double duration() const override { return length; }
    void seekToTime(double seconds, std::function<void(bool)> completion) override {
        // The seconds are cut to a whole number, so a seek to 7018.0 is logged as "seek 7018".
        calls.push_back("seek " + std::to_string(int(seconds)));
        position = seconds;
        // Completes at once and within the call, so whatever the screen does after a seek has been
        // logged when seekToTime() returns.
        if (completion) completion(true);
    }
    void setupComplete() {
        // Reports the current position, not the one the set-up was given; a test that wants
        // another value sets position first.
        if (auto d = playerDelegate()) d->playerSetupComplete(position);
    }
};

// The container: what the player hands it.
class Container : public PlaybackDelegate, public CastingEventDelegate {
  public:
    std::vector<std::string> events;
    std::shared_ptr<VLItem> next;
    void cuePointHit(const std::shared_ptr<VLItem>& item, int countdown) override {
        // A cue without a following title is logged with "nil", for example "cue 15 nil" for a
        // countdown of 15.
        next = item;
        events.push_back("cue " + std::to_string(countdown) + " " + (item ? item->guid() : "nil"));
    }
    void dismissPlayer() override { events.push_back("dismiss"); }
};

// One back end serves the whole suite, while the screen, the window, the Core Data service and the
// engines are made anew for each test. Two clocks matter: network replies come in real time, and
// the screen's timers move only when a test advances the manual clock.
class PlayerScreenTest : public vtest::AppFixture {
  protected:
    PlayerScreenTest() : AppFixture(vtest::Queues::Threaded) {}
    static void SetUpTestSuite() { server_ = vtest::startBackend("player", stateDir_); }
    static void TearDownTestSuite() { vtest::stopBackend(server_, stateDir_); }

    void SetUp() override {
        AppFixture::SetUp();
        ::setenv("VANTOR_CA_FILE", server_->caFile().c_str(), 1);
        // The server outlives a single test, so faults, delays and the request log of the one
        // before are cleared here. The request counts in the tests depend on an empty log.
        server_->setFaultMode(vantor::backend::FaultMode::None);
        server_->setReplyDelay(std::chrono::milliseconds(0));
        server_->clearRequests();
        ui::Application::shared().resetForTesting();
        media::RemoteCommandCenter::shared().resetForTesting();
        VLSharedBookmarkCache::sharedCache()->resetCache();
        // Online, whatever an earlier test left: the alerts' wording depends on it.
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
        service_ = VLCoreDataService::create(VLCoreDataService::defaultConfiguration()).valueOr(nullptr);
        ASSERT_TRUE(service_);
        // The sign-in is stored before the shared client is made, so the client starts with the
        // user's credentials in place.
        signIn(kUser);
        VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
        VLDRMVideoPlayerViewController::registerNib();
        VLDRMVideoPlayerViewController::setNativePlayerFactory([this] {  // capture: test-owned engine list
            auto engine = std::make_shared<FakeEngine>();
            // The fixture keeps a strong reference, so a test can still read an engine's calls
            // after the screen has let it go. The size of the list tells how many sessions reached
            // an engine.
            engines_.push_back(engine);
            return engine;
        });
        window_ = ui::Window::create();
        window_->makeKeyAndVisible();
        container_ = std::make_shared<Container>();
    }
    void TearDown() override {
        // Skipped when the screen is already being torn down, as it is after a test has closed the
        // player itself.
        if (screen_ && !screen_->tearingDown()) screen_->tearDown();
        window_.reset();
        screen_.reset();
        engines_.clear();
        // The factory captures the fixture and must not outlive it.
        VLDRMVideoPlayerViewController::setNativePlayerFactory(nullptr);
        ui::Nib::unregisterNib(VLDRMVideoPlayerViewController::kNibName);
        // Replies are imported into the Core Data service, so no request may be running when it is
        // invalidated below.
        waitForNetwork([] { return clientIdle(); });
        if (service_) service_->invalidate();
        service_.reset();
        VLSharedBookmarkCache::sharedCache()->resetCache();
        media::RemoteCommandCenter::shared().resetForTesting();
        ui::Application::shared().resetForTesting();
        AppFixture::TearDown();
    }

    // Stores the device id, signs that same device in at the back end and then stores the user
    // name. Calling it again switches the user, as the "payment required" case does.
    void signIn(const std::string& user) {
        EXPECT_TRUE(
            sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount, kDeviceId));
        apitest::storeSignIn(server_->signInDevice(user, kDeviceId));
        EXPECT_TRUE(sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainUserNameAccount, user));
    }

    std::shared_ptr<VLItem> item(std::optional<std::string> sessionURL = std::nullopt,
                                 fnd::Value bookmark = {}) {
        auto it = VLItem::insertInManagedObjectContext(*service_->mainContext());
        it->setValue("itemID", std::string("C-") + kGuid);
        it->setValue("guid", std::string(kGuid));
        it->setValue("title", std::string("The Amber Harbour"));
        // Unless a test gives its own URL, the session request goes to the local back end, under
        // the path that count() and bookmarkPosts() look for.
        const std::string url =
            sessionURL.value_or(server_->baseURL() + kSessionPath + "?assetId=" + std::string(kHouseId));
        it->setValue("groupData", archived(group({content("video", "VTLM-HLS-FPS", url, kDuration)})));
        // An absent value leaves the attribute untouched, which is a title without a bookmark and
        // not one with a bookmark of 0.
        if (!bookmark.isAbsent()) it->setValue("bookmark", bookmark);
        return it;
    }

    // Shows the player in the window: it loads, appears and asks for its session.
    void open(const std::shared_ptr<VLItem>& asset, bool chained = false) {
        // The container takes both delegate roles. Opening again replaces the screen held here, so
        // a test closes a running session before it opens the next one.
        screen_ = VLVideoPlayerController::create(asset, container_, container_, chained);
        window_->setRootViewController(screen_);
        runUntilIdle();
    }
    // Real time for the back end; the manual clock stays.
    bool until(const std::function<bool()>& condition) {
        return waitForNetwork([&] { return condition(); }, 15);
    }
    // No request running, and what their replies started (imports, completions) is done.
    bool networkIdle() {
        return waitForNetwork([] { return clientIdle(); }, 15) && waitUntilQuiet(15);
    }
    // The newest engine, or null before the first one is made. The raw pointer stays valid while
    // engines_ holds the engine.
    FakeEngine* engine() { return engines_.empty() ? nullptr : engines_.back().get(); }
    std::size_t count(std::string_view method, const std::string& path) {
        return server_->requestCount(method, path);
    }
    // The bookmark traffic in the order the server saw it, as "POST 2431" or "DELETE 2440".
    // Session GETs are left out, and "-" stands for a request that carried no position.
    std::vector<std::string> bookmarkPosts() {
        std::vector<std::string> out;
        for (const auto& r : server_->requests())
            if (r.path == kSessionPath && (r.method == "POST" || r.method == "DELETE"))
                out.push_back(r.method + " " + r.param("bookmarkSecs").value_or("-"));
        return out;
    }
    static std::string alertText() {
        auto alert = ui::AlertRegistry::shared().topAlert();
        // Title and message are joined with "|", so an alert without a title starts with it. An
        // empty string means that no alert is up.
        return alert ? alert->alertTitle() + "|" + alert->alertMessage() : std::string();
    }
    // The engine has started and reported its set-up.
    void playing(double at) {
        // A failed ASSERT leaves only this helper and not the calling test, which goes on and may
        // report further failures.
        ASSERT_TRUE(until([&] { return engine() != nullptr; })) << alertText();
        // Position and duration have to be in place before the set-up is reported, because that
        // report saves the first bookmark. So playing(50) makes the screen post 50.
        engine()->position = at;
        screen_->durationChanged(kDuration);
        engine()->setupComplete();
        ASSERT_TRUE(networkIdle());
        runUntilIdle();
    }

    static vantor::backend::Server* server_;
    static std::filesystem::path stateDir_;
    std::shared_ptr<VLCoreDataService> service_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<VLVideoPlayerController> screen_;
    std::shared_ptr<Container> container_;
    std::vector<std::shared_ptr<FakeEngine>> engines_;
};

vantor::backend::Server* PlayerScreenTest::server_ = nullptr;
std::filesystem::path PlayerScreenTest::stateDir_;

TEST_F(PlayerScreenTest, TheSessionStartsTheEngineAtTheBookmarkAndSavesOnTheClock) {
    open(item(std::nullopt, fnd::Value(std::int64_t(2400))));
    ASSERT_TRUE(until([&] { return engine() != nullptr; })) << alertText();
    EXPECT_EQ(count("GET", kSessionPath), 1u);
    EXPECT_EQ(engine()->url, server_->baseURL() + "/streams/" + kGuid + "/master.m3u8");
    EXPECT_EQ(engine()->initialPosition, 2400);
    EXPECT_TRUE(engine()->autoPlay);
    // Appearing again starts nothing new.
    screen_->viewDidAppear(false);
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(count("GET", kSessionPath), 1u);

    // Nothing is stored or sent before the engine has set up, however long that takes.
    pass(61, 1);
    ASSERT_TRUE(networkIdle());
    EXPECT_TRUE(bookmarkPosts().empty());

    playing(2400);
    // The fraction is dropped and not rounded: 2431.7 is sent as 2431, and 2440.9 further down as
    // 2440.
    engine()->position = 2431.7;
    pass(30, 1);
    ASSERT_TRUE(networkIdle());
    screen_->pause();
    ASSERT_TRUE(networkIdle());
    // At set-up, 30 s later, and at the pause; the cache follows.
    const std::vector<std::string> expected{"POST 2400", "POST 2431", "POST 2431"};
    EXPECT_EQ(bookmarkPosts(), expected);
    EXPECT_EQ(server_->bookmark(kUser, kGuid), 2431);
    EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*screen_->assetItem()), 2431);
    // Paused: the timer has stopped.
    pass(60, 5);
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(bookmarkPosts().size(), 3u);

    // Done: one DELETE with the position, twice asked; both completions 2 s after its reply.
    engine()->position = 2440.9;
    int completions = 0;
    screen_->reset([&completions] { ++completions; });
    // A second reset while the first is under way sends no further DELETE, but its completion must
    // still be called.
    screen_->reset([&completions] { ++completions; });
    ASSERT_TRUE(networkIdle());
    runUntilIdle();
    EXPECT_EQ(completions, 0);
    // Moves the manual clock over the 2 s delay; before that, the count of completions is still 0.
    settle(2.0);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(bookmarkPosts().back(), "DELETE 2440");
    EXPECT_EQ(count("DELETE", kSessionPath), 1u);
    EXPECT_EQ(server_->bookmark(kUser, kGuid), 2440);
    // After the tear-down, pause and remote commands send nothing.
    screen_->pause();
    screen_->pauseCommand();
    ASSERT_TRUE(networkIdle());
    // The three POSTs and the one DELETE from above; nothing was added after the tear-down.
    EXPECT_EQ(bookmarkPosts().size(), 4u);
}

TEST_F(PlayerScreenTest, ADoneBeforeSetUpKeepsTheBookmark) {
    // A slow key server: the engine never reports its set-up before the user closes.
    open(item(std::nullopt, fnd::Value(std::int64_t(2400))));
    ASSERT_TRUE(until([&] { return engine() != nullptr; }));
    // An engine that is not set up has no usable position. Sending this 0 would wipe out the
    // stored 2400.
    engine()->position = 0;
    pass(31, 1);
    screen_->doneTapped();
    ASSERT_TRUE(networkIdle());
    settle(2.0);
    // The session is ended without a position, so neither the back end nor the cache is told of a
    // new one.
    EXPECT_EQ(bookmarkPosts(), std::vector<std::string>{"DELETE -"});
    EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*screen_->assetItem()), 2400);
    EXPECT_EQ(container_->events, std::vector<std::string>{"dismiss"});
}

TEST_F(PlayerScreenTest, AStopResumesTheNextSessionWhereTheUserStopped) {
    // A clean stop: within 1 s; a killed process: at most the 30 s of the bookmark period.
    open(item());
    playing(0);
    engine()->position = 95.4;
    pass(30, 1);
    // The back end has 95 from the periodic save at 95.4. The 23.8 s since then are what a killed
    // process would lose, within the 30 s of one period.
    engine()->position = 118.8;  // killed here: the back end has 95
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(server_->bookmark(kUser, kGuid), 95);
    screen_->doneTapped();
    ASSERT_TRUE(networkIdle());
    settle(2.0);
    EXPECT_EQ(server_->bookmark(kUser, kGuid), 118);

    // With the cache empty, the next start can only come from the item's bookmark, which is taken
    // from the back end.
    VLSharedBookmarkCache::sharedCache()->resetCache();
    open(item(std::nullopt, fnd::Value(std::int64_t(*server_->bookmark(kUser, kGuid)))));
    ASSERT_TRUE(until([&] { return engines_.size() == 2; }));
    // The position was saved as 118, so the loss is 0.8 s.
    EXPECT_LE(118.8 - engine()->initialPosition, 1.0);
    // A chained title starts from the beginning.
    screen_->tearDown();
    // The bookmark of 118 is given on purpose: the chained flag has to override it.
    open(item(std::nullopt, fnd::Value(std::int64_t(118))), true);
    ASSERT_TRUE(until([&] { return engines_.size() == 3; }));
    EXPECT_EQ(engine()->initialPosition, 0);
}

TEST_F(PlayerScreenTest, AnotherTitleOnTheSameScreenEndsTheRunningSessionFirst) {
    open(item());
    playing(50);
    auto* first = engine();
    // Hands the same item in again; even so, the running session is closed and a new one is set
    // up.
    screen_->startPlaybackWithItem(screen_->assetItem());
    ASSERT_TRUE(until([&] {
        auto posts = bookmarkPosts();
        return !posts.empty() && posts.back().rfind("DELETE", 0) == 0;
    }));
    ASSERT_TRUE(networkIdle());
    runUntilIdle();
    // The DELETE with the position has gone out; the new engine waits for its 2 s.
    EXPECT_EQ(bookmarkPosts().back(), "DELETE 50");
    EXPECT_EQ(first->calls.back(), "tearDown");
    // Still one engine, as the manual clock has not moved since the reply. The second is made only
    // once the delay has passed.
    EXPECT_EQ(engines_.size(), 1u);
    settle(2.0);
    EXPECT_EQ(engines_.size(), 2u);
    // The second session resumes at the position the first one saved when it was closed.
    EXPECT_EQ(engine()->initialPosition, 50);
    EXPECT_EQ(screen_->currentVideoPlayer().get(), engine());
}

TEST_F(PlayerScreenTest, SessionRepliesGiveTheirAlertsAndLeaveNoEngine) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<std::shared_ptr<VLItem>()> asset;
        std::string alert;  // title|message; empty: none
        std::string analytics;
    };
    auto standard = [this] { return item(); };
    const std::vector<Case> cases{
        {"payment required", [this] { signIn("unpaid@example.com"); }, standard,
         "|Please update your payment information to activate your subscription. Go to your settings on",
         "Payment required."},
        {"service error with a message",
         [] { server_->setFaultMode(vantor::backend::FaultMode::ServiceError); }, standard,
         "|The service could not complete the request.", "Playback failed."},
        {"unauthorized", [] { apitest::storeSignIn("not-a-token"); }, standard, "", ""},
        {"transport error", [] {},
         [this] { return item("https://127.0.0.1:1/tsoffice/client/ios/session/x"); },
         "Error|We are sorry, but the selected video is currently unavailable.", "Playback failed."},
        {"no stream", [] {},
         [this] {
             // A group without any content leaves the screen no session URL to ask for. The
             // expected alert is the same as for a failed connection.
             auto it = item();
             it->setValue("groupData", archived(group({})));
             return it;
         },
         "Error|We are sorry, but the selected video is currently unavailable.", "Playback failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engines_.clear();
        // Faults and sign-in are put right first and the case is arranged after that, so each case
        // differs from a working session in one thing only.
        server_->setFaultMode(vantor::backend::FaultMode::None);
        signIn(kUser);
        c.arrange();
        // Made after the arrangement, so the client works with the sign-in the case has just
        // stored.
        VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
        open(c.asset());
        // The reply's import finishes on its own time: wait for what the case shows.
        if (!c.alert.empty()) {
            EXPECT_TRUE(until([] { return !alertText().empty(); }));
        }
        ASSERT_TRUE(networkIdle());
        runUntilIdle();
        EXPECT_TRUE(engines_.empty());
        // The type has to fall back to None, or the screen would take the failed session for a
        // running one.
        EXPECT_EQ(screen_->currentVideoPlayerType(), VLVideoPlayerType::None)
            << "a new sign-in sets up again";
        const std::string shown = alertText();
        if (c.alert.empty())
            EXPECT_EQ(shown, "");
        else
            EXPECT_EQ(shown.substr(0, c.alert.size()), c.alert);
        // Dismissing the alert closes the player and frees the slot.
        if (auto alert = std::dynamic_pointer_cast<ui::AlertView>(ui::AlertRegistry::shared().topAlert())) {
            // Cleared so that the single "dismiss" checked below can only come from closing this
            // alert.
            container_->events.clear();
            alert->dismissWithClickedButtonIndex(0, false);
            runUntilIdle();
            EXPECT_FALSE(screen_->errorAlert());
            EXPECT_EQ(container_->events, std::vector<std::string>{"dismiss"});
        }
        ASSERT_TRUE(networkIdle());
        // Longer than the 2 s delay after a session ends, so nothing left over from this case runs
        // into the next.
        settle(2.5);
    }
}

TEST_F(PlayerScreenTest, TheCreditsCuePointHandsTheNextTitleToTheContainer) {
    open(item());
    playing(0);
    // The back end puts the credits 30 s before the end.
    engine()->position = kDuration - 30 - 0.4;
    pass(2, 1);
    EXPECT_TRUE(container_->events.empty());
    engine()->position = kDuration - 30 + 0.2;
    pass(1, 1);
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(container_->events, std::vector<std::string>{"cue 15 nil"});
    // Only 3 s have passed since the set-up, too few for the 30 s timer, so this POST comes from
    // the cue point itself.
    EXPECT_EQ(bookmarkPosts().back(), "POST " + std::to_string(int(kDuration - 30)));
    // Back and forth over it: fired once.
    engine()->position = 100;
    pass(1, 1);
    // Position 7010 lies past the cue point again, after a jump back to 100.
    engine()->position = kDuration - 10;
    pass(1, 1);
    EXPECT_EQ(container_->events.size(), 1u);
    // The end of the title counts as watched and hands over to the countdown.
    screen_->playerReachedEnd();
    EXPECT_EQ(container_->events.back(), "cue 15 nil");
    // Stores the full 7020 s, although the engine's position was last set to 7010.
    EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*screen_->assetItem()),
              std::int64_t(kDuration));
}

TEST_F(PlayerScreenTest, ControlsHideAfterSixSecondsAndSeekWithinTheTitle) {
    open(item());
    playing(600);
    ui::Driver driver(ui::Application::shared());
    // The rate is reported by hand. Playing starts the wait after which the controls hide.
    screen_->playerRateChanged(1);
    EXPECT_FALSE(screen_->controlsHidden());
    pass(6.1, 0.5);
    EXPECT_TRUE(screen_->controlsHidden());
    screen_->tapGestureRecognizerTriggered();
    EXPECT_FALSE(screen_->controlsHidden());
    screen_->timerUpdate();
    // This label shows the whole length, 7020 s, and durationLabel the position, 600 s. The time
    // left would have been 1:47:00.
    EXPECT_EQ(screen_->timeRemainingLabel()->text(), "1:57:00");
    EXPECT_EQ(screen_->durationLabel()->text(), "10:00");

    // Dragging to the end seeks 2 s before it; the cache follows the drag only after set-up.
    auto slider = screen_->seekSlider();
    slider->setValue(kDuration);
    // The three calls follow the order of a real drag: finger down, slider moved, finger lifted.
    // The seek must be followed by a play, so playback goes on after the drag.
    screen_->seekBarTouched();
    screen_->seekBarChanged();
    screen_->seekBarDoneSeeking();
    runUntilIdle();
    EXPECT_EQ(engine()->calls.back(), "play");
    EXPECT_NE(std::find(engine()->calls.begin(), engine()->calls.end(), "seek 7018"), engine()->calls.end());

    // Pause over 30 s: play renews the session first; a shorter one plays at once.
    const auto gets = count("GET", kSessionPath);
    ASSERT_TRUE(driver.tap(ui::Query::id("playPauseButton"))) << driver.lastError();
    EXPECT_EQ(screen_->userPlayerState(), VLUserPlayerState::Paused);
    // One second over the limit, so this pause counts as long.
    pass(31, 1);
    engine()->calls.clear();
    ASSERT_TRUE(driver.tap(ui::Query::id("playPauseButton"))) << driver.lastError();
    // Checked before any waiting: the tap itself must not start the engine, which would play on
    // the old session.
    EXPECT_TRUE(engine()->calls.empty()) << "waits for the renewed session";
    ASSERT_TRUE(until([&] { return !engine()->calls.empty(); })) << alertText();
    EXPECT_EQ(count("GET", kSessionPath), gets + 1);
    EXPECT_EQ(engine()->calls, std::vector<std::string>{"play"}) << alertText();
    EXPECT_EQ(engines_.size(), 1u) << "the engine stays";
    ASSERT_TRUE(driver.tap(ui::Query::id("playPauseButton")));
    pass(29, 1);  // the taps themselves take a moment of the clock
    // Drops the pause of the tap before, so the list holds only what the next tap causes. This
    // time play must be there at once.
    engine()->calls.clear();
    ASSERT_TRUE(driver.tap(ui::Query::id("playPauseButton")));
    EXPECT_EQ(engine()->calls, std::vector<std::string>{"play"});

    // Minutes are padded only when hours are shown: 307 s gives "5:07", and 3907 s, an hour more,
    // gives "1:05:07".
    for (auto [seconds, text] : std::vector<std::pair<int, std::string>>{
             {0, "0:00"}, {59, "0:59"}, {307, "5:07"}, {3599, "59:59"}, {3600, "1:00:00"}, {3907, "1:05:07"}})
        EXPECT_EQ(VLDRMVideoPlayerViewController::timeStringFromSeconds(seconds), text);

    ASSERT_TRUE(driver.tap(ui::Query::id("doneButton"))) << driver.lastError();
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(count("DELETE", kSessionPath), 1u);
}

TEST_F(PlayerScreenTest, ResigningActiveSavesUnderABackgroundTaskThatEndsItself) {
    open(item());
    playing(300);
    auto& app = ui::Application::shared();
    fnd::NotificationCenter::defaultCenter().post(ui::kApplicationWillResignActiveNotification);
    const auto first = screen_->bookmarkBackgroundTask();
    // The task is open while the save is still on its way, so the system gives the app time to
    // finish it in the background.
    EXPECT_NE(first, ui::kBackgroundTaskInvalid);
    EXPECT_EQ(screen_->userPlayerState(), VLUserPlayerState::Paused);
    // A second resign before the post returns ends the first task.
    fnd::NotificationCenter::defaultCenter().post(ui::kApplicationWillResignActiveNotification);
    // One task after two notifications: the first was ended when the second began, so none is left
    // without an owner.
    EXPECT_EQ(app.backgroundTaskCount(), 1u);
    ASSERT_TRUE(networkIdle());
    runUntilIdle();
    // The reply to the save ends the task without any call from the test.
    EXPECT_EQ(app.backgroundTaskCount(), 0u);
    EXPECT_EQ(screen_->bookmarkBackgroundTask(), ui::kBackgroundTaskInvalid);
    EXPECT_EQ(server_->bookmark(kUser, kGuid), 300);
}

TEST_F(PlayerScreenTest, TheServerSettingsAndThePickerChooseTheTracks) {
    struct Case {
        std::optional<std::string> setting;
        std::optional<std::string> subtitle;
    };
    // The full values with a suffix are taken over unchanged. "NONE", a bare language code, an
    // empty string and an absent setting all mean no subtitle.
    for (const auto& c : std::vector<Case>{{"sv_vtlm", "sv_vtlm"},
                                           {"en_vantorsolara", "en_vantorsolara"},
                                           {"NONE", std::nullopt},
                                           {"sv", std::nullopt},
                                           {"", std::nullopt},
                                           {std::nullopt, std::nullopt}})
        EXPECT_EQ(VLDRMVideoPlayerViewController::subtitleFromServerSetting(c.setting), c.subtitle)
            << c.setting.value_or("(absent)");

    // The back end's remembered choice reaches the defaults when the screen loads.
    VLHTTPClient::sharedClient()->updateSettings(
        fnd::Dictionary{{"subtitle", "sv_vtlm"}, {"audioTrack", "Svenska"}}, nullptr);
    ASSERT_TRUE(networkIdle());
    open(item());
    // The defaults are filled from a reply of the back end, so the test waits for the key to
    // appear and does not read it right after opening.
    ASSERT_TRUE(until([&] {
        return fnd::UserDefaults::standard().stringForKey(kVLLastSelectedSubtitleDefaultsKey).has_value();
    }));
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey(kVLLastSelectedSubtitleDefaultsKey), "sv_vtlm");
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey(kVLLastSelectedAudioTrackDefaultsKey), "Svenska");

    // The picker's choice: none for subtitles goes to the back end as "none", escaped values intact.
    auto picker = SubtitleAndAudioCollectionViewController::makeWithVLMediaSubtitles({}, {}, "", "");
    screen_->subtitleAndAudioViewControllerDidSelect(*picker, "", "Dub <A&B>");
    ASSERT_TRUE(networkIdle());
    const auto settings = server_->settings(kUser);
    EXPECT_EQ(settings.at("subtitle"), "none");
    // The characters "<", "&" and ">" have to survive the way to the back end, so the value is
    // compared as the server stored it.
    EXPECT_EQ(settings.at("audioTrack"), "Dub <A&B>");
    // Passes if the key is absent or holds an empty string; the earlier "sv_vtlm" must not be left
    // there.
    EXPECT_FALSE(fnd::UserDefaults::standard().stringForKey(kVLLastSelectedSubtitleDefaultsKey).has_value() &&
                 !fnd::UserDefaults::standard().stringForKey(kVLLastSelectedSubtitleDefaultsKey)->empty());
}

}  // namespace
