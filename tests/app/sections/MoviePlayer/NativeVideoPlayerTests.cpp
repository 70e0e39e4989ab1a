// The on-device engine against the local back end over TLS, on the manual clock: a title played
// through the key loader from set-up to tear-down, the initial seek and its retries, failures, and
// the promise that nothing is reported once the engine is torn down.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <limits>
#include "API/VLHTTPClient.h"
#include "AppTestSupport.h"
#include "Backend.h"
#include "BackendTestServer.h"
#include "MoviePlayer/VLLumenoAssetLoaderDelegate.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLVideoPlayerInfoOverlay.h"
#include "MoviePlayer/VLVolumeView.h"
#include "foundation/Device.h"
#include "foundation/Files.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/PlayerLayer.h"
#include "platform/media/MediaTestSupport.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"
#include "ui/Render.h"
#include "ui/TextView.h"
#include "ui/VideoLayer.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace {

using vantor::backend::KeyServerFault;

constexpr const char* kGuid = "movie-cartographers-daughter";
constexpr double kNativeVideoPlayerDuration = 6240;

// Writes down every report as text, in order, with the main-thread check the contract asks for.
class RecordingDelegate : public VLVideoPlayerDelegate {
  public:
    std::vector<std::string> events;
    bool offMainThread = false;
    int buffered = 0;

    void note(std::string event) {
        if (!fnd::isMainThread()) offMainThread = true;
        events.push_back(std::move(event));
    }
    bool has(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    // The reports that mark the session's course (buffer, buffering, duration and track reports, which
    // come as the item loads, left out).
    std::vector<std::string> milestones() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind("buffered", 0) && e.rfind("buffering", 0) && e.rfind("tracks", 0) &&
                e.rfind("duration", 0) && e != "select" && e != "trackInfo")
                out.push_back(e);
        return out;
    }

    void playerIsPlaying() override { note("playing"); }
    void playerIsSeeking() override { note("seeking"); }
    void playerRateChanged(float rate) override { note("rate=" + std::to_string(int(rate))); }
    void setBuffering(bool buffering) override { note(std::string("buffering=") + (buffering ? "1" : "0")); }
    void handleVideoError(const fnd::ErrorPtr& error) override {
        note("error=" +
             (error ? error->domain() + ":" + std::to_string(error->code()) : std::string("none")));
    }
    void playerSetupComplete(double position) override { note("setup=" + std::to_string(int(position))); }
    void currentBufferedTime(double) override {
        if (!fnd::isMainThread()) offMainThread = true;
        ++buffered;
    }
    void durationChanged(double seconds) override { note("duration=" + std::to_string(int(seconds))); }
    void externalPlaybackIsActive(bool active) override {
        note(std::string("external=") + (active ? "1" : "0"));
    }
    void selectNativeSubtitleAndAudioTrack() override { note("select"); }
    void availableSubtitlesAndAudioTracksChanged(const media::MediaSelectionGroupPtr& s,
                                                 const media::MediaSelectionGroupPtr& a) override {
        note(std::string("tracks=") + (s ? "s" : "-") + (a ? "a" : "-"));
    }
    void playerTrackInformationChanged() override { note("trackInfo"); }
    void playerReachedEnd() override { note("end"); }
};

class NativeVideoPlayerTest : public vtest::AppFixture {
  protected:
    NativeVideoPlayerTest() : AppFixture(vtest::Queues::Threaded) {}
    static void SetUpTestSuite() { server_ = vtest::startBackend("engine", stateDir_); }
    static void TearDownTestSuite() { vtest::stopBackend(server_, stateDir_); }

    void SetUp() override {
        AppFixture::SetUp();
        ::setenv("VANTOR_CA_FILE", server_->caFile().c_str(), 1);
        server_->setReplyDelay(std::chrono::milliseconds(0));
        server_->setKeyServerFault(KeyServerFault::None);
        server_->clearRequests();
        token_ = server_->signInDevice("demo@example.com", "DEVICE-E");
        delegate_ = std::make_shared<RecordingDelegate>();
        view_ = ui::View::create(gfx::Rect{0, 0, 320, 180});
    }
    void TearDown() override {
        if (engine_) engine_->tearDownSession();
        engine_.reset();
        AppFixture::TearDown();
    }

