// The resume-watching toolbar: the close button per idiom, the one- and two-line text, and the slide
// in and out (with the adjustable scroll view's insets) on the manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Home/VLResumeWatchingToolbar.h"
#include "Model/VLSharedBookmarkCache.h"
#include "Views/VLPlayProgressBar.h"
#include "app/model/Model/ModelTestSupport.h"
#include "foundation/Device.h"
#include "ui/AnimatableValue.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"
#include "ui/ScrollView.h"

namespace {

// Runs the toolbar without its page. Each test sets a screen, builds a bar of a fixed size, and
// compares its constraints, text or animation with worked values; the items come from a small feed
// imported into the store before the test. The screen belongs to a shared device object, so it is
// reset after each test.
class ResumeToolbarTest : public modeltest::StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // The three items cover the forms of the bar's first line: a series with season and
        // episode numbers, a series without them, and a title with no series. The base set-up
        // comes first, as the import needs its store.
        importFeed(modeltest::feed(
            "<guid>resume</guid><title>Resume</title><ttl>15</ttl>"
            "<item><guid>ep</guid><title>The Storm</title><tessaro:series>Harbour Lights</tessaro:series>"
            "<tessaro:season>1</tessaro:season><tessaro:episodeInSeason>3</tessaro:episodeInSeason></item>"
            "<item><guid>no-season</guid><title>Lighthouse Special</title>"
            "<tessaro:series>Harbour Lights</tessaro:series></item>"
            "<item><guid>movie</guid><title>Meridian Falls</title></item>"));
    }
    void TearDown() override {
        // The current device is shared between tests, so a tablet screen set in one would
        // otherwise still be there in the next.
        fnd::Device::current().resetForTesting();
        StoreFixture::TearDown();
    }
};

TEST_F(ResumeToolbarTest, APhoneHidesTheCloseButtonAndMovesThePlayImageIn) {
    struct Case {
        const char* name;
        fnd::ScreenEnvironment screen;
        double closeAlpha;
        double closeWidth;
        double playLeading;
    };
    // The screen is set before the bar is built. On the phone the close button gets no width and
    // no opacity and the play image starts at 12; on the tablet the button is 44 wide and the
    // image starts at 20.
    for (const auto& c : {Case{"phone", fnd::ScreenEnvironment::phone375x667(), 0, 0, 12},
                          Case{"pad", fnd::ScreenEnvironment::pad768x1024(), 1, 44, 20}}) {
        SCOPED_TRACE(c.name);
        fnd::Device::current().setScreen(c.screen);
        auto bar = ui::View::create<VLResumeWatchingToolbar>({0, 0, c.screen.portraitWidth, 60});
        EXPECT_EQ(bar->closeButton()->alpha(), c.closeAlpha);
        EXPECT_EQ(bar->closeButtonWidthConstraint()->constant(), c.closeWidth);
        EXPECT_EQ(bar->playImageLeadingConstraint()->constant(), c.playLeading);
        // Constants can be read at once, but the frames follow them only after a layout pass.
        bar->layoutIfNeeded();
        EXPECT_NEAR(bar->playImageView()->frame().minX(), c.playLeading, 1e-6);
        EXPECT_NEAR(bar->closeButton()->frame().width(), c.closeWidth, 1e-6);
        EXPECT_EQ(bar->verticalConstraint(), nullptr) << "not attached yet";
    }
    // From the nib: the same set-up.
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    VLResumeWatchingToolbar::registerNib();
    auto fromNib = ui::loadInstanceFromNib<VLResumeWatchingToolbar>(VLResumeWatchingToolbar::kNibName);
    ASSERT_NE(fromNib, nullptr);
    EXPECT_EQ(fromNib->closeButtonWidthConstraint()->constant(), 0);
    ui::Nib::unregisterNib(VLResumeWatchingToolbar::kNibName);
}

