// The player screen against the local back end over TLS, on the manual clock, with an engine double in
// place of the on-device engine: the session set-up and each of its replies, the resume position,
// bookmarks on the clock and at pause, tear-down and resign, cue points, the end of the title, the
// controls through the driver, and the subtitle and audio choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "API/VLHTTPClient.h"
#include "AppTestSupport.h"
#include "Backend.h"
#include "BackendTestServer.h"
#include "GoogleCast/VLCastButton.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Model/VLMediaAudioTrack.h"
#include "Model/VLSharedBookmarkCache.h"
#include "MoviePlayer/AVMediaSelectionOption+VLHelper.h"
#include "MoviePlayer/VLAirplayInformationView.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLSeekCache.h"
#include "MoviePlayer/VLVideoPlayerController.h"
#include "MoviePlayer/VLVideoPlayerInfoOverlay.h"
#include "MoviePlayer/VLVolumeView.h"
#include "Playback/VLConvivaController.h"
#include "PrivateSessionBus.h"
#include "Utilities/JInjector.h"
#include "Utilities/NSLocale+ISO639_2.h"
#include "Utilities/VLAppEnvironment.h"
#include "Xml.h"
#include "app/model/API/ApiTestSupport.h"
#include "app/model/Model/ClassificationTestSupport.h"
#include "foundation/Device.h"
#include "foundation/Locale.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "graphics/Image.h"
#include "media/AudioSession.h"
#include "media/MediaSelection.h"
#include "media/MediaSession.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/RemoteCommands.h"
#include "net/Reachability.h"
#include "net/Serializers.h"
#include "security/PasswordStore.h"
#include "services/VideoAnalytics.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/AlertRegistry.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"
#include "ui/Render.h"
#include "ui/Slider.h"
#include "ui/Window.h"

namespace {

using classtest::archived;
using classtest::content;
using classtest::group;

constexpr const char* kPlayerScreenGuid = "archive-amber-harbour-1948";
constexpr const char* kHouseId = "VA-100007";
constexpr double kPlayerScreenDuration = 7020;
constexpr const char* kPlayerScreenUser = "demo@example.com";
constexpr const char* kPlayerScreenDeviceId = "DEVICE-PLAYER";
const std::string kSessionPath = std::string("/tsoffice/client/ios/session/") + kPlayerScreenGuid;
// A second title of the catalogue.
constexpr const char* kOtherGuid = "archive-broken-compass-1985";
const std::string kOtherSessionPath = std::string("/tsoffice/client/ios/session/") + kOtherGuid;

// The on-device engine as the screen sees it: set up with a URL and a position, moved by the test.
class FakeEngine : public VLVideoPlayer {
  public:
    std::string url;
    double initialPosition = -1;
    bool autoPlay = false;
    std::vector<std::string> calls;
    double position = 0;
    double length = kPlayerScreenDuration;
    bool zoomable = true;
    bool videoIsZoomable() const override { return zoomable; }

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
        calls.push_back("seek " + std::to_string(int(seconds)));
        position = seconds;
        if (completion) completion(true);
    }
    void setupComplete() {
        if (auto d = playerDelegate()) d->playerSetupComplete(position);
    }
    // AirPlay (or another external route) takes the picture.
    void playExternally(bool active) { setStoredExternalPlaybackActive(active); }
};

// The container: what the player hands it.
class Container : public PlaybackDelegate, public CastingEventDelegate {
  public:
    std::vector<std::string> events;
    std::shared_ptr<VLItem> next;
    void cuePointHit(const std::shared_ptr<VLItem>& item, int countdown) override {
        next = item;
        events.push_back("cue " + std::to_string(countdown) + " " + (item ? item->guid() : "nil"));
    }
    void dismissPlayer() override { events.push_back("dismiss"); }
    bool chromecastDidDisconnect() override {
        events.push_back("cast ended");
        return true;
    }
    bool chromecastChainPlayShouldDismiss() override {
        events.push_back("dismiss countdown");
        return true;
    }
    bool chromecastChainPlayDidDismiss() override {
        events.push_back("countdown dismissed");
        return true;
    }
};

// The application's delegate as far as the end of the program goes: the catalogue store is closed as
// the application is about to terminate, before the screens hear of it.
class StoreClosingDelegate : public ui::ApplicationDelegate {
  public:
    void applicationWillTerminate(ui::Application&) override {
        if (auto service = VLCoreDataService::registeredService()) service->invalidate();
    }
};

// The cast manager without a receiver: it records what the screen loads on it and the test moves its
// state as a receiver would.
class RecordingCastManager : public VLCastManager {
  public:
    struct Load {
        std::string url, title, subtitle;
        double position = -1;
        bool autoPlay = false;
    };
    static std::shared_ptr<RecordingCastManager> make() {
        return std::shared_ptr<RecordingCastManager>(new RecordingCastManager());
    }
    bool setupVideoSession(const std::string& url, const std::string&, const std::string& title,
                           const std::string& subtitle, const std::string&, double start, bool autoPlay,
                           const std::shared_ptr<VLItem>&) override {
        loads.push_back({url, title, subtitle, start, autoPlay});
        loaded = !refuseLoad;
        return loaded;
    }
    void tearDownSession() override {}
    void play() override { calls.push_back("play"); }
    void pause() override { calls.push_back("pause"); }
    bool isCasting() const override { return loaded && currentCastingItem(); }
    double currentPosition() const override { return position; }
    double duration() const override { return kPlayerScreenDuration; }

    // A receiver of that name is found, and then connected and ready.
    void found(const std::string& name) {
        startScanning();
        deviceScanner()->deviceDidComeOnline({"tv-1", name, "TV"});
    }
    void ready(const std::string& name) {
        setConnectedDevice(VLCastDevice{"tv-1", name, "TV"});
        setCastState(VLCastState::Connected);
    }
    void stop() {
        loaded = false;
        setCurrentCastingItem(nullptr);
        setConnectedDevice(std::nullopt);
        setCastState(VLCastState::Idle);
    }
    void state(VLCastState value) { setCastState(value); }

    std::vector<Load> loads;
    std::vector<std::string> calls;
    bool loaded = false;
    bool refuseLoad = false;  // the load cannot be sent
    double position = 0;

  private:
    RecordingCastManager() = default;
};

// The desktop's media session on a private session bus, the now-playing centre cleared before it.
struct PrivateMediaSession {
    PrivateMediaSession() {
        media::NowPlayingInfoCenter::shared().resetForTesting();
        if (bus.isRunning())
            session = media::MediaSession::connect(media::MediaSession::kDefaultBusName, bus.address());
    }
    vtest::PrivateSessionBus bus;
    std::shared_ptr<media::MediaSession> session;
};

class PlayerScreenTest : public vtest::AppFixture {
  protected:
    PlayerScreenTest() : AppFixture(vtest::Queues::Threaded) {}
    static void SetUpTestSuite() { server_ = vtest::startBackend("player", stateDir_); }
    static void TearDownTestSuite() { vtest::stopBackend(server_, stateDir_); }

    void SetUp() override {
        AppFixture::SetUp();
        ::setenv("VANTOR_CA_FILE", server_->caFile().c_str(), 1);
        server_->setFaultMode(vantor::backend::FaultMode::None);
        server_->setReplyDelay(std::chrono::milliseconds(0));
        server_->setSessionReply(std::nullopt);
        server_->clearRequests();
        ui::Application::shared().resetForTesting();
        media::RemoteCommandCenter::shared().resetForTesting();
        VLSharedBookmarkCache::sharedCache()->resetCache();
        // Online, whatever an earlier test left: the alerts' wording depends on it.
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
        service_ = VLCoreDataService::create(VLCoreDataService::defaultConfiguration()).valueOr(nullptr);
        ASSERT_TRUE(service_);
        signIn(kPlayerScreenUser);
        VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
        VLDRMVideoPlayerViewController::registerNib();
        VLDRMVideoPlayerViewController::setNativePlayerFactory([this] {  // capture: test-owned engine list
            auto engine = std::make_shared<FakeEngine>();
            engines_.push_back(engine);
            return engine;
        });
        window_ = ui::Window::create();
        window_->makeKeyAndVisible();
        container_ = std::make_shared<Container>();
    }
    void TearDown() override {
        server_->holdReplies(std::nullopt);
        if (screen_ && !screen_->tearingDown()) screen_->tearDown();
        window_.reset();
        screen_.reset();
        engines_.clear();
        VLAppEnvironment::current().setCastManager(nullptr);
        media::RouteService::setShared(nullptr);
        fnd::Locale::setPreferredLanguagesForTesting({});
        VLDRMVideoPlayerViewController::setNativePlayerFactory(nullptr);
        ui::Nib::unregisterNib(VLDRMVideoPlayerViewController::kNibName);
        waitForNetwork([] { return clientIdle(); });
        // The artwork and poster downloads go through the shared session, not the client's: they too
        // report before the test ends, or a later test would wait on them in vain.
        EXPECT_TRUE(waitUntilNetworkQuiet(15)) << "a transfer of this test has not reported";
        if (service_) service_->invalidate();
        service_.reset();
        VLSharedBookmarkCache::sharedCache()->resetCache();
        media::RemoteCommandCenter::shared().resetForTesting();
        ui::Application::shared().resetForTesting();
        AppFixture::TearDown();
    }

    void signIn(const std::string& user) {
        EXPECT_TRUE(sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount,
                                                       kPlayerScreenDeviceId));
        apitest::storeSignIn(server_->signInDevice(user, kPlayerScreenDeviceId));
        EXPECT_TRUE(sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainUserNameAccount, user));
    }

    std::shared_ptr<VLItem> item(std::optional<std::string> sessionURL = std::nullopt,
                                 fnd::Value bookmark = {}) {
        auto it = VLItem::insertInManagedObjectContext(*service_->mainContext());
        it->setValue("itemID", std::string("C-") + kPlayerScreenGuid);
        it->setValue("guid", std::string(kPlayerScreenGuid));
        it->setValue("title", std::string("The Amber Harbour"));
        const std::string url =
            sessionURL.value_or(server_->baseURL() + kSessionPath + "?assetId=" + std::string(kHouseId));
        it->setValue("groupData",
                     archived(group({content("video", "VTLM-HLS-FPS", url, kPlayerScreenDuration)})));
        if (!bookmark.isAbsent()) it->setValue("bookmark", bookmark);
        return it;
    }

    std::shared_ptr<VLItem> otherItem(fnd::Value bookmark = {}) {
        auto it = item(server_->baseURL() + kOtherSessionPath + "?assetId=VA-100008", std::move(bookmark));
        it->setValue("itemID", std::string("C-") + kOtherGuid);
        it->setValue("guid", std::string(kOtherGuid));
        it->setValue("title", std::string("The Broken Compass"));
        return it;
    }

    // An item with a stream for the device and one for the receiver, two subtitles and two dubbings.
    std::shared_ptr<VLItem> castableItem(bool onDevice = true) {
        auto it = item();
        fnd::Array contents;
        if (onDevice)
            contents.push_back(content("video", "VTLM-HLS-FPS",
                                       server_->baseURL() + kSessionPath + "?assetId=" + kHouseId,
                                       kPlayerScreenDuration));
        contents.push_back(content("video", "VTLM-SMOOTH-PlayReady", "https://cast.example/ss/Manifest",
                                   kPlayerScreenDuration));
        const std::string images = server_->baseURL() + "/images/" + kPlayerScreenGuid + "/";
        it->setValue(
            "groupData",
            archived(group(
                std::move(contents),
                {classtest::thumbnail("VTLM-MOVIE-POSTER-640-360", images + "VTLM-MOVIE-POSTER-640-360.jpg"),
                 classtest::thumbnail("LUMENO-POSTER", images + "LUMENO-POSTER-LARGE.jpg")})));
        it->setValue(
            "subtitleData",
            archived(fnd::Value(fnd::Array{
                fnd::Value::dictionary({{"lang", "en_vtlm"}, {"url", "https://cast.example/en.vtt"}}),
                fnd::Value::dictionary({{"lang", "sv_vtlm"}, {"url", "https://cast.example/sv.vtt"}})})));
        it->setAudioTracks({VLMediaAudioTrack::modelWithDictionary(
                                fnd::Value::dictionary({{"lang", "eng"}, {"name", "English"}})),
                            VLMediaAudioTrack::modelWithDictionary(
                                fnd::Value::dictionary({{"lang", "swe"}, {"name", "Svenska"}}))});
        return it;
    }
    std::shared_ptr<RecordingCastManager> castManager() {
        auto manager = RecordingCastManager::make();
        VLAppEnvironment::current().setCastManager(manager);
        return manager;
    }
    // Writes the key window when VANTOR_SNAPSHOT_DIR names a folder.
    static void snapshot(const std::string& name) {
        if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::writeKeyWindowPNG((std::filesystem::path(dir) / (name + ".png")).string()));
        }
    }

    // Shows the player in the window: it loads, appears and asks for its session.
    void open(const std::shared_ptr<VLItem>& asset, bool chained = false) {
        screen_ = VLVideoPlayerController::create(asset, container_, container_, chained);
        window_->setRootViewController(screen_);
        runUntilIdle();
    }
    // Real time for the back end; the manual clock stays.
    bool until(const std::function<bool()>& condition) {
        return waitForNetwork([&] { return condition(); }, 15);
    }
    FakeEngine* engine() { return engines_.empty() ? nullptr : engines_.back().get(); }
    std::size_t count(std::string_view method, const std::string& path) {
        return server_->requestCount(method, path);
    }
    std::vector<std::string> bookmarkPosts() {
        std::vector<std::string> out;
        for (const auto& r : server_->requests())
            if (r.path == kSessionPath && (r.method == "POST" || r.method == "DELETE"))
                out.push_back(r.method + " " + r.param("bookmarkSecs").value_or("-"));
        return out;
    }
    static std::string alertText() {
        auto alert = ui::AlertRegistry::shared().topAlert();
        return alert ? alert->alertTitle() + "|" + alert->alertMessage() : std::string();
    }
    // The engine has started and reported its set-up.
    void playing(double at) {
        ASSERT_TRUE(until([&] { return engine() != nullptr; })) << alertText();
        engine()->position = at;
        screen_->durationChanged(kPlayerScreenDuration);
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
    EXPECT_EQ(engine()->url, server_->baseURL() + "/streams/" + kPlayerScreenGuid + "/master.m3u8");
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
    engine()->position = 2431.7;
    pass(30, 1);
    ASSERT_TRUE(networkIdle());
    screen_->pause();
    ASSERT_TRUE(networkIdle());
    // At set-up, 30 s later, and at the pause; the cache follows.
    const std::vector<std::string> expected{"POST 2400", "POST 2431", "POST 2431"};
    EXPECT_EQ(bookmarkPosts(), expected);
    EXPECT_EQ(server_->bookmark(kPlayerScreenUser, kPlayerScreenGuid), 2431);
    EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*screen_->assetItem()), 2431);
    // Paused: the timer has stopped.
    pass(60, 5);
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(bookmarkPosts().size(), 3u);

    // Done: one DELETE with the position, twice asked; both completions 2 s after its reply.
    engine()->position = 2440.9;
    int completions = 0;
    screen_->reset([&completions] { ++completions; });
    screen_->reset([&completions] { ++completions; });
    ASSERT_TRUE(networkIdle());
    runUntilIdle();
    EXPECT_EQ(completions, 0);
    settle(2.0);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(bookmarkPosts().back(), "DELETE 2440");
    EXPECT_EQ(count("DELETE", kSessionPath), 1u);
    EXPECT_EQ(server_->bookmark(kPlayerScreenUser, kPlayerScreenGuid), 2440);
    // After the tear-down, pause and remote commands send nothing.
    screen_->pause();
    screen_->pauseCommand();
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(bookmarkPosts().size(), 4u);
}