    std::string host() const { return server_->baseURL().substr(std::string("https://").size()); }

    std::shared_ptr<VLNativeVideoPlayer> makeEngine(bool withKeyServer = true) {
        auto engine = VLNativeVideoPlayer::create();
        engine->setPlayerDelegate(delegate_);
        engine->setPlayerLayerView(view_);
        if (withKeyServer)
            engine->setKeyServer({host(), "DEVICE-E", token_}, VLKeyServerTransport::standard());
        return engine;
    }
    bool setUp(double position, bool autoPlay) {
        return engine_->setupVideoSession(server_->baseURL() + "/streams/" + kGuid + "/master.m3u8", kGuid,
                                          "Title", "", "", position, autoPlay, nullptr);
    }

    // Network threads change what the predicates read, so the loop is polled in short slices.
    bool waitFor(const std::function<bool()>& predicate, double seconds = 30) {
        for (double waited = 0; waited < seconds; waited += 0.02)
            if (loop().runUntil(predicate, 0.02)) return true;
        return predicate();
    }
    bool waitForEvent(const std::string& event) {
        return waitFor([this, event] { return delegate_->has(event); });
    }
    // Runs the key loader's attempts one at a time until `done`: waits in real time until attempt n
    // has been answered and handled (its failure is logged and the loop and the queues are quiet), then
    // moves the clock over the pause before the next. The clock never moves while an attempt is out, so
    // none reaches its time-out. `afterAttempt(n)` runs before the clock moves.
    bool driveKeyAttempts(const fnd::LogCapture& log, const std::function<bool()>& done,
                          const std::function<void(int)>& afterAttempt = {}) {
        const int attempts = VLLumenoAssetLoaderDelegate::kMaxAttempts;
        for (int n = 1; n <= attempts; ++n) {
            const std::string failed = "attempt " + std::to_string(n) + " of " + std::to_string(attempts);
            if (!waitFor([&] { return done() || log.contains(failed); })) return false;
            if (done()) return true;
            if (!waitUntilQuiet(30)) return false;
            if (afterAttempt) afterAttempt(n);
            advance(VLLumenoAssetLoaderDelegate::kRetryDelay);
        }
        return waitFor(done);
    }
    // `seconds` of the clock in steps of `step`, the loop and the queues quiet (real time) before each:
    // what one step starts has finished before the clock moves on.
    void passQuietly(double seconds, double step) {
        for (double left = seconds; left > 0; left -= step) {
            EXPECT_TRUE(waitUntilQuiet(30));
            advance(std::min(step, left));
        }
        EXPECT_TRUE(waitUntilQuiet(30));
    }

    static vantor::backend::Server* server_;
    static std::filesystem::path stateDir_;
    std::string token_;
    std::shared_ptr<RecordingDelegate> delegate_;
    std::shared_ptr<ui::View> view_;
    std::shared_ptr<VLNativeVideoPlayer> engine_;
};

vantor::backend::Server* NativeVideoPlayerTest::server_ = nullptr;
std::filesystem::path NativeVideoPlayerTest::stateDir_;

