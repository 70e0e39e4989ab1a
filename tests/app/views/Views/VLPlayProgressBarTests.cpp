// The watched-progress bar: the share it fills from the bookmark cache, its track and when it starts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Views/VLPlayProgressBar.h"
#include "app/model/Model/ClassificationTestSupport.h"
#include "ui/Layer.h"

namespace {

// Builds items whose length comes from their stream and whose position comes from the shared
// bookmark cache, the two inputs the bar combines into its fill.
class PlayProgressBarTest : public classtest::Fixture {
  protected:
    // A title of `duration` seconds (none: no stream) watched to `position` seconds.
    std::shared_ptr<VLItem> watched(std::optional<double> duration, std::int64_t position) {
        fnd::Array contents;
        // Without a duration the group stays empty, so the item exists but has no stream to take a
        // length from.
        if (duration)
            contents.push_back(classtest::content("video", {}, "https://cdn/master.m3u8", *duration));
        // The bookmark cache is shared, so every item gets its own guid and cannot pick up the
        // position stored for an earlier row.
        auto item = makeItem({{"guid", "movie-" + std::to_string(++count_)},
                              {"groupData", classtest::archived(classtest::group(std::move(contents)))}});
        // A position of 0 stores nothing, so those rows test an item without a bookmark and not
        // one with a bookmark at zero.
        if (position > 0) VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(position, *item);
        return item;
    }
    int count_ = 0;
};

// The fill is position / duration * bar width: 1350 / 5400 * 200 = 50. A bookmark of 9000 is past
// the end, so it is cut to 5400 and fills all 200. A missing, zero, NaN or infinite duration gives
// no share to fill, and the position stays as stored.
TEST_F(PlayProgressBarTest, FillsTheWatchedShareFromTheBookmarkCache) {
    struct Row {
        const char* name;
        std::optional<double> duration;
        std::int64_t position;
        bool hideIfNotStarted;
        bool hidden;
        double fillWidth;
        // Read after layout because that is when a position beyond the end has been cut to the
        // duration.
        std::optional<double> positionAfterLayout;
    };
    const Row rows[] = {
        {"a quarter watched", 5400, 1350, true, false, 50, 1350},
        {"nothing watched, hides", 5400, 0, true, true, 0, 0},
        {"nothing watched, track shown", 5400, 0, false, false, 0, 0},
        {"beyond the end: full and clamped", 5400, 9000, true, false, 200, 5400},
        {"no stream", std::nullopt, 600, true, false, 0, 600},
        {"zero length", 0, 600, true, false, 0, 600},
        {"length that is no number", std::nan(""), 600, true, false, 0, 600},
        {"endless length", std::numeric_limits<double>::infinity(), 600, true, false, 0, 600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto bar = ui::View::create<VLPlayProgressBar>({0, 0, 200, 4});
        bar->setShouldHideIfNotStarted(row.hideIfNotStarted);
        bar->configureWithAssetItem(*watched(row.duration, row.position));
        bar->layoutIfNeeded();
        EXPECT_EQ(bar->isHidden(), row.hidden);
        EXPECT_EQ(bar->progressBar()->frame().width(), row.fillWidth);
        // With nothing to fill, the inner bar collapses in height as well instead of staying as a
        // strip of zero width.
        EXPECT_EQ(bar->progressBar()->frame().height(), row.fillWidth > 0 ? 4 : 0);
        EXPECT_EQ(bar->playPosition(), row.positionAfterLayout);
    }
}

TEST_F(PlayProgressBarTest, StylesItsTrackAndStartsOnlyPastTheFirstSecond) {
    auto bar = ui::View::create<VLPlayProgressBar>({0, 0, 100, 3});
    EXPECT_TRUE(bar->clipsToBounds());
    EXPECT_TRUE(bar->shouldHideIfNotStarted());
    EXPECT_EQ(bar->backgroundColor(), LumenoTheme::episodeProgressBarBackgroundColor());
    EXPECT_EQ(bar->progressBar()->backgroundColor(), LumenoTheme::defaultTintColor());
    EXPECT_FALSE(bar->isStarted());
    // 0.9 counts as 0 whole seconds, so the bar has not started; at exactly 1 it has.
    bar->setPlayPosition(0.9);
    EXPECT_FALSE(bar->isStarted()) << "whole seconds count";
    bar->setPlayPosition(1);
    EXPECT_TRUE(bar->isStarted());
    // Positions that are no finite number neither start the bar nor fill it.
    bar->setDuration(100.0);
    for (double position : {std::nan(""), std::numeric_limits<double>::infinity(), -1e300}) {
        bar->setPlayPosition(position);
        EXPECT_FALSE(bar->isStarted()) << position;
        bar->layoutIfNeeded();
        // The whole frame is compared with an empty rectangle, so neither an endless nor a
        // negative width can slip through.
        EXPECT_EQ(bar->progressBar()->frame(), gfx::Rect{}) << position;
    }

    // Made by a nib it runs the same set-up.
    auto fromNib = ui::View::createFromNib<VLPlayProgressBar>();
    EXPECT_EQ(fromNib->progressBar()->backgroundColor(), LumenoTheme::defaultTintColor());

    bar->apply(*KidsModeTheme::singleton());
    EXPECT_EQ(bar->backgroundColor(), gfx::Color::fromWhite(1.0, 0.2)) << "phone";
    // The theme reads the device when it is applied, so it has to be applied again after the
    // switch.
    fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Pad);
    bar->apply(*KidsModeTheme::singleton());
    EXPECT_EQ(bar->backgroundColor(), KidsModeTheme::singleton()->colorForEmptyProgressBar());
}

}  // namespace
