// Chain play end to end on the manual clock: the playback container with the player screen against
// the local back end (the session names the credits cue point and the next episode), an engine double
// that hosts a video layer, and the driver. The credits shrink the picture onto the next-episode
// overlay and the countdown runs; "Watch Credits" gives the screen back; the countdown's end and
// "Watch Now" start the next episode in the same container; Done rewrites the parent stack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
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
#include "Model/VLSharedBookmarkCache.h"
#include "MoviePlayer/CountdownTimerLabel.h"
#include "MoviePlayer/TVChainPlayViewController.h"
#include "MoviePlayer/VLChainPlayNextEpisodeView.h"
#include "MoviePlayer/VLChainPlayView.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLPlaybackViewController.h"
#include "MoviePlayer/VLVideoPlayerController.h"
#include "Series/VLEpisodeViewController.h"
#include "Utilities/VLAppEnvironment.h"
#include "app/RealScreens.h"
#include "app/model/API/ApiTestSupport.h"
#include "app/model/Model/ClassificationTestSupport.h"
#include "app/parts/GoogleCast/CastScannerTestSupport.h"
#include "foundation/Device.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/PlayerLayer.h"
#include "media/RemoteCommands.h"
#include "net/Reachability.h"
#include "platform/media/MediaTestSupport.h"
#include "security/PasswordStore.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/Render.h"
#include "ui/Slider.h"
#include "ui/Window.h"

namespace {

using classtest::archived;
using classtest::content;
using classtest::group;

constexpr const char* kUser = "demo@example.com";
constexpr const char* kDeviceId = "DEVICE-CHAIN";
constexpr double kDuration = 2700;

// The on-device engine as the screen sees it, with a picture layer on the screen's view.
class LayerEngine : public VLVideoPlayer {
  public:
    double initialPosition = -1;
    double position = 0;
    std::shared_ptr<ui::Layer> layer = ui::Layer::create();
    LayerEngine() { layer->setBackgroundColor(gfx::Color(0.25, 0.3, 0.35, 1)); }  // a stand-in picture

    bool setupVideoSession(const std::string&, const std::string&, const std::string&, const std::string&,
                           const std::string&, double start, bool, const std::shared_ptr<VLItem>&) override {
        initialPosition = start;
        position = start;
        if (auto screen = std::dynamic_pointer_cast<ui::ViewController>(playerDelegate())) {
            const auto bounds = screen->view()->bounds();
            layer->setFrame(bounds);
            screen->view()->layer()->insertSublayer(layer, 0);
        }
        return true;
    }
    void tearDownSession() override {}
    void play() override { setRate(1); }
    void pause() override { setRate(0); }
    double currentPosition() const override { return position; }
    double duration() const override { return kDuration; }
    void seekToTime(double seconds, std::function<void(bool)> completion) override {
        position = seconds;
        if (completion) completion(true);
    }
    std::shared_ptr<ui::Layer> videoLayer() const override { return layer; }
    void setupComplete() {
        if (auto d = playerDelegate()) d->playerSetupComplete(position);
    }
};

class ChainPlayTest : public vtest::AppFixture {
  protected:
    ChainPlayTest() : AppFixture(vtest::Queues::Threaded) {}
    static void SetUpTestSuite() { server_ = vtest::startBackend("chain", stateDir_); }
    static void TearDownTestSuite() { vtest::stopBackend(server_, stateDir_); }

    void SetUp() override {
        AppFixture::SetUp();
        ::setenv("VANTOR_CA_FILE", server_->caFile().c_str(), 1);
        server_->clearRequests();
        ui::Application::shared().resetForTesting();
        media::RemoteCommandCenter::shared().resetForTesting();
        VLSharedBookmarkCache::sharedCache()->resetCache();
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
        service_ = VLCoreDataService::create(VLCoreDataService::defaultConfiguration()).valueOr(nullptr);
        ASSERT_TRUE(service_);
        EXPECT_TRUE(
            sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount, kDeviceId));
        apitest::storeSignIn(server_->signInDevice(kUser, kDeviceId));
        EXPECT_TRUE(
            sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainUserNameAccount, kUser));
        VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
        VLDRMVideoPlayerViewController::registerNib();
        VLChainPlayView::registerNib();
        VLDRMVideoPlayerViewController::setNativePlayerFactory([this] {  // capture: test-owned engine list
            auto engine = std::make_shared<LayerEngine>();
            engines_.push_back(engine);
            return engine;
        });
        window_ = ui::Window::create();
        window_->makeKeyAndVisible();
        root_ = ui::ViewController::create();
        window_->setRootViewController(root_);
        runUntilIdle();
    }
    void TearDown() override {
        window_.reset();
        root_.reset();
        engines_.clear();
        VLDRMVideoPlayerViewController::setNativePlayerFactory(nullptr);
        ui::Nib::resetForTesting();
        waitForNetwork([] { return clientIdle(); });
        if (service_) service_->invalidate();
        service_.reset();
        VLSharedBookmarkCache::sharedCache()->resetCache();
        media::RemoteCommandCenter::shared().resetForTesting();
        ui::Application::shared().resetForTesting();
        AppFixture::TearDown();
    }

    std::shared_ptr<VLItem> firstEpisode() {
        auto it = VLItem::insertInManagedObjectContext(*service_->mainContext());
        it->setValue("itemID", std::string("C-glass-orchard-s1e1"));
        it->setValue("guid", std::string("glass-orchard-s1e1"));
        it->setValue("title", std::string("Episode 1"));
        it->setValue("analyticsLabel", std::string("glass-orchard-s1e1"));
        it->setValue("episodeInSeason", 1);
        const std::string url =
            server_->baseURL() + "/tsoffice/client/ios/session/glass-orchard-s1e1?assetId=VA-100089";
        it->setValue("groupData", archived(group({content("video", "VTLM-HLS-FPS", url, kDuration)})));
        return it;
    }
    LayerEngine* engine() { return engines_.empty() ? nullptr : engines_.back().get(); }
    // The current player's engine has started and reported its set-up.
    void playing(std::size_t engines) {
        ASSERT_TRUE(waitForNetwork([&] { return engines_.size() == engines; }, 15));
        runUntilIdle();
        engine()->setupComplete();
        ASSERT_TRUE(networkIdle());
        runUntilIdle();
    }
    // Plays into the credits: the cue point 30 s before the end fires within a second.
    void reachCredits() {
        engine()->position = 2750;  // past the credits of either episode
        settle(1);
        ASSERT_TRUE(networkIdle());
        runUntilIdle();
        settle(VLPlaybackViewController::kShrinkDuration);
        runUntilIdle();
    }
    std::string countdownText() {
        return ui::Driver().textOf(ui::Query::id("nextEpisodeCountdown")).value_or("");
    }

    static vantor::backend::Server* server_;
    static std::filesystem::path stateDir_;
    std::shared_ptr<VLCoreDataService> service_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
    std::vector<std::shared_ptr<LayerEngine>> engines_;
};

