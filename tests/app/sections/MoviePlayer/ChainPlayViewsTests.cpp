// The pieces of chain play on the manual clock: the countdown label's text, the chain-play
// controller's countdown (ticks, stop and resume, the end, counts at or below zero), the next-episode
// panel's texts and buttons, the overlay's arrangement, and the container's edge cases (no next title,
// a second cue point, a receiver title the store does not hold, casting without an information panel,
// a next title the store does not hold at a cue point).
#include <gtest/gtest.h>

#include <limits>

#include "GoogleCast/VLCastManager.h"
#include "MoviePlayer/CountdownTimerLabel.h"
#include "MoviePlayer/TVChainPlayViewController.h"
#include "MoviePlayer/VLChainPlayNextEpisodeView.h"
#include "MoviePlayer/VLChainPlayView.h"
#include "MoviePlayer/VLPlaybackSession.h"
#include "MoviePlayer/VLPlaybackViewController.h"
#include "MoviePlayer/VLVideoPlayerController.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "app/model/Model/ClassificationTestSupport.h"
#include "foundation/Device.h"
#include "foundation/NotificationCenter.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/Window.h"

namespace {

// A cast manager whose state the test sets by hand. The using declaration opens setCastState to
// the tests, and isConnected is answered from that state alone, so setting Connected is enough to
// put the code under test on its casting path.
class ScriptedCastManager : public VLCastManager {
  public:
    static std::shared_ptr<ScriptedCastManager> make() {
        return std::shared_ptr<ScriptedCastManager>(new ScriptedCastManager);
    }
    using VLCastManager::setCastState;
    // Any state other than Idle counts as connected, not just Connected.
    bool isConnected() const override { return castState() != VLCastState::Idle; }
};

// Records each delegate call as a short word, in order. Comparing the whole list catches a call
// made twice as well as one that is missing.
class Choices : public ChainPlayDelegate {
  public:
    std::vector<std::string> calls;
    void playNextEpisode() override { calls.push_back("next"); }
    void dismissChainPlay() override { calls.push_back("dismiss"); }
    void selectedRecommendedItem(const std::shared_ptr<VLItem>&) override { calls.push_back("recommended"); }
    void backToSeriesTapped() override { calls.push_back("series"); }
};

// Gives each test a visible key window to host controllers, and puts shared state (application,
// environment, nibs, device) back afterwards so that one test cannot colour the next.
class ChainPlayViewsTest : public classtest::Fixture {
  protected:
    // The nibs are registered again for every test because TearDown clears the registry. They must
    // be in place before a controller loads its view, so this comes ahead of anything a test
    // creates.
    void SetUp() override {
        classtest::Fixture::SetUp();
        ui::Application::shared().resetForTesting();
        VLDRMVideoPlayerViewController::registerNib();
        VLChainPlayView::registerNib();
        window_ = ui::Window::create();
        window_->makeKeyAndVisible();
    }
    // The window goes first, letting go of its controllers before the globals they may use are
    // reset. The base fixture, set up first, is taken down last.
    void TearDown() override {
        window_.reset();
        VLAppEnvironment::current().setCastManager(nullptr);
        ui::Nib::resetForTesting();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
        classtest::Fixture::TearDown();
    }
    // The item's itemID is the guid with a prefix: "e2" gives "C-e2". Attributes are written after
    // these two, so an entry with the same key would replace the default.
    std::shared_ptr<VLItem> episode(const std::string& guid, fnd::Dictionary attributes = {}) {
        auto item = makeItem({{"itemID", "C-" + guid}, {"guid", guid}});
        for (const auto& [key, value] : attributes) item->setValue(key, value);
        return item;
    }
    // Makes the controller the window's root and drains the queue, so that the caller can reach
    // into chainPlayView at once. Calling it again in a loop replaces the root, and each case
    // starts with a fresh controller.
    std::shared_ptr<TVChainPlayViewController> chain(const std::shared_ptr<Choices>& choices) {
        auto controller = ui::ViewController::create<TVChainPlayViewController>();
        controller->setDelegate(choices);
        window_->setRootViewController(controller);
        runUntilIdle();
        return controller;
    }
    // Reads the label the viewer sees rather than timeLeft. The two are checked separately because
    // they part ways when the countdown ends: the counter reaches zero while the label keeps its
    // last text.
    static std::string text(const std::shared_ptr<TVChainPlayViewController>& controller) {
        return controller->chainPlayView()
            ->countdownView->nextEpisodeCountdownLabel->attributedText()
            .string();
    }