TEST_F(NativeVideoPlayerTest, PlaysATitleFromSetUpToTearDown) {
    engine_ = makeEngine();
    ASSERT_TRUE(setUp(120, false));
    ASSERT_TRUE(waitForEvent("setup=120"));
    EXPECT_EQ(server_->requestCount("POST", "/tsoffice/drm/fps/"), 1u);
    EXPECT_DOUBLE_EQ(engine_->currentPosition(), 120);
    EXPECT_DOUBLE_EQ(engine_->duration(), kNativeVideoPlayerDuration);
    EXPECT_FALSE(engine_->isPlaying());
    EXPECT_EQ(engine_->currentLandscapeAspectSize(), kVLVideoGravityResizeAspect);
    // The picture sits beneath everything else in the host view.
    ASSERT_FALSE(view_->layer()->sublayers().empty());
    auto video = std::dynamic_pointer_cast<ui::VideoLayer>(view_->layer()->sublayers().front());
    ASSERT_TRUE(video);
    EXPECT_EQ(video->source(), engine_->playerLayer());

    engine_->play();
    auto item = engine_->player()->currentItem();
    ASSERT_TRUE(mtest::playTo(*engine_->player(), *item, 125));
    EXPECT_NEAR(engine_->currentPosition(), 125, 2e-3);
    EXPECT_TRUE(engine_->isPlaying());
    EXPECT_GT(engine_->bufferPosition(), 125);
    EXPECT_TRUE(engine_->playerLayer()->isReadyForDisplay());

    // Zoom: a 16:9 picture on a 4:3 screen can fill it in landscape; portrait always shows it whole.
    EXPECT_FALSE(engine_->videoIsZoomable());  // a 16:9 phone
    fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Pad);
    EXPECT_TRUE(engine_->videoIsZoomable());
    engine_->setZoomedIn(true);
    EXPECT_EQ(engine_->playerLayer()->videoGravity(), kVLVideoGravityResizeAspectFill);
    engine_->updateZoomForOrientation(1);
    EXPECT_EQ(engine_->playerLayer()->videoGravity(), kVLVideoGravityResizeAspect);
    EXPECT_EQ(engine_->currentLandscapeAspectSize(), kVLVideoGravityResizeAspectFill);
    engine_->updateZoomForOrientation(4);
    EXPECT_EQ(engine_->playerLayer()->videoGravity(), kVLVideoGravityResizeAspectFill);
    engine_->setZoomedIn(false);
    fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Phone);

    // A seek is cut to whole seconds and completes once.
    auto completions = std::make_shared<int>(0);
    engine_->seekToTime(kNativeVideoPlayerDuration - 10.7, [completions](bool finished) {
        fnd::dispatchMain([completions, finished] { *completions += finished ? 1 : 100; });
    });
    ASSERT_TRUE(waitFor([&] { return *completions > 0; }));
    EXPECT_DOUBLE_EQ(engine_->currentPosition(), kNativeVideoPlayerDuration - 11);
    ASSERT_TRUE(waitFor([&] {
        auto ranges = item->loadedTimeRanges();
        return !ranges.empty() && ranges.back().end().seconds() >= kNativeVideoPlayerDuration;
    }));
    mtest::playTo(*engine_->player(), *item, kNativeVideoPlayerDuration + 1, 0.5,
                  [&] { return delegate_->has("end"); });
    ASSERT_TRUE(waitForEvent("end"));
    loop().runUntilIdle();
    EXPECT_EQ(*completions, 1);

    engine_->tearDownSession();
    delegate_->note("torn down");
    EXPECT_TRUE(view_->layer()->sublayers().empty());
    EXPECT_FALSE(engine_->player());
    advance(30);
    loop().runUntilIdle();

    // External playback is evaluated before the initial seek and again when set-up ends.
    const std::vector<std::string> expected{"external=0", "rate=0", "external=0", "setup=120",
                                            "rate=1",     "end",    "rate=0",     "torn down"};
    EXPECT_EQ(delegate_->events.front(), "duration=6240");
    EXPECT_EQ(delegate_->milestones(), expected);
    EXPECT_GT(delegate_->buffered, 0);
    EXPECT_TRUE(delegate_->has("tracks=sa"));
    EXPECT_FALSE(delegate_->offMainThread);
}

