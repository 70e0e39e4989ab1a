// The engine switch without a screen, with the real on-device engine against the local back end over
// TLS, on the manual clock: the device chosen when no receiver is ready, one engine per session, a new
// title closing the running session first (only the last of two asked for starts), nothing to cast,
// and an engine that will not set up.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "GoogleCast/VLCastManager.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Model/VLSharedBookmarkCache.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLPlaybackEngineSwitch.h"
#include "MoviePlayer/VLPlaybackSession.h"
#include "SignedInBackendFixture.h"
#include "Utilities/VLAppEnvironment.h"
#include "app/model/API/ApiTestSupport.h"
#include "app/model/Model/ClassificationTestSupport.h"
#include "net/Reachability.h"
#include "security/PasswordStore.h"
#include "ui/Application.h"
#include "ui/View.h"

namespace {

constexpr const char* kFirstGuid = "archive-amber-harbour-1948";
constexpr const char* kSecondGuid = "archive-broken-compass-1985";

// The player as the switch sees it: real engines hosted in a view, every move written down.
class SwitchPlayer : public VLPlaybackEngineSwitchListener, public VLCastVideoPlayerDelegate {
  public:
    std::weak_ptr<VLPlaybackEngineSwitch> engines;
    std::shared_ptr<ui::View> view = ui::View::create(gfx::Rect{0, 0, 320, 180});
    std::vector<std::string> moves;
    std::vector<std::shared_ptr<VLNativeVideoPlayer>> made;
    bool refuseEngine = false;
    int setUps = 0;

    std::shared_ptr<VLVideoPlayer> engineSwitchMakeDeviceEngine() override {
        moves.push_back("make");
        if (refuseEngine) return std::make_shared<RefusingEngine>();
        auto engine = VLNativeVideoPlayer::create();
        engine->setPlayerLayerView(view);
        engine->setPlayerDelegate(delegate);
        made.push_back(engine);
        return engine;
    }
    std::shared_ptr<VLCastVideoPlayerDelegate> engineSwitchReceiverDelegate() override { return nullptr; }
    bool engineSwitchWantsToPlay() const override { return false; }
    void engineSwitchWantsDevice() override {
        moves.push_back("wants device");
        if (auto switcher = engines.lock()) switcher->startOnDevice();
    }
    void engineSwitchWillCloseDevice() override { moves.push_back("close"); }
    void engineSwitchLeavingReceiver() override { moves.push_back("leaving receiver"); }
    void engineSwitchWillStartOnDevice(const fnd::URL& url) override {
        moves.push_back("start " + url.path());
    }
    void engineSwitchStartedOnDevice(double position) override {
        moves.push_back("started " + std::to_string(int(position)));
    }
    void engineSwitchLeavingDevice() override { moves.push_back("leaving device"); }
    void engineSwitchWillStartOnReceiver() override { moves.push_back("receiver"); }
    void engineSwitchStartedOnReceiver(VLCastManager&) override { moves.push_back("on receiver"); }
    void engineSwitchFailed() override { moves.push_back("failed"); }
    void engineSwitchReceiverFailed(bool backToDevice) override {
        moves.push_back(std::string("receiver failed ") + (backToDevice ? "back" : "close"));
    }
    void engineSwitchClose() override { moves.push_back("close player"); }

    // The engines' set-up reports.
    struct Delegate : VLVideoPlayerDelegate {
        int* setUps = nullptr;
        void playerSetupComplete(double) override { ++*setUps; }
    };
    std::shared_ptr<Delegate> delegate = [this] {  // capture: the player owns the delegate
        auto d = std::make_shared<Delegate>();
        d->setUps = &setUps;
        return d;
    }();