vantor::backend::Server* ChainPlayTest::server_ = nullptr;
std::filesystem::path ChainPlayTest::stateDir_;

TEST_F(ChainPlayTest, CreditsShrinkTheVideoCountDownAndPlayTheNextEpisodesInTheSameContainer) {
    auto first = firstEpisode();
    // The parent stack: a page, the series, the episode page the title was played from.
    auto shelf = ui::ViewController::create();
    auto series = ui::ViewController::create();
    auto oldEpisode = ui::ViewController::create<VLEpisodeViewController>();
    auto parent = ui::NavigationController::create(shelf);
    parent->setViewControllers({shelf, series, oldEpisode}, false);

    VLAppEnvironment::current().setAllowLandscape(true);
    auto playback = ui::ViewController::create<VLPlaybackViewController>();
    auto navigation = ui::NavigationController::create(playback);
    navigation->setNavigationBarHidden(true);
    playback->configureWithItem(first, nullptr);
    playback->setParentNavigationController(parent);
    root_->presentViewController(navigation, false);
    runUntilIdle();
    EXPECT_EQ(playback->consecutiveNativePlays(), 1);
    playing(1);
    auto player = playback->playerController();
    ASSERT_TRUE(player);
    ASSERT_TRUE(playback->chainPlayController());
    auto chainView = playback->chainPlayController()->view();
    EXPECT_EQ(chainView->superview(), playback->view());
    EXPECT_EQ(playback->view()->subviews().front(), chainView) << "the overlay lies behind the player";
    EXPECT_EQ(engine()->initialPosition, 0);

    // The credits cue point: the picture shrinks onto the overlay and the countdown starts at 15.
    reachCredits();
    ASSERT_TRUE(playback->chainPlayFocus());
    ASSERT_TRUE(playback->nextItem());
    EXPECT_EQ(playback->nextItem()->guid(), "glass-orchard-s1e2");
    EXPECT_FALSE(player->isPrimaryViewController());
    auto overlay = playback->chainPlayController()->chainPlayView();
    const auto target = playback->chainPlayController()->targetFrameForVideo();
    const auto shrunk = engine()->layer->frame();
    EXPECT_EQ(shrunk.origin.y, player->topToolbar()->frame().size.height + 10);
    EXPECT_EQ(shrunk.origin.x, target.origin.x);
    EXPECT_EQ(shrunk.size, target.size);
    EXPECT_LT(shrunk.size.width, player->view()->bounds().size.width);
    EXPECT_DOUBLE_EQ(engine()->layer->borderWidth(), 1.0 / fnd::Device::current().mainScreenScale());
    EXPECT_FALSE(ui::Driver().exists(ui::Query::id("bottomToolbar"))) << "the controls are hidden";
    EXPECT_FALSE(player->topToolbar()->isHidden()) << "Done stays reachable";
    EXPECT_EQ(countdownText(), "Next Episode Starts in 15 seconds");
    EXPECT_EQ(ui::Driver().textOf(ui::Query::id("nextEpisodeTitle")).value_or(""), "2 The Grafting Knife");
    settle(1);
    EXPECT_EQ(countdownText(), "Next Episode Starts in 14 seconds");
    if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
        EXPECT_TRUE(ui::writeKeyWindowPNG(std::string(dir) + "/chain-play-phone.png"));
    }

    // "Watch Credits": the countdown stops and the picture goes back to full screen.
    overlay->countdownView->watchCreditsTapped();
    settle(VLPlaybackViewController::kReturnDuration);
    runUntilIdle();
    EXPECT_FALSE(playback->chainPlayFocus());
    EXPECT_TRUE(player->isPrimaryViewController());
    EXPECT_FALSE(playback->chainPlayController()->timer());
    const auto screen = fnd::Device::current().mainScreenBounds();
    EXPECT_EQ(engine()->layer->frame(), (gfx::Rect{screen.x, screen.y, screen.width, screen.height}));
    EXPECT_EQ(engine()->layer->borderWidth(), 0);
    settle(3);
    EXPECT_EQ(countdownText(), "Next Episode Starts in 14 seconds") << "the countdown stays stopped";

    // The end of the title: chain play again, and this time the countdown runs out.
    player->playerReachedEnd();
    settle(VLPlaybackViewController::kShrinkDuration);
    ASSERT_TRUE(playback->chainPlayFocus());
    EXPECT_EQ(countdownText(), "Next Episode Starts in 15 seconds");
    for (int n = 14; n >= 1; --n) {
        settle(1);
        EXPECT_EQ(countdownText(),
                  "Next Episode Starts in " + std::to_string(n) + (n == 1 ? " second" : " seconds"));
    }
    EXPECT_EQ(playback->playerController(), player);
    settle(1);  // zero: the next episode
    settle(VLPlaybackViewController::kReturnDuration);
    ASSERT_TRUE(networkIdle());
    settle(VLDRMVideoPlayerViewController::kTearDownSettleDelay);
    runUntilIdle();
    playing(2);
    auto second = playback->playerController();
    ASSERT_TRUE(second);
    EXPECT_NE(second, player);
    EXPECT_EQ(playback->currentItem()->guid(), "glass-orchard-s1e2");
    EXPECT_EQ(second->assetItem()->guid(), "glass-orchard-s1e2");
    EXPECT_TRUE(second->isPrimaryViewController());
    EXPECT_FALSE(player->parentViewController());
    EXPECT_EQ(second->parentViewController(), playback);
    EXPECT_EQ(engine()->initialPosition, 0) << "a chained title starts from the beginning";
    EXPECT_EQ(playback->consecutiveNativePlays(), 2);
    EXPECT_FALSE(playback->chainPlayFocus());
    EXPECT_EQ(playback->view()->subviews().back(), second->view()) << "the new player lies on top";
    EXPECT_EQ(server_->requestCount("GET", "/tsoffice/client/ios/session/glass-orchard-s1e2"), 1u);

    // "Watch Now" at the next credits: the third episode at once.
    reachCredits();
    ASSERT_TRUE(playback->chainPlayFocus());
    EXPECT_EQ(playback->nextItem()->guid(), "glass-orchard-s1e3");
    ASSERT_TRUE(ui::Driver().tap(ui::Query::text("Watch Now")));
    settle(VLPlaybackViewController::kReturnDuration);
    ASSERT_TRUE(networkIdle());
    settle(VLDRMVideoPlayerViewController::kTearDownSettleDelay);
    runUntilIdle();
    playing(3);
    auto third = playback->playerController();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->assetItem()->guid(), "glass-orchard-s1e3");
    EXPECT_EQ(playback->consecutiveNativePlays(), 3);

    // Done: the episode page of the last title replaces the old one on the parent stack.
    if (!ui::Driver().exists(ui::Query::id("doneButton"))) {
        ASSERT_TRUE(ui::Driver().tap(ui::Query::id("playerView")));  // the controls hid after 6 s
        runUntilIdle();
    }
    ASSERT_TRUE(ui::Driver().tap(ui::Query::id("doneButton")));
    ASSERT_TRUE(networkIdle());
    settle(3);
    runUntilIdle();
    EXPECT_FALSE(root_->presentedViewController());
    const auto& stack = parent->viewControllers();
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[0], shelf);
    EXPECT_EQ(stack[1], series);
    auto page = std::dynamic_pointer_cast<VLEpisodeViewController>(stack[2]);
    ASSERT_TRUE(page);
    EXPECT_NE(page, oldEpisode);
    EXPECT_EQ(page->assetItem()->guid(), "glass-orchard-s1e3");
    EXPECT_EQ(page->navigationSource().value_or("").rfind("Player_", 0), 0u);
    EXPECT_FALSE(VLAppEnvironment::current().allowLandscape());
    EXPECT_FALSE(playback->playerController());
}