TEST_F(PlayerScreenTest, ADoneBeforeSetUpKeepsTheBookmark) {
    // A slow key server: the engine never reports its set-up before the user closes.
    open(item(std::nullopt, fnd::Value(std::int64_t(2400))));
    ASSERT_TRUE(until([&] { return engine() != nullptr; }));
    engine()->position = 0;
    pass(31, 1);
    screen_->doneTapped();
    ASSERT_TRUE(networkIdle());
    settle(2.0);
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
    engine()->position = 118.8;  // killed here: the back end has 95
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(server_->bookmark(kPlayerScreenUser, kPlayerScreenGuid), 95);
    screen_->doneTapped();
    ASSERT_TRUE(networkIdle());
    settle(2.0);
    EXPECT_EQ(server_->bookmark(kPlayerScreenUser, kPlayerScreenGuid), 118);

    VLSharedBookmarkCache::sharedCache()->resetCache();
    open(item(std::nullopt,
              fnd::Value(std::int64_t(*server_->bookmark(kPlayerScreenUser, kPlayerScreenGuid)))));
    ASSERT_TRUE(until([&] { return engines_.size() == 2; }));
    EXPECT_LE(118.8 - engine()->initialPosition, 1.0);
    // A chained title starts from the beginning.
    screen_->tearDown();
    open(item(std::nullopt, fnd::Value(std::int64_t(118))), true);
    ASSERT_TRUE(until([&] { return engines_.size() == 3; }));
    EXPECT_EQ(engine()->initialPosition, 0);
}

TEST_F(PlayerScreenTest, AnotherTitleOnTheSameScreenEndsTheRunningSessionFirst) {
    svc::VideoAnalytics::sharedInstance()->initWithCustomerKey("key");
    svc::VideoAnalyticsRecorder analytics;
    open(item());
    playing(50);
    auto* first = engine();
    auto firstItem = screen_->assetItem();
    auto firstCache = screen_->seekCache();
    ASSERT_TRUE(firstCache && firstCache->imageCache());
    auto other = otherItem(fnd::Value(std::int64_t(600)));
    screen_->startPlaybackWithItem(other);
    ASSERT_TRUE(until([&] {
        auto posts = bookmarkPosts();
        return !posts.empty() && posts.back().rfind("DELETE", 0) == 0;
    }));
    ASSERT_TRUE(networkIdle());
    runUntilIdle();
    // The old title's session ends with its own position; the new one is asked for after the 2 s.
    EXPECT_EQ(bookmarkPosts().back(), "DELETE 50");
    EXPECT_EQ(server_->bookmark(kPlayerScreenUser, kPlayerScreenGuid), 50);
    EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*firstItem), 50);
    EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*other), 600);
    EXPECT_EQ(first->calls.back(), "tearDown");
    EXPECT_EQ(engines_.size(), 1u);
    EXPECT_EQ(count("GET", kOtherSessionPath), 0u);
    settle(2.0);
    ASSERT_TRUE(until([&] { return engines_.size() == 2; })) << alertText();
    EXPECT_EQ(engine()->url, server_->baseURL() + "/streams/" + kOtherGuid + "/master.m3u8");
    EXPECT_EQ(engine()->initialPosition, 600);
    EXPECT_EQ(screen_->assetItem(), other);
    EXPECT_EQ(screen_->currentVideoPlayer().get(), engine());
    // The new title scrubs over its own thumbnails; the old title's are gone.
    EXPECT_FALSE(firstCache->imageCache());
    screen_->durationChanged(kPlayerScreenDuration);
    ASSERT_TRUE(screen_->seekCache());
    EXPECT_NE(screen_->seekCache(), firstCache);
    EXPECT_TRUE(screen_->seekCache()->imageCache());
    EXPECT_EQ(count("DELETE", kOtherSessionPath), 0u);
    EXPECT_EQ(count("DELETE", kSessionPath), 1u);
    // Each title had its own analytics session: the new one is open.
    ASSERT_TRUE(screen_->session()->convivaController());
    EXPECT_TRUE(screen_->session()->convivaController()->sessionActive());
    auto types = analytics.types();
    EXPECT_EQ(std::count(types.begin(), types.end(), "session_start"), 2);
    EXPECT_EQ(std::count(types.begin(), types.end(), "session_end"), 1);
    // Tear the new session down with its own position.
    engine()->position = 640;
    engine()->setupComplete();
    screen_->tearDown();
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(server_->bookmark(kPlayerScreenUser, kOtherGuid), 640);
    EXPECT_EQ(server_->bookmark(kPlayerScreenUser, kPlayerScreenGuid), 50);
    svc::VideoAnalytics::sharedInstance()->resetForTesting();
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
             auto it = item();
             it->setValue("groupData", archived(group({})));
             return it;
         },
         "Error|We are sorry, but the selected video is currently unavailable.", "Playback failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engines_.clear();
        server_->setFaultMode(vantor::backend::FaultMode::None);
        signIn(kPlayerScreenUser);
        c.arrange();
        VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
        open(c.asset());
        // The reply's import finishes on its own time: wait for what the case shows.
        if (!c.alert.empty()) {
            EXPECT_TRUE(until([] { return !alertText().empty(); }));
        }
        ASSERT_TRUE(networkIdle());
        runUntilIdle();
        EXPECT_TRUE(engines_.empty());
        EXPECT_EQ(screen_->engineSwitch()->type(), VLVideoPlayerType::None) << "a new sign-in sets up again";
        const std::string shown = alertText();
        if (c.alert.empty())
            EXPECT_EQ(shown, "");
        else
            EXPECT_EQ(shown.substr(0, c.alert.size()), c.alert);
        // Dismissing the alert closes the player and frees the slot.
        if (auto alert = std::dynamic_pointer_cast<ui::AlertView>(ui::AlertRegistry::shared().topAlert())) {
            container_->events.clear();
            alert->dismissWithClickedButtonIndex(0, false);
            runUntilIdle();
            EXPECT_FALSE(screen_->errorAlert());
            EXPECT_EQ(container_->events, std::vector<std::string>{"dismiss"});
        }
        ASSERT_TRUE(networkIdle());
        settle(2.5);
    }
}

TEST_F(PlayerScreenTest, TheCreditsCuePointHandsTheNextTitleToTheContainer) {
    open(item());
    playing(0);
    // The back end puts the credits 30 s before the end.
    engine()->position = kPlayerScreenDuration - 30 - 0.4;
    pass(2, 1);
    EXPECT_TRUE(container_->events.empty());
    engine()->position = kPlayerScreenDuration - 30 + 0.2;
    pass(1, 1);
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(container_->events, std::vector<std::string>{"cue 15 nil"});
    EXPECT_EQ(bookmarkPosts().back(), "POST " + std::to_string(int(kPlayerScreenDuration - 30)));
    // Back and forth over it: fired once.
    engine()->position = 100;
    pass(1, 1);
    engine()->position = kPlayerScreenDuration - 10;
    pass(1, 1);
    EXPECT_EQ(container_->events.size(), 1u);
    // The end of the title counts as watched and hands over to the countdown.
    screen_->playerReachedEnd();
    EXPECT_EQ(container_->events.back(), "cue 15 nil");
    EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*screen_->assetItem()),
              std::int64_t(kPlayerScreenDuration));
}

// A pause in the credits and Play more than 30 s later renew the session, whose reply brings the same
// cue point again: it has fired on this screen already and does not bring the countdown back.
TEST_F(PlayerScreenTest, ACuePointFiresOnceAlsoAfterTheSessionIsRenewed) {
    open(item());
    playing(0);
    engine()->position = kPlayerScreenDuration - 30 + 0.2;
    pass(1, 1);
    ASSERT_TRUE(networkIdle());
    ASSERT_EQ(container_->events, std::vector<std::string>{"cue 15 nil"});

    screen_->pause();
    pass(31, 1);
    const auto gets = count("GET", kSessionPath);
    screen_->playCommand();
    ASSERT_TRUE(until([&] { return screen_->session()->cuePointTimer() != nullptr; }));
    EXPECT_EQ(count("GET", kSessionPath), gets + 1) << "renewed";
    ASSERT_TRUE(screen_->session()->cuePoints() && !screen_->session()->cuePoints()->empty());
    pass(3, 1);
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(container_->events, std::vector<std::string>{"cue 15 nil"});
}

TEST_F(PlayerScreenTest, ControlsHideAfterSixSecondsAndSeekWithinTheTitle) {
    open(item());
    playing(600);
    ui::Driver driver(ui::Application::shared());
    screen_->playerRateChanged(1);
    EXPECT_FALSE(screen_->controlsHidden());
    pass(6.1, 0.5);
    EXPECT_TRUE(screen_->controlsHidden());
    screen_->tapGestureRecognizerTriggered();
    EXPECT_FALSE(screen_->controlsHidden());
    screen_->timerUpdate();
    EXPECT_EQ(screen_->timeRemainingLabel()->text(), "1:57:00");
    EXPECT_EQ(screen_->durationLabel()->text(), "10:00");

    // Dragging to the end seeks 2 s before it; the cache follows the drag only after set-up.
    auto slider = screen_->seekSlider();
    slider->setValue(kPlayerScreenDuration);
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
    pass(31, 1);
    engine()->calls.clear();
    // Seen in the tap's own turn: settling after it may already bring the renewal's answer.
    driver.setSettlesAfterActions(false);
    ASSERT_TRUE(driver.tap(ui::Query::id("playPauseButton"))) << driver.lastError();
    EXPECT_TRUE(engine()->calls.empty()) << "waits for the renewed session";
    driver.setSettlesAfterActions(true);
    ASSERT_TRUE(until([&] { return !engine()->calls.empty(); })) << alertText();
    EXPECT_EQ(count("GET", kSessionPath), gets + 1);
    EXPECT_EQ(engine()->calls, std::vector<std::string>{"play"}) << alertText();
    EXPECT_EQ(engines_.size(), 1u) << "the engine stays";
    ASSERT_TRUE(driver.tap(ui::Query::id("playPauseButton")));
    pass(29, 1);  // the taps themselves take a moment of the clock
    engine()->calls.clear();
    ASSERT_TRUE(driver.tap(ui::Query::id("playPauseButton")));
    EXPECT_EQ(engine()->calls, std::vector<std::string>{"play"});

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
    const auto first = screen_->session()->bookmarkBackgroundTask();
    EXPECT_NE(first, ui::kBackgroundTaskInvalid);
    EXPECT_EQ(screen_->userPlayerState(), VLUserPlayerState::Paused);
    // A second resign before the post returns ends the first task.
    fnd::NotificationCenter::defaultCenter().post(ui::kApplicationWillResignActiveNotification);
    EXPECT_EQ(app.backgroundTaskCount(), 1u);
    ASSERT_TRUE(networkIdle());
    runUntilIdle();
    EXPECT_EQ(app.backgroundTaskCount(), 0u);
    EXPECT_EQ(screen_->session()->bookmarkBackgroundTask(), ui::kBackgroundTaskInvalid);
    EXPECT_EQ(server_->bookmark(kPlayerScreenUser, kPlayerScreenGuid), 300);
}

