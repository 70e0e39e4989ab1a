// The playback container and the player screen as the container drives it: the child player and its
// delegates, reset and playing another item, closing, the remote commands and the lock-screen
// information.
#include <gtest/gtest.h>

#include "MoviePlayer/TVChainPlayViewController.h"
#include "MoviePlayer/VLPlaybackViewController.h"
#include "MoviePlayer/VLSeekCache.h"
#include "MoviePlayer/VLVideoPlayerController.h"
#include "Theme/AdultModeTheme.h"
#include "app/model/Model/ClassificationTestSupport.h"
#include "media/RemoteCommands.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/Window.h"

namespace {

using classtest::archived;
using classtest::content;
using classtest::group;

// A player with an engine that the test controls: its rate, and whether a seek finishes.
class EnginePlayer : public VLVideoPlayerController {
  public:
    // Empty stands for no engine at all, 0.0 for an engine standing still and 1.0 for one that
    // plays. Only the tests and the subclass below write it, so here play and pause leave it as it
    // was.
    std::optional<double> rate;
    // Counts the session set-ups. The override doesn't call the base method, so no real session is
    // started.
    int sessions = 0;
    // The completion of the latest accepted seek. Calling it doesn't clear it, so one seek can be
    // finished first as failed and then as done.
    std::function<void(bool)> pendingSeek;
    // Starts at -1, which no test seeks to, so a position found here must come from a seek.
    double seekedTo = -1;
    void setupNativeSession() override { ++sessions; }

  protected:
    std::optional<double> currentPlayerRate() const override { return rate; }
    // Without an engine the seek is refused: nothing is recorded and the completion is dropped
    // uncalled. Otherwise the result is true at once, while the seek stays in flight until the
    // test calls the stored completion.
    bool seekCurrentPlayerToTime(double seconds, std::function<void(bool)> done) override {
        if (!rate) return false;
        seekedTo = seconds;
        pendingSeek = std::move(done);
        return true;
    }
};

// The application, the remote commands and the now-playing information are shared singletons, so
// they are reset both before and after each test. Otherwise one test's registrations would count
// in the next.
class PlaybackTest : public classtest::Fixture {
  protected:
    void SetUp() override {
        classtest::Fixture::SetUp();
        ui::Application::shared().resetForTesting();
        media::RemoteCommandCenter::shared().resetForTesting();
        media::NowPlayingInfoCenter::shared().resetForTesting();
        // Must come before a player is created, since the players here take their view from this
        // nib by name.
        VLDRMVideoPlayerViewController::registerNib();
        window_ = ui::Window::create();
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        // The window goes first, so the screens that only it holds are released while the nib is
        // still registered and before the singletons are reset.
        window_.reset();
        ui::Nib::unregisterNib(VLDRMVideoPlayerViewController::kNibName);
        media::RemoteCommandCenter::shared().resetForTesting();
        media::NowPlayingInfoCenter::shared().resetForTesting();
        ui::Application::shared().resetForTesting();
        classtest::Fixture::TearDown();
    }
    // The guid also forms the item's ID: "movie-2" gives "C-movie-2". The title is the same for
    // all items, and the lock-screen test relies on it as the title of an item that isn't shown as
    // an episode.
    std::shared_ptr<VLItem> movie(const std::string& guid = "movie-1") {
        return makeItem({{"itemID", "C-" + guid}, {"guid", guid}, {"title", "Kartografens dotter"}});
    }
    // Gives a player with an item but no container, window or engine; a test that needs an engine
    // sets the rate itself.
    std::shared_ptr<EnginePlayer> enginePlayer() {
        auto player =
            ui::ViewController::create<EnginePlayer>(std::string(VLDRMVideoPlayerViewController::kNibName));
        player->setAssetItem(movie());
        return player;
    }