// With the on-device engine, the player layer follows the picture into the corner and back: its frame
// and its pixels (which cap the variant fetched) are the shrunk picture's while the countdown runs.
TEST_F(ChainPlayTest, TheShrunkPictureHoldsThePlayerLayerAndItsPixelCap) {
    VLDRMVideoPlayerViewController::setNativePlayerFactory(nullptr);
    auto playback = ui::ViewController::create<VLPlaybackViewController>();
    auto navigation = ui::NavigationController::create(playback);
    navigation->setNavigationBarHidden(true);
    playback->configureWithItem(firstEpisode(), nullptr);
    root_->presentViewController(navigation, false);
    runUntilIdle();
    auto player = playback->playerController();
    ASSERT_TRUE(player);
    auto native = [&] { return std::dynamic_pointer_cast<VLNativeVideoPlayer>(player->nativePlayer()); };
    ASSERT_TRUE(waitForNetwork(
        [&] { return native() && native()->player() && native()->player()->currentItem(); }, 30));
    auto engine = native();
    auto& item = *engine->player()->currentItem();
    ASSERT_TRUE(mtest::playTo(*engine->player(), item, 0.5));
    runUntilIdle();
    auto layer = engine->playerLayer();
    ASSERT_TRUE(layer && engine->videoLayer());
    const double scale = layer->contentsScale();
    auto pixels = [scale](const gfx::Rect& r) {
        return media::Resolution{int(std::round(r.size.width * scale)),
                                 int(std::round(r.size.height * scale))};
    };
    auto shown = [&] {
        const auto f = layer->frame();
        return gfx::Rect{f.x, f.y, f.width, f.height};
    };
    const auto full = engine->videoLayer()->frame();
    EXPECT_EQ(shown(), full);
    EXPECT_EQ(engine->player()->videoLayerPixelSize(), pixels(full));

    auto next = firstEpisode();
    next->setValue("guid", std::string("glass-orchard-s1e2"));
    playback->cuePointHit(next, 15);
    settle(VLPlaybackViewController::kShrinkDuration);
    runUntilIdle();
    ASSERT_TRUE(playback->chainPlayFocus());
    const auto shrunk = engine->videoLayer()->frame();
    ASSERT_LT(shrunk.size.width, full.size.width);
    EXPECT_EQ(shown(), shrunk);
    EXPECT_EQ(engine->player()->videoLayerPixelSize(), pixels(shrunk));
    const auto picture = layer->videoRect();
    EXPECT_LE(picture.width, shrunk.size.width);
    EXPECT_GE(picture.y, shrunk.origin.y);

    playback->chainPlayController()->chainPlayView()->countdownView->watchCreditsTapped();
    settle(VLPlaybackViewController::kReturnDuration);
    runUntilIdle();
    EXPECT_EQ(shown(), engine->videoLayer()->frame());
    EXPECT_EQ(engine->player()->videoLayerPixelSize(), pixels(engine->videoLayer()->frame()));
    EXPECT_EQ(engine->player()->videoLayerPixelSize(), pixels(full));
    layer.reset();
    engine.reset();
    playback->killChildren();
    settle(VLDRMVideoPlayerViewController::kTearDownSettleDelay);
    runUntilIdle();
    EXPECT_TRUE(player->tearingDown());
    EXPECT_TRUE(waitUntilNetworkQuiet(15)) << "a transfer of this test has not reported";
}