    std::shared_ptr<ui::Window> window_;
};

// Checks the wording for each kind of number, then the colours and fonts of the two runs that make
// up the text.
TEST_F(ChainPlayViewsTest, TheCountdownLabelBuildsItsWholeText) {
    auto label = ui::View::create<CountdownTimerLabel>();
    EXPECT_EQ(label->fontSize(), 17.0);
    struct Case {
        std::int64_t n;
        const char* text;
    };
    // Only 1 takes the singular. Zero and negative numbers take the plural and are printed as they
    // are, so the label itself does no clamping.
    const Case cases[] = {{15, "Next Episode Starts in 15 seconds"},
                          {2, "Next Episode Starts in 2 seconds"},
                          {1, "Next Episode Starts in 1 second"},
                          {0, "Next Episode Starts in 0 seconds"},
                          {-3, "Next Episode Starts in -3 seconds"}};
    for (const auto& c : cases) {
        label->updateCountdownLabelWithTimeLeft(c.n);
        EXPECT_EQ(label->attributedText().string(), c.text);
    }
    // Red must not survive: the update paints its own white and blue over the label's text colour.
    // The font size, by contrast, is taken from the label, which is why 16 is expected below
    // instead of 17.
    label->setTextColor(gfx::Color::red());
    label->setFontSize(16);
    label->updateCountdownLabelWithTimeLeft(12);
    const auto text = label->attributedText();
    // The lead is 22 characters long, so index 22 is the space after "in". The blue run therefore
    // starts with that space, not with the number.
    const auto lead = std::string("Next Episode Starts in").size();
    EXPECT_EQ(text.foregroundColorAt(0), gfx::Color::white());
    EXPECT_EQ(text.foregroundColorAt(lead), LumenoTheme::dezodiBlueColor());
    EXPECT_EQ(text.foregroundColorAt(text.length() - 1), LumenoTheme::dezodiBlueColor());
    // The probes are the first character, the start of the blue run and the last character, so
    // both runs are shown to share one size and weight.
    for (std::size_t i : {std::size_t(0), lead, text.length() - 1}) {
        EXPECT_EQ(text.fontAt(i)->pointSize(), 16);
        EXPECT_EQ(text.fontAt(i)->weight(), gfx::FontWeight::Light);
    }
}

// Follows one countdown of 15 through all its ticks: five down to 10, a pause, one to 9, eight to
// 1, and a last one that ends it.
TEST_F(ChainPlayViewsTest, TheCountdownTicksOnceASecondStopsResumesAndEndsOnce) {
    auto choices = std::make_shared<Choices>();
    auto controller = chain(choices);
    controller->resetTimer();
    EXPECT_EQ(text(controller), "Next Episode Starts in 15 seconds") << "the default length";
    controller->startCountdown();
    // A second start must not add a second timer. Two timers would take two off each second, and
    // the first pass of the loop below would find 13 instead of 14.
    controller->startCountdown();
    runUntilIdle();
    auto timer = controller->timer();
    ASSERT_TRUE(timer);
    for (int n = 14; n >= 10; --n) {
        settle(1);
        EXPECT_EQ(text(controller), "Next Episode Starts in " + std::to_string(n) + " seconds");
    }
    EXPECT_EQ(controller->timer(), timer) << "one timer";
    // Stopped after 5 ticks, resumed: it goes on from 10.
    controller->stopCountdown();
    // Three seconds pass without a timer. Had it kept running, the label would read 7.
    settle(3);
    EXPECT_FALSE(controller->timer());
    EXPECT_EQ(text(controller), "Next Episode Starts in 10 seconds");
    controller->startCountdown();
    settle(1);
    EXPECT_EQ(text(controller), "Next Episode Starts in 9 seconds");
    // Eight ticks from 9 leave 1 on the label, and the delegate must still have heard nothing.
    for (int n = 8; n >= 1; --n) settle(1);
    EXPECT_EQ(text(controller), "Next Episode Starts in 1 second");
    EXPECT_TRUE(choices->calls.empty());
    // The tick from 1 to 0 is the one that asks for the next episode and drops the timer.
    settle(1);
    EXPECT_EQ(choices->calls, std::vector<std::string>{"next"});
    EXPECT_FALSE(controller->timer());
    // Further time must not bring a second request.
    settle(5);
    EXPECT_EQ(choices->calls.size(), 1u);
}

// Each of these lengths must end at the first tick. The smallest 64-bit value is the hard one:
// nothing lies below it, so taking one off without a check would overflow.
TEST_F(ChainPlayViewsTest, ACountAtOrBelowZeroEndsAtTheFirstTickWithoutWrapping) {
    for (std::int64_t duration :
         {std::int64_t(1), std::int64_t(0), std::int64_t(-5), std::numeric_limits<std::int64_t>::min()}) {
        SCOPED_TRACE(duration);
        auto choices = std::make_shared<Choices>();
        auto controller = chain(choices);
        controller->configureWithItem(episode("e2"), duration);
        controller->resetTimer();
        // Taken before the start, because the ending tick must not redraw the label. With a length
        // of 1 it goes on reading "1 second" after the count has reached 0.
        const auto shown = text(controller);
        controller->startCountdown();
        settle(1);
        EXPECT_EQ(choices->calls, std::vector<std::string>{"next"});
        EXPECT_EQ(text(controller), shown) << "the display keeps the configured value";
        EXPECT_FALSE(controller->timer());
        // A bound rather than an exact value: the case of 1 ends at 0, while the others start at
        // or below it. A wrapped count would be a large positive number and fail here.
        EXPECT_LE(controller->timeLeft(), 0);
    }
}

// The test gives up its delegate before the two seconds are over. The end of the countdown must
// still clear the timer even though nobody is left to be told.
TEST_F(ChainPlayViewsTest, AReleasedDelegateOnlyStopsTheTimer) {
    auto choices = std::make_shared<Choices>();
    auto controller = chain(choices);
    controller->configureWithItem(episode("e2"), 2);
    controller->resetTimer();
    controller->startCountdown();
    choices.reset();
    settle(2);
    EXPECT_FALSE(controller->timer());
}

TEST_F(ChainPlayViewsTest, ThePanelShowsNumberTitleAndDescriptionAndSendsEachTapOnce) {
    struct Case {
        fnd::UserInterfaceIdiom idiom;
        fnd::Dictionary attributes;
        const char* title;
        const char* description;
        double size;
    };
    // The title is the episode number, a space and the name, so an item without a name leaves "4 "
    // with its trailing space. The number is set at 30 points on a phone and 40 on a pad.
    const Case cases[] = {
        {fnd::UserInterfaceIdiom::Phone,
         {{"episodeInSeason", 3}, {"title", "Pilot"}, {"itemDescription", "A beginning."}},
         "3 Pilot",
         "A beginning.",
         30},
        {fnd::UserInterfaceIdiom::Pad, {{"episodeInSeason", 3}, {"title", "Pilot"}}, "3 Pilot", "", 40},
        {fnd::UserInterfaceIdiom::Phone, {{"episodeInSeason", 4}}, "4 ", "", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Set before the controller is created, so that building the panel and configuring it both
        // see the same idiom.
        fnd::Device::current().setUserInterfaceIdiom(c.idiom);
        auto choices = std::make_shared<Choices>();
        auto controller = chain(choices);
        auto panel = controller->chainPlayView()->countdownView;
        ASSERT_TRUE(panel);
        controller->configureWithItem(episode("e", c.attributes), 15);
        const auto title = panel->nextEpisodeTitleLabel->attributedText();
        EXPECT_EQ(title.string(), c.title);
        EXPECT_EQ(title.foregroundColorAt(0), LumenoTheme::dezodiBlueColor());
        EXPECT_EQ(title.fontAt(0)->pointSize(), c.size);
        EXPECT_EQ(title.fontAt(0)->weight(), gfx::FontWeight::Medium);
        // The number is Medium and what follows it is Light. For "4 " the last character is the
        // trailing space, so the Light run must exist even when there is no name.
        EXPECT_EQ(title.fontAt(title.length() - 1)->weight(), gfx::FontWeight::Light);
        EXPECT_EQ(panel->nextEpisodeDescriptionLabel->attributedText().string(), c.description);
        EXPECT_EQ(text(controller), "Next Episode Starts in 15 seconds");
        runUntilIdle();
        EXPECT_TRUE(panel->castingWatchCreditsButton->isHidden()) << "local playback: no Watch Credits";
        // Without a receiver the credits button stays as it is.
        controller->castingPlayerReachedEnd();
        EXPECT_TRUE(panel->castingWatchCreditsButton->isEnabled());
        // Two taps must give exactly two calls. An action wired up twice would give four, and a
        // button that went dead after its first tap would give one.
        panel->watchEpisodeButton->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
        panel->watchEpisodeButton->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
        EXPECT_EQ(choices->calls, (std::vector<std::string>{"next", "next"}));
    }
}

// Walks the credits button through its states while casting: visible, then disabled and dimmed
// once the receiver has finished, then enabled again for the following episode.
TEST_F(ChainPlayViewsTest, CastingShowsWatchCreditsUntilTheReceiverReachesTheEnd) {
    auto manager = ScriptedCastManager::make();
    VLAppEnvironment::current().setCastManager(manager);
    // The state is set before the controller exists, so the panel is built and configured with a
    // receiver already connected.
    manager->setCastState(VLCastState::Connected);
    auto choices = std::make_shared<Choices>();
    auto controller = chain(choices);
    auto panel = controller->chainPlayView()->countdownView;
    controller->configureWithItem(episode("e2", {{"episodeInSeason", 2}}), 15);
    // A layout pass is forced so that the checks below read the panel as arranged for casting.
    controller->chainPlayView()->setNeedsLayout();
    window_->layoutIfNeeded();
    runUntilIdle();
    EXPECT_FALSE(panel->castingWatchCreditsButton->isHidden());
    EXPECT_TRUE(panel->nextEpisodeDescriptionLabel->isHidden()) << "a phone hides the description";
    EXPECT_EQ(panel->nextEpisodeTitleLabel->textAlignment(), gfx::TextAlignment::Center);
    controller->castingPlayerReachedEnd();
    EXPECT_FALSE(panel->castingWatchCreditsButton->isEnabled());
    EXPECT_DOUBLE_EQ(panel->castingWatchCreditsButton->alpha(), 0.2);
    // Calls the handler directly, since the button is disabled by now. The handler does not look
    // at the button's state and still reports the dismissal.
    panel->watchCreditsTapped();
    EXPECT_EQ(choices->calls, std::vector<std::string>{"dismiss"});
    // Configuring with another episode undoes the dimming, so the end reached for one title does
    // not carry over to the next.
    controller->configureWithItem(episode("e3"), 15);
    EXPECT_TRUE(panel->castingWatchCreditsButton->isEnabled());
    EXPECT_DOUBLE_EQ(panel->castingWatchCreditsButton->alpha(), 1.0);
}

// The two constraints take turns: upright the top constraint is active and the title is
// left-aligned, while in landscape the width constraint takes over and the title moves to the
// right.
TEST_F(ChainPlayViewsTest, ThePhoneOverlayFollowsTheOrientation) {
    auto controller = chain(std::make_shared<Choices>());
    auto overlay = controller->chainPlayView();
    overlay->arrange();
    EXPECT_TRUE(overlay->chainPlayContentContainerTopConstraint->isActive());
    EXPECT_FALSE(overlay->chainPlayContentContainerWidthConstraint->isActive());
    EXPECT_EQ(overlay->countdownView->nextEpisodeTitleLabel->textAlignment(), gfx::TextAlignment::Left);
    fnd::Device::current().setStatusBarOrientation(fnd::InterfaceOrientation::LandscapeLeft);
    // The width check below rests on the screen bounds turning with the orientation, so this is
    // confirmed first.
    ASSERT_GT(fnd::Device::current().mainScreenBounds().width,
              fnd::Device::current().mainScreenBounds().height);
    overlay->arrange();
    const double w = fnd::Device::current().mainScreenBounds().width;
    EXPECT_FALSE(overlay->chainPlayContentContainerTopConstraint->isActive());
    EXPECT_TRUE(overlay->chainPlayContentContainerWidthConstraint->isActive());
    // The content takes six tenths of the screen width: on a screen 800 wide the constant would be
    // 480.
    EXPECT_DOUBLE_EQ(overlay->chainPlayContentContainerWidthConstraint->constant(), w * 0.6);
    EXPECT_EQ(overlay->countdownView->nextEpisodeTitleLabel->textAlignment(), gfx::TextAlignment::Right);
}

// ---- The container ----

class ContainerEdgeTest : public ChainPlayViewsTest {
  protected:
    // Presents playback inside a navigation controller over a plain root. Landscape is switched on
    // beforehand so that a test can tell whether closing switched it off again, and the short
    // settle lets the presentation finish.
    std::shared_ptr<VLPlaybackViewController> present(const std::shared_ptr<VLItem>& item) {
        root_ = ui::ViewController::create();
        window_->setRootViewController(root_);
        runUntilIdle();
        VLAppEnvironment::current().setAllowLandscape(true);
        auto playback = ui::ViewController::create<VLPlaybackViewController>();
        auto navigation = ui::NavigationController::create(playback);
        playback->configureWithItem(item, nullptr);
        root_->presentViewController(navigation, false);
        settle(0.1);
        return playback;
    }
    // Kept so that tests can ask it for its presented controller, which is null once playback has
    // closed.
    std::shared_ptr<ui::ViewController> root_;
};

// The same cue point without a next title is sent twice: during chain play, where it must be
// ignored, and at full screen, where it must close playback.
TEST_F(ContainerEdgeTest, ACuePointWithoutANextTitleClosesAtFullScreenOnlyAndTakesLandscapeBack) {
    auto playback = present(episode("e1"));
    ASSERT_FALSE(VLAppEnvironment::current().castManager()) << "no application delegate: no cast manager";
    auto next = episode("e2");
    playback->cuePointHit(next, 15);
    // Focus passes to chain play with the shrinking of the picture, so the checks wait for the
    // length of that animation.
    settle(VLPlaybackViewController::kShrinkDuration);
    ASSERT_TRUE(playback->chainPlayFocus());
    EXPECT_FALSE(playback->playerController()->isPrimaryViewController());
    // During chain play: nothing follows is ignored; a second cue point restarts at 20, same title.
    playback->cuePointHit(nullptr, 15);
    // As long as the wait before the closing check at the end of the test, so a close set off by
    // mistake would have shown by now.
    settle(3);
    EXPECT_TRUE(root_->presentedViewController());
    // The guid differs from the first title's on purpose of the check: if the second cue point
    // replaced the title, nextItem would no longer equal e2. Only its length of 20 is taken.
    playback->cuePointHit(episode("e3"), 20);
    runUntilIdle();
    EXPECT_EQ(playback->nextItem(), next);
    EXPECT_EQ(playback->chainPlayController()->timeLeft(), 20);
    settle(1);
    EXPECT_EQ(playback->chainPlayController()->timeLeft(), 19);

    // Resigning active stops the countdown, becoming active lets it go on.
    ui::Application::shared().resetForTesting();
    fnd::NotificationCenter::defaultCenter().post(ui::kApplicationWillResignActiveNotification);
    // A countdown still running would have reached 16 after these three seconds.
    settle(3);
    EXPECT_EQ(playback->chainPlayController()->timeLeft(), 19);
    fnd::NotificationCenter::defaultCenter().post(ui::kApplicationDidBecomeActiveNotification);
    settle(1);
    EXPECT_EQ(playback->chainPlayController()->timeLeft(), 18);

    // A tap on the shrunk picture gives the screen back.
    playback->handlePlayerTap(*playback->cancelChainPlayViewTapRecognizer());
    settle(VLPlaybackViewController::kReturnDuration);
    EXPECT_FALSE(playback->chainPlayFocus());
    EXPECT_TRUE(playback->playerController()->isPrimaryViewController());

    // At full screen, nothing to follow closes playback.
    playback->cuePointHit(nullptr, 15);
    settle(3);
    EXPECT_FALSE(root_->presentedViewController());
    // present() had set this to true, so false shows that closing took it back.
    EXPECT_FALSE(VLAppEnvironment::current().allowLandscape());
}

TEST_F(ContainerEdgeTest, AReceiverTitleTheStoreDoesNotHoldClosesCleanly) {
    auto item = episode("e1");
    auto playback = present(item);
    // True is returned although nothing has to change, because the title named is already the
    // current one.
    EXPECT_TRUE(playback->chromecastDidUpdateAssetItemWithGUID("e1"));
    EXPECT_EQ(playback->currentItem(), item) << "the same title changes nothing";
    EXPECT_TRUE(root_->presentedViewController());
    playback->chromecastDidUpdateAssetItemWithGUID("not-in-the-store");
    settle(3);
    EXPECT_FALSE(root_->presentedViewController());
    // Closing also lets go of both child controllers, so code that runs afterwards has to expect
    // null from these accessors.
    EXPECT_FALSE(playback->playerController());
    EXPECT_FALSE(playback->chainPlayController());
    EXPECT_FALSE(VLAppEnvironment::current().allowLandscape());
}

// With a receiver connected the cue point still records the next title, but the picture does not
// shrink and no countdown runs on the device.
TEST_F(ContainerEdgeTest, CastingWithoutAnInformationPanelKeepsThePlayerPrimary) {
    auto manager = ScriptedCastManager::make();
    VLAppEnvironment::current().setCastManager(manager);
    // Must come before present(), so that the title starts while casting and is left out of the
    // count of native plays.
    manager->setCastState(VLCastState::Connected);
    auto playback = present(episode("e1"));
    const auto plays = playback->consecutiveNativePlays();
    EXPECT_EQ(plays, 0) << "a title started while casting does not count";
    auto next = episode("e2");
    playback->cuePointHit(next, 15);
    settle(1);
    EXPECT_EQ(playback->nextItem(), next);
    EXPECT_FALSE(playback->chainPlayFocus());
    EXPECT_TRUE(playback->playerController()->isPrimaryViewController());
    EXPECT_FALSE(playback->chainPlayController()->timer());
    // A tap on the video container while casting does nothing.
    playback->handlePlayerTap(*playback->cancelChainPlayViewTapRecognizer());
    settle(1);
    EXPECT_TRUE(root_->presentedViewController());
}

// The player's side: a next title the store does not hold at a mid-title cue point is ignored.
class Recorder : public PlaybackDelegate {
  public:
    std::vector<std::string> calls;
    // Gains one entry per cue point. A dismissal adds to calls only, so the two lists do not have
    // to line up by index.
    std::vector<int> countdowns;
    void cuePointHit(const std::shared_ptr<VLItem>& next, int seconds) override {
        calls.push_back(next ? next->guid() : "nil");
        countdowns.push_back(seconds);
    }
    void dismissPlayer() override { calls.push_back("dismiss"); }
};

TEST_F(ContainerEdgeTest, AMidTitleCuePointForATitleTheStoreDoesNotHoldIsIgnored) {
    auto recorder = std::make_shared<Recorder>();
    // The player is used on its own, without a container or a presentation, so the recorder sees
    // just what the player passes on.
    auto player = VLVideoPlayerController::create(episode("e1"), recorder, nullptr, false);
    auto stored = episode("e2");
    // The episode is saved first so that the player can find it by guid. That leaves the store's
    // contents as the difference between "e2" and the unknown guid.
    ASSERT_TRUE(context().save().ok());
    player->cuePointHit("not-in-the-store", 15);
    EXPECT_TRUE(recorder->calls.empty());
    player->cuePointHit("e2", 15);
    player->cuePointHit("", 15);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"e2", "nil"}));
}

