// The engine interface: what the base engine answers, a delegate that implements nothing, and the
// player screen driving whatever engine it holds through the interface alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "Playback/VLVideoPlayer.h"
#include "foundation/RunLoop.h"
#include "ui/Nib.h"
#include "ui/ViewController.h"

namespace {

class BaseEngine : public VLVideoPlayer {};

// An engine double that writes down what the screen asks of it and finishes seeks off the main thread,
// as the platform may.
class RecordingEngine : public VLVideoPlayer {
  public:
    std::vector<std::string> calls;
    std::vector<std::function<void(bool)>> seeks;
    void play() override { calls.push_back("play"); }
    void pause() override { calls.push_back("pause"); }
    void tearDownSession() override { calls.push_back("tearDown"); }
    void seekToTime(double seconds, std::function<void(bool)> completion) override {
        calls.push_back("seek " + std::to_string(int(seconds)));
        seeks.push_back(std::move(completion));
    }
};

class VideoPlayerInterfaceTest : public vtest::AppFixture {};

TEST_F(VideoPlayerInterfaceTest, TheBaseEngineStartsNothingAndStoresItsFields) {
    BaseEngine engine;
    EXPECT_FALSE(engine.setupVideoSession("https://x/master.m3u8", "g", "t", "", "", 10, true, nullptr));
    bool called = false;
    engine.seekToTime(5, [&called](bool) { called = true; });
    runUntilIdle();
    EXPECT_FALSE(called);

    EXPECT_EQ(engine.rate(), 0.0f);
    engine.setRate(1);
    EXPECT_EQ(engine.rate(), 1.0f);
    engine.setIsSeeking(true);
    EXPECT_TRUE(engine.isSeeking());
    EXPECT_EQ(engine.currentLandscapeAspectSize(), "");
    engine.setCurrentLandscapeAspectSize(kVLVideoGravityResizeAspectFill);
    EXPECT_EQ(engine.currentLandscapeAspectSize(), "AVLayerVideoGravityResizeAspectFill");
    EXPECT_FALSE(engine.isPlaying() || engine.externalPlaybackActive() || engine.videoIsZoomable());
    EXPECT_EQ(engine.duration() + engine.currentPosition() + engine.bufferPosition(), 0);

    // The delegate is held weakly, and one that implements nothing takes every report harmlessly.
    auto silent = std::make_shared<VLCastVideoPlayerDelegate>();
    engine.setPlayerDelegate(silent);
    EXPECT_EQ(engine.playerDelegate(), silent);
    VLCastVideoPlayerDelegate& d = *silent;
    d.playerIsPlaying();
    d.playerRateChanged(1);
    d.handleVideoError(nullptr);
    d.availableSubtitlesAndAudioTracksChanged(nullptr, nullptr);
    d.cuePointHit("g", 10);
    d.castVolumeChanged(0.5f);
    d.castIsMuted(true);
    std::weak_ptr<VLCastVideoPlayerDelegate> weak = silent;
    silent.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(engine.playerDelegate());
}

TEST_F(VideoPlayerInterfaceTest, ThePlayerScreenDrivesItsEngineThroughTheInterface) {
    VLDRMVideoPlayerViewController::registerNib();
    auto screen = ui::ViewController::create<VLDRMVideoPlayerViewController>(
        std::string(VLDRMVideoPlayerViewController::kNibName));
    EXPECT_EQ(screen->seekCommand({}), media::RemoteCommandHandlerStatus::CommandFailed);

    auto engine = std::make_shared<RecordingEngine>();
    screen->setCurrentVideoPlayer(engine, VLVideoPlayerType::Native);
    EXPECT_EQ(screen->engineSwitch()->type(), VLVideoPlayerType::Native);
    // A still engine is started by the toggle; a moving one paused.
    EXPECT_EQ(screen->togglePlayPauseCommand(), media::RemoteCommandHandlerStatus::Success);
    engine->setRate(1);
    screen->togglePlayPauseCommand();

    media::RemoteCommandEvent event;
    event.positionTime = 42.9;
    EXPECT_EQ(screen->seekCommand(event), media::RemoteCommandHandlerStatus::Success);
    ASSERT_EQ(engine->seeks.size(), 1u);
    // The completion comes back on the main thread, whichever thread the engine used.
    std::thread([done = engine->seeks[0]] { done(true); }).join();
    runUntilIdle();

    bool completed = false;
    screen->tearDown([&completed] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_FALSE(screen->currentVideoPlayer());
    // The tear-down pauses the engine before it ends its session.
    const std::vector<std::string> expected{"play", "pause", "seek 42", "pause", "tearDown"};
    EXPECT_EQ(engine->calls, expected);
    ui::Nib::unregisterNib(VLDRMVideoPlayerViewController::kNibName);
}

}  // namespace