TEST_F(ChainPlayTest, TheOverlayIsArrangedForTheTabletAndForLandscape) {
    struct Case {
        const char* name;
        fnd::ScreenEnvironment screen;
        double widthShare;  // of the content area, 0 when it spans the overlay
        gfx::TextAlignment alignment;
    };
    const Case cases[] = {
        {"chain-play-phone-landscape",
         {fnd::UserInterfaceIdiom::Phone, 375, 667, 2, 20, fnd::InterfaceOrientation::LandscapeLeft},
         0.6,
         gfx::TextAlignment::Right},
        {"chain-play-tablet", fnd::ScreenEnvironment::pad768x1024(), 0.75, gfx::TextAlignment::Left},
        {"chain-play-tablet-landscape",
         fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::LandscapeLeft), 0.6,
         gfx::TextAlignment::Left},
    };
    auto first = firstEpisode();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::Device::current().setScreen(c.screen);
        const auto bounds = fnd::Device::current().mainScreenBounds();
        window_ = ui::Window::create();
        window_->makeKeyAndVisible();
        root_ = ui::ViewController::create();
        window_->setRootViewController(root_);
        runUntilIdle();
        // Counted before the player appears: its session reply may come, and its engine start, while
        // the presentation is run.
        const std::size_t engines = engines_.size() + 1;
        auto playback = ui::ViewController::create<VLPlaybackViewController>();
        auto navigation = ui::NavigationController::create(playback);
        navigation->setNavigationBarHidden(true);
        playback->configureWithItem(first, nullptr);
        root_->presentViewController(navigation, false);
        runUntilIdle();
        // The reply is in before the engine is looked for, as it is on a slow machine, every time.
        ASSERT_TRUE(networkIdle());
        playing(engines);
        reachCredits();
        ASSERT_TRUE(playback->chainPlayFocus());
        settle(1);
        auto overlay = playback->chainPlayController()->chainPlayView();
        window_->layoutIfNeeded();
        runUntilIdle();
        const auto content = overlay->chainPlayContentContainer->frame();
        EXPECT_NEAR(content.size.width, bounds.width * c.widthShare, 0.5);
        EXPECT_EQ(overlay->countdownView->nextEpisodeTitleLabel->textAlignment(), c.alignment);
        // The shrunk picture and the panel do not overlap.
        const auto video = engine()->layer->frame();
        const auto toolbar = playback->playerController()->topToolbar()->frame().size.height;
        const gfx::Rect panel{content.origin.x, content.origin.y + toolbar, content.size.width,
                              content.size.height};
        EXPECT_FALSE(video.intersects(panel)) << video.origin.x << "," << video.origin.y;
        if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::writeKeyWindowPNG(std::string(dir) + "/" + c.name + ".png"));
        }
        playback->dismissPlayer();
        ASSERT_TRUE(networkIdle());
        settle(3);
        runUntilIdle();
    }
    EXPECT_EQ(engines_.size(), std::size(cases)) << "one engine for each player";
    fnd::Device::current().resetForTesting();
}