TEST_F(PlayerScreenTest, TheServerSettingsAndThePickerChooseTheTracks) {
    struct Case {
        std::optional<std::string> setting;
        std::optional<std::string> subtitle;
    };
    for (const auto& c : std::vector<Case>{{"sv_vtlm", "sv_vtlm"},
                                           {"en_vantorsolara", "en_vantorsolara"},
                                           {"NONE", std::nullopt},
                                           {"sv", std::nullopt},
                                           {"", std::nullopt},
                                           {std::nullopt, std::nullopt}})
        EXPECT_EQ(VLTrackChooser::subtitleFromServerSetting(c.setting), c.subtitle)
            << c.setting.value_or("(absent)");

    // The back end's remembered choice reaches the defaults when the screen loads.
    VLHTTPClient::sharedClient()->updateSettings(
        fnd::Dictionary{{"subtitle", "sv_vtlm"}, {"audioTrack", "Svenska"}}, nullptr);
    ASSERT_TRUE(networkIdle());
    open(item());
    ASSERT_TRUE(until([&] {
        return fnd::UserDefaults::standard().stringForKey(kVLLastSelectedSubtitleDefaultsKey).has_value();
    }));
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey(kVLLastSelectedSubtitleDefaultsKey), "sv_vtlm");
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey(kVLLastSelectedAudioTrackDefaultsKey), "Svenska");

    // The picker's choice: none for subtitles goes to the back end as "none", escaped values intact.
    auto picker = SubtitleAndAudioCollectionViewController::makeWithVLMediaSubtitles({}, {}, "", "");
    screen_->subtitleAndAudioViewControllerDidSelect(*picker, "", "Dub <A&B>");
    ASSERT_TRUE(networkIdle());
    const auto settings = server_->settings(kPlayerScreenUser);
    EXPECT_EQ(settings.at("subtitle"), "none");
    EXPECT_EQ(settings.at("audioTrack"), "Dub <A&B>");
    EXPECT_FALSE(fnd::UserDefaults::standard().stringForKey(kVLLastSelectedSubtitleDefaultsKey).has_value() &&
                 !fnd::UserDefaults::standard().stringForKey(kVLLastSelectedSubtitleDefaultsKey)->empty());
}

// The desktop's media session against a private bus: an episode's metadata with its poster, the status
// following play and pause, and the bus's PlayPause and SetPosition acting on the player.
TEST_F(PlayerScreenTest, TheMediaSessionShowsTheEpisodeAndItsCommandsDriveThePlayer) {
    PrivateMediaSession desktop;
    ASSERT_TRUE(desktop.session);
    const auto& bus = desktop.bus;
    vtest::MprisClient client(bus.address());
    vtest::SeekedListener seeked(bus.address());

    auto episode = item();
    episode->setValue("episode", std::string("The Lantern Room"));
    episode->setValue("series", std::string("Amber Harbour"));
    episode->setValue("episodeInSeason", std::int64_t(2));
    const std::string poster =
        server_->baseURL() + "/images/glass-orchard-s2e1/VTLM-MOVIE-POSTER-640-360.jpg";
    episode->setValue(
        "groupData",
        archived(group({content("video", "VTLM-HLS-FPS",
                                server_->baseURL() + kSessionPath + "?assetId=" + std::string(kHouseId),
                                kPlayerScreenDuration)},
                       {classtest::thumbnail("LUMENO-POSTER", poster)})));
    open(episode);
    playing(300);
    ASSERT_TRUE(until([&] { return client.metadata().count("mpris:artUrl") > 0; })) << "the poster arrives";

    auto m = client.metadata();
    EXPECT_EQ(m["xesam:title"].get<std::string>(), "The Lantern Room");
    EXPECT_EQ(m["xesam:album"].get<std::string>(), "Amber Harbour");
    EXPECT_EQ(m["xesam:trackNumber"].get<std::int32_t>(), 2);
    EXPECT_EQ(m["mpris:length"].get<std::int64_t>(), std::int64_t(kPlayerScreenDuration) * 1'000'000);
    const std::string art = m["mpris:artUrl"].get<std::string>();
    ASSERT_EQ(art.rfind("file://", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(art.substr(7)));
    EXPECT_EQ(server_->requestCount("GET", "/images/glass-orchard-s2e1/VTLM-MOVIE-POSTER-640-360.jpg"), 1u);

    // The engine reports each change of its rate, as the on-device one does.
    auto reported = [&] {
        screen_->playerRateChanged(engine()->rate());
        runUntilIdle();
        return client.property<std::string>("PlaybackStatus");
    };
    engine()->play();
    EXPECT_EQ(reported(), "Playing");
    engine()->pause();
    EXPECT_EQ(reported(), "Paused");

    engine()->calls.clear();
    EXPECT_EQ(client.callMethod(loop(), "PlayPause"), "");
    EXPECT_EQ(reported(), "Playing");
    EXPECT_EQ(screen_->userPlayerState(), VLUserPlayerState::Playing);
    EXPECT_EQ(client.callMethod(loop(), "PlayPause"), "");
    EXPECT_EQ(reported(), "Paused");
    const auto track = client.metadata()["mpris:trackid"].get<sdbus::ObjectPath>();
    EXPECT_EQ(client.call(loop(),
                          [&](sdbus::IProxy& p) {
                              p.callMethod("SetPosition")
                                  .onInterface(vtest::MprisClient::kPlayer)
                                  .withArguments(track, std::int64_t(600'000'000));
                          }),
              "");
    EXPECT_EQ(engine()->calls, (std::vector<std::string>{"play", "pause", "seek 600"}));
    EXPECT_EQ(client.property<std::int64_t>("Position"), 600'000'000);
    auto lastSeeked = [&] {
        const auto heard = seeked.heard();
        return heard.empty() ? std::int64_t(-1) : heard.back();
    };
    EXPECT_TRUE(loop().runUntil([&] { return lastSeeked() == 600'000'000; }, 10));

    // The seek bar's seek moves the lock screen's position too, and clients hear of the jump.
    screen_->seekSlider()->setValue(1200);
    screen_->seekBarTouched();
    screen_->seekBarChanged();
    screen_->seekBarDoneSeeking();
    runUntilIdle();
    EXPECT_EQ(client.property<std::int64_t>("Position"), 1200'000'000);
    EXPECT_TRUE(loop().runUntil([&] { return lastSeeked() == 1'200'000'000; }, 10));
    desktop.session.reset();
}

// The poster arrives on the main thread; one that arrives after another title was set up is dropped,
// and each title starts from an empty dictionary.
TEST_F(PlayerScreenTest, ThePosterIsAppliedOnTheMainThreadAndALateOneForAnEarlierTitleIsDropped) {
    auto& center = media::NowPlayingInfoCenter::shared();
    center.resetForTesting();
    std::vector<bool> onMain;
    center.setObserver([&](const fnd::Dictionary&) { onMain.push_back(fnd::isMainThread()); });
    const std::string posterPath = "/images/glass-orchard-s2e1/VTLM-MOVIE-POSTER-640-360.jpg";
    auto withPoster = [&](const std::string& name) {
        auto it = item();
        it->setValue("episode", name);
        it->setValue("series", std::string("Amber Harbour"));
        it->setValue("episodeInSeason", std::int64_t(4));
        it->setValue(
            "groupData",
            archived(group({content("video", {}, "https://h/s.m3u8", kPlayerScreenDuration)},
                           {classtest::thumbnail("LUMENO-POSTER", server_->baseURL() + posterPath)})));
        return it;
    };
    auto screen = VLVideoPlayerController::create(item(), nullptr, nullptr, false);

    screen->setupNowPlaying(withPoster("First"), 0);
    ASSERT_TRUE(until([&] { return center.nowPlayingInfo().contains(media::kMediaItemPropertyArtwork); }));
    EXPECT_EQ(center.nowPlayingInfo()[media::kMediaItemPropertyTitle], fnd::Value("First"));

    // The next title is set up before its predecessor's poster arrives: the poster is not shown.
    server_->setReplyDelay(std::chrono::milliseconds(300));
    screen->setupNowPlaying(withPoster("Second"), 0);
    screen->setupNowPlaying(item(), 12);
    ASSERT_TRUE(until([&] { return server_->requestCount("GET", posterPath) == 2; }));
    ASSERT_TRUE(networkIdle());
    server_->setReplyDelay(std::chrono::milliseconds(0));
    runUntilIdle();
    const auto info = center.nowPlayingInfo();
    EXPECT_EQ(info[media::kMediaItemPropertyTitle], fnd::Value("The Amber Harbour"));
    EXPECT_FALSE(info.contains(media::kMediaItemPropertyArtwork)) << "the earlier title's poster";
    EXPECT_FALSE(info.contains(media::kMediaItemPropertyAlbumTitle)) << "nothing of the earlier title";
    EXPECT_FALSE(info.contains(media::kMediaItemPropertyAlbumTrackNumber));
    EXPECT_EQ(info[media::kNowPlayingInfoPropertyElapsedPlaybackTime].asDouble(), 12.0);
    EXPECT_EQ(std::count(onMain.begin(), onMain.end(), false), 0) << "every publish on the main thread";
    center.setObserver(nullptr);
}

// Scrubbing: the title's thumbnails are fetched from beside its master playlist once the duration is
// known, the drag shows the one at or before the slider, and the drag's end fetches the exact second.
TEST_F(PlayerScreenTest, ScrubbingShowsTheThumbnailsOfTheBackEnd) {
    open(item());
    playing(600);
    screen_->setBuffering(false);  // the first picture is up
    auto cache = screen_->seekCache();
    ASSERT_TRUE(cache) << "made when the duration arrived";
    EXPECT_EQ(cache->step(), std::uint64_t(kPlayerScreenDuration / 360));
    const std::string images = std::string("/streams/") + kPlayerScreenGuid + "/images_1/v_1.";
    // Pictures 0, 19, 38, ... come in ascending order; the drag needs the first six.
    ASSERT_TRUE(until([&] { return cache->cachedImageForTime(100.5f) != nullptr; }));
    EXPECT_EQ(count("GET", images + "00095.jpg"), 1u);

    auto slider = screen_->seekSlider();
    auto preview = screen_->seekImageView();
    slider->setValue(100.5);
    screen_->seekBarTouched();
    EXPECT_EQ(preview->alpha(), 1.0);
    screen_->seekBarChanged();
    ASSERT_TRUE(preview->image()) << "picture 95, the last step before 100.5 s";
    EXPECT_EQ(preview->image(), cache->cachedImageForTime(95));
    EXPECT_EQ(count("GET", images + "00100.jpg"), 0u) << "the drag never downloads";
    screen_->seekBarDoneSeeking();
    ASSERT_TRUE(until([&] { return preview->image() != cache->cachedImageForTime(95); }));
    EXPECT_EQ(count("GET", images + "00100.jpg"), 1u) << "the exact second when the drag ends";
    std::size_t pictures = 0;
    for (const auto& r : server_->requests()) pictures += r.path.starts_with(images);
    EXPECT_LT(pictures, cache->maxFrame() / cache->step() / 2) << "it waited for the pre-download";
    EXPECT_EQ(preview->image(), cache->cachedImageForURL(*cache->urlForImageAtTime(100.5f)));
}

// The seek pictures wait for the title's first picture: until then the session, the key and the first
// segments have the back end and the machine to themselves. Whichever comes first, the length or the
// picture, the pictures start once both are there, and only once.
TEST_F(PlayerScreenTest, TheSeekPicturesBeginOnceTheFirstPictureIsUp) {
    for (const bool lengthFirst : {true, false}) {
        SCOPED_TRACE(lengthFirst ? "length, then picture" : "picture, then length");
        engines_.clear();
        open(item());
        ASSERT_TRUE(until([&] { return engine() != nullptr; })) << alertText();
        screen_->setBuffering(true);  // the engine loads
        if (lengthFirst) {
            screen_->durationChanged(kPlayerScreenDuration);
            engine()->setupComplete();
            ASSERT_TRUE(networkIdle());
            auto cache = screen_->seekCache();
            ASSERT_TRUE(cache) << "made when the length arrived";
            EXPECT_EQ(cache->imageDownloadQueue().operationCount(), 0u);
            EXPECT_FALSE(cache->baseFramePath()) << "its playlist is not even asked for";
            screen_->setBuffering(false);
        } else {
            screen_->setBuffering(false);
            ASSERT_TRUE(networkIdle());
            EXPECT_FALSE(screen_->seekCache());
            screen_->durationChanged(kPlayerScreenDuration);
        }
        auto cache = screen_->seekCache();
        ASSERT_TRUE(cache);
        ASSERT_TRUE(until([&] { return cache->cachedImageForTime(0) && cache->cachedImageForTime(19); }));
        // Buffering again, and a length reported again, start nothing more.
        screen_->setBuffering(true);
        screen_->setBuffering(false);
        screen_->durationChanged(kPlayerScreenDuration);
        EXPECT_EQ(screen_->seekCache(), cache);
        const auto queued = cache->imageDownloadQueue().operationCount();
        screen_->setBuffering(false);
        EXPECT_LE(cache->imageDownloadQueue().operationCount(), queued);
        screen_->tearDown();
        ASSERT_TRUE(networkIdle());
        settle(2.0);
        screen_.reset();
    }
}

// The play button presents the player sliding up for 0.4 s: the session and the engine do not wait
// for the slide to end, and its end asks for nothing more.
TEST_F(PlayerScreenTest, TheSessionIsAskedForAsThePlayerBeginsToSlideIn) {
    auto root = ui::ViewController::create<ui::ViewController>();
    window_->setRootViewController(root);
    runUntilIdle();
    screen_ = VLVideoPlayerController::create(item(), container_, container_, false);
    root->presentViewController(screen_, true);
    ASSERT_TRUE(until([&] { return engine() != nullptr; })) << alertText();
    EXPECT_TRUE(screen_->isBeingPresented()) << "the manual clock has not moved: the slide goes on";
    EXPECT_EQ(count("GET", kSessionPath), 1u);
    pass(0.5, 0.1);
    ASSERT_TRUE(networkIdle());
    EXPECT_FALSE(screen_->isBeingPresented());
    EXPECT_EQ(count("GET", kSessionPath), 1u);
    EXPECT_EQ(engines_.size(), 1u);
}

// The pictures of a long title are hundreds of downloads: they must leave the back end free to
// answer the bookmark sent meanwhile. The back end holds every picture until the bookmark is in, so a
// bookmark queued behind them, or a back end they take whole, never gets its answer.
TEST_F(PlayerScreenTest, TheBookmarkIsSavedWhileTheSeekPicturesAreStillComing) {
    const std::string images = std::string("/streams/") + kPlayerScreenGuid + "/images_1/";
    server_->holdReplies(images, [] { fnd::dispatchMain([] {}); });
    open(item());
    ASSERT_TRUE(until([&] { return engine() != nullptr; })) << alertText();
    engine()->position = 600;
    screen_->durationChanged(kPlayerScreenDuration);
    screen_->setBuffering(false);  // the first picture is up
    auto cache = screen_->seekCache();
    ASSERT_TRUE(cache);
    ASSERT_TRUE(until([&] { return server_->heldReplies() > 0; })) << "the pictures are asked for";
    engine()->setupComplete();
    const bool saved = until([&] { return !bookmarkPosts().empty() && clientIdle(); });
    const std::size_t held = server_->heldReplies();
    server_->holdReplies(std::nullopt);
    ASSERT_TRUE(saved) << "the bookmark waited for the pictures";
    EXPECT_EQ(bookmarkPosts(), std::vector<std::string>{"POST 600"});
    EXPECT_GT(held, 0u) << "the pictures were still coming";
    // Let go, they come.
    ASSERT_TRUE(until([&] { return cache->cachedImageForTime(0) != nullptr; }));
}

TEST_F(PlayerScreenTest, CastingTakesOverWithTheBookmarkAndGivesBackToTheDevice) {
    auto manager = castManager();
    manager->found("Living room");
    open(castableItem());
    playing(300);
    EXPECT_EQ(screen_->castButtonWidth(), VLDRMVideoPlayerViewController::kCastButtonWidth);
    // The remembered subtitle, no remembered dubbing, a Swedish device.
    fnd::UserDefaults::standard().setString(kVLLastSelectedSubtitleDefaultsKey, "sv_vtlm");
    fnd::UserDefaults::standard().removeObjectForKey(kVLLastSelectedAudioTrackDefaultsKey);
    fnd::Locale::setPreferredLanguagesForTesting({"sv-SE"});
    engine()->position = 312.7;

    manager->ready("Living room");
    // The device's session closes first with its position; the receiver loads after its 2 s.
    ASSERT_TRUE(until([&] { return count("DELETE", kSessionPath) == 1; }));
    ASSERT_TRUE(networkIdle());
    runUntilIdle();
    EXPECT_EQ(bookmarkPosts().back(), "DELETE 312");
    EXPECT_TRUE(manager->loads.empty());
    settle(2.0);
    ASSERT_EQ(manager->loads.size(), 1u);
    EXPECT_FALSE(screen_->seekCache()) << "the device's thumbnails went with its session";
    EXPECT_EQ(manager->loads[0].url, "https://cast.example/ss/Manifest");
    EXPECT_EQ(manager->loads[0].position, 312);
    EXPECT_TRUE(manager->loads[0].autoPlay);
    EXPECT_EQ(manager->loads[0].title, "The Amber Harbour");
    EXPECT_EQ(manager->loads[0].subtitle, "");
    EXPECT_EQ(screen_->currentVideoPlayer(), manager);
    EXPECT_EQ(screen_->engineSwitch()->type(), VLVideoPlayerType::Chromecast);
    // The receiver's default tracks: the remembered subtitle, the dubbing in the device's language.
    EXPECT_EQ(manager->subtitleKey(), "sv_vtlm");
    EXPECT_EQ(manager->audioTrackKey(), "Svenska");
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey(kVLLastSelectedChromecastAudioTrackDefaultsKey),
              "Svenska");

    // The external layout: the panel names the receiver, the controls stay, the picker has lists.
    auto panel = screen_->airplayInformationView();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->castingLabel()->text(), "Casting to Living room");
    EXPECT_EQ(panel->titleLabel()->text(), "THE AMBER HARBOUR");
    EXPECT_EQ(screen_->chromecastVolumeSlider()->alpha(), 1);
    EXPECT_EQ(screen_->subtitleButton()->alpha(), 1);
    pass(7, 1);
    screen_->setControlsHidden(true);
    EXPECT_FALSE(screen_->controlsHidden());
    snapshot("player-casting-phone");

    // The picker while casting lists the item's records with the receiver's keys; a choice goes to the
    // receiver (the dubbing keyed by its name, as the picker marks it), and one that matches nothing
    // switches both off.
    for (const auto& [language, iso] : std::vector<std::pair<std::string, std::string>>{
             {"sv_SE", "swe"}, {"de-DE", "deu"}, {"en", "eng"}, {"xx", "xx"}})
        EXPECT_EQ(VLLocaleISO639_2::ISO639_2LanguageCode(language), iso);
    screen_->subtitleButtonTapped();
    auto presented = screen_->presentedViewController();
    ASSERT_TRUE(presented);
    auto pickerNavigation = std::dynamic_pointer_cast<ui::NavigationController>(presented);
    ASSERT_TRUE(pickerNavigation);
    auto picker = std::dynamic_pointer_cast<SubtitleAndAudioCollectionViewController>(
        pickerNavigation->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->selectedSubtitle(), "sv_vtlm");
    EXPECT_EQ(picker->selectedAudioTrack(), "Svenska");
    screen_->subtitleAndAudioViewControllerDidSelect(*picker, "en_vtlm", "English");
    EXPECT_EQ(manager->subtitleKey(), "en_vtlm");
    EXPECT_EQ(manager->audioTrackKey(), "English");
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey(kVLLastSelectedChromecastAudioTrackDefaultsKey),
              "English");
    screen_->trackChooser()->choose("fi_vtlm", "Suomi");
    EXPECT_FALSE(manager->subtitleKey());
    EXPECT_FALSE(manager->audioTrackKey());
    ASSERT_TRUE(networkIdle());
    settle(1.0);  // the picker has gone; appearing again starts nothing
    EXPECT_FALSE(screen_->presentedViewController());
    EXPECT_EQ(manager->loads.size(), 1u);

    // While casting a bookmark goes to the cache only.
    const auto posts = bookmarkPosts().size();
    manager->position = 420.4;
    screen_->saveBookmarkForCurrentLocation();
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(bookmarkPosts().size(), posts);
    EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*screen_->assetItem()), 420);

    // The cast ends: 2 s later a new session on the device at the cached position.
    const auto gets = count("GET", kSessionPath);
    manager->stop();
    settle(1.9);
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(count("GET", kSessionPath), gets);
    settle(0.1);
    ASSERT_TRUE(until([&] { return engines_.size() == 2; })) << alertText();
    EXPECT_EQ(count("GET", kSessionPath), gets + 1);
    EXPECT_EQ(engine()->initialPosition, 420);
    EXPECT_FALSE(screen_->airplayInformationView());
    EXPECT_EQ(screen_->currentVideoPlayer().get(), engine());
    EXPECT_FALSE(manager->playerDelegate());
    EXPECT_FALSE(manager->currentCastingItem());
    EXPECT_EQ(std::count(container_->events.begin(), container_->events.end(), "cast ended"), 1);
    // The device's session scrubs over thumbnails again: its duration makes a cache of its own.
    screen_->durationChanged(kPlayerScreenDuration);
    ASSERT_TRUE(screen_->seekCache());
    EXPECT_TRUE(screen_->seekCache()->imageCache());
}