// A start position that the player keeps answering with 0: eight seeks two seconds apart, then set-up
// completes where the player is.
TEST_F(NativeVideoPlayerTest, AnInitialSeekThatLandsAtZeroIsRetriedSevenTimes) {
    engine_ = makeEngine();
    ASSERT_TRUE(setUp(0.4, true));
    for (int retry = 1; retry < VLNativeVideoPlayer::kMaxInitialSeeks; ++retry) {
        ASSERT_TRUE(waitFor([&] { return engine_->seekRetryCount() == retry; })) << retry;
        EXPECT_TRUE(engine_->isSeeking());
        EXPECT_FALSE(delegate_->has("setup=0"));
        advance(VLNativeVideoPlayer::kSeekRetryDelay);
    }
    ASSERT_TRUE(waitForEvent("setup=0"));
    EXPECT_EQ(engine_->seekRetryCount(), VLNativeVideoPlayer::kMaxInitialSeeks - 1);
    EXPECT_TRUE(engine_->initialSeekComplete());
    EXPECT_FALSE(engine_->isSeeking());
}

// A start position less than five seconds before the end starts from the beginning without a seek;
// exactly five seconds before it seeks.
TEST_F(NativeVideoPlayerTest, ResumesOnlyFiveSecondsOrMoreBeforeTheEnd) {
    for (const auto& [position, expected] : {std::pair{kNativeVideoPlayerDuration - 4.5, "setup=0"},
                                             {kNativeVideoPlayerDuration - 5, "setup=6235"}}) {
        delegate_->events.clear();
        engine_ = makeEngine();
        ASSERT_TRUE(setUp(position, false));
        ASSERT_TRUE(waitFor([&] {
            return !delegate_->milestones().empty() && delegate_->has("external=0") &&
                   (delegate_->has("setup=0") || delegate_->has("setup=6235"));
        }));
        EXPECT_TRUE(delegate_->has(expected)) << position;
        engine_->tearDownSession();
    }
}

// An initial seek that the player abandons (another seek replaced it) still ends in set-up complete.
TEST_F(NativeVideoPlayerTest, AnAbandonedInitialSeekStillCompletesSetUp) {
    engine_ = makeEngine();
    server_->setReplyDelay(std::chrono::milliseconds(400));
    ASSERT_TRUE(setUp(300, false));
    ASSERT_TRUE(waitFor([&] { return engine_->isSeeking(); }));
    auto userSeek = std::make_shared<int>(0);
    engine_->seekToTime(600, [userSeek](bool) { fnd::dispatchMain([userSeek] { ++*userSeek; }); });
    server_->setReplyDelay(std::chrono::milliseconds(0));
    ASSERT_TRUE(waitFor([&] { return delegate_->has("setup=600") || delegate_->has("setup=300"); }));
    ASSERT_TRUE(waitFor([&] { return *userSeek > 0; }));
    EXPECT_EQ(*userSeek, 1);
    EXPECT_TRUE(engine_->initialSeekComplete());
    EXPECT_FALSE(engine_->isSeeking());
    EXPECT_EQ(engine_->seekRetryCount(), 0);
}

// Nothing reaches the delegate once tear-down has returned: not the asset's loading completion, not a
// pending seek retry, not a key failure under way.
TEST_F(NativeVideoPlayerTest, NothingIsReportedAfterTearDown) {
    // Torn down before the asset has loaded.
    engine_ = makeEngine();
    ASSERT_TRUE(setUp(120, true));
    engine_->tearDownSession();
    auto asset = engine_->currentAsset();
    ASSERT_TRUE(waitFor([&] {
        return asset->statusOfValueForKey("tracks").valueOr(media::KeyValueStatus::Failed) !=
               media::KeyValueStatus::Loading;
    }));
    advance(30);
    loop().runUntilIdle();
    EXPECT_TRUE(delegate_->events.empty());

    // Torn down while a seek retry waits.
    engine_ = makeEngine();
    ASSERT_TRUE(setUp(0.4, true));
    ASSERT_TRUE(waitFor([&] { return engine_->seekRetryCount() == 1; }));
    delegate_->events.clear();
    engine_->tearDownSession();
    advance(VLNativeVideoPlayer::kSeekRetryDelay * 8 + VLNativeVideoPlayer::kTrackReselectionDelay);
    loop().runUntilIdle();
    EXPECT_TRUE(delegate_->events.empty());

    // A key failure reported on the DRM queue just before tear-down.
    engine_ = makeEngine();
    ASSERT_TRUE(setUp(0, false));
    ASSERT_TRUE(waitForEvent("setup=0"));
    delegate_->events.clear();
    engine_->drmErrorOccurred(fnd::Error::make("com.vantorlumeno", -1, "Playback DRM failure."));
    engine_->tearDownSession();
    advance(1);
    loop().runUntilIdle();
    EXPECT_TRUE(delegate_->events.empty());
}

