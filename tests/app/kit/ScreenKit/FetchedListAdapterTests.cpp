// The fetched-list adapter against the model check: every kind of store change, applied through the
// adapter, leaves a table and a grid showing exactly the fetch; a batch that is not applied is caught by
// the check; a failed re-fetch is answered, not dropped.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScreenKit/VLFetchedListAdapter.h"
#include "platform/store/StoreTestSupport.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/TableView.h"
#include "ui/Window.h"

namespace {

using store::Key;
using Grid = VLFetchedListAdapter::GridUpdate;

// A list screen in small: the fetch's delegate, and the data source of a table and a grid.
class ListHost : public store::FetchedResultsControllerDelegate,
                 public ui::TableViewDataSource,
                 public ui::CollectionViewDataSource {
  public:
    // Set once by makeHost and read by both data source halves, so the counts the lists ask for
    // come straight from the fetch and not from a copy.
    std::shared_ptr<store::FetchedResultsController> fetch;
    // makeHost fills either table or grid and leaves the other null; controllerDidChangeContent
    // picks its branch by whether table is set.
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<ui::CollectionView> grid;
    VLFetchedListAdapter adapter;
    // When false, changes are still recorded in the adapter but never reach the list, which then
    // keeps the counts it had before the batch.
    bool apply = true;
    std::vector<std::string> problems;  // the check after each batch, "" when it held
    // Grows together with problems for a grid host, one entry per applied batch; it stays empty
    // for a table.
    std::vector<Grid> gridUpdates;

    void controllerWillChangeContent(store::FetchedResultsController&) override {
        // Opens a batch: the object and section changes recorded after this call are what applyTo
        // plays into the list at the end.
        adapter.willChangeContent();
    }
    void controllerDidChangeObject(store::FetchedResultsController&, const std::shared_ptr<store::Object>&,
                                   std::optional<store::IndexPath> path, store::ChangeType type,
                                   std::optional<store::IndexPath> newPath) override {
        adapter.didChangeObject(path, type, newPath);
    }
    void controllerDidChangeSection(store::FetchedResultsController&, const store::SectionInfo&,
                                    std::size_t index, store::ChangeType type) override {
        adapter.didChangeSection(index, type);
    }
    void controllerDidChangeContent(store::FetchedResultsController&) override {
        // Leaves before problems is touched, so a test that turns apply off has to call
        // consistencyProblem itself.
        if (!apply) return;
        if (table) {
            // Apply first, then check: the fetch already holds the new rows here, so checking
            // earlier would report a difference for a normal insert or delete.
            adapter.applyTo(*table);
            problems.push_back(VLFetchedListAdapter::consistencyProblem(*fetch, *table));
        } else {
            // The grid's applyTo also tells whether it animated the batch or reloaded, which the
            // grid test compares with what each change should cause.
            gridUpdates.push_back(adapter.applyTo(grid.get()));
            problems.push_back(VLFetchedListAdapter::consistencyProblem(*fetch, *grid));
        }
    }

    std::size_t numberOfSectionsInTableView(ui::TableView&) override {
        // During a batch this already answers with the new number of sections, while the table
        // still works from its old one until the adapter has applied the changes.
        return VLFetchedListAdapter::numberOfSections(fetch.get());
    }
    std::size_t numberOfRowsInSection(ui::TableView&, std::size_t section) override {
        return VLFetchedListAdapter::numberOfObjects(fetch.get(), section);
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
        // Blank cells are enough, since the tests look at counts, index paths and selection and
        // never at what a cell shows.
        return ui::View::create<ui::TableViewCell>();
    }
    std::size_t numberOfSectionsInCollectionView(ui::CollectionView&) override {
        return VLFetchedListAdapter::numberOfSections(fetch.get());
    }
    std::size_t numberOfItemsInSection(ui::CollectionView&, std::size_t section) override {
        return VLFetchedListAdapter::numberOfObjects(fetch.get(), section);
    }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& grid,
                                                                   const ui::IndexPath& path) override {
        // Relies on makeHost having registered a cell class under the same "Tile" identifier
        // before the first reload.
        return grid.dequeueReusableCellWithReuseIdentifier("Tile", path);
    }
};

