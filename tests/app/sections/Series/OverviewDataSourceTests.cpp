// The overview tabs' rows in both forms: which details rows a first episode's metadata gives, the
// Family profile's missing rating row, the regular form's fixed rows and the places outside the rows.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Series/Overview/VLOverviewDataSource.h"
#include "ui/IndexPath.h"

namespace {

using Form = VLOverviewDataSource::Form;
using Rows = std::vector<int>;

// Fills every value, so a case starts from the full set of rows and removes what it tests.
VLOverviewDetails fullDetails() {
    VLOverviewDetails details;
    details.rating = "11";
    details.genre = "Episode, Drama";
    details.cast = "Ingrid Falk, Tomas Lidén";
    details.creator = "Solveig Arnfeldt";
    details.year = "2023";
    return details;
}

// The numbers are row kinds, not positions. Clearing the rating drops kind 1, and clearing genre
// and year drops 2 and 5. Kind 0 depends on no value and stays even when the details are empty.
TEST(OverviewDataSourceTest, TheCompactDetailsRowsAreTheValuesTheEpisodeHas) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*strip)(VLOverviewDetails&);
        bool family;
        Rows details;
    };
    const std::vector<Case> cases{
        {"all values", [](VLOverviewDetails&) {}, false, {0, 1, 2, 3, 4, 5}},
        {"Family profile", [](VLOverviewDetails&) {}, true, {0, 2, 3, 4, 5}},
        {"no rating", [](VLOverviewDetails& d) { d.rating.clear(); }, false, {0, 2, 3, 4, 5}},
        {"no genre or year",
         [](VLOverviewDetails& d) {
             // A kind keeps its number when others drop out, so the row at position 2 is now kind
             // 3 (the cast).
             d.genre.clear();
             d.year.clear();
         },
         false,
         {0, 1, 3, 4}},
        {"nothing", [](VLOverviewDetails& d) { d = {}; }, false, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VLOverviewDataSource rows;
        auto details = fullDetails();
        c.strip(details);
        // The Family case strips nothing, so the flag alone has to remove kind 1.
        rows.setDetails(details, c.family);
        ASSERT_EQ(rows.numberOfSections(), 2u);
        EXPECT_EQ(rows.sections()->at(0), (Rows{0, 1}));
        EXPECT_EQ(rows.sections()->at(1), c.details);
        EXPECT_EQ(rows.numberOfItems(1), c.details.size());
        // Maps a position back to its kind. Without a rating there are five rows, so item 4 is
        // kind 5, and item 5, one past the end, gives -1.
        EXPECT_EQ(rows.kindAt({1, c.details.size() - 1}), c.details.back());
        EXPECT_EQ(rows.kindAt({1, c.details.size()}), -1);
    }
}

TEST(OverviewDataSourceTest, ACompactOverviewHasNoRowsBeforeAnEpisodeAndRebuildsThemForEachOne) {
    VLOverviewDataSource rows;
    // Until details are set there is no section at all, so these lookups must answer 0 and -1
    // without reading one.
    EXPECT_EQ(rows.numberOfSections(), 0u);
    EXPECT_EQ(rows.numberOfItems(0), 0u);
    EXPECT_EQ(rows.kindAt({0, 0}), -1);

    rows.setDetails(fullDetails(), false);
    rows.setDetails(VLOverviewDetails{}, false);
    EXPECT_EQ(rows.sections()->at(1), (Rows{0})) << "nothing of the episode before stays";
    EXPECT_EQ(rows.details().cast, "");
}

TEST(OverviewDataSourceTest, TheRegularFormAlwaysHasTheTitleThenTheEpisodeBesideTheDescription) {
    for (const bool withDetails : {false, true}) {
        SCOPED_TRACE(withDetails ? "with details" : "before an episode");
        VLOverviewDataSource rows(Form::Regular);
        // The Family flag is on here, yet the rating checked below is still "11": the flag affects
        // rows, not the stored details.
        if (withDetails) rows.setDetails(fullDetails(), true);
        EXPECT_EQ(rows.numberOfSections(), 2u);
        EXPECT_EQ(rows.numberOfItems(0), 1u);
        EXPECT_EQ(rows.numberOfItems(1), 2u);
        // One section past the last counts as empty.
        EXPECT_EQ(rows.numberOfItems(2), 0u);
        EXPECT_EQ(rows.kindAt({1, 1}), 1);
        EXPECT_EQ(rows.details().rating, withDetails ? "11" : "");
    }
}

TEST(OverviewDataSourceTest, EachDetailsRowHasItsTitleAndValue) {
    VLOverviewDataSource rows;
    rows.setDetails(fullDetails(), false);
    using Row = std::pair<std::string, std::string>;
    // The argument is the row's kind, whatever its position in the section.
    EXPECT_EQ(rows.metadataRow(static_cast<int>(VLOverviewDetailRow::Rating)), (Row{"Rating", "11"}));
    EXPECT_EQ(rows.metadataRow(static_cast<int>(VLOverviewDetailRow::Genre)),
              (Row{"Genre", "Episode, Drama"}));
    EXPECT_EQ(rows.metadataRow(static_cast<int>(VLOverviewDetailRow::Cast)),
              (Row{"Cast", "Ingrid Falk, Tomas Lidén"}));
    EXPECT_EQ(rows.metadataRow(static_cast<int>(VLOverviewDetailRow::Creator)),
              (Row{"Creator", "Solveig Arnfeldt"}));
    EXPECT_EQ(rows.metadataRow(static_cast<int>(VLOverviewDetailRow::Year)), (Row{"Year", "2023"}));
    // The episode row has no title and value pair, so it gets the same empty pair as an unknown
    // kind.
    EXPECT_EQ(rows.metadataRow(static_cast<int>(VLOverviewDetailRow::Episode)), Row{});
    EXPECT_EQ(rows.metadataRow(-1), Row{});
}

}  // namespace