    std::shared_ptr<ui::Window> window_;
};

TEST_F(PlaybackTest, ConfiguringTheContainerHostsAPlayerThatAnswersToIt) {
    auto playback = ui::ViewController::create<VLPlaybackViewController>();
    EXPECT_EQ(playback->theme(), AdultModeTheme::singleton()) << "before the router gives one";
    playback->setTheme(AdultModeTheme::singleton());
    auto navigation = ui::NavigationController::create(playback);
    // A second navigation controller, apart from the one that holds the container, so the check on
    // the parent can't pass by finding the container's own.
    auto parent = ui::NavigationController::create(ui::ViewController::create());
    auto item = movie();
    auto splash = gfx::Image::withColor(gfx::Color::red(), {16, 9});
    playback->configureWithItem(item, splash);
    playback->setParentNavigationController(parent);

    auto player = playback->playerController();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->nibName(), std::optional<std::string>("VLDRMVideoPlayerViewController"));
    EXPECT_EQ(player->assetItem(), item);
    EXPECT_FALSE(player->startFromBeginning());
    EXPECT_EQ(player->delegate(), playback);
    EXPECT_EQ(player->castingDelegate(), playback);
    EXPECT_EQ(player->parentViewController(), playback);
    EXPECT_EQ(player->view()->superview(), playback->view());
    EXPECT_EQ(player->view()->frame(), playback->view()->bounds());
    EXPECT_TRUE(player->isPrimaryViewController());
    EXPECT_TRUE(player->seekImageView()) << "the nib's outlet";
    EXPECT_EQ(playback->currentItem(), item);
    EXPECT_EQ(playback->splashImage(), splash);
    EXPECT_EQ(playback->parentNavigationController(), parent);
    EXPECT_EQ(playback->theme(), AdultModeTheme::singleton());

    // The chain-play controller lies behind the player.
    ASSERT_TRUE(playback->chainPlayController());
    EXPECT_EQ(playback->view()->subviews().front(), playback->chainPlayController()->view());

    // The player holds its container weakly: dropping the container releases both.
    std::weak_ptr<VLPlaybackViewController> weakPlayback = playback;
    std::weak_ptr<VLVideoPlayerController> weakPlayer = player;
    // Each strong reference has to go, the navigation controller's included, since the container
    // is its root. The item, the splash image and the parent controller are still alive at the
    // check, so it would also fail if one of them kept the container.
    player.reset();
    playback.reset();
    navigation.reset();
    runUntilIdle();
    EXPECT_TRUE(weakPlayback.expired());
    EXPECT_TRUE(weakPlayer.expired());
}

TEST_F(PlaybackTest, TheChainedFlagStartsFromTheBeginning) {
    for (bool chained : {false, true}) {
        auto player = VLVideoPlayerController::create(movie(), nullptr, nullptr, chained);
        EXPECT_EQ(player->startFromBeginning(), chained);
    }
}