// Seeds a small store, builds one table or grid host over it, and edits the store through saves so
// that each change travels the whole way from fetch to adapter to list.
class FetchedListAdapterTest : public storetest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Two sections ("A", "B") of two items each in channel c1.
        save([this](store::Context& ctx) {
            // The guid "c1" is the one makeHost's predicate selects, so items added to this
            // channel are the ones the fetch sees.
            auto channel = addChannel(ctx, "c1");
            // The index runs on across the sections: A holds 0 and 1, B holds 2 and 3. Naming
            // std::tuple on the first element gives the braced ones after it their type.
            for (auto [guid, section, index] :
                 {std::tuple{"a1", "A", 0}, {"a2", "A", 1}, {"b1", "B", 2}, {"b2", "B", 3}})
                addItem(ctx, channel, guid, index)->setValue("section", std::string(section));
        });
        window_ = ui::Window::create(gfx::Rect{0, 0, 320, 480});
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        // Detach the delegate before letting go of the host, so that nothing is reported to it
        // during teardown. host_ is null in the test that builds no host.
        if (host_ && host_->fetch) host_->fetch->setDelegate({});
        host_.reset();
        window_.reset();
        StoreTest::TearDown();
    }

    // Replaces host_, so a test that builds two hosts must detach the first one's delegate itself;
    // TearDown only reaches the last.
    std::shared_ptr<ListHost> makeHost(bool grid) {
        host_ = std::make_shared<ListHost>();
        // Sorting by "section" first keeps the items of one section together, as grouping by that
        // key needs; indexInChannel then orders the rows inside it.
        host_->fetch =
            store::FetchedResultsController::create({.entityName = "Item",
                                                     .predicate = Key("channel.guid") == "c1",
                                                     .sortDescriptors = {{"section"}, {"indexInChannel"}}},
                                                    stack_->mainContext(), "section");
        EXPECT_TRUE(VLFetchedListAdapter::refetch(*host_->fetch).ok());
        // Set only after the first fetch, so the host hears about later store changes and starts
        // with no entries in problems.
        host_->fetch->setDelegate(host_);
        if (grid) {
            auto layout = ui::CollectionViewFlowLayout::create();
            host_->grid = ui::CollectionView::create(window_->bounds(), layout);
            host_->grid->registerClass<ui::CollectionViewCell>("Tile");
            host_->grid->setDataSource(host_);
            window_->addSubview(host_->grid);
            // Loads the starting counts. A batch is applied as a difference from what the list
            // already shows, so this has to happen before the first edit.
            host_->grid->reloadData();
            host_->grid->layoutIfNeeded();
        } else {
            host_->table = ui::TableView::create(window_->bounds());
            host_->table->setDataSource(host_);
            window_->addSubview(host_->table);
            host_->table->reloadData();
            host_->table->layoutIfNeeded();
        }
        return host_;
    }

    // Edits the store by item guid in a background save; the merge reaches the fetch as one batch.
    void edit(const std::function<
              void(store::Context&, const std::function<std::shared_ptr<store::Object>(const char*)>&)>& f) {
        save([&](store::Context& ctx) {
            // The lookup is bound to the context of this save, so the objects that f changes or
            // deletes belong to the context being saved and not to the main one.
            f(ctx, [&ctx](const char* guid) { return vtest::okValue(ctx.fetchFirst("Item", "guid", guid)); });
        });
    }

    // One step of a running sequence: the name labels failures, apply makes the edit, and
    // changesSections says whether the set of sections differs afterwards.
    struct Change {
        const char* name;
        std::function<void(store::Context&,
                           const std::function<std::shared_ptr<store::Object>(const char*)>&)>
            apply;
        bool changesSections;
    };
    // The order matters, as later steps use what earlier ones left. a3 is inserted into A, moved
    // to B and finally deleted, while b1 goes to index 9. After "delete", A is a1, a2 and B is a3
    // (5), b1 (9).
    std::vector<Change> changes() {
        return {
            {"insert",
             [this](store::Context& ctx, const auto& item) {
                 // Borrowing the channel from an existing item makes the new one match the
                 // predicate; index 5 puts it after a1 (0) and a2 (1), as row 2 of A.
                 addItem(ctx, item("a1")->related("channel"), "a3", 5)->setValue("section", std::string("A"));
             },
             false},
            {"update",
             [](store::Context&, const auto& item) { item("a2")->setValue("title", std::string("New")); },
             false},
            {"move within a section",
             [](store::Context&, const auto& item) { item("b1")->setValue("indexInChannel", 9); }, false},
            {"move across sections",
             [](store::Context&, const auto& item) { item("a3")->setValue("section", std::string("B")); },
             false},
            {"delete", [](store::Context& ctx, const auto& item) { ctx.deleteObject(item("b2")); }, false},
            {"new section",
             [this](store::Context& ctx, const auto& item) {
                 // The item "c1" shares its guid with the channel but is a different entity. No
                 // item had section C before, so the batch adds a section.
                 addItem(ctx, item("a1")->related("channel"), "c1", 6)->setValue("section", std::string("C"));
             },
             true},
            {"section emptied",
             [](store::Context& ctx, const auto& item) {
                 // By now A holds just a1 and a2, since a3 has moved to B, so deleting both
                 // removes the section itself.
                 ctx.deleteObject(item("a1"));
                 ctx.deleteObject(item("a2"));
             },
             true},
            {"several at once",
             [this](store::Context& ctx, const auto& item) {
                 // An update, a delete and an insert in one batch, all in B: a3, b1 becomes b4
                 // (1), b1 (9). B is never left empty, so the sections stay as they are. The
                 // channel comes from b1 because a1 is already gone.
                 item("b1")->setValue("title", std::string("Again"));
                 ctx.deleteObject(item("a3"));
                 addItem(ctx, item("b1")->related("channel"), "b4", 1)->setValue("section", std::string("B"));
             },
             false},
        };
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ListHost> host_;
};