// A load that could not be sent to the receiver: the screen says so and plays on the device again from
// where it stopped, with no casting layout over nothing.
TEST_F(PlayerScreenTest, ALoadThatCouldNotBeSentFallsBackToTheDevice) {
    auto manager = castManager();
    manager->found("Living room");
    manager->refuseLoad = true;
    open(castableItem());
    playing(300);
    engine()->position = 312.7;
    manager->ready("Living room");
    ASSERT_TRUE(until([&] { return count("DELETE", kSessionPath) == 1; }));
    ASSERT_TRUE(networkIdle());
    settle(VLDRMVideoPlayerViewController::kTearDownSettleDelay);
    ASSERT_EQ(manager->loads.size(), 1u);
    EXPECT_EQ(alertText(), "Playback failed|There was an error playing the video.");
    ASSERT_TRUE(until([&] { return engines_.size() == 2; })) << alertText();
    EXPECT_EQ(engine()->initialPosition, 312);
    EXPECT_EQ(screen_->currentVideoPlayer().get(), engine());
    EXPECT_EQ(screen_->engineSwitch()->type(), VLVideoPlayerType::Native);
    EXPECT_FALSE(screen_->airplayInformationView());
    EXPECT_FALSE(manager->playerDelegate());
    EXPECT_FALSE(manager->currentCastingItem());
    EXPECT_TRUE(container_->events.empty()) << "the player stays open";
}

TEST_F(PlayerScreenTest, ClosingWhileCastingLeavesTheReceiverAndAnEndedCastWithoutStreamCloses) {
    auto manager = castManager();
    manager->ready("Kitchen");
    manager->state(VLCastState::Casting);
    // Appearing while a receiver casts: the cast session at once, nothing asked of the back end.
    open(castableItem(false));
    ASSERT_EQ(manager->loads.size(), 1u);
    EXPECT_EQ(count("GET", kSessionPath), 0u);
    int completions = 0;
    screen_->reset([&completions] { ++completions; });
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(count("DELETE", kSessionPath), 0u);
    EXPECT_TRUE(manager->calls.empty()) << "the receiver plays on";

    // An item the device cannot play: when the cast ends the player closes 0.5 s later.
    manager->state(VLCastState::Casting);
    open(castableItem(false));
    container_->events.clear();
    manager->stop();
    settle(0.4);
    EXPECT_TRUE(std::find(container_->events.begin(), container_->events.end(), "dismiss") ==
                container_->events.end());
    settle(0.1);
    EXPECT_NE(std::find(container_->events.begin(), container_->events.end(), "dismiss"),
              container_->events.end());
}

TEST_F(PlayerScreenTest, TheCastButtonMenuVolumeAndTouchesWhileShrunk) {
    auto manager = castManager();
    open(castableItem());
    playing(10);
    EXPECT_EQ(screen_->castButtonWidth(), 0);
    manager->found("Den");
    EXPECT_EQ(screen_->castButtonWidth(), VLDRMVideoPlayerViewController::kCastButtonWidth);
    EXPECT_FALSE(screen_->playerCastButton()->isHidden());

    // The device menu holds the controls up and takes the taps while it shows.
    fnd::NotificationCenter::defaultCenter().post(kVLCastPopoverIsVisibleNotification);
    EXPECT_FALSE(screen_->hideControlsTimer());
    pass(7, 1);
    EXPECT_FALSE(screen_->controlsHidden());
    fnd::NotificationCenter::defaultCenter().post(kVLCastPopoverIsHiddenNotification);
    EXPECT_TRUE(screen_->hideControlsTimer());

    // The receiver's volume report moves the slider; the slider sends nothing without a media channel.
    screen_->castVolumeChanged(0.35f);
    EXPECT_FLOAT_EQ(float(screen_->chromecastVolumeSlider()->value()), 0.35f);
    screen_->chromecastVolumeChanged();

    // Shrunk for the countdown: only the toolbars (the bottom one while casting) take touches.
    screen_->setIsPrimaryViewController(false);
    const auto top = screen_->topToolbar()->frame();
    const auto bottom = screen_->bottomToolbar()->frame();
    const gfx::Point inTop{top.origin.x + 5, top.origin.y + 5};
    const gfx::Point inBottom{bottom.origin.x + 5, bottom.origin.y + 5};
    const gfx::Point middle{top.size.width / 2, (top.origin.y + bottom.origin.y) / 2};
    EXPECT_TRUE(screen_->shouldHandleHitWithPoint(inTop));
    EXPECT_FALSE(screen_->shouldHandleHitWithPoint(inBottom));
    EXPECT_FALSE(screen_->shouldHandleHitWithPoint(middle));
    EXPECT_FALSE(screen_->view()->hitTest(middle)) << "the touch goes to the next-episode view";
    manager->ready("Den");
    manager->loaded = true;
    manager->setCurrentCastingItem(screen_->assetItem());
    EXPECT_TRUE(screen_->shouldHandleHitWithPoint(inBottom));
    // The receiver's countdown: seeking dismisses it, and its dismissal reaches the container.
    screen_->seekBarDoneSeeking();
    screen_->chainPlayDidDismiss();
    EXPECT_NE(std::find(container_->events.begin(), container_->events.end(), "dismiss countdown"),
              container_->events.end());
    EXPECT_NE(std::find(container_->events.begin(), container_->events.end(), "countdown dismissed"),
              container_->events.end());
    screen_->setIsPrimaryViewController(true);
    EXPECT_TRUE(screen_->shouldHandleHitWithPoint(middle));
    manager->loaded = false;
}

