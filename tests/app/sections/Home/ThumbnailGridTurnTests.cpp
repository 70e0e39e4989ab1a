// A thumbnail grid turned on a tablet: the tile it remembers from before the turn is at the top of the
// grid and in sight, below its section's pinned header where the grid has headers; a grid at its top
// (also one whose tiles do not fill it) stays at its top, as the same grid opened turned shows it; a grid
// at its last rows keeps the tile in sight and shows nothing past its end.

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

// The archive's 75 films by their letters' headers, the same in one section without headers, and the six
// new releases, fewer than fill the grid held either way.
enum class Grid { Lettered, Plain, Short };
// Where the grid is scrolled before the turn: at its top, to a middle line 30 points under the top (or
// under the pinned header), or to its end.
enum class Place { Top, MiddleLine, End };

struct Turn {
    const char* name;
    Grid grid;
    Place place;
    Orientation from, to;
};

void PrintTo(const Turn& turn, std::ostream* os) {
    *os << turn.name;
}

class ThumbnailGridTurnTest : public gridtest::GridFixture {
  protected:
    // The grid as the router makes it, opened held as the device is now.
    std::shared_ptr<CheckedGrid> open(Grid kind) {
        const bool archive = kind != Grid::Short;
        auto grid = makeGrid(archive ? gridtest::kArchivePath : "browse/movies-new",
                             archive ? gridtest::kArchiveGuid : "movies-new", [kind](CheckedGrid& g) {
                                 if (kind != Grid::Lettered) return;
                                 g.setShowAlphabeticSectionHeaders(true);
                                 g.setSortKey(std::string("name"));
                                 g.setSortAscending(false);
                             });
        show(grid);
        if (!loaded(*grid, archive ? 75 : 6)) return nullptr;
        grid->collectionView()->layoutIfNeeded();
        return grid;
    }
    std::shared_ptr<CheckedGrid> openLettered() { return open(Grid::Lettered); }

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

TEST_P(ThumbnailGridTurnsTest, TheRememberedTileIsOnTopAndInSight) {
    const Turn& t = GetParam();
    if (Orientation::LandscapeLeft != t.to) turn(t.to);
    auto opened = open(t.grid);
    ASSERT_NE(opened, nullptr);
    const std::string openedTurned = sight(*opened);
    snapshot(std::string("Grid") + t.name + "-opened-turned");

    turn(t.from);
    auto grid = open(t.grid);
    ASSERT_NE(grid, nullptr);
    auto view = grid->collectionView();
    const double top = view->contentInset().top;
    const bool headers = t.grid == Grid::Lettered;
    if (t.place == Place::MiddleLine) {
        // The lettered grid's second line of "B", the plain grid's fifth line, scrolled 30 points under
        // the top (and the pinned header).
        const std::size_t section = headers ? 1 : 0;
        const std::size_t count = view->numberOfItemsInSection(section);
        std::size_t first = 0;
        for (int line = 0; line < (headers ? 1 : 4); ++line) {
            const double minY = view->layoutAttributesForItemAtIndexPath({section, first})->frame().minY();
            while (first < count &&
                   view->layoutAttributesForItemAtIndexPath({section, first})->frame().minY() == minY)
                ++first;
            ASSERT_LT(first, count) << "too few lines";
        }
        view->setContentOffset(
            {0, view->layoutAttributesForItemAtIndexPath({section, first})->frame().minY() + 30 - top});
    } else if (t.place == Place::End) {
        view->setContentOffset(view->maximumContentOffset());
    }
    view->layoutIfNeeded();
    snapshot(std::string("Grid") + t.name + "-before");

    turn(t.to);
    snapshot(std::string("Grid") + t.name + "-turned");
    ASSERT_TRUE(grid->topVisibleIndexPath());
    const IndexPath remembered = *grid->topVisibleIndexPath();
    if (t.place == Place::Top) {
        EXPECT_EQ(remembered, (IndexPath{0, 0}));
        EXPECT_EQ(sight(*grid), openedTurned);
    } else if (t.place == Place::MiddleLine && headers) {
        EXPECT_EQ(remembered.section, 1u);
    }

    // Wholly in sight, below its header where there is one (pinned over the top of the grid, or at its own
    // place over the section's first line), with no line of tiles above it in sight unless the grid is at
    // its end; and never scrolled past its end.
    view->layoutIfNeeded();
    auto cell = view->cellForItemAtIndexPath(remembered);
    ASSERT_NE(cell, nullptr) << "not shown";
    const gfx::Rect seen{0, view->contentOffset().y + top, view->bounds().width(),
                         view->bounds().height() - top};
    EXPECT_TRUE(seen.contains(cell->frame()))
        << gfx::toString(cell->frame()) << " in sight " << gfx::toString(seen);
    EXPECT_GE(view->contentOffset().y, view->minimumContentOffset().y);
    EXPECT_LE(view->contentOffset().y, view->maximumContentOffset().y) << "past its end";
    double below = seen.minY();
    if (headers) {
        auto header = view->supplementaryViewForElementKind(ui::kCollectionElementKindSectionHeader,
                                                            {remembered.section, 0});
        ASSERT_NE(header, nullptr);
        EXPECT_GE(header->frame().minY(), seen.minY());
        below = header->frame().maxY();
    }
    EXPECT_GE(cell->frame().minY(), below) << "under its header";
    if (view->contentOffset().y < view->maximumContentOffset().y) {
        EXPECT_LE(cell->frame().minY(), below + 15) << "on top";
    }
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
    {"AtItsTopTurnedUpright", Grid::Lettered, Place::Top, Orientation::LandscapeLeft, Orientation::Portrait},
    {"AtItsTopTurnedSideways", Grid::Lettered, Place::Top, Orientation::Portrait, Orientation::LandscapeLeft},
    {"AtAMiddleRowTurnedUpright", Grid::Lettered, Place::MiddleLine, Orientation::LandscapeLeft,
     Orientation::Portrait},
    {"AtAMiddleRowTurnedSideways", Grid::Lettered, Place::MiddleLine, Orientation::Portrait,
     Orientation::LandscapeLeft},
    {"AtItsEndTurnedUpright", Grid::Lettered, Place::End, Orientation::LandscapeLeft, Orientation::Portrait},
    {"AtItsEndTurnedSideways", Grid::Lettered, Place::End, Orientation::Portrait, Orientation::LandscapeLeft},
    {"WithoutHeadersAtItsTopTurnedUpright", Grid::Plain, Place::Top, Orientation::LandscapeLeft,
     Orientation::Portrait},
    {"WithoutHeadersAtAMiddleRowTurnedUpright", Grid::Plain, Place::MiddleLine, Orientation::LandscapeLeft,
     Orientation::Portrait},
    {"WithoutHeadersAtAMiddleRowTurnedSideways", Grid::Plain, Place::MiddleLine, Orientation::Portrait,
     Orientation::LandscapeLeft},
    {"WithoutHeadersAtItsEndTurnedUpright", Grid::Plain, Place::End, Orientation::LandscapeLeft,
     Orientation::Portrait},
    {"WithoutHeadersAtItsEndTurnedSideways", Grid::Plain, Place::End, Orientation::Portrait,
     Orientation::LandscapeLeft},
    {"ShorterThanTheViewTurnedUpright", Grid::Short, Place::Top, Orientation::LandscapeLeft,
     Orientation::Portrait},
    {"ShorterThanTheViewTurnedSideways", Grid::Short, Place::Top, Orientation::Portrait,
     Orientation::LandscapeLeft},
};

INSTANTIATE_TEST_SUITE_P(Turns, ThumbnailGridTurnsTest, ::testing::ValuesIn(kTurns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