TEST_F(FetchedListAdapterTest, ATableShowsTheFetchAfterEveryKindOfBatch) {
    auto host = makeHost(false);
    ASSERT_EQ(host->table->numberOfSections(), 2u);
    for (const auto& change : changes()) {
        SCOPED_TRACE(change.name);
        // Taken before the edit so that the next assertion catches both a save that arrives as no
        // batch and one split into several.
        const auto batches = host->problems.size();
        edit(change.apply);
        ASSERT_EQ(host->problems.size(), batches + 1) << "one batch per save";
        EXPECT_EQ(host->problems.back(), "");
    }
    EXPECT_EQ(host->table->inconsistentUpdateCount(), 0u);
}

TEST_F(FetchedListAdapterTest, ATableKeepsTheSelectedRowThroughAMoveAndAnUpdate) {
    auto host = makeHost(false);
    // Row 0 of section 1 is b1, whose index 2 sorts before b2's 3.
    host->table->selectRowAtIndexPath(ui::IndexPath::forRow(0, 1), false, ui::TableViewScrollPosition::None);
    edit([](store::Context&, const auto& item) {
        item("b1")->setValue("indexInChannel", 9);
    });  // b1 last in B
    // With index 9 b1 now sorts after b2, so the selection must follow the item from row 0 to row
    // 1 and not stay at the old position.
    EXPECT_EQ(host->table->indexPathForSelectedRow(), ui::IndexPath::forRow(1, 1));
    // The title is not a sort key, so the row stays in place and only its content changes; the
    // selection has to survive that as well.
    edit([](store::Context&, const auto& item) { item("b1")->setValue("title", std::string("New")); });
    EXPECT_EQ(host->table->indexPathForSelectedRow(), ui::IndexPath::forRow(1, 1));
}

TEST_F(FetchedListAdapterTest, AGridAnimatesRowChangesReloadsSectionChangesAndShowsTheFetch) {
    auto host = makeHost(true);
    ASSERT_TRUE(host->grid->countsLoaded());
    for (const auto& change : changes()) {
        SCOPED_TRACE(change.name);
        edit(change.apply);
        // Guards the back() calls below, which are undefined on an empty vector.
        ASSERT_FALSE(host->problems.empty());
        EXPECT_EQ(host->problems.back(), "");
        // Batches that add or remove a section are expected to reload the grid; those that only
        // touch rows, even across sections, to animate.
        EXPECT_EQ(host->gridUpdates.back(), change.changesSections ? Grid::Reloaded : Grid::Animated);
    }
    // Out of the window the grid reloads instead of animating, and still shows the fetch.
    host->grid->removeFromSuperview();
    // A title change like this one was animated in the loop above, so the reload here comes from
    // the missing window and not from the kind of change.
    edit([](store::Context&, const auto& item) { item("b1")->setValue("title", std::string("Offscreen")); });
    EXPECT_EQ(host->gridUpdates.back(), Grid::Reloaded);
    EXPECT_EQ(host->problems.back(), "");
    EXPECT_EQ(host->grid->inconsistentUpdateCount(), 0u);
}

TEST_F(FetchedListAdapterTest, TheCheckCatchesAListThatMissedABatch) {
    for (bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "grid" : "table");
        auto host = makeHost(grid);
        // Turned off only after makeHost has loaded the list, so it shows the two rows of A and
        // then misses the insert.
        host->apply = false;
        edit([this](store::Context& ctx, const auto& item) {
            addItem(ctx, item("a1")->related("channel"), "a9", 9)->setValue("section", std::string("A"));
        });
        const std::string problem =
            grid ? VLFetchedListAdapter::consistencyProblem(*host->fetch, *host->grid)
                 : VLFetchedListAdapter::consistencyProblem(*host->fetch, *host->table);
        // Section 0 is A: the list still shows a1 and a2, while the fetch also has a9.
        EXPECT_EQ(problem, "section 0: 2 shown, 3 fetched");
        // Both rounds share one store, so a9 has to go again or the grid would start with three
        // rows in A and the expected message would not match.
        edit([](store::Context& ctx, const auto& item) { ctx.deleteObject(item("a9")); });
        host->fetch->setDelegate({});
    }
}

TEST_F(FetchedListAdapterTest, AFailedFetchIsAnsweredAndTheListShowsNothing) {
    auto broken = store::FetchedResultsController::create("Item", stack_->mainContext(), "nothing",
                                                          store::Predicate(), "indexInChannel", true);
    EXPECT_FALSE(VLFetchedListAdapter::refetch(*broken).ok());
    EXPECT_EQ(VLFetchedListAdapter::numberOfSections(broken.get()), 0u);
    // Asks for a section that does not exist after the failed fetch; the answer must be zero
    // rather than an out-of-range access.
    EXPECT_EQ(VLFetchedListAdapter::numberOfObjects(broken.get(), 0), 0u);
    // A null fetch counts as empty too, whatever section is asked for.
    EXPECT_EQ(VLFetchedListAdapter::numberOfObjects(nullptr, 3), 0u);
}

}  // namespace