TEST_F(PlayerScreenTest, RoutesRotationZoomAndTheDebugOverlay) {
    auto routes = std::make_shared<media::RouteService>();
    media::RouteService::setShared(routes);
    open(item());
    playing(10);
    EXPECT_EQ(media::AudioSession::sharedInstance().category(), media::kAudioSessionCategoryPlayback);

    // Headphones unplugged while playing pause; while paused nothing changes.
    routes->setCurrentRoute({{media::kAudioSessionPortBuiltInSpeaker, "Speaker"}},
                            media::RouteChangeReason::OldDeviceUnavailable);
    runUntilIdle();
    EXPECT_EQ(screen_->userPlayerState(), VLUserPlayerState::Paused);
    engine()->calls.clear();
    routes->setCurrentRoute({{media::kAudioSessionPortBuiltInSpeaker, "Speaker"}},
                            media::RouteChangeReason::OldDeviceUnavailable);
    runUntilIdle();
    EXPECT_EQ(screen_->userPlayerState(), VLUserPlayerState::Paused);
    EXPECT_TRUE(engine()->calls.empty());

    // The AirPlay button shows while wireless routes exist.
    EXPECT_EQ(screen_->airplayButtonWidth(), 0);
    routes->setWirelessRoutesAvailable(true);
    runUntilIdle();
    EXPECT_EQ(screen_->airplayButtonWidth(), VLDRMVideoPlayerViewController::kAirplayButtonWidth);
    EXPECT_TRUE(screen_->airplayView()->isUserInteractionEnabled());
    routes->setWirelessRoutesAvailable(false);
    runUntilIdle();
    EXPECT_EQ(screen_->airplayButtonWidth(), 0);

    // Zoom: offered only in landscape for a picture that can be zoomed.
    auto& app = ui::Application::shared();
    EXPECT_EQ(screen_->zoomButtonWidth(), VLDRMVideoPlayerViewController::kHiddenZoomButtonWidth);
    EXPECT_EQ(screen_->zoomButton()->alpha(), 0);
    app.setStatusBarOrientation(fnd::InterfaceOrientation::LandscapeRight, false);
    runUntilIdle();
    EXPECT_EQ(screen_->zoomButtonWidth(), VLDRMVideoPlayerViewController::kZoomButtonWidth);
    EXPECT_EQ(screen_->zoomButton()->alpha(), 1);
    // Landscape to landscape re-lays nothing; nor does a rotation while shrunk.
    engine()->zoomable = false;
    app.setStatusBarOrientation(fnd::InterfaceOrientation::LandscapeLeft, false);
    runUntilIdle();
    EXPECT_EQ(screen_->zoomButtonWidth(), VLDRMVideoPlayerViewController::kZoomButtonWidth);
    screen_->setIsPrimaryViewController(false);
    app.setStatusBarOrientation(fnd::InterfaceOrientation::Portrait, false);
    runUntilIdle();
    EXPECT_EQ(screen_->zoomButtonWidth(), VLDRMVideoPlayerViewController::kZoomButtonWidth);
    screen_->setIsPrimaryViewController(true);
    screen_->updateZoomForOrientation(fnd::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(screen_->zoomButtonWidth(), VLDRMVideoPlayerViewController::kHiddenZoomButtonWidth);

    // The debug overlay comes and goes.
    screen_->debugTapped();
    auto overlay = screen_->debugOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->superview(), screen_->view());
    screen_->debugTapped();
    EXPECT_FALSE(screen_->debugOverlay());
    EXPECT_FALSE(overlay->superview());
}

TEST_F(PlayerScreenTest, EngineErrorsLostNetworkAndTheExpiredBackgroundTask) {
    open(item());
    playing(200);
    auto& reachability = net::ReachabilityManager::shared();
    // Wi-Fi to cellular: nothing.
    reachability.setStatusForTesting(net::ReachabilityStatus::ReachableViaWWAN);
    runUntilIdle();
    EXPECT_EQ(alertText(), "");
    // Lost: the bookmark is saved and one alert shows; a second loss only saves.
    engine()->position = 230;
    const auto posts = bookmarkPosts().size();
    reachability.setStatusForTesting(net::ReachabilityStatus::NotReachable);
    runUntilIdle();
    EXPECT_EQ(alertText(), "|Sorry, No network connection is available at the moment.");
    EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*screen_->assetItem()), 230);
    auto first = screen_->errorAlert();
    // An engine error while the alert is up shows nothing new.
    screen_->handleVideoError(fnd::Error::make("com.vantorlumeno", -1, "Playback DRM failure."));
    EXPECT_EQ(screen_->errorAlert(), first);
    reachability.setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
    ASSERT_TRUE(networkIdle());
    EXPECT_GT(bookmarkPosts().size(), posts);
    first->dismissWithClickedButtonIndex(0, false);
    runUntilIdle();
    EXPECT_FALSE(screen_->errorAlert());
    EXPECT_EQ(container_->events.back(), "dismiss");
    ASSERT_TRUE(networkIdle());
    settle(2.5);

    // An engine error on the device: its alert, which closes the player.
    engines_.clear();
    open(item());
    playing(50);
    screen_->handleVideoError(fnd::Error::make("com.vantorlumeno", -1, "Playback DRM failure."));
    EXPECT_EQ(alertText(), "Playback failed|There was an error playing the video.");
    EXPECT_FALSE(screen_->session()->convivaController() &&
                 screen_->session()->convivaController()->sessionActive());
    container_->events.clear();
    screen_->errorAlert()->dismissWithClickedButtonIndex(0, false);
    runUntilIdle();
    EXPECT_EQ(container_->events, std::vector<std::string>{"dismiss"});
    ASSERT_TRUE(networkIdle());
    settle(2.5);

    // Resigning active: the expiry handler saves once more and ends its own task.
    engines_.clear();
    open(item());
    playing(80);
    screen_->session()->stopBookmarkTimer();
    // The resign's post is held until the task has expired (lowering the delay releases it): its reply
    // would otherwise end the task first on a slow machine.
    server_->setReplyDelay(std::chrono::milliseconds(60'000));
    auto& app = ui::Application::shared();
    app.becomeActive();
    app.enterBackground();
    EXPECT_EQ(app.backgroundTaskCount(), 1u);
    engine()->position = 95;
    settle(ui::kBackgroundTimeAllowance + 1);
    EXPECT_EQ(app.backgroundTaskCount(), 0u);
    EXPECT_EQ(screen_->session()->bookmarkBackgroundTask(), ui::kBackgroundTaskInvalid);
    server_->setReplyDelay(std::chrono::milliseconds(0));
    ASSERT_TRUE(networkIdle());
    runUntilIdle();
    EXPECT_EQ(app.backgroundTaskCount(), 0u);
    EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*screen_->assetItem()), 95);
}

TEST_F(PlayerScreenTest, AnEngineErrorWhileCastingKeepsThePlayerOpen) {
    auto manager = castManager();
    manager->ready("Kitchen");
    manager->state(VLCastState::Casting);
    open(castableItem(false));
    ASSERT_EQ(screen_->currentVideoPlayer(), manager);
    screen_->handleVideoError(nullptr);
    EXPECT_EQ(alertText(), "Playback failed|There was an error playing the video.");
    container_->events.clear();
    ui::Driver driver(ui::Application::shared());
    ASSERT_TRUE(driver.tapAlertButton("OK")) << driver.lastError();
    runUntilIdle();
    EXPECT_TRUE(container_->events.empty()) << "the player stays open";
    // Its dismissal frees the slot: a later failure is shown, and that one closes the player.
    EXPECT_FALSE(screen_->errorAlert());
    net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::NotReachable);
    runUntilIdle();
    EXPECT_EQ(alertText(), "|Sorry, No network connection is available at the moment.");
    ASSERT_TRUE(driver.tapAlertButton("OK")) << driver.lastError();
    runUntilIdle();
    EXPECT_EQ(container_->events, std::vector<std::string>{"dismiss"});
}

TEST_F(PlayerScreenTest, AnAuthenticateReplyAsksForSignInAndATimeOutSaysSo) {
    vantor::backend::Account stale;
    stale.userName = "stale@example.com";
    stale.password = "vantor-demo";
    stale.playbackNeedsSignIn = true;
    server_->addAccount(stale);
    signIn("stale@example.com");
    VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
    int asked = 0;
    auto subscription = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationAuthenticationRequired, nullptr,
        [&asked](const fnd::Notification&) { ++asked; });  // capture: the test outlives the observer
    open(item());
    ASSERT_TRUE(until([&] { return asked > 0; }));
    ASSERT_TRUE(networkIdle());
    runUntilIdle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(alertText(), "");
    EXPECT_TRUE(engines_.empty());
    EXPECT_EQ(screen_->engineSwitch()->type(), VLVideoPlayerType::None);
    // After the new sign-in the screen sets up again.
    signIn(kPlayerScreenUser);
    VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
    fnd::NotificationCenter::defaultCenter().post(kVLNotificationLogIn);
    ASSERT_TRUE(until([&] { return engine() != nullptr; })) << alertText();
    screen_->tearDown();
    ASSERT_TRUE(networkIdle());
    settle(2.5);

    // A request that times out (-1001): the service text.
    VLHTTPClient::sharedClient()->requestSerializer()->setTimeoutInterval(0.3);
    server_->setReplyDelay(std::chrono::milliseconds(1500));
    engines_.clear();
    open(item());
    ASSERT_TRUE(until([] { return !alertText().empty(); }));
    EXPECT_EQ(alertText(), "Error|A problem has occurred and the service may be temporarily unavailable.");
    EXPECT_TRUE(engines_.empty());
    server_->setReplyDelay(std::chrono::milliseconds(0));
    VLHTTPClient::sharedClient()->requestSerializer()->setTimeoutInterval(60);
    screen_->errorAlert()->dismissWithClickedButtonIndex(0, false);
    ASSERT_TRUE(networkIdle());
    settle(2.5);
}