// A tablet turned while the picture is shrunk into the next-episode panel: once the picture fills the
// screen again, its zoom button and gravity are those of a player that went the same way held turned
// from the start. Sideways, the tablet offers the zoom for the wide picture; upright, it does not. The
// sideways walk zooms in first, so the gravity left over from it shows. The picture comes back by a tap
// on it (the countdown cancelled) or with the next episode when the countdown runs out; the shrunk
// picture's gravity follows the turn already. A receiver is around, so the toolbar has a cast button;
// the panel hides it, turned or not. The loading labels get a width limit from a turn made at full
// screen: after a round trip (turned away and back before the credits), the one back at full screen is
// the turned screen's, as it is for a player that made the same round trip held turned from the start.
enum class Back { TapOnThePicture, CountdownRunsOut };

struct TurnCase {
    const char* name;
    fnd::InterfaceOrientation held;    // when the player opened
    fnd::InterfaceOrientation turned;  // while the panel shows
    Back back;
    bool roundTrip = false;  // turned away and back at full screen before the credits
};

void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << c.name;
}

// What a player shows of its zoom.
struct Zoom {
    double buttonWidth;
    double buttonAlpha;
    bool buttonHidden;
    std::string gravity;
    bool operator==(const Zoom&) const = default;
};

void PrintTo(const Zoom& z, std::ostream* os) {
    *os << "zoom button " << z.buttonWidth << " wide, alpha " << z.buttonAlpha
        << (z.buttonHidden ? ", hidden" : "") << "; gravity " << z.gravity;
}

// The loading view's title and episode line: their widths and width limits.
struct Labels {
    double titleWidth;
    double titleLimit;
    double descriptionWidth;
    double descriptionLimit;
    bool operator==(const Labels&) const = default;
};

void PrintTo(const Labels& l, std::ostream* os) {
    *os << "title " << l.titleWidth << " wide, limit " << l.titleLimit << "; description "
        << l.descriptionWidth << " wide, limit " << l.descriptionLimit;
}

// A tablet's first episode on the on-device engine, a receiver around and none connected (a test may
// let it go, or play on a phone).
class ChainPlayTabletTest : public ChainPlayTest {
  protected:
    void SetUp() override {
        ChainPlayTest::SetUp();
        VLDRMVideoPlayerViewController::setNativePlayerFactory(nullptr);  // the on-device engine
        // A receiver is found, none connected: the player offers the cast button, chain play is local.
        auto& env = VLAppEnvironment::current();
        casttest::usePlainDeviceScanner();
        castManager_ = VLCastManager::create();
        env.setCastManager(castManager_);
        castManager_->startScanning();
        castManager_->deviceScanner()->deviceDidComeOnline({"tv-1", "Den", "TV"});
    }
    // The receiver gone: nothing to cast to.
    void loseTheReceiver() {
        castManager_->deviceScanner()->deviceDidGoOffline("tv-1");
        runUntilIdle();
    }
    void TearDown() override {
        if (playback_) {
            playback_->dismissPlayer();
            EXPECT_TRUE(networkIdle());
            settle(VLDRMVideoPlayerViewController::kTearDownSettleDelay);
            runUntilIdle();
        }
        playback_.reset();
        if (castManager_) castManager_->stopScanning();
        castManager_.reset();
        EXPECT_TRUE(waitUntilNetworkQuiet(15)) << "a transfer of this test has not reported";
        fnd::Device::current().resetForTesting();
        ChainPlayTest::TearDown();
    }