TEST_F(PlaybackTest, ResetStopsTheTimersEmptiesTheThumbnailsAndCompletesOnce) {
    auto root = ui::ViewController::create();
    // The container is presented from a root that is already in the window, because the interface
    // timer starts only when the screen appears.
    window_->setRootViewController(root);
    runUntilIdle();
    auto playback = ui::ViewController::create<VLPlaybackViewController>();
    playback->configureWithItem(movie(), nullptr);
    root->presentViewController(playback, false);
    settle(0.1);
    auto player = playback->playerController();
    ASSERT_TRUE(player->uiUpdateTimer()) << "appearing starts the interface timer";
    EXPECT_TRUE(player->uiUpdateTimer()->isValid());
    auto cache = std::make_shared<VLSeekCache>();
    // The test keeps its own reference to the cache, so it can look inside after the reset and
    // compare the object itself.
    player->setSeekCache(cache);

    int completions = 0;
    // The count is read straight after the call, so the completion has to run before reset
    // returns.
    player->reset([&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(player->tearingDown());
    // The stopped timer is still there to be asked. Clearing the pointer on reset would make this
    // line dereference null.
    EXPECT_FALSE(player->uiUpdateTimer()->isValid());
    EXPECT_FALSE(cache->imageCache()) << "the thumbnails are deleted";
    EXPECT_EQ(player->seekCache(), cache) << "the emptied cache stays";
    // Gives a late callback time to fire; a second completion would bring the count to 2.
    settle(5);
    EXPECT_EQ(completions, 1);
}

TEST_F(PlaybackTest, PlayingAnotherItemStartsANewSessionOnTheSameScreen) {
    auto player = enginePlayer();
    auto next = movie("movie-2");
    // Goes through the interface, so the check covers what a caller that knows only the handler
    // can reach.
    PlaybackHandler& handler = *player;
    handler.playbackItem(next, 7);
    EXPECT_EQ(player->assetItem(), next);
    EXPECT_EQ(player->engineSwitch()->type(), VLVideoPlayerType::None);
    // Creating the player and giving it an item sets up no session, so the one counted comes from
    // playing the new item.
    EXPECT_EQ(player->sessions, 1);
}

TEST_F(PlaybackTest, DismissPlayerClosesThePresentedContainerAndACuePointIsRecorded) {
    auto root = ui::ViewController::create();
    window_->setRootViewController(root);
    runUntilIdle();
    auto playback = ui::ViewController::create<VLPlaybackViewController>();
    auto navigation = ui::NavigationController::create(playback);
    playback->configureWithItem(movie(), nullptr);
    // The navigation controller is what gets presented, with the container inside it. Closing must
    // therefore take down the whole of it, which is why the last check asks the root.
    root->presentViewController(navigation, false);
    settle(0.1);
    ASSERT_EQ(root->presentedViewController(), navigation);

    auto next = movie("episode-2");
    // Called through the player's delegate, which is the container, so the event takes the path it
    // has when it comes from the player.
    playback->playerController()->delegate()->cuePointHit(next, 15);
    EXPECT_EQ(playback->nextItem(), next);
    EXPECT_TRUE(playback->chainPlayFocus());

    playback->playerController()->delegate()->dismissPlayer();
    settle(1);
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(PlaybackTest, RemoteCommandsReachTheScreenBetweenBeginAndEnd) {
    auto& center = media::RemoteCommandCenter::shared();
    auto player = enginePlayer();
    window_->setRootViewController(player);
    runUntilIdle();
    // The pointers lead into the shared center, so they can still be read after the player is
    // gone.
    std::vector<media::RemoteCommand*> commands{&center.playCommand(), &center.pauseCommand(),
                                                &center.togglePlayPauseCommand(),
                                                &center.changePlaybackPositionCommand()};

    player->beginRemoteControlEvents();
    player->beginRemoteControlEvents();  // appearing and a session set-up both begin
    for (auto* command : commands) {
        EXPECT_TRUE(command->isEnabled());
        EXPECT_EQ(command->targetCount(), 1u) << "one registration per target and action";
    }
    EXPECT_TRUE(center.isReceivingRemoteControlEvents());
    EXPECT_TRUE(player->isFirstResponder());

    // The rate stays at 1.0 through both commands. What changes is the state the user asked for,
    // not the engine's own.
    player->rate = 1.0;
    EXPECT_EQ(center.pauseCommand().send(), media::RemoteCommandHandlerStatus::Success);
    EXPECT_EQ(player->userPlayerState(), VLUserPlayerState::Paused);
    EXPECT_EQ(center.playCommand().send(), media::RemoteCommandHandlerStatus::Success);
    EXPECT_EQ(player->userPlayerState(), VLUserPlayerState::Playing);
    player->rate.reset();
    EXPECT_EQ(center.pauseCommand().send(), media::RemoteCommandHandlerStatus::CommandFailed)
        << "no engine was paused";
    EXPECT_EQ(center.playCommand().send(), media::RemoteCommandHandlerStatus::CommandFailed);

    // Toggle: only an engine standing still is started.
    struct Case {
        std::optional<double> rate;
        VLUserPlayerState before;
        VLUserPlayerState after;
    };
    // The third row has no engine. That doesn't count as standing still, so the toggle takes the
    // pause branch: the screen's state turns to Paused although the command reports failure.
    const Case toggles[] = {
        {0.0, VLUserPlayerState::Paused, VLUserPlayerState::Playing},
        {1.0, VLUserPlayerState::Playing, VLUserPlayerState::Paused},
        {std::nullopt, VLUserPlayerState::Playing, VLUserPlayerState::Paused},
    };
    for (const auto& c : toggles) {
        player->rate = c.rate;
        // Puts the screen in the row's starting state. The rate set above is untouched by this, so
        // state and rate can be chosen apart.
        c.before == VLUserPlayerState::Paused ? player->pause() : player->play();
        EXPECT_EQ(center.togglePlayPauseCommand().send(),
                  c.rate ? media::RemoteCommandHandlerStatus::Success
                         : media::RemoteCommandHandlerStatus::CommandFailed);
        EXPECT_EQ(player->userPlayerState(), c.after);
    }

    // A position change without an engine fails; with one it seeks and publishes the time of the title
    // set up once done.
    player->setupNowPlaying(movie(), 0);
    player->rate.reset();
    EXPECT_EQ(center.changePlaybackPositionCommand().send({42}),
              media::RemoteCommandHandlerStatus::CommandFailed);
    player->rate = 1.0;
    // Success means that the seek was accepted, not that it is finished: its completion is still
    // pending here.
    EXPECT_EQ(center.changePlaybackPositionCommand().send({42}), media::RemoteCommandHandlerStatus::Success);
    EXPECT_EQ(player->seekedTo, 42);
    ASSERT_TRUE(player->pendingSeek);
    // Read after the seek has begun, so that only what the completion publishes makes a
    // difference.
    const auto published = media::NowPlayingInfoCenter::shared().publishCount();
    player->pendingSeek(false);
    EXPECT_EQ(media::NowPlayingInfoCenter::shared().publishCount(), published)
        << "a failed seek publishes nothing";
    player->pendingSeek(true);
    EXPECT_EQ(media::NowPlayingInfoCenter::shared()
                  .nowPlayingInfo()[media::kNowPlayingInfoPropertyElapsedPlaybackTime]
                  .asDouble(),
              42.0);

    // A single end undoes both begins, because the second begin added no further registration.
    player->endRemoteControlEvents();
    for (auto* command : commands) {
        EXPECT_FALSE(command->isEnabled());
        EXPECT_EQ(command->targetCount(), 0u);
    }
    EXPECT_FALSE(center.isReceivingRemoteControlEvents());
    EXPECT_FALSE(player->isFirstResponder());

    // A screen released while registered leaves no target behind.
    player->beginRemoteControlEvents();
    // The window and the local variable both hold the player, so both must let go before it is
    // released.
    window_->setRootViewController(nullptr);
    player.reset();
    runUntilIdle();
    for (auto* command : commands) EXPECT_EQ(command->targetCount(), 0u);
}

// An engine whose rate follows the screen's play and pause, as a real one does at once.
class FollowingEnginePlayer : public EnginePlayer {
  public:
    // Counts the calls to play, which the state alone can't show: playing twice also ends as
    // Playing.
    int plays = 0;
    void play() override {
        EnginePlayer::play();
        ++plays;
        // The rate changes while the command is still being handled, so a second handler for the
        // same command would already see the new rate.
        rate = 1.0;
    }
    void pause() override {
        EnginePlayer::pause();
        rate = 0.0;
    }
};

TEST_F(PlaybackTest, ACommandActsOnceOnAScreenThatBeganTwice) {
    auto& center = media::RemoteCommandCenter::shared();
    auto player = ui::ViewController::create<FollowingEnginePlayer>(
        std::string(VLDRMVideoPlayerViewController::kNibName));
    player->setAssetItem(movie());
    window_->setRootViewController(player);
    runUntilIdle();
    player->beginRemoteControlEvents();
    player->beginRemoteControlEvents();  // appearing and a session set-up both begin

    player->pause();
    // With two registrations the first would start the engine and set the rate to 1.0, and the
    // second would find it playing and pause it again. The state would end as Paused.
    EXPECT_EQ(center.togglePlayPauseCommand().send(), media::RemoteCommandHandlerStatus::Success);
    EXPECT_EQ(player->userPlayerState(), VLUserPlayerState::Playing) << "a toggle while paused plays";
    EXPECT_EQ(center.togglePlayPauseCommand().send(), media::RemoteCommandHandlerStatus::Success);
    EXPECT_EQ(player->userPlayerState(), VLUserPlayerState::Paused) << "a toggle while playing pauses";
    // The toggle has already called play, so the play command is measured against this count and
    // not against zero.
    const int plays = player->plays;
    EXPECT_EQ(center.playCommand().send(), media::RemoteCommandHandlerStatus::Success);
    EXPECT_EQ(player->plays, plays + 1);
}

TEST_F(PlaybackTest, ReleasingTheScreenEndsRemoteControlUnlessAnotherScreenHoldsIt) {
    auto& center = media::RemoteCommandCenter::shared();
    std::vector<media::RemoteCommand*> commands{&center.playCommand(), &center.pauseCommand(),
                                                &center.togglePlayPauseCommand(),
                                                &center.changePlaybackPositionCommand()};
    // Alone, the released screen must leave the commands disabled with 0 targets. With a second
    // screen they stay enabled with 1 target, the other screen's.
    for (const bool anotherScreen : {false, true}) {
        SCOPED_TRACE(anotherScreen ? "a chained screen registered later" : "the only screen");
        center.resetForTesting();
        auto player = enginePlayer();
        // The result is dropped: the call only gets the view before the screen registers, and no
        // window takes part.
        player->view();
        player->beginRemoteControlEvents();
        auto next = enginePlayer();
        next->view();
        if (anotherScreen) next->beginRemoteControlEvents();

        // Drops the only strong reference without ending remote control first, so the clean-up has
        // to come from the release itself.
        player.reset();
        runUntilIdle();
        for (auto* command : commands) {
            EXPECT_EQ(command->isEnabled(), anotherScreen);
            EXPECT_EQ(command->targetCount(), anotherScreen ? 1u : 0u);
        }
        EXPECT_EQ(center.isReceivingRemoteControlEvents(), anotherScreen);
        if (anotherScreen) {
            // An engine must be there for the play command to succeed, and pausing first makes
            // Playing a change that the command brought about.
            next->rate = 0.0;
            next->pause();
            EXPECT_EQ(center.playCommand().send(), media::RemoteCommandHandlerStatus::Success);
            EXPECT_EQ(next->userPlayerState(), VLUserPlayerState::Playing);
        }
    }
}

TEST_F(PlaybackTest, TheLockScreenShowsTheEpisodeOrTheTitleAndKeepsEarlierValues) {
    // One player serves all the cases, so a value it kept from one item would show up in the next.
    auto player = enginePlayer();
    auto& info = media::NowPlayingInfoCenter::shared();
    struct Case {
        const char* name;
        fnd::Dictionary attributes;
        fnd::Value title;
        fnd::Value album;
        fnd::Value track;
    };
    // The episode's name, the series and the number are shown only when there is a series and the
    // number isn't 0. Number 3 gives all three values; number 0 or a missing series gives the
    // item's own title with album and track empty. The full episode comes first, so the later rows
    // would reveal its leftovers.
    const Case cases[] = {
        {"an episode",
         {{"episode", "Vinterljus"}, {"series", "Fjällen"}, {"episodeInSeason", 3}},
         "Vinterljus",
         "Fjällen",
         std::int64_t(3)},
        {"episode number 0: its own title",
         {{"episode", "Vinterljus"}, {"series", "Fjällen"}, {"episodeInSeason", 0}},
         "Kartografens dotter",
         {},
         {}},
        {"no series: its own title",
         {{"episode", "Vinterljus"}, {"episodeInSeason", 2}},
         "Kartografens dotter",
         {},
         {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the center on each pass, so an old album or track could only come from what the
        // player itself kept.
        info.resetForTesting();
        // A new item for each case, m1 to m3, so attributes set for one don't carry over.
        auto item = movie("m" + std::to_string(++n));
        for (const auto& [key, value] : c.attributes) item->setValue(key, value);
        // The length has a fraction on purpose: 2700.6 is published as 2700, where rounding would
        // give 2701.
        item->setValue("groupData", archived(group({content("video", {}, "https://h/s.m3u8", 2700.6)})));
        player->setupNowPlaying(item, 120);
        auto published = info.nowPlayingInfo();
        EXPECT_EQ(published[media::kMediaItemPropertyTitle], c.title);
        // Each set-up starts empty: nothing of the episode before stays.
        EXPECT_EQ(published[media::kMediaItemPropertyAlbumTitle], c.album);
        EXPECT_EQ(published[media::kMediaItemPropertyAlbumTrackNumber], c.track);
        EXPECT_EQ(published[media::kMediaItemPropertyPlaybackDuration].asDouble(), 2700.0);
        EXPECT_EQ(published[media::kNowPlayingInfoPropertyElapsedPlaybackTime].asDouble(), 120.0);
    }

    // Updates write one key and publish everything.
    player->updateRate(1.0f);
    // Replaces the 120 seconds from the last set-up and keeps the fraction. The title and the
    // length must still be those of the last case.
    player->updateTime(130.5);
    auto published = info.nowPlayingInfo();
    EXPECT_EQ(published[media::kNowPlayingInfoPropertyPlaybackRate].asDouble(), 1.0);
    EXPECT_EQ(published[media::kNowPlayingInfoPropertyElapsedPlaybackTime].asDouble(), 130.5);
    EXPECT_EQ(published[media::kMediaItemPropertyTitle], fnd::Value("Kartografens dotter"));
    EXPECT_EQ(published[media::kMediaItemPropertyPlaybackDuration].asDouble(), 2700.0);
}

}  // namespace