TEST_F(PlayerScreenTest, TheInformationPanelNamesTheReceiverAndSwitchesForms) {
    auto panel = ui::loadInstanceFromNib<VLAirplayInformationView>(VLAirplayInformationView::kNibName);
    ASSERT_TRUE(panel);
    panel->setFrame({0, 0, 375, 667});
    panel->layoutIfNeeded();
    EXPECT_EQ(panel->compactAirplayImageView()->alpha(), 0);
    EXPECT_EQ(panel->compactAirplayCastingLabel()->alpha(), 0);

    // Titles: a movie in capitals without a second line; an episode with a season only.
    auto movie = item();
    panel->updateInformationForItem(movie);
    EXPECT_EQ(panel->titleLabel()->text(), "THE AMBER HARBOUR");
    EXPECT_EQ(panel->subtitleLabel()->text(), "");
    auto episode = item();
    episode->setValue("series", std::string("Harbour Lights"));
    episode->setValue("season", std::string("2"));
    panel->updateInformationForItem(episode);
    EXPECT_EQ(panel->titleLabel()->text(), "HARBOUR LIGHTS");
    EXPECT_EQ(panel->subtitleLabel()->text(), "Season 2");

    // Receiver text: an AirPlay route by name; a cast receiver wins, and one without a name leaves the
    // line empty without asking the route.
    auto routes = std::make_shared<media::RouteService>();
    media::RouteService::setShared(routes);
    routes->setCurrentRoute({{media::kAudioSessionPortAirPlay, "Apple TV"}},
                            media::RouteChangeReason::Override);
    panel->updateReceiverText();
    EXPECT_EQ(panel->castingLabel()->text(), "Playing on\nApple TV");
    auto manager = castManager();
    manager->ready("");
    manager->loaded = true;
    manager->setCurrentCastingItem(movie);
    panel->updateReceiverText();
    EXPECT_EQ(panel->castingLabel()->text(), "");
    manager->ready("Living room");
    panel->updateReceiverText();
    EXPECT_EQ(panel->castingLabel()->text(), "Casting to Living room");
    EXPECT_EQ(panel->compactAirplayCastingLabel()->text(), "Casting to Living room");
    manager->loaded = false;

    // Orientation before any form switch changes only the poster's scaling.
    const auto imageFrame = panel->airplayImageView()->frame();
    panel->updateForOrientation(fnd::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(panel->castingThumbnailImageView()->contentMode(), ui::ContentMode::ScaleAspectFill);
    EXPECT_FALSE(panel->airplayImageViewStartingRect().initialized);
    panel->updateForOrientation(fnd::InterfaceOrientation::Portrait);
    EXPECT_EQ(panel->castingThumbnailImageView()->contentMode(), ui::ContentMode::ScaleAspectFit);

    // Buffering shows the spinner instead of the receiver line.
    panel->setBuffering(true);
    EXPECT_EQ(panel->castingLabel()->alpha(), 0);
    EXPECT_TRUE(panel->activityIndicator()->isAnimating());

    // To regular first: the image's frame is kept where it is.
    panel->setCompactView(false, nullptr);
    EXPECT_TRUE(panel->airplayImageViewStartingRect().initialized);
    EXPECT_EQ(panel->airplayImageViewStartingRect().rect, imageFrame);
    EXPECT_EQ(panel->castingLabel()->alpha(), 1) << "the switch ends the buffering";

    // Compact: buffering changes nothing; back to regular shows the receiver line again.
    bool finished = false;
    panel->setCompactView(true, [&finished](bool done) { finished = done; });  // capture: test-owned
    settle(VLAirplayInformationView::kAnimationDuration);
    EXPECT_TRUE(panel->compactMode());
    EXPECT_TRUE(finished);
    EXPECT_EQ(panel->compactAirplayImageTop(), VLAirplayInformationView::kCompactImageTop);
    EXPECT_EQ(panel->compactAirplayImageView()->alpha(), 1);
    EXPECT_EQ(panel->titleLabel()->alpha(), 0);
    EXPECT_EQ(panel->airplayImageView()->frame().size, panel->compactAirplayImageView()->frame().size);
    panel->setBuffering(true);
    EXPECT_EQ(panel->castingLabel()->alpha(), 0) << "faded by the compact form, untouched by buffering";
    panel->setCompactView(false, nullptr);
    settle(VLAirplayInformationView::kAnimationDuration);
    EXPECT_FALSE(panel->compactMode());
    EXPECT_EQ(panel->castingLabel()->alpha(), 1);
    EXPECT_EQ(panel->airplayImageView()->frame(), imageFrame);
    EXPECT_EQ(panel->compactAirplayImageView()->alpha(), 0);
}

TEST_F(PlayerScreenTest, TheCastPlayerOnPhoneAndTablet) {
    // Pictures of the player while casting (VANTOR_SNAPSHOT_DIR keeps them).
    for (auto [name, screen] : std::vector<std::pair<std::string, fnd::ScreenEnvironment>>{
             {"phone", fnd::ScreenEnvironment::phone375x667()},
             {"tablet", fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::LandscapeLeft)}}) {
        SCOPED_TRACE(name);
        fnd::Device::current().setScreen(screen);
        window_ = ui::Window::create();
        window_->makeKeyAndVisible();
        auto manager = castManager();
        manager->found("Living room");
        manager->ready("Living room");
        manager->state(VLCastState::Casting);
        auto episode = castableItem(false);
        episode->setValue("series", std::string("Harbour Lights"));
        episode->setValue("season", std::string("1"));
        episode->setValue("episodeInSeason", std::int64_t(3));
        open(episode);
        ASSERT_TRUE(screen_->airplayInformationView());
        EXPECT_EQ(manager->loads.back().title, "Harbour Lights");
        EXPECT_EQ(manager->loads.back().subtitle, "Season 1 / Episode 3");
        EXPECT_EQ(screen_->airplayInformationView()->subtitleLabel()->text(), "Season 1 / Episode 3");
        // The receiver has buffered: its name instead of the spinner; the poster has come.
        screen_->setBuffering(false);
        EXPECT_TRUE(until([&] {
            return screen_->airplayInformationView()->castingThumbnailImageView()->image() != nullptr;
        }));
        settle(1);
        EXPECT_EQ(screen_->airplayInformationView()->castingLabel()->text(), "Casting to Living room");
        EXPECT_TRUE(screen_->airplayInformationView()->castingThumbnailImageView()->image())
            << "the twice-a-second refresh keeps the poster";
        snapshot("player-cast-" + name);
        screen_->tearDown();
        VLAppEnvironment::current().setCastManager(nullptr);
    }
}

// The app's spinner is a ring of dots with nothing in its middle (the platform's indicator drew a
// solid disc there).
bool showsARingOfDots(const gfx::ImagePtr& picture, const gfx::Rect& spinner, double scale) {
    if (!picture) return false;
    auto brightnessAt = [&](double x, double y) {
        const auto p = picture->pixel(int(x * scale), int(y * scale));
        return (int(p.r) + int(p.g) + int(p.b)) * int(p.a) / 255 / 3;
    };
    int dots = 0;
    for (double y = spinner.minY(); y < spinner.maxY(); y += 1)
        for (double x = spinner.minX(); x < spinner.maxX(); x += 1)
            if (brightnessAt(x, y) > 160) ++dots;
    return brightnessAt(spinner.midX(), spinner.midY()) < 100 && dots > 0;
}

// The loading view and the information panel spin the app's own spinner.
TEST_F(PlayerScreenTest, TheLoadingViewAndThePanelSpinTheAppsSpinner) {
    open(item());
    window_->layoutIfNeeded();
    const auto bounds = window_->bounds();
    // Laid out in the middle of the screen, under the title and its second line.
    const gfx::Rect spinner{bounds.width() / 2 - 18, bounds.height() / 2, 36, 36};
    EXPECT_TRUE(showsARingOfDots(ui::render(*window_, 2), spinner, 2)) << "the loading view";
    snapshot("player-loading");

    auto panel = ui::loadInstanceFromNib<VLAirplayInformationView>(VLAirplayInformationView::kNibName);
    ASSERT_TRUE(panel);
    panel->setFrame({0, 0, 375, 667});
    panel->setBackgroundColor(gfx::Color::black());
    panel->layoutIfNeeded();
    panel->setBuffering(true);
    ASSERT_TRUE(panel->activityIndicator()->isAnimating());
    EXPECT_TRUE(showsARingOfDots(ui::render(*panel, 2), panel->activityIndicator()->frame(), 2))
        << "the panel while the receiver buffers";
}

// An episode numbered 0 is a real episode: the loading view, the panel and the receiver name it.
TEST_F(PlayerScreenTest, AnEpisodeNumberedZeroIsNamedSo) {
    auto prologue = [this](bool onDevice) {
        auto it = castableItem(onDevice);
        it->setValue("series", std::string("The Glass Orchard"));
        it->setValue("season", std::string("1"));
        it->setValue("episode", std::string("Episode 0"));
        it->setValue("episodeInSeason", std::int64_t(0));
        return it;
    };
    open(prologue(true));
    ui::Driver driver(ui::Application::shared());
    auto description = std::dynamic_pointer_cast<ui::Label>(driver.find(ui::Query::id("descriptionLabel")));
    ASSERT_TRUE(description) << driver.dump();
    EXPECT_EQ(description->text(), "Season 1 / Episode 0");
    screen_->tearDown();

    auto manager = castManager();
    manager->found("Living room");
    manager->ready("Living room");
    manager->state(VLCastState::Casting);
    open(prologue(false));
    ASSERT_FALSE(manager->loads.empty());
    EXPECT_EQ(manager->loads.back().title, "The Glass Orchard");
    EXPECT_EQ(manager->loads.back().subtitle, "Season 1 / Episode 0");
    ASSERT_TRUE(screen_->airplayInformationView());
    EXPECT_EQ(screen_->airplayInformationView()->subtitleLabel()->text(), "Season 1 / Episode 0");
    screen_->tearDown();
    VLAppEnvironment::current().setCastManager(nullptr);
}

// Every outcome of the session reply: its alert (which closes the player), its analytics error, no engine.
TEST_F(PlayerScreenTest, EachSessionReplyEndsInItsAlertAndAnalyticsError) {
    svc::VideoAnalytics::sharedInstance()->initWithCustomerKey("key");
    const std::string unavailable = "Error|We are sorry, but the selected video is currently unavailable.";
    struct Case {
        const char* name;
        std::string body;
        int status;
        std::string alert;  // title|message
        std::string analytics;
    };
    const std::vector<Case> cases{
        {"success without a url", "<result><status>success</status></result>", 200, unavailable,
         "Playback failed."},
        {"success with a url that is none",
         "<result><status>success</status><url>:: not a url</url></result>", 200, unavailable,
         "Playback failed."},
        {"refusal with a message",
         "<result><status>refused</status><userMessage>Not in your region.</userMessage>"
         "<systemMessage>geo</systemMessage></result>",
         200, "Error|Not in your region.", "Not in your region."},
        {"refusal without a message",
         "<result><status>refused</status><systemMessage>geo</systemMessage></result>", 200, unavailable,
         "Playback failed."},
        {"refusal with an empty message",
         "<result><status>refused</status><userMessage></userMessage></result>", 200, unavailable,
         "Playback failed."},
        {"no result at all", "<html><body>Bad gateway</body></html>", 200, unavailable, "Playback failed."},
        {"not well-formed", "<result><status>success</status><url>", 200, unavailable, "Playback failed."},
        {"failure status with a message",
         "<result><status>failed</status><userMessage>Try later.</userMessage></result>", 503, "|Try later.",
         "Playback failed."},
        {"failure status without a message", "<result><status>failed</status></result>", 503, unavailable,
         "Playback failed."},
    };
    ui::Driver driver(ui::Application::shared());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        svc::VideoAnalyticsRecorder analytics;
        engines_.clear();
        container_->events.clear();
        server_->setSessionReply(c.body, c.status);
        open(item());
        ASSERT_TRUE(until([] { return !alertText().empty(); }));
        ASSERT_TRUE(networkIdle());
        runUntilIdle();
        EXPECT_EQ(alertText(), c.alert);
        EXPECT_TRUE(engines_.empty());
        EXPECT_EQ(screen_->engineSwitch()->type(), VLVideoPlayerType::None);
        std::vector<std::string> errors;
        for (const auto& record : analytics.records())
            if (record["type"].stringValue() == "error") errors.push_back(record["message"].stringValue());
        EXPECT_EQ(errors, std::vector<std::string>{c.analytics});
        ASSERT_TRUE(driver.tapAlertButton("OK")) << driver.lastError();
        runUntilIdle();
        EXPECT_EQ(container_->events, std::vector<std::string>{"dismiss"});
        EXPECT_FALSE(screen_->errorAlert());
        ASSERT_TRUE(networkIdle());
        settle(2.5);
    }
    server_->setSessionReply(std::nullopt);
    svc::VideoAnalytics::sharedInstance()->resetForTesting();
}