  private:
    // An engine that cannot take the stream.
    class RefusingEngine : public VLVideoPlayer {
      public:
        bool setupVideoSession(const std::string&, const std::string&, const std::string&, const std::string&,
                               const std::string&, double, bool, const std::shared_ptr<VLItem>&) override {
            return false;
        }
    };
};

// What the session tells the player: its failures.
class SessionFailures : public VLPlaybackSessionListener {
  public:
    std::vector<std::string> failures;
    void playbackSessionFailed(VLPlaybackSessionFailure failure, const std::string&) override {
        failures.push_back("failed " + std::to_string(int(failure)));
    }
    void playbackSessionReachedCuePoint(const std::string&, double) override {}
};

// The cast manager without a receiver: it records what the switch loads on it; the test moves its state.
class SwitchCastManager : public VLCastManager {
  public:
    static std::shared_ptr<SwitchCastManager> make() {
        return std::shared_ptr<SwitchCastManager>(new SwitchCastManager());
    }
    bool setupVideoSession(const std::string& url, const std::string&, const std::string& title,
                           const std::string& subtitle, const std::string&, double start, bool,
                           const std::shared_ptr<VLItem>&) override {
        loads.push_back(url + " | " + title + " | " + subtitle + " | " + std::to_string(int(start)));
        return !refuseLoad;
    }
    void tearDownSession() override {}
    void state(VLCastState value) { setCastState(value); }
    std::vector<std::string> loads;
    bool refuseLoad = false;

  private:
    SwitchCastManager() = default;
};

class PlaybackEngineSwitchTest : public vtest::SignedInBackendFixture<PlaybackEngineSwitchTest> {
  public:
    static constexpr const char* kBackendName = "switch";
    static constexpr const char* kDevice = "DEVICE-SWITCH";

