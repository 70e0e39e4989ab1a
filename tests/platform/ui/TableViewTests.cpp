/*
 * Drives a table view from a scripted data source and delegate, and checks what it shows, asks and
 * reports. A test sets the script's row counts, lets the table lay out, then reads cells from the
 * table and the ordered call names from the script. The table holds on to the counts it last read,
 * so a test changes the script first and reloads or announces the update afterwards. Endings that
 * wait for an animation are checked after the test clock has been moved on. The closing tests take
 * single cells and index sets without a table.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <functional>

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "ui/Driver.h"
#include "ui/Label.h"
#include "ui/ListUpdateCheck.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "uitest/ListTestSupport.h"

namespace {

using listtest::CountingCell;
using listtest::Journal;
using listtest::TableScript;
using ui::IndexPath;

// Both ends are included: rows(0, 10, 20) gives eleven paths. A from above to gives an empty list.
std::vector<IndexPath> rows(std::size_t section, std::size_t from, std::size_t to) {
    std::vector<IndexPath> out;
    for (std::size_t r = from; r <= to; ++r) out.push_back({section, r});
    return out;
}

// Gives each test a fresh table 440 points high, which ten 44-point rows fill exactly. The script
// is data source and delegate at once, so its calls hold both kinds of question in one sequence.
class TableViewTest : public listtest::ListFixture {
  protected:
    void SetUp() override {
        ListFixture::SetUp();
        // The counter is static and outlives a test, so without this reset the limits on cells
        // made would include those of earlier tests.
        CountingCell::made = 0;
        table = ui::TableView::create({0, 0, 320, 440});
        script = std::make_shared<TableScript>();
        table->registerClass<CountingCell>("Cell");
        table->setDataSource(script);
        table->setDelegate(script);
    }
    // Answers null for a row that has no cell at the moment, which the tests use to show that a
    // row is off screen.
    std::shared_ptr<CountingCell> cellAt(const IndexPath& path) {
        return std::dynamic_pointer_cast<CountingCell>(table->cellForRowAtIndexPath(path));
    }
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<TableScript> script;
};

TEST_F(TableViewTest, VisibleCellsFollowTheOffset) {
    // One entry per section, so this is a single section of 100 rows.
    script->counts = {100};
    table->layoutIfNeeded();
    // Row 10 starts at y = 440, exactly on the lower edge, and does not count as visible.
    EXPECT_EQ(table->indexPathsForVisibleRows(), rows(0, 0, 9));
    EXPECT_EQ(table->contentSize(), (gfx::Size{320, 4400}));
    EXPECT_EQ(script->callsStartingWith("willDisplay").size(), 10u);
    // Row 3 starts at 3 * 44 = 132.
    EXPECT_EQ(cellAt({0, 3})->frame(), (gfx::Rect{0, 132, 320, 44}));
    EXPECT_EQ(cellAt({0, 3})->textLabel()->text(), "row {0, 3}");
    EXPECT_EQ(cellAt({0, 10}), nullptr);

    script->calls.clear();
    // 462 / 44 = 10.5 and (462 + 440) / 44 = 20.5, so eleven rows are touched. No layout call
    // follows: setting the offset must itself bring the visible rows up to date.
    table->setContentOffset({0, 462});  // rows 10 (partly) to 20 (partly)
    EXPECT_EQ(table->indexPathsForVisibleRows(), rows(0, 10, 20));
    Journal ended = script->callsStartingWith("didEndDisplaying");
    EXPECT_EQ(ended.size(), 10u);
    EXPECT_EQ(ended.front(), "didEndDisplaying {0, 0}");
    // Ten queued cells served rows 10 to 19; row 20 needed one more.
    EXPECT_EQ(CountingCell::made, 11);
    for (const auto& cell : table->visibleCells()) EXPECT_EQ(cell->superview(), table);
    EXPECT_EQ(cellAt({0, 0}), nullptr);
}

TEST_F(TableViewTest, ReuseKeepsSubviewsAndCallsPrepareForReuse) {
    script->counts = {100};
    table->layoutIfNeeded();
    auto first = cellAt({0, 0});
    auto badge = first->badge;
    // The selection belongs to the path, not to the cell object. Scrolling will hand this cell to
    // other rows, and they must not appear selected.
    table->selectRowAtIndexPath(IndexPath{0, 0}, false, ui::TableViewScrollPosition::None);
    EXPECT_TRUE(first->isSelected());

    // 97 is no multiple of 44, so the steps stop at many different positions within a row. The
    // last one is 40 * 97 = 3880, short of the largest offset of 3960.
    for (double y = 0; y <= 4400 - 440; y += 97) {
        table->setContentOffset({0, y});
        table->layoutIfNeeded();  // what the window's layout pass does after every scroll step
    }
    table->setContentOffset({0, 0});
    table->layoutIfNeeded();

    // A 440-point window touches at most eleven rows at once, so twelve leaves room for one spare
    // cell. A table that did not reuse would go far beyond that over 100 rows.
    EXPECT_LE(CountingCell::made, 12);
    int reuses = 0;
    for (const auto& cell : table->visibleCells()) {
        auto counting = std::static_pointer_cast<CountingCell>(cell);
        reuses += counting->reuses;
        // Stops the test here if the badge is missing, since the next check dereferences it.
        ASSERT_TRUE(counting->badge);
        EXPECT_EQ(counting->badge->superview(), counting->contentView())
            << "a reused cell keeps its subviews";
        auto path = table->indexPathForCell(*cell);
        // After the scrolling, row 0 may be served by a different cell object than before.
        // Whichever cell it is must be selected, and the other visible ones must not be.
        EXPECT_EQ(cell->isSelected(), (path == IndexPath{0, 0})) << ui::toString(*path);
    }
    EXPECT_GT(reuses, 0);
    // Holds whether or not this cell is serving row 0 again, because the test keeps both the cell
    // and its badge alive.
    EXPECT_EQ(badge->superview(), first->contentView());
}

TEST_F(TableViewTest, CountsShownStayUntilAReloadOrAnUpdate) {
    script->counts = {5};
    EXPECT_EQ(table->numberOfRowsInSection(0), 5u);
    script->counts = {7};
    // The script already says 7, but the table answers from the count it read before. Reading the
    // source afresh here would leave an announced update no old count to be compared with.
    EXPECT_EQ(table->numberOfRowsInSection(0), 5u);
    table->reloadData();
    EXPECT_EQ(table->numberOfRowsInSection(0), 7u);
    script->counts = {7, 2};
    // Section 0 stays at 7 and the one announced section accounts for the second entry, so the
    // update adds up and the table takes over the new counts.
    table->insertSections(ui::IndexSet{1}, ui::TableViewRowAnimation::None);
    EXPECT_EQ(table->numberOfSections(), 2u);
    EXPECT_EQ(table->numberOfRowsInSection(1), 2u);
}

// A batch in the order the fetched-results controller reports: section deletes descending, section
// inserts ascending, object deletes descending, inserts ascending, moves, updates.
TEST_F(TableViewTest, AConsistentBatchKeepsTheCellsOfRowsThatStay) {
    // Nine rows take 396 of the 440 points, so each row has a cell that can be followed through
    // the batch.
    script->counts = {3, 4, 2};
    table->layoutIfNeeded();
    ASSERT_EQ(table->visibleCells().size(), 9u);
    // The variables are named after the old positions: a for section 0, b for section 1, the digit
    // for the row.
    auto a0 = cellAt({0, 0}), a1 = cellAt({0, 1}), a2 = cellAt({0, 2});
    auto b1 = cellAt({1, 1}), b2 = cellAt({1, 2}), b0 = cellAt({1, 0});
    table->selectRowAtIndexPath(IndexPath{1, 2}, false, ui::TableViewScrollPosition::None);
    script->calls.clear();

    // The counts must be in place before the batch is checked. Old section 0 keeps 3 rows, because
    // the move stays inside it; old section 1 goes from 4 to 4 - 2 + 1 = 3; the new section brings
    // 1.
    script->counts = {1, 3, 3};  // new section 0; the old sections 0 and 1; the old section 2 is gone
    bool finished = false;
    table->performBatchUpdates(
        [&] {
            table->deleteSections(ui::IndexSet{2}, ui::TableViewRowAnimation::Automatic);
            table->insertSections(ui::IndexSet{0}, ui::TableViewRowAnimation::Automatic);
            // Deletes name rows as they were before the batch: section 1 here is the old one,
            // which ends up as section 2.
            table->deleteRowsAtIndexPaths({{1, 3}, {1, 0}}, ui::TableViewRowAnimation::Automatic);
            // Inserts name rows as they will be after the batch, so section 2 is the old section 1
            // and the new row stands in front of the two that stay.
            table->insertRowsAtIndexPaths({{2, 0}}, ui::TableViewRowAnimation::Automatic);
            // A move mixes both: the source is an old path, the target a new one. Old section 0 is
            // new section 1, so the row only goes from last to first within its section.
            table->moveRowAtIndexPath({0, 2}, {1, 0});
            // A reload names the old path. With the moved row in front, old row {0, 1} comes out
            // at {1, 2}, which is where its new cell is expected.
            table->reloadRowsAtIndexPaths({{0, 1}}, ui::TableViewRowAnimation::Automatic);
        },
        [&](bool ok) { finished = ok; });

    EXPECT_EQ(table->numberOfSections(), 3u);
    EXPECT_EQ(table->indexPathsForVisibleRows(),
              (std::vector<IndexPath>{{0, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}));
    EXPECT_EQ(cellAt({1, 0}), a2) << "moved";
    EXPECT_EQ(cellAt({1, 1}), a0) << "stayed, one row lower";
    EXPECT_EQ(cellAt({2, 1}), b1);
    EXPECT_EQ(cellAt({2, 2}), b2);
    EXPECT_NE(cellAt({1, 2}), a1) << "reloaded";
    // Just the new section's row, the reloaded row and the inserted row are asked for. A request
    // for a row that stayed would mean its cell had been thrown away.
    EXPECT_EQ(script->callsStartingWith("cell"), (Journal{"cell {0, 0}", "cell {1, 2}", "cell {2, 0}"}));
    // The selection follows its row: old {1, 2} lost the row before it, gained an inserted one and
    // moved one section down.
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{2, 2}}));

    // The leaving rows fade out and are queued when the animation is over.
    EXPECT_EQ(b0->superview(), table);
    // The alpha already reads as its final value while the view is still in the table, so the
    // superview is what tells that the animation has not finished.
    EXPECT_EQ(b0->alpha(), 0);
    EXPECT_TRUE(script->callsStartingWith("didEndDisplaying").empty());
    advance(ui::TableView::kUpdateAnimationDuration);
    EXPECT_EQ(b0->superview(), nullptr);
    EXPECT_EQ(script->callsStartingWith("didEndDisplaying").size(),
              5u);  // 2 deleted, 2 of the section, 1 reloaded
    EXPECT_TRUE(finished);
}

// One way for announced changes and data source to disagree. Each case starts from sections of 5
// and 3 rows; newCounts is what the source says afterwards, announce is what the table is told.
struct InconsistentCase {
    const char* name;
    std::vector<std::size_t> newCounts;
    std::function<void(ui::TableView&)> announce;
    // A part of the message is enough: it is searched for in the log and in the posted error
    // alike.
    const char* logged;
};
// Named in test output by its case name rather than its bytes.
void PrintTo(const InconsistentCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the table fixture with the parameter interface, so a case runs with the same table and
// script as the plain tests.
class InconsistentBatchTest : public TableViewTest, public ::testing::WithParamInterface<InconsistentCase> {};

TEST_P(InconsistentBatchTest, IsReportedAndTheTableReloads) {
    const auto& c = GetParam();
    script->counts = {5, 3};
    table->layoutIfNeeded();
    script->calls.clear();
    // Changed after the layout, so the table still holds 5 and 3 when the batch begins.
    script->counts = c.newCounts;

    fnd::LogCapture log;
    std::vector<std::string> reported;
    // No sender is given, so the observer would hear other tables too; the handler therefore
    // checks the object itself. It writes to locals by reference and must not be called once they
    // are gone.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kListViewInconsistentUpdateNotification, nullptr, [&](const fnd::Notification& n) {
            EXPECT_EQ(n.object, table);
            reported.push_back(n.userInfo["error"].stringValue());
        });
    // Empty until the completion runs, so a completion that was never called differs from one
    // called with false.
    std::optional<bool> finished;
    table->performBatchUpdates([&] { c.announce(*table); }, [&](bool ok) { finished = ok; });
    EXPECT_TRUE(log.contains(c.logged)) << (log.records().empty() ? "" : log.records().front().message);
    EXPECT_EQ(log.count(fnd::LogLevel::Error), 1u);
    // Visible beside the log: counted on the view and posted with the reason.
    EXPECT_EQ(table->inconsistentUpdateCount(), 1u);
    // An assertion, because the next line reads the first element.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find(c.logged), std::string::npos);

    // Reloaded from the data source: its counts, and every visible row asked for again.
    EXPECT_EQ(table->numberOfSections(), c.newCounts.size());
    for (std::size_t s = 0; s < c.newCounts.size(); ++s)
        EXPECT_EQ(table->numberOfRowsInSection(s), c.newCounts[s]);
    std::size_t shown = 0;
    for (auto n : c.newCounts) shown += n;
    // The largest case has 7 + 3 = 10 rows, which just fit the table, so the number of visible
    // cells equals the number of rows. A larger case would break this equality.
    EXPECT_EQ(table->visibleCells().size(), shown);
    EXPECT_EQ(script->callsStartingWith("cell").size(), shown);
    // The completion is only looked at once pending work has run, so it need not be called from
    // within the batch itself.
    runUntilIdle();
    EXPECT_EQ(finished, false);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InconsistentBatchTest,
    ::testing::Values(
        InconsistentCase{
            "RowsDoNotAddUp",
            {7, 3},
            [](ui::TableView& t) {
                // 5 + 1 inserted gives 6, while the source says 7.
                t.insertRowsAtIndexPaths({{0, 5}}, ui::TableViewRowAnimation::None);
            },
            "Invalid update: invalid number of rows in section 0. The number of rows contained in an "
            "existing section after the update (7) must be equal to the number of rows contained in that "
            "section before the update (5), plus or minus the number of rows inserted or deleted from "
            "that section (1 inserted, 0 deleted)"},
        InconsistentCase{"SectionsDoNotAddUp",
                         {5},
                         [](ui::TableView& t) {
                             // The source has dropped from two sections to one, but no section
                             // delete was announced, only a row delete.
                             t.deleteRowsAtIndexPaths({{1, 0}}, ui::TableViewRowAnimation::None);
                         },
                         "invalid number of sections"},
        InconsistentCase{
            "DeleteOfARowThatWasNotThere",
            {5, 2},
            [](ui::TableView& t) {
                // The totals agree, 3 - 1 = 2, so comparing counts would not catch this. The path
                // has to be checked against the old rows, which were 0 to 2.
                t.deleteRowsAtIndexPaths({{1, 7}}, ui::TableViewRowAnimation::None);
            },
            "attempt to delete row 7 from section 1 which only contains 3 rows before the update"},
        InconsistentCase{"MoveIntoANewSection",
                         {5, 2, 1},
                         [](ui::TableView& t) {
                             // The counts agree here as well: section 1 goes from 3 to 2 and the
                             // new section has 1 row. What is refused is moving a row into a
                             // section inserted by the same batch.
                             t.insertSections(ui::IndexSet{2}, ui::TableViewRowAnimation::None);
                             t.moveRowAtIndexPath({1, 0}, {2, 0});
                         },
                         "attempt to move row {1, 0} to {2, 0}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableViewTest, SwipeToDeleteAsksTheDataSourceAndCommitsOnTheButton) {
    script->counts = {5};
    table->layoutIfNeeded();

    EXPECT_FALSE(table->swipeToDeleteRowAtIndexPath({0, 2}))
        << "rows are not editable unless the data source says";
    EXPECT_TRUE(script->callsStartingWith("willBeginEditing").empty());

    script->editable = true;
    script->deleteTitle = "Remove";
    ASSERT_TRUE(table->swipeToDeleteRowAtIndexPath({0, 2}));
    EXPECT_TRUE(table->isEditing());
    EXPECT_EQ(table->deleteConfirmationTitle(), "Remove");
    auto cell = cellAt({0, 2});
    ASSERT_TRUE(cell->showingDeleteConfirmation());
    auto button = std::dynamic_pointer_cast<ui::Label>(cell->deleteConfirmationView());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "Remove");
    // The button ends flush with the trailing edge of the 320-point row.
    EXPECT_EQ(button->frame().maxX(), 320);

    EXPECT_TRUE(table->tapDeleteConfirmationButton());
    // This script only records the commit and leaves its counts alone, so the row stays and the
    // table has to end the editing by itself.
    EXPECT_EQ(script->callsStartingWith("commit"), (Journal{"commit delete {0, 2}"}));
    EXPECT_EQ(script->callsStartingWith("willBeginEditing"), (Journal{"willBeginEditing {0, 2}"}));
    EXPECT_EQ(script->callsStartingWith("didEndEditing"), (Journal{"didEndEditing {0, 2}"}));
    EXPECT_FALSE(table->isEditing());
    EXPECT_FALSE(cell->showingDeleteConfirmation());

    // Leaving editing without the button commits nothing; the default title is "Delete".
    script->calls.clear();
    script->deleteTitle.reset();
    ASSERT_TRUE(table->swipeToDeleteRowAtIndexPath({0, 4}));
    EXPECT_EQ(table->deleteConfirmationTitle(), "Delete");
    table->setEditing(false, false);
    // The whole journal is compared, so a commit slipping in between the two entries would fail
    // here.
    EXPECT_EQ(script->calls, (Journal{"willBeginEditing {0, 4}", "didEndEditing {0, 4}"}));
    EXPECT_FALSE(cellAt({0, 4})->showingDeleteConfirmation());
}

// A data source that deletes the row itself when the delete is committed.
class DeletingScript : public TableScript {
  public:
    // The count goes down before the table is told. In the other order the table would still read
    // 4 rows where the announced delete leads it to expect 3, and would treat the update as
    // inconsistent.
    void commitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                            const IndexPath& path) override {
        TableScript::commitEditingStyle(table, style, path);
        --counts[path.section];
        table.deleteRowsAtIndexPaths({path}, ui::TableViewRowAnimation::None);
    }
};

TEST_F(TableViewTest, ACommitThatDeletesTheRowEndsTheEditingOnce) {
    auto deleting = std::make_shared<DeletingScript>();
    deleting->counts = {4};
    deleting->editable = true;
    table->setDataSource(deleting);
    table->setDelegate(deleting);
    table->layoutIfNeeded();
    ASSERT_TRUE(table->swipeToDeleteRowAtIndexPath({0, 1}));
    // The row is deleted from inside this call, while its delete button is still showing. Both the
    // deletion and the end of the commit could close the editing, yet the delegate may hear of it
    // once.
    EXPECT_TRUE(table->tapDeleteConfirmationButton());
    EXPECT_EQ(table->numberOfRowsInSection(0), 3u);
    EXPECT_EQ(deleting->callsStartingWith("didEndEditing"), (Journal{"didEndEditing {0, 1}"}));
    EXPECT_FALSE(table->indexPathForRowShowingDeleteConfirmation());
}

TEST_F(TableViewTest, AUserTapRunsTheDelegateAProgrammaticSelectionDoesNot) {
    script->counts = {6};
    table->layoutIfNeeded();
    script->calls.clear();
    table->selectRowAtIndexPath(IndexPath{0, 1}, false, ui::TableViewScrollPosition::None);
    EXPECT_TRUE(script->calls.empty());
    EXPECT_TRUE(cellAt({0, 1})->isSelected());

    EXPECT_TRUE(table->tapRowAtIndexPath({0, 3}));
    // The delegate is asked first, then the old row is given up, then the new one is announced.
    EXPECT_EQ(script->calls, (Journal{"willSelect {0, 3}", "didDeselect {0, 1}", "didSelect {0, 3}"}));
    EXPECT_FALSE(cellAt({0, 1})->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));

    // willSelect answers the row to select, or nothing to refuse.
    script->calls.clear();
    script->redirectSelection = IndexPath{0, 5};
    table->tapRowAtIndexPath({0, 4});
    // The question names the tapped row 4, but the announcement names row 5, the row the answer
    // pointed to.
    EXPECT_EQ(script->calls, (Journal{"willSelect {0, 4}", "didDeselect {0, 3}", "didSelect {0, 5}"}));
    script->calls.clear();
    script->refuseSelection = true;
    EXPECT_FALSE(table->tapRowAtIndexPath({0, 0}));
    // A refusal stops before anything is deselected, so row 5 stays selected.
    EXPECT_EQ(script->calls, (Journal{"willSelect {0, 0}"}));
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 5}}));

    // Multiple selection: a tap on a selected row deselects it.
    script->refuseSelection = false;
    // Left in place, the redirect would turn the next tap on row 2 into a selection of row 5.
    script->redirectSelection.reset();
    table->setAllowsMultipleSelection(true);
    table->tapRowAtIndexPath({0, 2});
    script->calls.clear();
    table->tapRowAtIndexPath({0, 5});
    // Row 5 was still selected from the redirected tap. Taking it out of the selection does not
    // pass through willSelect.
    EXPECT_EQ(script->calls, (Journal{"didDeselect {0, 5}"}));
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 2}}));

    table->reloadData();
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
}

TEST_F(TableViewTest, PlainHeadersFloatAndTheTableHeaderViewComesFirst) {
    script->counts = {5, 5};
    script->headerTitles = {"A", "B"};
    auto banner = ui::View::create({0, 0, 100, 60});
    // The banner keeps its height of 60, but its width is stretched from 100 to the table's 320.
    table->setTableHeaderView(banner);
    table->layoutIfNeeded();
    // Banner 0-60; section 0: header 60-88, rows to 308; section 1: header 308-336, rows to 556.
    EXPECT_EQ(banner->frame(), (gfx::Rect{0, 0, 320, 60}));
    EXPECT_EQ(table->rectForHeaderInSection(1), (gfx::Rect{0, 308, 320, 28}));
    EXPECT_EQ(table->contentSize().height, 556);
    auto header = std::dynamic_pointer_cast<ui::TableViewHeaderFooterView>(table->headerViewForSection(0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->textLabel()->text(), "A");

    // The scroll range ends at 556 - 440 = 116, but an offset set by code is taken as it is, which
    // lets this small table reach both header positions.
    table->setContentOffset({0, 150});
    EXPECT_EQ(table->headerViewForSection(0)->frame().minY(), 150) << "stays at the top while its rows pass";
    table->setContentOffset({0, 290});
    // Section 0 ends at 308, so its 28-point header can go no lower than 308 - 28 = 280, although
    // the visible area starts at 290.
    EXPECT_EQ(table->headerViewForSection(0)->frame().minY(), 280) << "pushed up by the end of its section";
    EXPECT_EQ(table->headerViewForSection(1)->frame().minY(), 308);
    // Headers stand above the cells.
    const auto& subviews = table->subviews();
    // The position among the subviews is the drawing order: a later view lies above an earlier
    // one.
    auto index = [&](const std::shared_ptr<ui::View>& v) {
        return std::find(subviews.begin(), subviews.end(), v) - subviews.begin();
    };
    for (const auto& cell : table->visibleCells())
        EXPECT_LT(index(cell), index(table->headerViewForSection(0)));
}

TEST_F(TableViewTest, ContentSizeIsReportedOnlyWhenTheRowsChangeIt) {
    script->counts = {10};
    table->layoutIfNeeded();
    int reports = 0;
    // Observed only after the first layout, so the initial size is not counted as a report.
    auto watch = table->observeContentSize([&](ui::ScrollView&, gfx::Size) { ++reports; });
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(reports, 0);
    script->counts = {11};
    table->insertRowsAtIndexPaths({{0, 10}}, ui::TableViewRowAnimation::None);
    // The height goes from 440 to 484 and is reported during the insert itself, without a layout
    // call.
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(table->contentSize().height, 11 * 44);
}

TEST_F(TableViewTest, TouchesTapRowsAndDragsDoNotSelect) {
    auto window = ui::Window::create();
    auto root = ui::ViewController::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    table->setFrame({0, 0, 320, 440});
    root->view()->addSubview(table);
    // 40 rows make 1760 points, enough to scroll in a 440-point table.
    script->counts = {40};
    table->layoutIfNeeded();
    script->calls.clear();

    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::text("row {0, 2}"))) << driver.lastError();
    EXPECT_EQ(script->callsStartingWith("didSelect"), (Journal{"didSelect {0, 2}"}));
    EXPECT_TRUE(cellAt({0, 2})->isSelected());
    EXPECT_FALSE(cellAt({0, 2})->isHighlighted());

    script->calls.clear();
    ASSERT_TRUE(driver.drag(ui::Query::text("row {0, 4}"), {0, -150}, 0.5, 10));
    // Gives any movement left over from the drag time to come to rest before the offset and
    // highlights are read.
    advance(5);
    // A lower bound rather than an exact offset, so the test does not depend on how much of the
    // drag turns into scrolling.
    EXPECT_GT(table->contentOffset().y, 100);
    EXPECT_TRUE(script->callsStartingWith("willSelect").empty()) << "the pan took the touch";
    for (const auto& cell : table->visibleCells()) EXPECT_FALSE(cell->isHighlighted());

    // The swipe's delete button takes a touch; a touch elsewhere puts the row back.
    script->editable = true;
    // Taken from the table, since the row at the top depends on where the drag came to rest.
    auto first = table->indexPathsForVisibleRows().front();
    ASSERT_TRUE(driver.swipe(table->cellForRowAtIndexPath(first), ui::SwipeGestureRecognizerDirection::Left));
    EXPECT_EQ(table->indexPathForRowShowingDeleteConfirmation(), first);
    ASSERT_TRUE(driver.tap(ui::Query::text("Delete"))) << driver.lastError();
    EXPECT_EQ(script->callsStartingWith("commit"), (Journal{"commit delete " + ui::toString(first)}));
    EXPECT_FALSE(table->isEditing());
    ASSERT_TRUE(table->swipeToDeleteRowAtIndexPath(first));
    // Two rows further down is clear of the row with the button. The touch is used up by closing
    // it: still one commit, and no selection.
    ASSERT_TRUE(driver.tap(ui::Query::text("row " + ui::toString({first.section, first.row + 2}))));
    EXPECT_EQ(script->callsStartingWith("commit").size(), 1u);
    EXPECT_FALSE(table->isEditing());
    EXPECT_TRUE(script->callsStartingWith("willSelect").empty()) << "that touch only ended the editing";
}

}  // namespace

namespace {

class TableViewCellTest : public listtest::ListFixture {};

TEST_F(TableViewCellTest, StylesPlaceTheirLabelsAndAccessoriesTakeRoom) {
    // Cells made here belong to no table; the checks below rely on a cell of 320 by 44 points.
    auto plain = ui::TableViewCell::create(ui::TableViewCellStyle::Default, "Plain");
    EXPECT_EQ(plain->reuseIdentifier(), "Plain");
    EXPECT_EQ(plain->detailTextLabel(), nullptr);
    plain->textLabel()->setText("Title");
    plain->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    plain->layoutIfNeeded();
    EXPECT_EQ(plain->textLabel()->superview(), plain->contentView());
    EXPECT_EQ(plain->textLabel()->frame().minX(), 15);
    EXPECT_LT(plain->contentView()->frame().width(), 320) << "the disclosure indicator takes room";

    auto subtitle = ui::TableViewCell::create(ui::TableViewCellStyle::Subtitle, "Sub");
    subtitle->textLabel()->setText("Living Room");
    subtitle->detailTextLabel()->setText("Receiver");
    subtitle->layoutIfNeeded();
    auto title = subtitle->textLabel()->frame(), detail = subtitle->detailTextLabel()->frame();
    EXPECT_EQ(detail.minY(), title.maxY()) << "the detail sits under the title";
    // The gap above the title equals the gap below the detail. The small tolerance allows for
    // rounding in the subtraction.
    EXPECT_NEAR(title.minY(), 44 - detail.maxY(), 1e-9) << "the two lines are centred together";

    auto value = ui::TableViewCell::create(ui::TableViewCellStyle::Value1, "Value");
    value->textLabel()->setText("Quality");
    value->detailTextLabel()->setText("HD");
    value->layoutIfNeeded();
    EXPECT_EQ(value->detailTextLabel()->frame().maxX(), 320 - 15) << "the value is at the trailing edge";

    // Selection shows the selected background and highlights the labels; reuse clears it.
    value->setSelected(true, false);
    EXPECT_EQ(value->selectedBackgroundView()->superview(), value);
    EXPECT_TRUE(value->textLabel()->isHighlighted());
    value->prepareForReuse();
    EXPECT_FALSE(value->isSelected());
    // The background view still exists after the reset but is detached, so membership in the cell
    // is what shows whether it is drawn.
    EXPECT_EQ(value->selectedBackgroundView()->superview(), nullptr);
    EXPECT_FALSE(value->textLabel()->isHighlighted());
    value->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    value->setSelected(true, false);
    EXPECT_EQ(value->selectedBackgroundView()->superview(), nullptr);
}

TEST(IndexSetTest, ShiftsLikeRowsInsertedOrRemovedBeforeThem) {
    struct Case {
        ui::IndexSet set;
        std::size_t at;
        long by;
        ui::IndexSet expected;
    };
    // Indexes from at upwards move by the given amount. A negative shift first drops those in the
    // removed stretch: at 5 by -3 removes 2 to 4, so 4 disappears, 9 becomes 6 and 0 stays.
    for (const auto& c : std::vector<Case>{{{1, 3, 5}, 3, 2, {1, 5, 7}},
                                           {{1, 3, 5}, 3, -1, {1, 2, 4}},
                                           {{1, 2}, 3, -1, {1}},
                                           {{0, 4, 9}, 5, -3, {0, 6}},
                                           {{2}, 0, 0, {2}}}) {
        auto shifted = c.set;
        shifted.shiftIndexesStartingAtIndex(c.at, c.by);
        EXPECT_EQ(shifted.toVector(), c.expected.toVector()) << c.at << " by " << c.by;
    }
    // The arguments are a start and a length, not two ends.
    EXPECT_EQ(ui::IndexSet::range(2, 3).toVector(), (std::vector<std::size_t>{2, 3, 4}));
    EXPECT_LT((IndexPath{0, 9}), (IndexPath{1, 0}));
    // forItem takes the row first and the section second, the reverse of the braces.
    EXPECT_EQ(IndexPath::forItem(3, 1), (IndexPath{1, 3}));
}

}  // namespace