    std::shared_ptr<VLNativeVideoPlayer> native() const {
        auto player = playback_ ? playback_->playerController() : nullptr;
        return player ? std::dynamic_pointer_cast<VLNativeVideoPlayer>(player->nativePlayer()) : nullptr;
    }
    // The current player's engine has its title and plays it up to `seconds`.
    void playingTo(double seconds) {
        ASSERT_TRUE(waitForNetwork(
            [&] { return native() && native()->player() && native()->player()->currentItem(); }, 30));
        auto engine = native();
        ASSERT_TRUE(mtest::playTo(*engine->player(), *engine->player()->currentItem(), seconds));
        runUntilIdle();
    }
    // The first episode played on a tablet held as `held` (or on `device`), in a window made for it.
    void open(fnd::InterfaceOrientation held) { open(fnd::ScreenEnvironment::pad768x1024(held)); }
    void open(const fnd::ScreenEnvironment& device) {
        fnd::Device::current().setScreen(device);
        window_ = ui::Window::create();
        window_->makeKeyAndVisible();
        root_ = ui::ViewController::create();
        window_->setRootViewController(root_);
        runUntilIdle();
        VLAppEnvironment::current().setAllowLandscape(true);
        playback_ = ui::ViewController::create<VLPlaybackViewController>();
        auto navigation = ui::NavigationController::create(playback_);
        navigation->setNavigationBarHidden(true);
        playback_->configureWithItem(firstEpisode(), nullptr);
        root_->presentViewController(navigation, false);
        runUntilIdle();
        ASSERT_NO_FATAL_FAILURE(playingTo(0.5));
    }
    void turn(fnd::InterfaceOrientation orientation) {
        ASSERT_TRUE(ui::Driver().rotate(orientation, true));
        settle(1);
        runUntilIdle();
    }
    // At full screen, turned to the other orientation and back.
    void roundTrip(fnd::InterfaceOrientation held) {
        using O = fnd::InterfaceOrientation;
        ASSERT_NO_FATAL_FAILURE(turn(fnd::isLandscape(held) ? O::Portrait : O::LandscapeLeft));
        ASSERT_NO_FATAL_FAILURE(turn(held));
        ASSERT_TRUE(playback_->playerController()->isPrimaryViewController());
    }
    // The controls, shown again if they have slid away.
    void showControls() {
        if (!ui::Driver().exists(ui::Query::id("doneButton"))) {
            ui::Driver driver;
            ASSERT_TRUE(driver.tap(ui::Query::id("playerView"))) << driver.lastError();
            settle(0.6);
        }
    }
    // Played on into the credits, until the picture has shrunk into the panel.
    void intoTheCredits() {
        auto engine = native();
        auto& item = *engine->player()->currentItem();
        const double credits = item.duration().seconds() - 30;
        auto sought = std::make_shared<bool>(false);
        engine->seekToTime(credits - 2, [sought](bool) { *sought = true; });
        ASSERT_TRUE(waitForNetwork([&] { return *sought; }, 30));
        ASSERT_TRUE(mtest::playTo(*engine->player(), item, credits + 1));
        ASSERT_TRUE(passUntil([&] { return playback_->chainPlayFocus(); }, 5));
        settle(VLPlaybackViewController::kShrinkDuration);
        runUntilIdle();
        ASSERT_FALSE(playback_->playerController()->isPrimaryViewController());
    }
    // The picture back at full screen, the way the case says, with the controls shown.
    void back(Back way) {
        if (way == Back::TapOnThePicture) {
            ASSERT_TRUE(ui::Driver().tap(ui::Query::id("chainPlayVideoContainer")));
            settle(VLPlaybackViewController::kReturnDuration);
            runUntilIdle();
        } else {
            auto first = playback_->playerController();
            ASSERT_TRUE(passUntil([&] { return playback_->playerController() != first; }, 20));
            ASSERT_TRUE(networkIdle());
            settle(VLDRMVideoPlayerViewController::kTearDownSettleDelay);
            ASSERT_NO_FATAL_FAILURE(playingTo(0.5));
            settle(1);
        }
        ASSERT_FALSE(playback_->chainPlayFocus());
        ASSERT_TRUE(playback_->playerController()->isPrimaryViewController());
        ASSERT_NO_FATAL_FAILURE(showControls());
    }
    std::string gravity() const { return native()->playerLayer()->videoGravity(); }
    Zoom zoom() const {
        auto player = playback_->playerController();
        const auto& button = player->zoomButton();
        return {player->zoomButtonWidth(), button->alpha(), button->isHidden(), gravity()};
    }
    // The labels stay in the player's view while transparent, where the driver does not look.
    std::shared_ptr<ui::Label> label(const std::string& id) const {
        for (const auto& view : playback_->playerController()->view()->subviews())
            if (view->accessibilityIdentifier() == id) return std::dynamic_pointer_cast<ui::Label>(view);
        return nullptr;
    }
    Labels labels() const {
        auto title = label("titleLabel");
        auto description = label("descriptionLabel");
        if (!title || !description) return {-1, -1, -1, -1};
        return {title->frame().size.width, title->preferredMaxLayoutWidth(), description->frame().size.width,
                description->preferredMaxLayoutWidth()};
    }
    bool castButtonHidden() const { return playback_->playerController()->playerCastButton()->isHidden(); }
    static void snapshot(const std::string& name) {
        if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::writeKeyWindowPNG(std::string(dir) + "/" + name + ".png"));
        }
    }

    std::shared_ptr<VLPlaybackViewController> playback_;
    std::shared_ptr<VLCastManager> castManager_;
};

class ChainPlayTurnTest : public ChainPlayTabletTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(ChainPlayTurnTest, InThePanelAndBackAtFullScreenThePlayerIsThatOfThePlayerHeldTurnedFromTheStart) {
    const TurnCase& c = GetParam();
    const std::string name = c.name;
    // The same way, held turned from the start.
    ASSERT_NO_FATAL_FAILURE(open(c.turned));
    EXPECT_EQ(playback_->playerController()->castButtonWidth(),
              VLDRMVideoPlayerViewController::kCastButtonWidth);
    EXPECT_FALSE(castButtonHidden()) << "a receiver is around";
    if (c.roundTrip) {
        ASSERT_NO_FATAL_FAILURE(roundTrip(c.turned));
    }
    ASSERT_NO_FATAL_FAILURE(intoTheCredits());
    const std::string shrunkGravity = gravity();
    EXPECT_TRUE(playback_->playerController()->zoomButton()->isHidden()) << "no zoom in the panel";
    const bool shrunkCastHidden = castButtonHidden();
    EXPECT_TRUE(shrunkCastHidden) << "no cast button in the panel";
    snapshot(name + "-held-turned-in-the-panel");
    ASSERT_NO_FATAL_FAILURE(back(c.back));
    const Zoom expected = zoom();
    const Labels expectedLabels = labels();
    const bool castHidden = castButtonHidden();
    snapshot(name + "-held-turned");
    EXPECT_EQ(expected.buttonWidth, fnd::isLandscape(c.turned)
                                        ? VLDRMVideoPlayerViewController::kZoomButtonWidth
                                        : VLDRMVideoPlayerViewController::kHiddenZoomButtonWidth);
    EXPECT_FALSE(expected.buttonHidden);
    EXPECT_FALSE(castHidden);
    playback_->dismissPlayer();
    ASSERT_TRUE(networkIdle());
    settle(VLDRMVideoPlayerViewController::kTearDownSettleDelay);
    runUntilIdle();