  protected:
    void SetUp() override {
        SignedInBackendFixture::SetUp();
        VLAppEnvironment::current().setCastManager(nullptr);
        makeSwitch();
    }
    void TearDown() override {
        dropSwitch();
        VLAppEnvironment::current().setCastManager(nullptr);
        SignedInBackendFixture::TearDown();
    }
    // A new player: its switch, session and listener.
    void makeSwitch() {
        engines_ = std::make_shared<VLPlaybackEngineSwitch>();
        session_ = VLPlaybackSession::create(engines_);
        player_ = std::make_shared<SwitchPlayer>();
        player_->engines = engines_;
        engines_->setListener(player_);
    }
    void dropSwitch() {
        if (session_) session_->end();
        if (auto engine = engines_ ? engines_->device() : nullptr) engine->tearDownSession();
        session_.reset();
        engines_.reset();
        player_.reset();
    }
    // The receiver's state as its cast manager reports it, told to the switch.
    void castState(SwitchCastManager& manager, VLCastState state) {
        manager.state(state);
        engines_->castStateChanged();
    }
    // A new switch, no receiver in reach, asks on the device for the first title's session while the
    // back end holds every reply.
    void chooseWithRepliesHeld(const std::shared_ptr<SwitchCastManager>& manager) {
        dropSwitch();
        makeSwitch();
        manager->state(VLCastState::Idle);
        VLAppEnvironment::current().setCastManager(manager);
        server_->clearRequests();
        session_->setItem(episode(true, 300));
        server_->setReplyDelay(std::chrono::milliseconds(60'000));
        engines_->choose();
    }

    std::shared_ptr<VLItem> item(const std::string& guid, const std::string& asset,
                                 std::int64_t bookmark = 0) {
        auto it = VLItem::insertInManagedObjectContext(*service_->mainContext());
        it->setValue("itemID", "C-" + guid);
        it->setValue("guid", guid);
        it->setValue("title", guid);
        it->setValue(
            "groupData",
            classtest::archived(classtest::group({classtest::content(
                "video", "VTLM-HLS-FPS",
                server_->baseURL() + "/tsoffice/client/ios/session/" + guid + "?assetId=" + asset, 7020)})));
        it->setValue("bookmark", fnd::Value(bookmark));
        return it;
    }
    // An episode with a stream for the device (unless `onDevice` is false) and one for a receiver.
    std::shared_ptr<VLItem> episode(bool onDevice, std::int64_t bookmark) {
        auto it = item(kFirstGuid, "VA-100007", bookmark);
        fnd::Array contents;
        if (onDevice)
            contents.push_back(classtest::content(
                "video", "VTLM-HLS-FPS", server_->baseURL() + sessionPath(kFirstGuid) + "?assetId=VA-100007",
                7020));
        contents.push_back(
            classtest::content("video", "VTLM-SMOOTH-PlayReady", "https://cast.example/ss/Manifest", 7020));
        it->setValue("groupData", classtest::archived(classtest::group(std::move(contents))));
        it->setValue("series", std::string("Amber Harbour"));
        it->setValue("season", std::string("1"));
        it->setValue("episode", std::string("The Lantern Room"));
        it->setValue("episodeInSeason", std::int64_t(2));
        return it;
    }
    static std::string sessionPath(const std::string& guid) { return "/tsoffice/client/ios/session/" + guid; }
    // The DELETEs of a title's session, oldest first, each with the position it carried ("-": none).
    std::vector<std::string> deletes(const std::string& guid) const {
        std::vector<std::string> found;
        for (const auto& request : server_->requests())
            if (request.method == "DELETE" && request.path == sessionPath(guid))
                found.push_back(request.param("bookmarkSecs").value_or("-"));
        return found;
    }
    bool has(const std::string& move) const {
        return std::find(player_->moves.begin(), player_->moves.end(), move) != player_->moves.end();
    }

    std::shared_ptr<VLPlaybackEngineSwitch> engines_;
    std::shared_ptr<VLPlaybackSession> session_;
    std::shared_ptr<SwitchPlayer> player_;
};

TEST_F(PlaybackEngineSwitchTest, TheDeviceThenAnotherTitleOnANewEngine) {
    session_->setItem(item(kFirstGuid, "VA-100007", 600));
    engines_->choose();
    EXPECT_EQ(engines_->type(), VLVideoPlayerType::Native);
    ASSERT_TRUE(waitForNetwork([&] { return has("started 600"); }, 15)) << player_->moves.size();
    ASSERT_TRUE(waitForNetwork([&] { return player_->setUps == 1; }, 30));
    const std::vector<std::string> first{"wants device", "leaving receiver",
                                         "start /streams/" + std::string(kFirstGuid) + "/master.m3u8", "make",
                                         "started 600"};
    EXPECT_EQ(player_->moves, first);
    ASSERT_EQ(player_->made.size(), 1u);
    EXPECT_TRUE(engines_->onDevice());
    EXPECT_EQ(engines_->device(), player_->made.front());
    EXPECT_DOUBLE_EQ(engines_->device()->currentPosition(), 600);
    // Once per type.
    engines_->startOnDevice();
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(server_->requestCount("GET", sessionPath(kFirstGuid)), 1u);

    // Two titles asked for in a row: the running session closes once, and only the last one starts.
    engines_->setSetupDone(true);
    player_->moves.clear();
    engines_->playItem(item(kFirstGuid, "VA-100007"));
    engines_->playItem(item(kSecondGuid, "VA-100008"));
    EXPECT_FALSE(engines_->device()) << "the engine goes at once";
    ASSERT_TRUE(networkIdle());
    settle(VLPlaybackSession::kCloseSettleDelay);
    ASSERT_TRUE(waitForNetwork([&] { return player_->made.size() == 2u && player_->setUps == 2; }, 30));
    EXPECT_EQ(server_->requestCount("DELETE", sessionPath(kFirstGuid)), 1u);
    EXPECT_EQ(server_->requestCount("GET", sessionPath(kFirstGuid)), 1u);
    EXPECT_EQ(server_->requestCount("GET", sessionPath(kSecondGuid)), 1u);
    EXPECT_EQ(session_->item()->guid(), kSecondGuid);
    EXPECT_EQ(std::count(player_->moves.begin(), player_->moves.end(), "make"), 1);
    EXPECT_EQ(engines_->device(), player_->made.back());
    EXPECT_EQ(server_->bookmark(kUser, kFirstGuid), 600);
}

TEST_F(PlaybackEngineSwitchTest, NothingToPlayOrToCastIsAFailure) {
    // An engine that will not take the stream: it goes, and the next set-up may start again.
    session_->setItem(item(kFirstGuid, "VA-100007"));
    player_->refuseEngine = true;
    engines_->startOnDevice();
    ASSERT_TRUE(waitForNetwork([&] { return has("failed"); }, 15));
    EXPECT_FALSE(engines_->current());
    EXPECT_FALSE(engines_->device());
    EXPECT_EQ(engines_->type(), VLVideoPlayerType::None);

    // No stream for a receiver and nothing cast: the type stays and nothing closes.
    player_->refuseEngine = false;
    player_->moves.clear();
    engines_->startOnDevice();
    ASSERT_TRUE(waitForNetwork([&] { return player_->setUps == 1; }, 30));
    player_->moves.clear();
    engines_->startOnReceiver();
    EXPECT_EQ(player_->moves, std::vector<std::string>{"failed"});
    EXPECT_EQ(engines_->type(), VLVideoPlayerType::Native);
    EXPECT_TRUE(engines_->onDevice());
    // Without a receiver, its state changes move nothing.
    engines_->castStateChanged();
    EXPECT_TRUE(engines_->onDevice());
}

// A ready receiver takes the title once the device's session has closed with its position; when it
// goes the device comes back 2 s later, or the player closes without a stream for the device.
TEST_F(PlaybackEngineSwitchTest, TheReceiverTakesOverAfterTheDevicesCloseAndGivesBack) {
    auto manager = SwitchCastManager::make();
    VLAppEnvironment::current().setCastManager(manager);
    session_->setItem(episode(true, 300));
    engines_->choose();
    ASSERT_TRUE(waitForNetwork([&] { return player_->setUps == 1; }, 30));
    engines_->setSetupDone(true);
    auto finished = std::make_shared<int>(0);
    engines_->device()->seekToTime(312.4, [finished](bool done) { *finished = done ? 1 : 2; });
    ASSERT_TRUE(waitForNetwork([&] { return *finished != 0; }, 15));

    player_->moves.clear();
    castState(*manager, VLCastState::Connected);
    EXPECT_EQ(engines_->type(), VLVideoPlayerType::Chromecast);
    EXPECT_FALSE(engines_->device()) << "the device's engine goes at once";
    EXPECT_TRUE(manager->loads.empty()) << "the receiver waits for the DELETE";
    ASSERT_TRUE(networkIdle());
    settle(VLPlaybackSession::kCloseSettleDelay);
    EXPECT_EQ(server_->bookmark(kUser, kFirstGuid), 312);
    EXPECT_EQ(manager->loads,
              std::vector<std::string>{
                  "https://cast.example/ss/Manifest | Amber Harbour | Season 1 / Episode 2 | 312"});
    EXPECT_EQ(player_->moves,
              (std::vector<std::string>{"leaving device", "close", "receiver", "on receiver"}));
    EXPECT_TRUE(engines_->onReceiver());
    EXPECT_EQ(manager->currentCastingItem(), session_->item());
    // Once per type.
    engines_->castStateChanged();
    EXPECT_EQ(manager->loads.size(), 1u);

    // The receiver goes: nothing to save until the next engine sets up; the device 2 s later.
    engines_->setSetupDone(true);
    player_->moves.clear();
    castState(*manager, VLCastState::Idle);
    EXPECT_FALSE(engines_->setupDone());
    settle(VLPlaybackEngineSwitch::kBackToDeviceDelay - 0.1);
    EXPECT_TRUE(player_->moves.empty());
    settle(0.1);
    ASSERT_TRUE(waitForNetwork([&] { return player_->setUps == 2; }, 30));
    EXPECT_EQ(player_->moves.front(), "wants device");
    EXPECT_TRUE(engines_->onDevice());
    EXPECT_EQ(manager->currentCastingItem(), nullptr) << "the receiver is let go";
    EXPECT_EQ(server_->requestCount("GET", sessionPath(kFirstGuid)), 2u);

    // A receiver that will not load the title: back to the device.
    manager->refuseLoad = true;
    player_->moves.clear();
    castState(*manager, VLCastState::Connected);
    ASSERT_TRUE(networkIdle());
    settle(VLPlaybackSession::kCloseSettleDelay);
    ASSERT_TRUE(waitForNetwork([&] { return player_->setUps == 3; }, 30));
    EXPECT_TRUE(has("receiver failed back"));
    EXPECT_TRUE(engines_->onDevice());

    // Without a stream for the device the player closes 0.5 s after the receiver goes.
    session_->setItem(episode(false, 0));
    player_->moves.clear();
    castState(*manager, VLCastState::Idle);
    settle(VLPlaybackEngineSwitch::kCloseWithoutStreamDelay);
    EXPECT_EQ(player_->moves, std::vector<std::string>{"close player"});
    VLAppEnvironment::current().setCastManager(nullptr);
}

// The receiver goes and comes back while the DELETE of the first hand-over is out: the second cast
// loads the title at once (the device has nothing left to close), and the first one's close, when it
// completes, loads nothing more; the session the device asked for meanwhile starts no engine and is
// ended, without a position.
TEST_F(PlaybackEngineSwitchTest, AStaleDeviceCloseDoesNotLoadTheReceiverAgain) {
    auto manager = SwitchCastManager::make();
    VLAppEnvironment::current().setCastManager(manager);
    session_->setItem(episode(true, 300));
    engines_->choose();
    ASSERT_TRUE(waitForNetwork([&] { return player_->setUps == 1; }, 30));
    engines_->setSetupDone(true);

    // Every reply is held from here: the first hand-over's DELETE, then the device's new session.
    server_->setReplyDelay(std::chrono::milliseconds(60'000));
    castState(*manager, VLCastState::Connected);
    castState(*manager, VLCastState::Idle);
    settle(VLPlaybackEngineSwitch::kBackToDeviceDelay);
    EXPECT_EQ(engines_->type(), VLVideoPlayerType::Native) << "the device asks for a session";
    castState(*manager, VLCastState::Connected);
    EXPECT_EQ(manager->loads.size(), 1u);

    server_->setReplyDelay(std::chrono::milliseconds(0));
    ASSERT_TRUE(networkIdle());
    settle(VLPlaybackSession::kCloseSettleDelay);
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(manager->loads.size(), 1u) << "loaded once";
    EXPECT_TRUE(engines_->onReceiver());
    EXPECT_EQ(player_->made.size(), 1u);
    // The hand-over's DELETE is released together with the reply that makes the late session's DELETE:
    // the back end may handle either one first.
    auto ended = deletes(kFirstGuid);
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, (std::vector<std::string>{"-", "300"}))
        << "the hand-over's, with the position, and the late session's, without";
    VLAppEnvironment::current().setCastManager(nullptr);
}

// The session asked for on the device is answered after the engines moved on: nothing will play it, and
// with nothing on the device nothing else would end it, so it is ended with a DELETE without a position
// (the resume point stays as the hand-over left it). A refusal set nothing up and is not answered.
TEST_F(PlaybackEngineSwitchTest, ASessionAnsweredAfterTheEnginesMovedOnIsEnded) {
    auto manager = SwitchCastManager::make();
    struct Case {
        const char* name;
        std::function<void()> moveOn;
        std::optional<std::string> reply;  // nothing: the back end's own session
        std::vector<std::string> firstEnded;
        const char* playing;  // the title the device plays in the end, if any
    };
    const std::string refusal = "<result><status>refused</status></result>";
    const std::vector<Case> cases{
        {"to a receiver", [&] { castState(*manager, VLCastState::Connected); }, std::nullopt, {"-"}, nullptr},
        {"to another title",
         [&] { engines_->playItem(item(kSecondGuid, "VA-100008")); },
         std::nullopt,
         {"-"},
         kSecondGuid},
        {"to a receiver, refused",
         [&] { castState(*manager, VLCastState::Connected); },
         refusal,
         {},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->setSessionReply(c.reply, 200);
        chooseWithRepliesHeld(manager);
        ASSERT_TRUE(session_->requestRunning());
        c.moveOn();

        server_->setReplyDelay(std::chrono::milliseconds(0));
        if (c.playing) {
            ASSERT_TRUE(waitForNetwork([&] { return player_->setUps == 1; }, 30));
        }
        ASSERT_TRUE(networkIdle());
        settle(VLPlaybackSession::kCloseSettleDelay);
        ASSERT_TRUE(networkIdle());
        server_->setSessionReply(std::nullopt);
        EXPECT_EQ(deletes(kFirstGuid), c.firstEnded);
        EXPECT_EQ(player_->made.size(), c.playing ? 1u : 0u);
        if (c.playing) {
            EXPECT_EQ(session_->item()->guid(), c.playing);
            EXPECT_TRUE(deletes(c.playing).empty()) << "the session it plays stays";
        } else {
            EXPECT_TRUE(engines_->onReceiver());
        }
        EXPECT_EQ(ui::Application::shared().backgroundTaskCount(), 0u);
    }
    VLAppEnvironment::current().setCastManager(nullptr);
}

// A late answer for the title the device asks for again (the receiver came and went, or the same title
// was chosen again) is the session the device goes on to play: only its own close ends it.
TEST_F(PlaybackEngineSwitchTest, ALateSessionOfTheTitleTheDeviceAsksForAgainIsLeftToTheDevice) {
    auto manager = SwitchCastManager::make();
    struct Case {
        const char* name;
        std::function<void()> moveOnAndBack;
    };
    const std::vector<Case> cases{
        {"a receiver came and went",
         [&] {
             castState(*manager, VLCastState::Connected);
             castState(*manager, VLCastState::Idle);
             settle(VLPlaybackEngineSwitch::kBackToDeviceDelay);
         }},
        {"the same title again", [&] { engines_->playItem(episode(true, 300)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chooseWithRepliesHeld(manager);
        c.moveOnAndBack();
        EXPECT_EQ(engines_->type(), VLVideoPlayerType::Native) << "the device asks again";

        server_->setReplyDelay(std::chrono::milliseconds(0));
        ASSERT_TRUE(waitForNetwork([&] { return player_->setUps == 1; }, 30));
        ASSERT_TRUE(networkIdle());
        EXPECT_EQ(server_->requestCount("GET", sessionPath(kFirstGuid)), 2u);
        EXPECT_TRUE(deletes(kFirstGuid).empty());
        EXPECT_EQ(player_->made.size(), 1u);
        EXPECT_TRUE(engines_->onDevice());
    }
    VLAppEnvironment::current().setCastManager(nullptr);
}

// Done while the session's reply is out, and a new player opened at once: when the old reply comes, the
// session it set up is the new player's if that one asked for the same title (its URL is the title's
// own), so it is left alone and the new player plays on; for another title it is still ended.
TEST_F(PlaybackEngineSwitchTest, ALateReplyAfterDoneLeavesTheSessionANewPlayerOfTheTitleAskedFor) {
    auto manager = SwitchCastManager::make();
    struct Case {
        const char* name;
        const char* next;  // the title the new player opens
        std::vector<std::string> firstEnded;
    };
    const std::vector<Case> cases{
        {"the same title", kFirstGuid, {}},
        {"another title", kSecondGuid, {"-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chooseWithRepliesHeld(manager);
        ASSERT_TRUE(session_->requestRunning());
        // Done: the player goes with its request still out; the next one asks while it is held too.
        dropSwitch();
        makeSwitch();
        session_->setItem(c.next == std::string(kFirstGuid) ? episode(true, 300)
                                                            : item(kSecondGuid, "VA-100008"));
        engines_->choose();
        ASSERT_TRUE(session_->requestRunning());

        server_->setReplyDelay(std::chrono::milliseconds(0));
        ASSERT_TRUE(waitForNetwork([&] { return player_->setUps == 1; }, 30));
        ASSERT_TRUE(networkIdle());
        settle(VLPlaybackSession::kCloseSettleDelay);
        ASSERT_TRUE(networkIdle());
        EXPECT_EQ(server_->requestCount("GET", sessionPath(kFirstGuid)),
                  c.next == std::string(kFirstGuid) ? 2u : 1u);
        EXPECT_EQ(deletes(kFirstGuid), c.firstEnded);
        EXPECT_TRUE(deletes(kSecondGuid).empty());
        // The new player plays on: its engine set up and stays, and its bookmark reaches the back end.
        ASSERT_EQ(player_->made.size(), 1u);
        EXPECT_TRUE(engines_->onDevice());
        EXPECT_EQ(engines_->device(), player_->made.front());
        engines_->setSetupDone(true);
        EXPECT_TRUE(session_->saveBookmark());
        ASSERT_TRUE(networkIdle());
        EXPECT_EQ(server_->bookmark(kUser, c.next), c.next == std::string(kFirstGuid) ? 300 : 0);
        EXPECT_EQ(ui::Application::shared().backgroundTaskCount(), 0u);
    }
}

// A renewal asked for on the device (a play after a long pause) whose reply comes after the title has
// gone to the receiver: a session or a refusal, it neither plays on nor reports a failure.
TEST_F(PlaybackEngineSwitchTest, ARenewalReplyAfterTheSwitchToTheReceiverDoesNothing) {
    auto manager = SwitchCastManager::make();
    VLAppEnvironment::current().setCastManager(manager);
    auto listener = std::make_shared<SessionFailures>();
    session_->setListener(listener);
    session_->setItem(episode(true, 300));
    struct Case {
        const char* name;
        std::optional<std::string> reply;  // nothing: the back end's own session
    };
    const std::vector<Case> cases{
        {"a session", std::nullopt},
        {"a refusal", std::string("<result><status>refused</status></result>")},
    };
    int setUps = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On the device, set up, paused for longer than a session lasts.
        if (setUps == 0) engines_->choose();
        ASSERT_TRUE(waitForNetwork([&] { return player_->setUps == setUps + 1; }, 30));
        setUps = player_->setUps;
        ASSERT_TRUE(engines_->onDevice());
        engines_->setSetupDone(true);
        session_->paused();
        pass(VLPlaybackSession::kRenewalPause + 1, 1);
        ASSERT_TRUE(networkIdle());

        server_->setSessionReply(c.reply, 200);
        int playedOn = 0;
        ASSERT_TRUE(session_->renewBeforePlaying([&playedOn] { ++playedOn; }));
        const auto loads = manager->loads.size();
        castState(*manager, VLCastState::Connected);
        ASSERT_TRUE(networkIdle());
        settle(VLPlaybackSession::kCloseSettleDelay);
        ASSERT_TRUE(networkIdle());
        server_->setSessionReply(std::nullopt);
        EXPECT_EQ(manager->loads.size(), loads + 1);
        EXPECT_TRUE(engines_->onReceiver());
        EXPECT_EQ(playedOn, 0);
        EXPECT_TRUE(listener->failures.empty()) << listener->failures.front();

        // Back to the device for the next case.
        castState(*manager, VLCastState::Idle);
        settle(VLPlaybackEngineSwitch::kBackToDeviceDelay);
    }
    ASSERT_TRUE(waitForNetwork([&] { return player_->setUps == setUps + 1; }, 30));
    VLAppEnvironment::current().setCastManager(nullptr);
}

}  // namespace
