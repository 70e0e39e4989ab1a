// A lettered thumbnail grid turned on a tablet: the tile it remembers from before the turn is at the top
// of the grid and in sight, below its section's pinned header; a grid at its top stays at its top, as
// the same grid opened turned shows it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "app/sections/Home/GridTestSupport.h"
#include "ui/Render.h"

namespace {

using gridtest::CheckedGrid;
using ui::IndexPath;
using Orientation = fnd::InterfaceOrientation;

struct Turn {
    const char* name;
    Orientation from, to;
    bool middle;  // scrolled to a middle row (else at its top)
};

void PrintTo(const Turn& turn, std::ostream* os) {
    *os << turn.name;
}

class ThumbnailGridTurnTest : public gridtest::GridFixture {
  protected:
    // A grid of the archive with its letters' headers, sorted by name as the router asks for it, opened
    // held as the device is now.
    std::shared_ptr<CheckedGrid> openLettered() {
        auto grid = makeGrid(gridtest::kArchivePath, gridtest::kArchiveGuid, [](CheckedGrid& g) {
            g.setShowAlphabeticSectionHeaders(true);
            g.setSortKey(std::string("name"));
            g.setSortAscending(false);
        });
        show(grid);
        if (!loaded(*grid, 75)) return nullptr;
        grid->collectionView()->layoutIfNeeded();
        return grid;
    }
    static void turn(Orientation to) {
        ui::Driver driver;
        ASSERT_TRUE(driver.rotate(to)) << driver.lastError();
        driver.settle();
    }
    // Keeps a picture of what is checked when VANTOR_SNAPSHOT_DIR names a folder, once the tiles'
    // pictures have come.
    void snapshot(const std::string& name) {
        if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
            vtest::waitUntilNetworkQuiet();
            settle();
            EXPECT_TRUE(ui::writeScreenPNG(std::string(dir) + "/" + name + ".png"));
        }
    }
    // Where the grid is scrolled to and the frames of what it shows there, on the window.
    static std::string sight(const CheckedGrid& grid) {
        auto view = grid.collectionView();
        view->layoutIfNeeded();
        char line[128];
        std::snprintf(line, sizeof line, "offset %.1f\n", view->contentOffset().y);
        std::string out = line;
        auto add = [&](const std::string& what, const std::shared_ptr<ui::View>& shown) {
            const auto f = shown->convertRectToView(shown->bounds(), nullptr);
            std::snprintf(line, sizeof line, " {%.1f,%.1f %.1fx%.1f}\n", f.origin.x, f.origin.y, f.size.width,
                          f.size.height);
            out += what + line;
        };
        for (const auto& path : view->indexPathsForVisibleItems())
            add("tile " + ui::toString(path), view->cellForItemAtIndexPath(path));
        for (const auto& header :
             view->visibleSupplementaryViewsOfKind(ui::kCollectionElementKindSectionHeader))
            add("header", header);
        return out;
    }
};

class ThumbnailGridTurnsTest : public ThumbnailGridTurnTest, public ::testing::WithParamInterface<Turn> {};