    ASSERT_NO_FATAL_FAILURE(open(c.held));
    if (c.roundTrip) {
        ASSERT_NO_FATAL_FAILURE(roundTrip(c.held));
    }
    if (fnd::isLandscape(c.held)) {
        ASSERT_NO_FATAL_FAILURE(showControls());
        ASSERT_TRUE(ui::Driver().tap(ui::Query::id("zoomButton")));
        ASSERT_EQ(gravity(), kVLVideoGravityResizeAspectFill);
    }
    ASSERT_NO_FATAL_FAILURE(intoTheCredits());
    auto player = playback_->playerController();
    const double room = player->zoomButtonWidth();
    const double castRoom = player->castButtonWidth();
    const double limit = labels().titleLimit;
    ASSERT_NO_FATAL_FAILURE(turn(c.turned));
    ASSERT_TRUE(playback_->chainPlayFocus());
    snapshot(name + "-turned-in-the-panel");
    EXPECT_EQ(gravity(), shrunkGravity) << "the shrunk picture";
    EXPECT_TRUE(player->zoomButton()->isHidden()) << "no zoom in the panel";
    EXPECT_EQ(castButtonHidden(), shrunkCastHidden) << "no cast button in the panel";
    EXPECT_EQ(player->zoomButtonWidth(), room) << "the turn re-lays nothing of the shrunk player";
    EXPECT_EQ(player->castButtonWidth(), castRoom) << "the turn re-lays nothing of the shrunk player";
    EXPECT_EQ(labels().titleLimit, limit) << "the turn re-lays nothing of the shrunk player";
    ASSERT_NO_FATAL_FAILURE(back(c.back));
    snapshot(name + "-turned-back-at-full-screen");
    EXPECT_EQ(zoom(), expected);
    EXPECT_EQ(labels(), expectedLabels);
    EXPECT_EQ(castButtonHidden(), castHidden);
}

using O = fnd::InterfaceOrientation;
const TurnCase kTurnCases[] = {
    {"SidewaysTurnedUprightTapped", O::LandscapeLeft, O::Portrait, Back::TapOnThePicture},
    {"UprightTurnedSidewaysTapped", O::Portrait, O::LandscapeLeft, Back::TapOnThePicture},
    {"SidewaysTurnedUprightNextEpisode", O::LandscapeLeft, O::Portrait, Back::CountdownRunsOut},
    {"UprightTurnedSidewaysNextEpisode", O::Portrait, O::LandscapeLeft, Back::CountdownRunsOut},
    {"SidewaysTurnedUprightTappedAfterARoundTrip", O::LandscapeLeft, O::Portrait, Back::TapOnThePicture,
     true},
    {"UprightTurnedSidewaysTappedAfterARoundTrip", O::Portrait, O::LandscapeLeft, Back::TapOnThePicture,
     true},
};

