// The genre lines a person reads on the title and series screens, walked to against the back end on a
// phone and a tablet: the feed's keywords begin with what kind of entry a title is ("Movie, Classic,
// Drama", "Episode, Drama"), and that word is no genre; a series overview, whose rows come from its first
// episode, never calls the series an episode.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "PlayerWalkTestSupport.h"
#include "Series/Overview/OverviewDescriptionCollectionViewCell.h"
#include "Series/Overview/VLOverviewCells.h"
#include "foundation/Device.h"
#include "ui/Driver.h"
#include "ui/Label.h"

namespace genrelines {

struct Walk {
    const char* name;
    bool pad;
    std::vector<std::string> titles;  // the menu row, then what is tapped on each screen
    const char* genre;                // the line under the GENRE heading
};

void PrintTo(const Walk& walk, std::ostream* os) {
    *os << walk.name;
}

class GenreLineTest : public shelltest::PlayerWalkFixture, public ::testing::WithParamInterface<Walk> {
  protected:
    // The genre line in sight: the title panel's, a phone overview's GENRE row or a tablet overview's
    // description cell; nothing when none shows.
    std::optional<std::string> shownGenre() {
        auto& driver = harness_->driver();
        if (auto panel = driver.find<ui::Label>(ui::Query::id("genre"))) return panel->text();
        for (const auto& view : driver.findAll(ui::Query::className("VLOverviewMetaDataCollectionViewCell")))
            if (auto row = std::dynamic_pointer_cast<VLOverviewMetaDataCollectionViewCell>(view);
                row && row->titleLabel()->text() == "GENRE")
                return row->dataLabel()->text();
        if (auto cell = driver.find<OverviewDescriptionCollectionViewCell>(
                ui::Query::className("OverviewDescriptionCollectionViewCell")))
            if (!cell->genreValueLabel()->isHidden()) return cell->genreValueLabel()->text();
        return std::nullopt;
    }
};

TEST_P(GenreLineTest, ShowsTheGenresWithoutTheKindOfEntry) {
    const Walk& walk = GetParam();
    prepareSignedInLaunch();
    fnd::Device::current().setScreen(walk.pad ? fnd::ScreenEnvironment::pad768x1024()
                                              : fnd::ScreenEnvironment::phone375x667());
    auto stack = launchToMainWindow();
    ASSERT_TRUE(stack);
    ASSERT_TRUE(passUntil([&] { return stack->contentController() != nullptr; })) << "no content";
    settleFully();
    stack->toggleMainMenu(false);
    pass(1.0);
    auto& driver = harness_->driver();
    for (const auto& title : walk.titles) ASSERT_TRUE(tapWhenShown(title)) << title << "\n" << driver.dump();

    // Below the fold on a phone's overview: scrolled up to, as a person does.
    auto genre = shownGenre();
    for (int i = 0; i < 3 && !genre && driver.exists(ui::Query::id("seasonCollection")); ++i) {
        ASSERT_TRUE(driver.drag(ui::Query::id("seasonCollection"), {0, -250})) << driver.lastError();
        settleFully();
        genre = shownGenre();
    }
    snapshot(std::string("GenreLine-") + walk.name);
    ASSERT_TRUE(genre) << driver.dump();
    EXPECT_EQ(*genre, walk.genre);
}

const Walk kWalks[] = {
    {"PhoneMovie", false, {"Movies", "Film Archive", "The Amber Harbour"}, "Classic, Drama"},
    {"TabletMovie", true, {"Movies", "Film Archive", "The Amber Harbour"}, "Classic, Drama"},
    {"PhoneEpisode", false, {"Series", "Harbour Lights", "Season 1", "The Tide Table"}, "Drama"},
    {"TabletEpisode", true, {"Series", "Harbour Lights", "Season 1", "The Tide Table"}, "Drama"},
    // The series' own keywords are "Series, Drama"; the rows are its first episode's ("Episode, Drama").
    {"PhoneSeriesOverview", false, {"Series", "Harbour Lights"}, "Drama"},
    {"TabletSeriesOverview", true, {"Series", "Harbour Lights"}, "Drama"},
};

INSTANTIATE_TEST_SUITE_P(Walks, GenreLineTest, ::testing::ValuesIn(kWalks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace genrelines