// The key server refuses: after the loader's three attempts the engine reports one error.
TEST_F(NativeVideoPlayerTest, AKeyThatCannotBeObtainedEndsInOneError) {
    fnd::LogCapture log;
    server_->setKeyServerFault(KeyServerFault::Forbidden);
    engine_ = makeEngine();
    ASSERT_TRUE(setUp(0, true));
    ASSERT_TRUE(driveKeyAttempts(log, [&] { return delegate_->has("error=com.vantorlumeno:-1"); }));
    advance(30);
    loop().runUntilIdle();
    int errors = 0;
    for (const auto& e : delegate_->events) errors += e.rfind("error=", 0) == 0;
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(server_->requestCount("POST", "/tsoffice/drm/fps/"), 3u);
    EXPECT_TRUE(log.contains("DRM FAILED: "));
}

// The back end's key-server faults through the whole engine: a refusal, a page or an empty answer
// ends in one error after three attempts; a refusal that clears before the second attempt plays.
TEST_F(NativeVideoPlayerTest, KeyServerFaultsOfTheBackEnd) {
    struct Case {
        const char* name;
        KeyServerFault fault;
        bool clearsAfterFirst;
        std::size_t attempts;
    };
    const Case cases[] = {{"403", KeyServerFault::Forbidden, false, 3},
                          {"HTML page", KeyServerFault::HtmlPage, false, 3},
                          {"empty body", KeyServerFault::EmptyBody, false, 3},
                          {"503 then the key", KeyServerFault::Unavailable, true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::LogCapture log;
        server_->clearRequests();
        server_->setKeyServerFault(c.fault);
        delegate_->events.clear();
        engine_ = makeEngine();
        ASSERT_TRUE(setUp(0, true));
        auto keyRequests = [] { return server_->requestCount("POST", "/tsoffice/drm/fps/"); };
        auto settled = [&] {
            auto item = engine_->player() ? engine_->player()->currentItem() : nullptr;
            return delegate_->has("error=com.vantorlumeno:-1") ||
                   (item && item->status() == media::PlayerItemStatus::ReadyToPlay);
        };
        ASSERT_TRUE(driveKeyAttempts(log, settled, [&](int) {
            if (c.clearsAfterFirst) server_->setKeyServerFault(KeyServerFault::None);
        }));
        advance(30);
        loop().runUntilIdle();
        EXPECT_EQ(keyRequests(), c.attempts);
        int errors = 0;
        for (const auto& e : delegate_->events) errors += e.rfind("error=", 0) == 0;
        EXPECT_EQ(errors, c.clearsAfterFirst ? 0 : 1);
        if (c.clearsAfterFirst) {
            EXPECT_EQ(engine_->player()->currentItem()->status(), media::PlayerItemStatus::ReadyToPlay);
        }
        engine_->tearDownSession();
    }
}

// Without a key server of its own the engine takes the shared client's host and device at set-up,
// and what the client changes later does not reach the key request.
TEST_F(NativeVideoPlayerTest, TheKeyServerIsReadFromTheSharedClientAtSetUp) {
    auto client = VLHTTPClient::create(server_->baseURL());
    VLAppEnvironment::current().exchangeHTTPClient(client);
    client->setDeviceToken(token_);
    const std::string deviceId = client->deviceId();
    token_ = server_->signInDevice("demo@example.com", deviceId);
    client->setDeviceToken(token_);
    engine_ = makeEngine(false);
    ASSERT_TRUE(setUp(0, false));
    client->setDeviceToken(std::string("CHANGED"));
    ASSERT_TRUE(waitForEvent("setup=0"));
    ASSERT_TRUE(waitFor([&] { return server_->requestCount("POST", "/tsoffice/drm/fps/") == 1; }));
    auto requests = server_->requests();
    auto it = std::find_if(requests.begin(), requests.end(),
                           [](const auto& r) { return r.path == "/tsoffice/drm/fps/"; });
    ASSERT_NE(it, requests.end());
    EXPECT_EQ(it->header("X-Tessaro-DeviceToken"), token_);
    EXPECT_EQ(it->header("X-Tessaro-DeviceId"), deviceId);
    EXPECT_EQ(it->status, 200);
}

}  // namespace