// The receiver's countdown reaches the container held to a sane length: none when negative, at most
// ten minutes, the default when it is no number.
TEST_F(ContainerEdgeTest, TheReceiversCountdownIsHeldToASaneLength) {
    // 10.7 is cut to 10, not rounded to 11. The values of 1e12 and infinity do not fit an int, so
    // the limits have to be applied before the conversion. Not-a-number compares false with
    // everything, so limits alone would not catch it and it needs a case of its own.
    const struct {
        double countdown;
        int seconds;
    } cases[] = {
        {10, 10},
        {10.7, 10},
        {0, 0},
        {-5, 0},
        {-1e12, 0},
        {600, 600},
        {1e12, 600},
        {std::numeric_limits<double>::infinity(), 600},
        {std::numeric_limits<double>::quiet_NaN(), VLPlaybackSession::kDefaultCountdownSeconds},
    };
    auto recorder = std::make_shared<Recorder>();
    auto player = VLVideoPlayerController::create(episode("e1"), recorder, nullptr, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.countdown);
        // Cleared for each case, so the comparison with a one-element list also proves that a cue
        // point reaches the delegate exactly once.
        recorder->countdowns.clear();
        player->cuePointHit("", c.countdown);
        EXPECT_EQ(recorder->countdowns, std::vector<int>{c.seconds});
    }
}

}  // namespace