TEST_F(ResumeToolbarTest, TheItemLineAndResumeWatchingWhenTheBarIsTallEnough) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    struct Case {
        const char* guid;
        double height;
        std::string text;
    };
    // The same episode at heights 60 and 20 shows that the height alone decides on the second
    // line. The item without a season falls back to its own title, although it has a series.
    for (const auto& c : {Case{"ep", 60, "Harbour Lights: S1 / E3\nResume Watching"},
                          Case{"ep", 20, "Harbour Lights: S1 / E3"},
                          Case{"no-season", 60, "Lighthouse Special\nResume Watching"},
                          Case{"movie", 60, "Meridian Falls\nResume Watching"}}) {
        SCOPED_TRACE(std::string(c.guid) + " " + std::to_string(c.height));
        auto bar = ui::View::create<VLResumeWatchingToolbar>({0, 0, 375, c.height});
        bar->configureWithAssetItem(*item("resume", c.guid));
        auto text = bar->titleText()->attributedText();
        EXPECT_EQ(text.string(), c.text);
        // Each line has its own font, so the first run speaks for the item line at 14 points and
        // the last for the second line at 12. With one line there is no second font to check.
        auto runs = text.runs();
        ASSERT_FALSE(runs.empty());
        auto font = [](const gfx::AttributedString::Run& run) {
            return std::get<gfx::Font>(run.attributes.at(gfx::kFontAttribute));
        };
        EXPECT_DOUBLE_EQ(font(runs.front()).pointSize(), 14);
        if (c.text.find('\n') != std::string::npos) {
            EXPECT_DOUBLE_EQ(font(runs.back()).pointSize(), 12);
        }
    }
    // The progress bar follows the bookmark cache.
    auto episode = item("resume", "ep");
    // The bookmark is put in the cache before the bar is configured, and the 120 seconds come back
    // as the play position.
    VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(120, *episode);
    auto bar = ui::View::create<VLResumeWatchingToolbar>({0, 0, 375, 60});
    bar->configureWithAssetItem(*episode);
    EXPECT_EQ(bar->playProgressBar()->playPosition(), std::optional<double>(120));
}

TEST_F(ResumeToolbarTest, AttachedItIsShownAndSlidesBelowTheBottomEdgeAndBack) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    auto screen = ui::View::create({0, 0, 375, 667});
    auto list = ui::View::create<ui::ScrollView>({0, 0, 375, 667});
    screen->addSubview(list);
    // The bar starts 100 wide at the top left on purpose. Attaching must give it the full 375 and
    // move it to 667 - 60 = 607.
    auto bar = ui::View::create<VLResumeWatchingToolbar>({0, 0, 100, 60});
    bar->configureWithAssetItem(*item("resume", "ep"));
    bar->setAdjustableScrollView(list);
    bar->attachToSuperview(screen);
    ASSERT_NE(bar->verticalConstraint(), nullptr);
    EXPECT_EQ(bar->superview(), screen);
    EXPECT_EQ(bar->frame(), (gfx::Rect{0, 607, 375, 60})) << "full width, at the bottom, shown";

    // The frame jumps to its target at once, so the slide is measured on the presentation value.
    // That is the centre; taking off half of the 60 points gives the top edge, 607 when shown and
    // 667 when hidden.
    auto y = [&] { return std::get<gfx::Point>(bar->presentationValue("center")).y - 30; };
    int completions = 0;
    bool lastFinished = false;
    // Both slides share this callback, so the count runs on: 1 after hiding, 2 after showing.
    auto done = [&completions, &lastFinished](bool finished) {  // capture: test
        ++completions;
        lastFinished = finished;
    };
    ui::AnimationRecorder recorder;
    bar->showToolbar(false, 0, done);
    EXPECT_EQ(recorder.last().duration, VLResumeWatchingToolbar::kSlideDuration);
    // Minus the bar's own height pushes it just past the bottom edge: 607 + 60 = 667.
    EXPECT_EQ(bar->verticalConstraint()->constant(), -60);
    EXPECT_EQ(bar->frame().minY(), 667) << "the model is below the bottom edge at once";
    EXPECT_EQ(list->contentInset().bottom, 0);
    // Half way through the slide the drawn edge lies between the two ends. The next step adds 0.01
    // to get past the end, so that the completion has run.
    advance(0.33 / 2);
    EXPECT_GT(y(), 607);
    EXPECT_LT(y(), 667);
    advance(0.33 / 2 + 0.01);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(lastFinished);
    EXPECT_NEAR(y(), 667, 1e-9);

    // Frame and insets change at once even with a delay; what waits is the drawn position. At 0.45
    // the 0.5 second delay has not passed, and at 0.85 both it and the slide of about 0.33 are
    // over.
    bar->showToolbar(true, 0.5, done);
    EXPECT_EQ(recorder.last().delay, 0.5);
    EXPECT_EQ(bar->frame().minY(), 607);
    EXPECT_EQ(list->contentInset().bottom, 60) << "the list's content clears the bar";
    EXPECT_EQ(list->scrollIndicatorInsets().bottom, 60);
    advance(0.45);
    EXPECT_NEAR(y(), 667, 1e-9) << "still waiting for the delay";
    advance(0.4);
    EXPECT_NEAR(y(), 607, 1e-9);
    EXPECT_EQ(completions, 2);
}

}  // namespace