INSTANTIATE_TEST_SUITE_P(Turns, ChainPlayTurnTest, ::testing::ValuesIn(kTurnCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Given back from the panel on a phone (a tap on the shrunk picture), the show/hide tap is the screen's
// again: a tap on the seek bar is the bar's (the controls stay), one on the picture hides them.
TEST_F(ChainPlayTabletTest, BackFromThePanelATapOnTheSeekBarIsTheBarsAndOneOnThePictureHides) {
    ASSERT_NO_FATAL_FAILURE(open(fnd::ScreenEnvironment::phone375x667()));
    ASSERT_NO_FATAL_FAILURE(intoTheCredits());
    ASSERT_TRUE(ui::Driver().tap(ui::Query::id("chainPlayVideoContainer")));
    settle(VLPlaybackViewController::kReturnDuration);
    runUntilIdle();
    ASSERT_FALSE(playback_->chainPlayFocus());
    ASSERT_NO_FATAL_FAILURE(showControls());
    auto player = playback_->playerController();
    auto slider = player->seekSlider();
    const auto track = slider->trackRectForBounds(slider->bounds());
    const auto thumb = slider->thumbRectForBounds(slider->bounds(), track, slider->value());
    const double x = thumb.midX() > track.midX() ? track.minX() + 20 : track.maxX() - 20;
    auto window = std::dynamic_pointer_cast<ui::Window>(player->view()->window());
    ASSERT_TRUE(ui::Driver().tapAt(window, slider->convertPointToView({x, track.midY()}, nullptr)));
    settle(1);
    EXPECT_FALSE(player->controlsHidden()) << "the tap on the seek bar was the bar's";
    ASSERT_TRUE(ui::Driver().tapAt(window, {window->bounds().midX(), window->bounds().height() * 0.3}));
    settle(1);
    EXPECT_TRUE(player->controlsHidden()) << "a tap on the picture hides them";
}

// What of a view is drawn on the screen, in window points: none when it or an ancestor is hidden or
// transparent; otherwise its bounds, cut to every ancestor that clips.
gfx::Rect drawnRect(const ui::View& view) {
    gfx::Rect rect = view.convertRectToView(view.bounds(), nullptr);
    for (auto v = view.shared_from_this(); v; v = v->superview()) {
        if (v->isHidden() || v->alpha() < 0.01) return {};
        if (v.get() != &view && v->clipsToBounds())
            rect = rect.intersection(v->convertRectToView(v->bounds(), nullptr));
        if (rect.isNull() || rect.isEmpty()) return {};
    }
    return rect;
}

struct CountdownCase {
    const char* name;
    fnd::ScreenEnvironment device;
    bool receiverAround;
};

void PrintTo(const CountdownCase& c, std::ostream* os) {
    *os << c.name;
}

class ChainPlayCancelledTest : public ChainPlayTabletTest,
                               public ::testing::WithParamInterface<CountdownCase> {};

// The picture tapped back from the panel (the countdown cancelled): the show-hide tap has its delegate
// back, and the buttons under it take their taps. Play/pause pauses and plays, CC opens the
// picker, Done closes the player; none of them shows or hides the controls. Sideways too, after a turn
// in the panel; on a phone as on a tablet. The cast button the return shows again is drawn only with a
// receiver to cast to, and then beside CC, never over it.
TEST_P(ChainPlayCancelledTest, TheButtonsActAndDoneClosesThePlayer) {
    const CountdownCase& c = GetParam();
    vtest::useRealScreens();  // the picker over the player, as the program presents it
    if (!c.receiverAround) loseTheReceiver();
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned sideways in the panel" : "upright");
        const std::string picture = std::string(c.name) + (turned ? "-turned" : "");
        ASSERT_NO_FATAL_FAILURE(open(c.device));
        ASSERT_NO_FATAL_FAILURE(intoTheCredits());
        if (turned) {
            ASSERT_NO_FATAL_FAILURE(turn(O::LandscapeLeft));
        }
        ASSERT_NO_FATAL_FAILURE(back(Back::TapOnThePicture));
        auto player = playback_->playerController();
        std::shared_ptr<ui::GestureRecognizer> showHide;
        for (const auto& r : ui::gestureRecognizers(*player->view()))
            if (auto tap = std::dynamic_pointer_cast<ui::TapGestureRecognizer>(r);
                tap && tap->numberOfTapsRequired() == 1)
                showHide = tap;
        ASSERT_TRUE(showHide && showHide->isEnabled());
        EXPECT_EQ(showHide->delegate(), std::dynamic_pointer_cast<ui::GestureRecognizerDelegate>(player))
            << "the chain play's return gives it back its delegate";
        snapshot("player-after-the-countdown-" + picture);
        const auto cast = player->playerCastButton();
        const gfx::Rect icon = drawnRect(*cast->castImageView());
        if (c.receiverAround) {
            EXPECT_FALSE(icon.isEmpty()) << "the cast button, a receiver being around";
            EXPECT_TRUE(cast->convertRectToView(cast->bounds(), nullptr).contains(icon));
        } else {
            EXPECT_TRUE(icon.isEmpty()) << "no cast icon without a receiver: " << icon.minX() << ","
                                        << icon.minY() << " " << icon.width() << "x" << icon.height();
        }
        const auto cc = player->subtitleButton();
        EXPECT_FALSE(icon.intersects(cc->convertRectToView(cc->bounds(), nullptr)))
            << "the cast icon over CC";
        ui::Driver driver;

        ASSERT_TRUE(driver.tap(ui::Query::id("playPauseButton"))) << driver.lastError();
        settle(0.5);
        EXPECT_EQ(player->userPlayerState(), VLUserPlayerState::Paused);
        EXPECT_FALSE(player->controlsHidden()) << "the button's tap, not the show-hide tap";
        ASSERT_TRUE(driver.tap(ui::Query::id("playPauseButton"))) << driver.lastError();
        settle(0.5);
        EXPECT_EQ(player->userPlayerState(), VLUserPlayerState::Playing);
        EXPECT_FALSE(player->controlsHidden());

        ASSERT_TRUE(driver.tap(player->subtitleButton())) << driver.lastError();
        settle(1);
        EXPECT_TRUE(player->presentedViewController()) << "the subtitle and audio picker";
        snapshot("picker-after-the-countdown-" + picture);
        std::shared_ptr<ui::View> pickerDone;
        for (const auto& done : driver.findAll(ui::Query::text("Done")))
            if (done->accessibilityIdentifier() != "doneButton") pickerDone = done;
        ASSERT_TRUE(pickerDone && driver.tap(pickerDone)) << driver.lastError();
        settle(1);
        EXPECT_FALSE(player->presentedViewController());
        ASSERT_NO_FATAL_FAILURE(showControls());

        ASSERT_TRUE(driver.tap(ui::Query::id("doneButton"))) << driver.lastError();
        ASSERT_TRUE(networkIdle());
        settle(VLDRMVideoPlayerViewController::kTearDownSettleDelay);
        runUntilIdle();
        EXPECT_FALSE(root_->presentedViewController()) << "Done closed the player";
        EXPECT_TRUE(player->tearingDown());
        EXPECT_FALSE(playback_->chainPlayFocus()) << "no countdown left behind";
        playback_.reset();
    }
}

const CountdownCase kCountdownCases[] = {
    {"Tablet", fnd::ScreenEnvironment::pad768x1024(), true},
    {"TabletWithoutAReceiver", fnd::ScreenEnvironment::pad768x1024(), false},
    {"Phone", fnd::ScreenEnvironment::phone375x667(), true},
    {"PhoneWithoutAReceiver", fnd::ScreenEnvironment::phone375x667(), false},
};

INSTANTIATE_TEST_SUITE_P(CountdownCancelled, ChainPlayCancelledTest, ::testing::ValuesIn(kCountdownCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