namespace {

// The diagnostics overlay over the engine's picture, as a user sees it: the figures come from the
// playing engine, the log views and the button take touches, the rest goes to the player beneath.
TEST_F(NativeVideoPlayerTest, DiagnosticsOverlayShowsTheEngineFiguresOverThePicture) {
    ui::Application::shared().resetForTesting();
    VLVideoPlayerInfoOverlay::registerNib();
    auto window = ui::Window::create();
    window->makeKeyAndVisible();
    window->setFrame({0, 0, 667, 375});  // the player is shown in landscape
    view_->setFrame(window->bounds());
    view_->setBackgroundColor(gfx::Color::black());
    window->addSubview(view_);

    engine_ = makeEngine();
    ASSERT_TRUE(setUp(0, true));
    ASSERT_TRUE(waitForEvent("setup=0"));
    auto overlay = ui::loadInstanceFromNib<VLVideoPlayerInfoOverlay>(VLVideoPlayerInfoOverlay::kNibName);
    ASSERT_TRUE(overlay);
    overlay->setFrame(view_->bounds());
    view_->addSubview(overlay);
    overlay->setPlayer(engine_->player());
    EXPECT_TRUE(overlay->logTimer() && overlay->fullLogTimer());

    auto item = engine_->player()->currentItem();
    ASSERT_TRUE(mtest::playTo(*engine_->player(), *item, 12.5));
    loop().runUntilIdle();
    window->layoutIfNeeded();

    ui::Driver driver;
    EXPECT_EQ(driver.textOf(ui::Query::id("bitRateLabel")), "1.000000");
    const auto tracks = driver.textOf(ui::Query::id("tracksLabel")).value_or("");
    EXPECT_NE(tracks.find("Type: vide Estimated Rate: "), std::string::npos) << tracks;
    const auto latest = driver.textOf(ui::Query::id("networkInfoLabel")).value_or("");
    EXPECT_NE(latest.find("Server Address: 127.0.0.1\n"), std::string::npos) << latest;
    EXPECT_NE(latest.find("Observed bitrate: "), std::string::npos);
    EXPECT_NE(latest.find("Number of dropped video frames "), std::string::npos);
    // The full logs come with the ten-second timer (passed while playing) and with the button.
    EXPECT_FALSE(overlay->accessLogTextView->text().empty());
    {
        // The item keeps downloading while the test looks, so the view is compared with the log as the
        // tap read it (the line it wrote), not as it is a moment later.
        fnd::LogCapture log;
        EXPECT_TRUE(driver.tap(ui::Query::id("updateLogButton")));
        EXPECT_TRUE(log.contains("Player item access log " + overlay->accessLogTextView->text()));
        EXPECT_TRUE(log.contains("Player item error log " + overlay->errorLogTextView->text()));
    }
    EXPECT_EQ(overlay->accessLogTextView->text().rfind("<AccessLog: ", 0), 0u);

    // Touches: the log views and the button take theirs; an empty area lets them through.
    auto center = [&](const std::shared_ptr<ui::View>& v) {
        auto frame = v->convertRectToView(v->bounds(), overlay);
        return gfx::Point{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    };
    EXPECT_EQ(overlay->hitTest(center(overlay->accessLogTextView)), overlay->accessLogTextView);
    EXPECT_EQ(overlay->hitTest(center(overlay->updateLogButton)), overlay->updateLogButton);
    EXPECT_EQ(overlay->hitTest(center(overlay->bitRateLabel)), nullptr);
    EXPECT_EQ(overlay->hitTest({overlay->bounds().size.width / 2, overlay->bounds().size.height - 2}),
              nullptr);

    // The picture shows beneath the figures.
    auto picture = ui::render(*window, 2);
    ASSERT_TRUE(picture);
    const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR");
    if (auto png = picture->pngData(); dir && png) {
        EXPECT_TRUE(fnd::files::writeAtomically(std::string(dir) + "/player-diagnostics.png",
                                                std::string(png->begin(), png->end())));
    }
    int lit = 0;
    for (int y = 0; y < picture->pixelHeight(); y += 8)
        for (int x = 0; x < picture->pixelWidth(); x += 8) {
            const auto px = picture->pixel(x, y);
            lit += (px.r + px.g + px.b) > 60;
        }
    EXPECT_GT(lit, 200);

    // Without a player every refresh stops.
    overlay->setPlayer(nullptr);
    EXPECT_FALSE(overlay->logTimer());
    const auto shown = overlay->networkInfoLabel->text();
    advance(20);
    EXPECT_EQ(overlay->networkInfoLabel->text(), shown);
    overlay->setPlayer(nullptr);
    window.reset();
    ui::Nib::unregisterNib(VLVideoPlayerInfoOverlay::kNibName);
    ui::Application::shared().resetForTesting();
}

}  // namespace

namespace {

// Durations that are not finite or do not fit 32 bits are never turned into integers.
TEST(NativeVideoPlayerUnitTest, WholeSecondsOnlyOfFiniteDurationsThatFit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, std::optional<double>> cases[] = {{6240.9, 6240},
                                                              {0.4, 0},
                                                              {-3.7, -3},
                                                              {nan, std::nullopt},
                                                              {inf, std::nullopt},
                                                              {-inf, std::nullopt},
                                                              {3e9, std::nullopt},
                                                              {-3e9, std::nullopt},
                                                              {2147483647.5, 2147483647}};
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(VLNativeVideoPlayer::wholeSeconds(seconds), expected) << seconds;
}

// Something to choose: a subtitle group with options, or an audio group with more than one option.
TEST(NativeVideoPlayerUnitTest, TracksOfferAChoiceWithSubtitlesOrTwoAudioTracks) {
    auto option = [](const char* type, const char* language) {
        return std::make_shared<const media::MediaSelectionOption>(type, language, language, "");
    };
    auto audio = [&](int count) {
        std::vector<media::MediaSelectionOptionPtr> options;
        for (int i = 0; i < count; ++i) options.push_back(option(media::kMediaTypeAudio, i ? "en" : "sv"));
        return std::make_shared<const media::MediaSelectionGroup>(
            media::kMediaCharacteristicAudible, options, options.empty() ? nullptr : options[0], false);
    };
    auto subtitles = std::make_shared<const media::MediaSelectionGroup>(
        media::kMediaCharacteristicLegible,
        std::vector<media::MediaSelectionOptionPtr>{option(media::kMediaTypeSubtitle, "sv")}, nullptr, true);
    EXPECT_FALSE(VLNativeVideoPlayer::hasTrackChoice(nullptr, nullptr));
    EXPECT_FALSE(VLNativeVideoPlayer::hasTrackChoice(nullptr, audio(1)));
    EXPECT_TRUE(VLNativeVideoPlayer::hasTrackChoice(nullptr, audio(2)));
    EXPECT_TRUE(VLNativeVideoPlayer::hasTrackChoice(subtitles, audio(1)));
    EXPECT_TRUE(VLNativeVideoPlayer::hasTrackChoice(subtitles, nullptr));
    // A subtitle group without options is nothing to choose.
    auto noSubtitles = std::make_shared<const media::MediaSelectionGroup>(
        media::kMediaCharacteristicLegible, std::vector<media::MediaSelectionOptionPtr>{}, nullptr, true);
    EXPECT_FALSE(VLNativeVideoPlayer::hasTrackChoice(noSubtitles, audio(1)));
    EXPECT_FALSE(VLNativeVideoPlayer::hasTrackChoice(noSubtitles, nullptr));
    EXPECT_TRUE(VLNativeVideoPlayer::hasTrackChoice(noSubtitles, audio(2)));
}

// The route button: the tinted AirPlay image at the left edge, centred vertically.
TEST(NativeVideoPlayerUnitTest, VolumeViewShowsTheTintedRouteButton) {
    auto volume = ui::View::create<VLVolumeView>({0, 0, 100, 60});
    volume->layoutIfNeeded();
    auto button = volume->routeButton();
    ASSERT_TRUE(button);
    auto image = button->imageForState(ui::ControlState::Normal);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isTemplate());
    EXPECT_DOUBLE_EQ(button->frame().origin.x, 0);
    EXPECT_DOUBLE_EQ(button->frame().origin.y + button->frame().size.height / 2, 30);
    EXPECT_GT(button->frame().size.width, 0);
}

}  // namespace