// A device session asked for before a receiver became ready: its late reply starts no engine.
TEST_F(PlayerScreenTest, ALateDeviceSessionReplyAfterTheCastHasBegunStartsNothing) {
    auto manager = castManager();
    manager->found("Den");
    server_->setReplyDelay(std::chrono::milliseconds(60'000));
    open(castableItem());
    EXPECT_EQ(screen_->engineSwitch()->type(), VLVideoPlayerType::Native);
    manager->ready("Den");
    runUntilIdle();
    ASSERT_EQ(manager->loads.size(), 1u);
    EXPECT_EQ(screen_->currentVideoPlayer(), manager);
    // The held reply (a success) arrives now.
    server_->setReplyDelay(std::chrono::milliseconds(0));
    ASSERT_TRUE(networkIdle());
    runUntilIdle();
    settle(2.5);
    EXPECT_EQ(count("GET", kSessionPath), 1u);
    EXPECT_TRUE(engines_.empty());
    EXPECT_EQ(screen_->currentVideoPlayer(), manager);
    EXPECT_EQ(screen_->engineSwitch()->type(), VLVideoPlayerType::Chromecast);
    EXPECT_TRUE(screen_->airplayInformationView());
    EXPECT_EQ(manager->playerDelegate().get(), static_cast<VLVideoPlayerDelegate*>(screen_.get()));
}

// A receiver that has nothing to play for the title: the alert, and the device plays on as it was.
TEST_F(PlayerScreenTest, AFailedCastSetUpLeavesTheDevicePlaybackAsItWas) {
    auto manager = castManager();
    manager->found("Den");
    open(item());  // a stream for the device only
    playing(100);
    auto cache = screen_->seekCache();
    ASSERT_TRUE(cache && cache->imageCache());
    ASSERT_TRUE(screen_->session()->cuePointTimer());
    manager->ready("Den");
    runUntilIdle();
    EXPECT_EQ(alertText(), "Error|We are sorry, but the selected video is currently unavailable.");
    EXPECT_TRUE(manager->loads.empty());
    EXPECT_TRUE(screen_->session()->cuePointTimer());
    EXPECT_EQ(screen_->seekCache(), cache);
    EXPECT_TRUE(cache->imageCache());
    EXPECT_EQ(screen_->currentVideoPlayer().get(), engine());
    EXPECT_EQ(screen_->engineSwitch()->type(), VLVideoPlayerType::Native);
    EXPECT_EQ(count("DELETE", kSessionPath), 0u);
}

// A reachability change that leaves the network up looks at the AirPlay button again.
TEST_F(PlayerScreenTest, ANetworkChangeReEvaluatesTheAirPlayButton) {
    auto routes = std::make_shared<media::RouteService>();
    media::RouteService::setShared(routes);
    auto manager = castManager();
    open(castableItem());
    playing(10);
    routes->setWirelessRoutesAvailable(true);
    runUntilIdle();
    EXPECT_EQ(screen_->airplayButtonWidth(), VLDRMVideoPlayerViewController::kAirplayButtonWidth);
    // The receiver has begun casting without a route report: only the next evaluation sees it.
    manager->loaded = true;
    manager->setCurrentCastingItem(screen_->assetItem());
    EXPECT_EQ(screen_->airplayButtonWidth(), VLDRMVideoPlayerViewController::kAirplayButtonWidth);
    net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWWAN);
    runUntilIdle();
    EXPECT_EQ(screen_->airplayButtonWidth(), 0);
    EXPECT_FALSE(screen_->airplayView()->isUserInteractionEnabled());
    EXPECT_EQ(alertText(), "");
    manager->loaded = false;
}

// "None" is an empty code: it never matches an option without a language or a title.
TEST_F(PlayerScreenTest, AnEmptyTrackCodeMatchesNoOption) {
    auto option = [](const char* type, const char* name, const char* language) {
        return std::make_shared<const media::MediaSelectionOption>(type, name, language, "");
    };
    auto untitledSubtitle = option(media::kMediaTypeSubtitle, "", "");
    auto swedish = option(media::kMediaTypeSubtitle, "Svenska", "sv");
    auto untitledAudio = option(media::kMediaTypeAudio, "", "en");
    auto english = option(media::kMediaTypeAudio, "English", "en");
    auto subtitles = std::make_shared<const media::MediaSelectionGroup>(
        media::kMediaCharacteristicLegible,
        std::vector<media::MediaSelectionOptionPtr>{untitledSubtitle, swedish}, nullptr, true);
    auto audio = std::make_shared<const media::MediaSelectionGroup>(
        media::kMediaCharacteristicAudible,
        std::vector<media::MediaSelectionOptionPtr>{untitledAudio, english}, english, false);
    const std::string swedishCode = VLHelper::vtlm_languageCode(*swedish);
    struct Case {
        media::MediaSelectionGroupPtr group;
        std::optional<std::string> code;
        bool bySubtitleCode;
        media::MediaSelectionOptionPtr expected;
    };
    const std::vector<Case> cases{{subtitles, "", true, nullptr},
                                  {subtitles, std::nullopt, true, nullptr},
                                  {subtitles, swedishCode, true, swedish},
                                  {subtitles, "fi_vtlm", true, nullptr},
                                  {audio, "", false, nullptr},
                                  {audio, "English", false, english},
                                  {nullptr, "English", false, nullptr}};
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(VLTrackChooser::matchingTrackOption(cases[i].group, cases[i].code, cases[i].bySubtitleCode),
                  cases[i].expected)
            << i;
}

// The system volume, the cast button and its device sheet, and leaving the application during AirPlay, as
// a person does them.
TEST_F(PlayerScreenTest, TheVolumeTheCastButtonAndAirPlayThroughTheDriver) {
    auto manager = castManager();
    manager->found("Den");
    open(castableItem());
    playing(10);
    ui::Driver driver(ui::Application::shared());
    screen_->playerRateChanged(1);
    // A volume change holds the controls up for another 6 s.
    pass(5, 0.5);
    fnd::NotificationCenter::defaultCenter().post(kVLSystemVolumeDidChangeNotification);
    pass(5, 0.5);
    EXPECT_FALSE(screen_->controlsHidden());
    pass(1.5, 0.5);
    EXPECT_TRUE(screen_->controlsHidden());
    screen_->setControlsHidden(false);

    // The cast button opens the device sheet over the player (phone); the sheet's request for the
    // playback controls takes it away again.
    ASSERT_TRUE(driver.tap(ui::Query::id("playerCastButton"))) << driver.lastError();
    settle(1.0);
    ASSERT_TRUE(screen_->presentedViewController());
    EXPECT_EQ(screen_->presentedViewController()->className(), "VLChromecastActionSheet");
    screen_->displayPlaybackControls();
    settle(1.0);
    EXPECT_FALSE(screen_->presentedViewController());

    // With AirPlay active, leaving the application neither pauses nor ends the analytics session.
    svc::VideoAnalytics::sharedInstance()->initWithCustomerKey("key");
    screen_->tearDown();
    ASSERT_TRUE(networkIdle());
    settle(2.5);
    engines_.clear();
    open(item());
    playing(40);
    ASSERT_TRUE(screen_->session()->convivaController() &&
                screen_->session()->convivaController()->sessionActive());
    engine()->playExternally(true);
    engine()->calls.clear();
    driver.sendToBackground();
    ASSERT_TRUE(networkIdle());
    runUntilIdle();
    EXPECT_EQ(screen_->userPlayerState(), VLUserPlayerState::Playing);
    EXPECT_TRUE(std::find(engine()->calls.begin(), engine()->calls.end(), "pause") == engine()->calls.end());
    EXPECT_TRUE(screen_->session()->convivaController() &&
                screen_->session()->convivaController()->sessionActive());
    EXPECT_EQ(server_->bookmark(kPlayerScreenUser, kPlayerScreenGuid), 40)
        << "the bookmark is saved all the same";
    driver.bringToForeground();
    svc::VideoAnalytics::sharedInstance()->resetForTesting();
}

// Tap, hide, double tap, scrubbing and Done as a person does them: the single tap waits for the double
// tap to fail, the drag moves the time label and the cache's bookmark, the release seeks there.
TEST_F(PlayerScreenTest, TheControlsThroughTheDriverTapHideScrubAndDone) {
    open(item());
    playing(600);
    ui::Driver driver(ui::Application::shared());
    screen_->playerRateChanged(1);
    auto bottom = screen_->bottomToolbar();
    const double height = screen_->view()->bounds().size.height;
    pass(6.1, 0.5);
    ASSERT_TRUE(screen_->controlsHidden());
    EXPECT_GE(bottom->frame().minY(), height) << "the bottom toolbar has slid away";

    ASSERT_TRUE(driver.tap(ui::Query::id("playerView"))) << driver.lastError();
    settle(0.5);
    EXPECT_FALSE(screen_->controlsHidden());
    EXPECT_EQ(bottom->frame().maxY(), height);
    pass(5, 0.5);
    EXPECT_FALSE(screen_->controlsHidden());
    pass(1.5, 0.5);
    EXPECT_TRUE(screen_->controlsHidden()) << "6 s after the tap";
    // A double tap is the zoom's and leaves the controls as they are; upright it zooms nothing.
    ASSERT_TRUE(driver.doubleTap(ui::Query::id("playerView"))) << driver.lastError();
    settle(0.5);
    EXPECT_FALSE(screen_->isZoomEnabled());
    EXPECT_TRUE(screen_->controlsHidden());
    ASSERT_TRUE(driver.tap(ui::Query::id("playerView")));
    settle(0.5);
    ASSERT_FALSE(screen_->controlsHidden());

    // Drag the thumb from 10:00 to the right half of the bar.
    auto slider = screen_->seekSlider();
    const auto thumb = slider->thumbRectForBounds(
        slider->bounds(), slider->trackRectForBounds(slider->bounds()), slider->value());
    const auto track = slider->trackRectForBounds(slider->bounds());
    const gfx::Point from = slider->convertPointToView({thumb.midX(), thumb.midY()}, nullptr);
    const gfx::Point to =
        slider->convertPointToView({track.minX() + track.width() * 0.75, thumb.midY()}, nullptr);
    std::vector<gfx::Point> path;
    for (int i = 0; i <= 10; ++i) path.push_back({from.x + (to.x - from.x) * i / 10.0, from.y});
    engine()->calls.clear();
    ASSERT_TRUE(driver.dragAlong(window_, path)) << driver.lastError();
    runUntilIdle();
    const double value = slider->value();
    EXPECT_GT(value, kPlayerScreenDuration * 0.6);
    EXPECT_LT(value, kPlayerScreenDuration * 0.9);
    EXPECT_EQ(engine()->calls, (std::vector<std::string>{"seek " + std::to_string(int(value)), "play"}));
    EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*screen_->assetItem()),
              std::int64_t(value))
        << "the cache followed the drag";
    screen_->timerUpdate();
    EXPECT_EQ(screen_->durationLabel()->text(),
              VLDRMVideoPlayerViewController::timeStringFromSeconds(std::int64_t(value)));
    EXPECT_EQ(screen_->timeRemainingLabel()->text(), "1:57:00");
    EXPECT_FALSE(screen_->controlsHidden());
    // The released slider holds the loop in tracking mode no more: the controls hide 6 s later.
    EXPECT_FALSE(fnd::RunLoop::main().isTracking());
    pass(6.1, 0.5);
    EXPECT_TRUE(screen_->controlsHidden()) << "6 s after the drag";
    ASSERT_TRUE(driver.tap(ui::Query::id("playerView")));
    settle(0.5);

    engine()->position = value + 3.6;
    ASSERT_TRUE(driver.tap(ui::Query::id("doneButton"))) << driver.lastError();
    ASSERT_TRUE(networkIdle());
    settle(2.0);
    EXPECT_EQ(container_->events, std::vector<std::string>{"dismiss"});
    EXPECT_EQ(bookmarkPosts().back(), "DELETE " + std::to_string(int(value + 3.6)));
}

// When the receiver goes away the cast manager has no position (it answers 0) until the device's
// session starts: a pause in that gap keeps the bookmark where the receiver stopped.
TEST_F(PlayerScreenTest, APauseAfterTheReceiverWentAwayKeepsItsBookmark) {
    auto manager = castManager();
    manager->found("Living room");
    open(castableItem());
    playing(300);
    manager->ready("Living room");
    ASSERT_TRUE(until([&] { return count("DELETE", kSessionPath) == 1; }));
    ASSERT_TRUE(networkIdle());
    settle(2.0);
    ASSERT_EQ(screen_->currentVideoPlayer(), manager);
    manager->position = 420.4;
    screen_->saveBookmarkForCurrentLocation();

    manager->stop();
    manager->position = 0;
    screen_->pause();
    EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*screen_->assetItem()), 420);
    settle(2.0);
    ASSERT_TRUE(until([&] { return engines_.size() == 2; })) << alertText();
    EXPECT_EQ(engine()->initialPosition, 420);
    EXPECT_FALSE(engine()->autoPlay) << "the user paused";
}

// A play after a long pause renews the session once; a pause before its reply keeps the title paused.
TEST_F(PlayerScreenTest, ARenewedSessionPlaysOnlyIfTheUserStillWantsTo) {
    open(item());
    playing(600);
    screen_->pause();
    pass(31, 1);
    const auto gets = count("GET", kSessionPath);
    engine()->calls.clear();
    EXPECT_EQ(screen_->playCommand(), media::RemoteCommandHandlerStatus::Success);
    EXPECT_EQ(screen_->playCommand(), media::RemoteCommandHandlerStatus::Success);
    screen_->pauseCommand();
    ASSERT_TRUE(networkIdle());
    runUntilIdle();
    EXPECT_EQ(count("GET", kSessionPath), gets + 1) << "one renewal";
    EXPECT_EQ(engine()->calls, std::vector<std::string>{"pause"});
    EXPECT_EQ(screen_->userPlayerState(), VLUserPlayerState::Paused);

    // Asked again after the reply: a new renewal, and the title plays when it is done.
    pass(31, 1);
    engine()->calls.clear();
    screen_->playCommand();
    ASSERT_TRUE(until([&] { return !engine()->calls.empty(); }));
    EXPECT_EQ(count("GET", kSessionPath), gets + 2);
    EXPECT_EQ(engine()->calls, std::vector<std::string>{"play"});
}

// The countdown of the session reply is the back end's number: held to what a countdown at the credits
// is (none below zero, ten minutes at most), as a cue point holds it, before the end of the title hands
// it to the container.
TEST_F(PlayerScreenTest, TheReplysCountdownIsHeldToTenMinutesAsACuePointsIs) {
    struct Case {
        const char* timer;  // nullptr: none in the reply
        int countdown;
    };
    const std::vector<Case> cases{{nullptr, 15}, {"12", 12}, {"9.7", 9},   {"600", 600},  {"601", 600},
                                  {"1e30", 600}, {"-3", 0},  {"-1e30", 0}, {"1e999", 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timer ? c.timer : "(none)");
        engines_.clear();
        container_->events.clear();
        std::string body = std::string("<result") + vantor::backend::xml::namespaceDeclarations() +
                           "><status>success</status><url>" + server_->baseURL() + "/streams/" +
                           kPlayerScreenGuid + "/master.m3u8</url>" +
                           "<tessaro:cuePoints><tessaro:cuePoint type=\"credits\">6990000</tessaro:cuePoint>"
                           "</tessaro:cuePoints>";
        if (c.timer) body += std::string("<tessaro:chainplayTimer>") + c.timer + "</tessaro:chainplayTimer>";
        body += "</result>";
        server_->setSessionReply(body, 200);
        open(item());
        ASSERT_NO_FATAL_FAILURE(playing(600));
        EXPECT_EQ(screen_->session()->countdownSeconds(), c.countdown);
        screen_->playerReachedEnd();
        EXPECT_EQ(container_->events,
                  std::vector<std::string>{"cue " + std::to_string(c.countdown) + " nil"});
        screen_->tearDown();
        ASSERT_TRUE(networkIdle());
        settle(2.5);
    }
    server_->setSessionReply(std::nullopt);
}