TEST_P(ThumbnailGridTurnsTest, TheRememberedTileIsOnTopBelowItsHeader) {
    const Turn& t = GetParam();
    if (Orientation::LandscapeLeft != t.to) turn(t.to);
    auto opened = openLettered();
    ASSERT_NE(opened, nullptr);
    const std::string openedTurned = sight(*opened);
    snapshot(std::string("Grid") + t.name + "-opened-turned");

    turn(t.from);
    auto grid = openLettered();
    ASSERT_NE(grid, nullptr);
    auto view = grid->collectionView();
    const double top = view->contentInset().top;
    if (t.middle) {
        // The second line of "B", scrolled 30 points under the pinned header.
        const std::size_t count = view->numberOfItemsInSection(1);
        const double firstLine = view->layoutAttributesForItemAtIndexPath({1, 0})->frame().minY();
        std::size_t second = 1;
        while (second < count &&
               view->layoutAttributesForItemAtIndexPath({1, second})->frame().minY() == firstLine)
            ++second;
        ASSERT_LT(second, count) << "\"B\" fills one line";
        view->setContentOffset(
            {0, view->layoutAttributesForItemAtIndexPath({1, second})->frame().minY() + 30 - top});
        view->layoutIfNeeded();
    }
    snapshot(std::string("Grid") + t.name + "-before");

    turn(t.to);
    snapshot(std::string("Grid") + t.name + "-turned");
    ASSERT_TRUE(grid->topVisibleIndexPath());
    const IndexPath remembered = *grid->topVisibleIndexPath();
    if (!t.middle) {
        EXPECT_EQ(remembered, (IndexPath{0, 0}));
        EXPECT_EQ(sight(*grid), openedTurned);
    } else {
        EXPECT_EQ(remembered.section, 1u);
    }

    // Wholly in sight below its header (pinned over the top of the grid, or at its own place over the
    // section's first line), with no line of tiles between them.
    view->layoutIfNeeded();
    auto cell = view->cellForItemAtIndexPath(remembered);
    ASSERT_NE(cell, nullptr) << "not shown";
    auto header = view->supplementaryViewForElementKind(ui::kCollectionElementKindSectionHeader,
                                                        {remembered.section, 0});
    ASSERT_NE(header, nullptr);
    const gfx::Rect seen{0, view->contentOffset().y + top, view->bounds().width(),
                         view->bounds().height() - top};
    EXPECT_TRUE(seen.contains(cell->frame()))
        << gfx::toString(cell->frame()) << " in sight " << gfx::toString(seen);
    EXPECT_GE(cell->frame().minY(), header->frame().maxY()) << "under its header";
    EXPECT_LE(cell->frame().minY(), header->frame().maxY() + 15) << "on top";
    EXPECT_GE(header->frame().minY(), seen.minY());
    EXPECT_EQ(grid->consistency(), "");
}

// Back from a screen opened from a tile, in another orientation: the tile is on top, below its header.
TEST_F(ThumbnailGridTurnTest, TheTileOpenedIsOnTopBelowItsHeaderWhenComingBackTurned) {
    auto grid = openLettered();
    ASSERT_NE(grid, nullptr);
    auto view = grid->collectionView();
    const IndexPath opened{1, 4};  // on the second line of "B", held either way
    view->selectItemAtIndexPath(opened, false, ui::CollectionViewScrollPosition::None);
    auto other = ui::ViewController::create();
    navigation_->pushViewController(other, false);
    runUntilIdle();
    turn(Orientation::Portrait);
    navigation_->popViewControllerAnimated(false);
    runUntilIdle();
    snapshot("GridOpenedTileBackTurned");

    view->layoutIfNeeded();
    auto cell = view->cellForItemAtIndexPath(opened);
    ASSERT_NE(cell, nullptr) << "not shown";
    auto header = view->supplementaryViewForElementKind(ui::kCollectionElementKindSectionHeader, {1, 0});
    ASSERT_NE(header, nullptr);
    const double top = view->contentOffset().y + view->contentInset().top;
    EXPECT_EQ(header->frame().minY(), top) << "pinned";
    EXPECT_EQ(cell->frame().minY(), header->frame().maxY()) << "right below it";
    EXPECT_EQ(grid->consistency(), "");
}

const Turn kTurns[] = {
    {"AtItsTopTurnedUpright", Orientation::LandscapeLeft, Orientation::Portrait, false},
    {"AtItsTopTurnedSideways", Orientation::Portrait, Orientation::LandscapeLeft, false},
    {"AtAMiddleRowTurnedUpright", Orientation::LandscapeLeft, Orientation::Portrait, true},
    {"AtAMiddleRowTurnedSideways", Orientation::Portrait, Orientation::LandscapeLeft, true},
};

INSTANTIATE_TEST_SUITE_P(Turns, ThumbnailGridTurnsTest, ::testing::ValuesIn(kTurns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
