// The tablet's Film Archive turned sideways while a fling still moves it and its pages still load: the
// grid is laid out for the new width (the frames of every tile those of a layout made afresh at that
// width, on the landscape columns), and so it stays once the pages are in and after a switch of tabs.
// A lettered section of three films stands in the first three of the four columns, as its section
// does in the grid opened sideways.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "PlayerWalkTestSupport.h"
#include "foundation/Device.h"
#include "ui/CollectionView.h"

namespace turnedgrid {

using Orientation = fnd::InterfaceOrientation;

struct PagingTurn {
    const char* name;
    double flungFor;  // how long the fling has run when the device turns
    bool animated;
};

void PrintTo(const PagingTurn& turn, std::ostream* os) {
    *os << turn.name;
}

class TurnedGridWhilePagingTest : public shelltest::PlayerWalkFixture,
                                  public ::testing::WithParamInterface<PagingTurn> {
  protected:
    static std::size_t itemCount(ui::CollectionView& grid) {
        std::size_t count = 0;
        for (std::size_t s = 0; s < grid.numberOfSections(); ++s) count += grid.numberOfItemsInSection(s);
        return count;
    }
    // The archive's grid (the other tab's holds six films).
    std::shared_ptr<ui::CollectionView> archiveGrid() {
        for (const auto& view : harness_->driver().findAll(ui::Query::id("thumbnailGrid")))
            if (auto grid = std::dynamic_pointer_cast<ui::CollectionView>(view); grid && itemCount(*grid) > 6)
                return grid;
        return nullptr;
    }
    // Every tile's frame, where the visible tiles stand and the content size.
    static std::string frames(ui::CollectionView& grid) {
        std::string out;
        for (std::size_t s = 0; s < grid.numberOfSections(); ++s)
            for (std::size_t i = 0; i < grid.numberOfItemsInSection(s); ++i)
                out += ui::toString(ui::IndexPath{s, i}) + " " +
                       gfx::toString(grid.layoutAttributesForItemAtIndexPath({s, i})->frame()) + "\n";
        for (const auto& path : grid.indexPathsForVisibleItems())
            out += "shown " + ui::toString(path) + " " +
                   gfx::toString(grid.cellForItemAtIndexPath(path)->frame()) + "\n";
        return out + "content " + gfx::toString(gfx::Rect{{0, 0}, grid.contentSize()});
    }
    // As wide as the window, laid out as a layout made afresh would lay it out, on the four landscape
    // columns (three in portrait).
    void expectLaidOutFor(ui::CollectionView& grid, std::size_t columns) {
        grid.layoutIfNeeded();
        EXPECT_EQ(grid.convertRectToView(grid.bounds(), nullptr).size.width, grid.window()->bounds().width());
        const std::string kept = frames(grid);
        grid.collectionViewLayout()->invalidateLayout();
        grid.layoutIfNeeded();
        EXPECT_EQ(kept, frames(grid)) << "a layout made afresh";
        std::set<double> lefts;
        for (std::size_t s = 0; s < grid.numberOfSections(); ++s)
            for (std::size_t i = 0; i < grid.numberOfItemsInSection(s); ++i)
                lefts.insert(grid.layoutAttributesForItemAtIndexPath({s, i})->frame().minX());
        EXPECT_EQ(lefts.size(), columns);
    }
};

TEST_P(TurnedGridWhilePagingTest, IsLaidOutForItsNewWidth) {
    const PagingTurn& turn = GetParam();
    prepareSignedInLaunch();
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    fnd::Device::current().setOrientation(Orientation::Portrait);
    auto stack = launchToMainWindow();
    ASSERT_TRUE(stack);
    ASSERT_TRUE(passUntil([&] { return stack->contentController() != nullptr; }));
    settleFully();
    stack->toggleMainMenu(false);
    pass(1.0);
    auto& driver = harness_->driver();
    ASSERT_TRUE(tapWhenShown("Movies"));
    server_->setReplyDelay(std::chrono::milliseconds(400));
    ASSERT_TRUE(driver.tap(ui::Query::text("Film Archive"))) << driver.lastError();
    std::shared_ptr<ui::CollectionView> grid;
    ASSERT_TRUE(passUntil([&] { return (grid = archiveGrid()) != nullptr; }));
    // The next page is held until the turn is over: it is still on its way when the device turns.
    server_->setReplyDelay(std::chrono::minutes(1));
    expectLaidOutFor(*grid, 3);

    ASSERT_TRUE(driver.fling(grid, ui::SwipeGestureRecognizerDirection::Up)) << driver.lastError();
    settle(turn.flungFor);
    ASSERT_TRUE(grid->isDecelerating()) << "the fling still moves the grid";
    ASSERT_LT(itemCount(*grid), 75u) << "pages still load";
    ASSERT_TRUE(driver.rotate(Orientation::LandscapeLeft, turn.animated)) << driver.lastError();
    expectLaidOutFor(*grid, 4);

    server_->setReplyDelay(std::chrono::milliseconds(0));
    settleFully();
    ASSERT_EQ(itemCount(*grid), 75u);
    snapshot(std::string("TurnedGridWhilePaging-") + turn.name);
    expectLaidOutFor(*grid, 4);

    for (const char* tab : {"New Releases", "Film Archive"}) {
        ASSERT_TRUE(driver.tap(ui::Query::text(tab))) << driver.lastError();
        settleFully();
    }
    expectLaidOutFor(*grid, 4);
}

const PagingTurn kTurns[] = {
    {"AsTheFlingStarts", 0, true},
    {"MidFling", 0.3, true},
    {"MidFlingAtOnce", 0.3, false},
};

INSTANTIATE_TEST_SUITE_P(Turns, TurnedGridWhilePagingTest, ::testing::ValuesIn(kTurns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace turnedgrid