// Done: the desktop's media session shows no title and says Stopped, with no command to ask for, and the
// remote commands are off, though the engine's last report said it played; a report that still comes
// (a receiver left playing reports to the closed player) publishes nothing.
TEST_F(PlayerScreenTest, ClosingThePlayerClearsTheMediaSessionAndDisablesItsCommands) {
    PrivateMediaSession desktop;
    ASSERT_TRUE(desktop.session);
    const auto& bus = desktop.bus;
    vtest::MprisClient client(bus.address());
    vtest::PropertiesChangedListener changes(bus.address());
    open(item());
    playing(300);
    engine()->play();
    screen_->playerRateChanged(engine()->rate());
    runUntilIdle();
    ASSERT_EQ(client.property<std::string>("PlaybackStatus"), "Playing");
    ASSERT_EQ(client.metadata()["xesam:title"].get<std::string>(), "The Amber Harbour");
    auto& center = media::RemoteCommandCenter::shared();
    ASSERT_TRUE(center.togglePlayPauseCommand().isEnabled());

    ui::Driver driver(ui::Application::shared());
    ASSERT_TRUE(driver.tap(ui::Query::id("doneButton"))) << driver.lastError();
    runUntilIdle();
    EXPECT_EQ(client.property<std::string>("PlaybackStatus"), "Stopped");
    EXPECT_TRUE(client.metadata().empty());
    for (const char* command : {"CanPlay", "CanPause", "CanSeek"})
        EXPECT_FALSE(client.property<bool>(command));
    EXPECT_TRUE(client.property<bool>("CanControl")) << "what the session is, whatever plays";
    // A client that follows the signals hears it too.
    ASSERT_TRUE(loop().runUntil(
        [&] {
            return changes.last("PlaybackStatus") == std::optional<std::string>("PlaybackStatus=Stopped");
        },
        10));
    for (const char* command : {"CanPlay", "CanPause", "CanSeek"})
        EXPECT_EQ(changes.last(command), std::string(command) + "=false");
    EXPECT_TRUE(media::NowPlayingInfoCenter::shared().nowPlayingInfo().empty());
    for (auto* command : {&center.playCommand(), &center.pauseCommand(), &center.togglePlayPauseCommand(),
                          &center.changePlaybackPositionCommand()}) {
        EXPECT_FALSE(command->isEnabled());
        EXPECT_EQ(command->targetCount(), 0u);
    }
    EXPECT_FALSE(center.isReceivingRemoteControlEvents());
    screen_->playerRateChanged(1);
    runUntilIdle();
    EXPECT_EQ(client.property<std::string>("PlaybackStatus"), "Stopped");
    EXPECT_TRUE(media::NowPlayingInfoCenter::shared().nowPlayingInfo().empty());
    ASSERT_TRUE(networkIdle());
    settle(2.5);
    desktop.session.reset();
}

// A cast gets no now-playing set-up of its own. A player that hands its title from the device to a
// receiver goes on showing the title it set up, with the receiver's time and rate; a player opened over
// a running cast after the last one closed has nothing set up, and its receiver's reports publish
// nothing rather than a "Playing" without a title whose commands fail.
TEST_F(PlayerScreenTest, ACastShowsOnTheMediaSessionOnlyTheTitleTheDeviceSetUp) {
    PrivateMediaSession desktop;
    ASSERT_TRUE(desktop.session);
    const auto& bus = desktop.bus;
    vtest::MprisClient client(bus.address());
    auto manager = castManager();
    open(castableItem());
    playing(300);
    engine()->play();
    screen_->playerRateChanged(engine()->rate());
    runUntilIdle();
    ASSERT_EQ(client.property<std::string>("PlaybackStatus"), "Playing");

    // To the receiver: the title stays, the receiver's position and rate are published.
    manager->ready("Kitchen");
    ASSERT_TRUE(until([&] { return count("DELETE", kSessionPath) == 1; }));
    ASSERT_TRUE(networkIdle());
    settle(VLDRMVideoPlayerViewController::kTearDownSettleDelay);
    ASSERT_EQ(screen_->currentVideoPlayer(), manager);
    manager->position = 420;
    screen_->playerRateChanged(1);
    runUntilIdle();
    EXPECT_EQ(client.property<std::string>("PlaybackStatus"), "Playing");
    EXPECT_EQ(client.metadata()["xesam:title"].get<std::string>(), "The Amber Harbour");
    EXPECT_EQ(client.property<std::int64_t>("Position"), 420'000'000);
    screen_->reset(nullptr);
    runUntilIdle();
    EXPECT_EQ(client.property<std::string>("PlaybackStatus"), "Stopped");

    // Another player over the running cast: its receiver's reports leave the desktop showing nothing.
    open(castableItem(false));
    ASSERT_EQ(screen_->currentVideoPlayer(), manager);
    manager->position = 600;
    screen_->playerRateChanged(1);
    runUntilIdle();
    EXPECT_EQ(client.property<std::string>("PlaybackStatus"), "Stopped");
    EXPECT_TRUE(client.metadata().empty());
    EXPECT_FALSE(client.property<bool>("CanPlay"));
    EXPECT_TRUE(media::NowPlayingInfoCenter::shared().nowPlayingInfo().empty());
    screen_->reset(nullptr);
    ASSERT_TRUE(networkIdle());
    desktop.session.reset();
}

// The program ends as the platform ends an application (resign, background, will-terminate): while
// casting, or before the device's engine has set up, there is no bookmark to post, so nothing holds the
// end; only a reply on its way (the session's DELETE) is waited for, not the grace period.
TEST_F(PlayerScreenTest, QuittingWaitsOnlyForRepliesOnTheirWay) {
    auto& app = ui::Application::shared();
    // Casting: the receiver keeps the title and the position goes to the cache only.
    auto manager = castManager();
    manager->ready("Kitchen");
    manager->state(VLCastState::Casting);
    ASSERT_TRUE(app.launch(std::make_shared<ui::ApplicationDelegate>()));
    open(castableItem(false));
    ASSERT_EQ(screen_->currentVideoPlayer(), manager);
    manager->position = 420.4;
    app.terminate();
    EXPECT_EQ(app.backgroundTaskCount(), 0u);
    EXPECT_FALSE(app.isTerminating()) << "ended at once";
    EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*screen_->assetItem()), 420);
    EXPECT_TRUE(bookmarkPosts().empty());

    // Before the device's engine has set up: the session's DELETE only.
    app.resetForTesting();
    VLAppEnvironment::current().setCastManager(nullptr);
    window_ = ui::Window::create();
    window_->makeKeyAndVisible();
    ASSERT_TRUE(app.launch(std::make_shared<ui::ApplicationDelegate>()));
    open(item());
    ASSERT_TRUE(until([&] { return engine() != nullptr; })) << alertText();
    app.terminate();
    EXPECT_EQ(app.backgroundTaskCount(), 1u) << "the DELETE's";
    ASSERT_TRUE(networkIdle());
    runUntilIdle();
    EXPECT_EQ(app.backgroundTaskCount(), 0u);
    EXPECT_FALSE(app.isTerminating()) << "ended with the DELETE's reply";
    EXPECT_EQ(bookmarkPosts(), std::vector<std::string>{"DELETE -"});
}

// A playback failure ends the run of the program (as `vantor app --play` does): the bookmark saved on
// the way out and the session's DELETE are answered after the application's delegate has closed the
// store, and neither reply, which stores nothing, is taken for a failure.
TEST_F(PlayerScreenTest, RepliesAfterTheStoreClosedAtTheEndAreNotFailures) {
    JInjector::defaultInjector()->setObjectForClass<VLCoreDataService>(service_);
    auto& app = ui::Application::shared();
    ASSERT_TRUE(app.launch(std::make_shared<StoreClosingDelegate>()));
    open(item());
    playing(300);
    screen_->handleVideoError(fnd::Error::make("com.vantorlumeno", -1, "Playback DRM failure."));
    ASSERT_EQ(alertText(), "Playback failed|There was an error playing the video.");

    fnd::LogCapture log;
    app.terminate();
    EXPECT_TRUE(service_->isInvalidated());
    ASSERT_TRUE(networkIdle());
    runUntilIdle();
    EXPECT_FALSE(app.isTerminating());
    // The resign's post and the DELETE are on their way together.
    auto sent = bookmarkPosts();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"DELETE 300", "POST 300", "POST 300"}));
    for (const auto& request : server_->requests()) {
        if (request.path != kSessionPath) continue;
        EXPECT_EQ(request.status, 200) << request.method;
    }
    EXPECT_FALSE(log.contains("Unable to store bookmark"));
    EXPECT_FALSE(log.contains("Failed to tear down session"));
    JInjector::defaultInjector()->removeAllObjectsForTesting();
}

// Done before the session's reply: the session the back end sets up for it is ended with a DELETE
// (without a position: the resume point stays) once the reply comes, also when the player has gone by
// then, and no engine starts.
TEST_F(PlayerScreenTest, ASessionThatArrivesAfterDoneIsEnded) {
    server_->setReplyDelay(std::chrono::milliseconds(60'000));
    open(item(std::nullopt, fnd::Value(std::int64_t(2400))));
    ASSERT_TRUE(screen_->session()->requestRunning());
    ui::Driver driver(ui::Application::shared());
    ASSERT_TRUE(driver.tap(ui::Query::id("doneButton"))) << driver.lastError();
    EXPECT_EQ(container_->events, std::vector<std::string>{"dismiss"});
    window_->setRootViewController(nullptr);
    screen_.reset();
    runUntilIdle();

    server_->setReplyDelay(std::chrono::milliseconds(0));
    ASSERT_TRUE(networkIdle());
    runUntilIdle();
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(count("GET", kSessionPath), 1u);
    EXPECT_EQ(bookmarkPosts(), std::vector<std::string>{"DELETE -"});
    EXPECT_TRUE(engines_.empty());
    EXPECT_EQ(ui::Application::shared().backgroundTaskCount(), 0u);
}

// Done before the session's reply, and the title opened again at once: the reply that comes late names
// the session the new player asked for (the URL is the title's own), so no DELETE goes out for it and
// the new player starts its engine.
TEST_F(PlayerScreenTest, ALateSessionAfterDoneIsLeftToTheNextPlayerOfTheTitle) {
    server_->setReplyDelay(std::chrono::milliseconds(60'000));
    open(item(std::nullopt, fnd::Value(std::int64_t(2400))));
    ASSERT_TRUE(screen_->session()->requestRunning());
    ui::Driver driver(ui::Application::shared());
    ASSERT_TRUE(driver.tap(ui::Query::id("doneButton"))) << driver.lastError();
    open(item(std::nullopt, fnd::Value(std::int64_t(2400))));
    ASSERT_TRUE(screen_->session()->requestRunning());

    server_->setReplyDelay(std::chrono::milliseconds(0));
    ASSERT_TRUE(until([&] { return engine() != nullptr; })) << alertText();
    ASSERT_TRUE(networkIdle());
    settle(VLPlaybackSession::kCloseSettleDelay);
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(count("GET", kSessionPath), 2u);
    EXPECT_EQ(count("DELETE", kSessionPath), 0u);
    EXPECT_EQ(engines_.size(), 1u);
    EXPECT_EQ(engine()->initialPosition, 2400);
    playing(2400);
    EXPECT_EQ(bookmarkPosts(), std::vector<std::string>{"POST 2400"}) << "the new session goes on";
    EXPECT_EQ(ui::Application::shared().backgroundTaskCount(), 0u);
}

// A play after a long pause renews the session; when the title goes to a receiver before the renewal's
// reply, a refusal raises no alert over the cast and the receiver is not told to play.
TEST_F(PlayerScreenTest, ARenewalRefusedAfterTheSwitchToAReceiverRaisesNoAlert) {
    auto manager = castManager();
    manager->found("Living room");
    open(castableItem());
    playing(300);
    screen_->pause();
    pass(VLPlaybackSession::kRenewalPause + 1, 1);
    ASSERT_TRUE(networkIdle());
    server_->setSessionReply("<result><status>refused</status></result>", 200);
    screen_->play();
    ASSERT_TRUE(screen_->session()->requestRunning());
    manager->ready("Living room");
    ASSERT_TRUE(networkIdle());
    settle(VLDRMVideoPlayerViewController::kTearDownSettleDelay);
    ASSERT_TRUE(networkIdle());
    server_->setSessionReply(std::nullopt);
    EXPECT_EQ(manager->loads.size(), 1u);
    EXPECT_EQ(screen_->currentVideoPlayer(), manager);
    EXPECT_EQ(alertText(), "");
    EXPECT_TRUE(manager->calls.empty());
    EXPECT_EQ(engines_.size(), 1u);
}

}  // namespace