namespace {

class InfoOverlayTest : public vtest::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        VLVideoPlayerInfoOverlay::registerNib();
    }
    void TearDown() override {
        ui::Nib::unregisterNib(VLVideoPlayerInfoOverlay::kNibName);
        AppFixture::TearDown();
    }
};

// On a tablet the panes widen; a player without an item leaves the full logs alone and empties the
// latest event; without a player nothing refreshes.
TEST_F(InfoOverlayTest, PanesOnATabletAndAPlayerWithoutAnItem) {
    fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Pad);
    auto overlay = ui::loadInstanceFromNib<VLVideoPlayerInfoOverlay>(VLVideoPlayerInfoOverlay::kNibName);
    ASSERT_TRUE(overlay);
    EXPECT_DOUBLE_EQ(overlay->leftPaneWidth->constant(), 300);
    EXPECT_DOUBLE_EQ(overlay->rightPaneWidth->constant(), 400);

    overlay->setPlayer(nullptr);  // idle: nothing happens
    EXPECT_FALSE(overlay->logTimer());

    overlay->accessLogTextView->setText("kept");
    overlay->networkInfoLabel->setText("old");
    overlay->setPlayer(media::Player::create(nullptr));
    EXPECT_EQ(overlay->bitRateLabel->text(), "0.000000");
    EXPECT_EQ(overlay->tracksLabel->text(), "");
    overlay->updateLogTapped();
    advance(VLVideoPlayerInfoOverlay::kFullLogsInterval);
    EXPECT_EQ(overlay->accessLogTextView->text(), "kept");
    EXPECT_EQ(overlay->networkInfoLabel->text(), "");

    overlay->setPlayer(nullptr);
    EXPECT_FALSE(overlay->logTimer());
    EXPECT_FALSE(overlay->fullLogTimer());
}

}  // namespace

namespace {

// A key that cannot be obtained while the resume seek runs: the failure is the session's only outcome,
// reported once, and no set-up report follows it.
TEST_F(NativeVideoPlayerTest, AKeyFailureDuringTheInitialSeekIsTheOnlyOutcome) {
    fnd::LogCapture log;
    server_->setKeyServerFault(KeyServerFault::Forbidden);
    engine_ = makeEngine();
    ASSERT_TRUE(setUp(120, true));
    ASSERT_TRUE(driveKeyAttempts(log, [&] { return delegate_->has("error=com.vantorlumeno:-1"); }));
    // The seek that the failure ended and any retry would have come by now.
    passQuietly(100, 0.5);
    int errors = 0;
    for (const auto& e : delegate_->events) errors += e.rfind("error=", 0) == 0;
    EXPECT_EQ(errors, 1);
    for (const auto& e : delegate_->events) EXPECT_NE(e.rfind("setup=", 0), 0u) << e;
    // Three attempts for the one key: the resume seek lets a request already under way go on.
    EXPECT_EQ(server_->requestCount("POST", "/tsoffice/drm/fps/"), 3u);
}

}  // namespace
