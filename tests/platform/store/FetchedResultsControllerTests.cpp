/*
 * Checks a controller that keeps the result of a fetch, split into sections, and reports to its
 * delegate how that result changed when the main context saves, merges or rolls back. Most tests
 * fetch once, attach a BatchChecker and edit through a background save. They then compare the
 * reported lines with the expected ones, or the result with a fresh fetch. Deletes carry positions
 * in the old result and inserts positions in the new one, and a move has one of each. Unless a
 * test clears the checker's reports, they add up from one step to the next.
 */
#include <gtest/gtest.h>

#include <random>

#include "StoreTestSupport.h"
#include "store/StoreError.h"

namespace {

using store::Key;
using store::Predicate;
using namespace storetest;
using Lines = std::vector<std::string>;

class FetchedResultsTest : public StoreTest {
  protected:
    // Items a to e get the indexes 0, 10, 20, 30 and 40 in channel c1, with a and b in section A
    // and the rest in B. The gaps leave room to insert or move a row between two others. c2 starts
    // without items.
    void SetUp() override {
        StoreTest::SetUp();
        save([&](store::Context& ctx) {
            auto channel = addChannel(ctx, "c1");
            addChannel(ctx, "c2");
            const char* guids[] = {"a", "b", "c", "d", "e"};
            for (int i = 0; i < 5; ++i) {
                auto item = addItem(ctx, channel, guids[i], i * 10);
                item->setValue("section", i < 2 ? "A" : "B");
            }
        });
    }

    // The section key, if given, is sorted on first so that the rows of a section stand together;
    // the index then orders them within it.
    std::shared_ptr<store::FetchedResultsController> make(std::string sectionKey = {}) {
        std::vector<store::SortDescriptor> sort;
        if (!sectionKey.empty()) sort.push_back({sectionKey});
        sort.push_back({"indexInChannel"});
        auto frc = store::FetchedResultsController::create(
            {.entityName = "Item", .predicate = Key("channel.guid") == "c1", .sortDescriptors = sort},
            stack_->mainContext(), sectionKey);
        EXPECT_TRUE(frc->performFetch().ok());
        // The checker is built from the controller after the first fetch and before it becomes the
        // delegate, so it starts from the same rows as the changes reported to it later.
        checker_ = std::make_shared<BatchChecker>(*frc);
        frc->setDelegate(checker_);
        return frc;
    }

    // Runs a background save that edits items by guid.
    void edit(const std::function<void(store::Context&,
                                       std::function<std::shared_ptr<store::Object>(const char*)>)>& f) {
        save([&](store::Context& ctx) {
            // The lookup passed to f searches the context of this save, so the edits touch that
            // context's own objects and not those of the main context.
            f(ctx, [&ctx](const char* guid) { return vtest::okValue(ctx.fetchFirst("Item", "guid", guid)); });
        });
    }

    // The controller's result is what a fetch gives now.
    void expectAsFetched(const store::FetchedResultsController& frc, const std::string& when) {
        // The fetch runs in the main context and so includes its unsaved changes; a controller
        // that is behind differs here in content or in order.
        auto fetched = vtest::okValue(main().fetch(frc.fetchRequest()));
        EXPECT_EQ(strings(frc.fetchedObjects()), strings(fetched)) << when;
    }

    std::shared_ptr<BatchChecker> checker_;
};

TEST_F(FetchedResultsTest, FetchesOnRequestAndAnswersByIndexPath) {
    // With the index descending the items come as e, d, c, b, a. Section B is therefore met first
    // and gets index 0.
    auto frc = store::FetchedResultsController::create("Item", stack_->mainContext(), "section",
                                                       Key("channel.guid") == "c1", "indexInChannel", false);
    EXPECT_FALSE(frc->hasFetched());
    EXPECT_TRUE(frc->fetchedObjects().empty());
    EXPECT_TRUE(frc->sections().empty());
    ASSERT_TRUE(frc->performFetch().ok());
    EXPECT_EQ(strings(frc->fetchedObjects()), (Lines{"e", "d", "c", "b", "a"}));
    ASSERT_EQ(frc->sections().size(), 2u);
    EXPECT_EQ(frc->sections()[0]->name(), "B");
    EXPECT_EQ(frc->sections()[0]->numberOfObjects(), 3u);
    EXPECT_EQ(strings(frc->sections()[1]->objects()), (Lines{"b", "a"}));
    EXPECT_EQ(frc->sectionIndexTitles(), (Lines{"B", "A"}));
    // Section 1 is A with b and a, so row 1 is a. Section 0 is B with e, d, c, so row 2 leads to c
    // and back again.
    EXPECT_EQ(vtest::okValue(frc->objectAtIndexPath({1, 1}))->stringValue("guid"), "a");
    EXPECT_EQ(frc->indexPathForObject(*vtest::okValue(frc->objectAtIndexPath({0, 2}))),
              (store::IndexPath{0, 2}));

    // One row past the end of the last section, one section past the end, and both far outside:
    // each gives an error and no object.
    for (store::IndexPath outside :
         {store::IndexPath{1, 2}, store::IndexPath{2, 0}, store::IndexPath{99, 99}}) {
        auto object = frc->objectAtIndexPath(outside);
        ASSERT_FALSE(object);
        EXPECT_EQ(object.error()->code(), store::StoreError::IndexOutOfRange);
    }
    auto other = vtest::okValue(main().fetchFirst("Item", "guid", "a"));
    // The new item has no channel and is not in the fetched result, so it has no index path.
    auto stranger = addItem(main(), nullptr, "z", 0);
    EXPECT_EQ(frc->indexPathForObject(*stranger), std::nullopt);

    // A fetch that matches nothing succeeds and gives no sections at all, not a single empty one.
    auto none = store::FetchedResultsController::create("Item", stack_->mainContext(), "",
                                                        Key("guid") == "none", "indexInChannel", true);
    ASSERT_TRUE(none->performFetch().ok());
    EXPECT_TRUE(none->sections().empty());
    // create still returns a controller for the section key "nothing"; the error comes out of
    // performFetch.
    auto bad = store::FetchedResultsController::create("Item", stack_->mainContext(), "nothing", Predicate(),
                                                       "", true);
    EXPECT_FALSE(bad->performFetch().ok());
}

// The cases build on one another: each starts from the rows the one before left behind. Reordering
// them, or adding one in between, changes the expected positions of those that follow.
TEST_F(FetchedResultsTest, ReportsEachKindOfChange) {
    auto frc = make();
    struct Case {
        const char* name;
        std::function<void(store::Context&, std::function<std::shared_ptr<store::Object>(const char*)>)> edit;
        Lines expected;
    };
    // The index order explains the positions. x at 15 lands at row 2 between b and c. Once d has
    // left, e is at row 4, and its new index 5 puts it at row 1 between a and b.
    const Case cases[] = {
        {"insert",
         [&](store::Context& ctx, auto item) { addItem(ctx, item("a")->related("channel"), "x", 15); },
         {"insert 0.2 x"}},
        {"an item leaving its channel is a delete",
         [](store::Context&, auto item) { item("d")->setRelated("channel", nullptr); },
         {"delete 0.4 d"}},
        {"a reordering is a move",
         [](store::Context&, auto item) { item("e")->setValue("indexInChannel", 5); },
         {"move 0.4 0.1 e"}},
        {"an attribute change is an update",
         [](store::Context&, auto item) { item("b")->setValue("title", "B!"); },
         {"update 0.2 b"}},
        {"all at once, in the documented order",
         [&](store::Context& ctx, auto item) {
             // All of this goes into one save and is reported as one batch. Deletes count in the
             // old rows from the highest down and inserts in the new rows. The update of c has its
             // old row 4, although c ends up at row 2. b slides from row 2 to 1 only because of
             // its neighbours and is not reported.
             item("a")->setValue("indexInChannel", 100);  // a to the end
             ctx.deleteObject(item("x"));
             item("c")->setValue("title", "C!");
             addItem(ctx, item("b")->related("channel"), "y", 1);
             addItem(ctx, item("b")->related("channel"), "w", 50);
             item("e")->setRelated("channel", nullptr);
         },
         // before: a e b x c; after: y b c w a
         {"delete 0.3 x", "delete 0.1 e", "insert 0.0 y", "insert 0.3 w", "move 0.0 0.4 a", "update 0.4 c"}},
        {"a change outside the result reports nothing",
         [&](store::Context& ctx, auto item) {
             item("d")->setValue("title", "detached");
             vtest::okValue(ctx.fetchFirst("Channel", "guid", "c2"))->setValue("title", "other");
         },
         {}},
    };
    for (const auto& c : cases) {
        // Cleared for each case so that the lines belong to that case's edit alone.
        checker_->reports.clear();
        edit(c.edit);
        EXPECT_EQ(checker_->lines(), c.expected) << c.name;
        if (!c.expected.empty()) {
            ASSERT_GE(checker_->reports.size(), 2u);
            EXPECT_EQ(checker_->reports.front().kind, "will") << c.name;
            EXPECT_EQ(checker_->reports.back().kind, "did") << c.name;
        } else {
            // If nothing changed in the result, even the opening and closing reports of a batch
            // stay away.
            EXPECT_TRUE(checker_->reports.empty()) << c.name;
        }
    }
    EXPECT_EQ(strings(frc->fetchedObjects()), (Lines{"y", "b", "c", "w", "a"}));
}

TEST_F(FetchedResultsTest, ReportsSectionChanges) {
    auto frc = make("section");
    edit([&](store::Context& ctx, auto item) {
        // Before, A holds a, b and B holds c, d, e; after, B holds a, b, d, e and C holds c. A
        // goes with its old index 0 and C comes with its new index 1. c is only deleted from B,
        // since the new section brings it along, and a and b are only inserted into B, since the
        // deleted section took them away.
        item("c")->setValue("section", "C");
        item("a")->setValue("section", "B");
        item("b")->setValue("section", "B");
    });
    // Rows leaving a deleted section or entering an inserted one are reported against the section
    // that remains.
    EXPECT_EQ(checker_->lines(), (Lines{"delete section 0 A", "insert section 1 C", "delete 1.0 c",
                                        "insert 0.0 a", "insert 0.1 b"}));
    EXPECT_EQ(frc->sectionIndexTitles(), (Lines{"B", "C"}));
    ASSERT_EQ(frc->sections().size(), 2u);
    EXPECT_EQ(strings(frc->sections()[0]->objects()), (Lines{"a", "b", "d", "e"}));
}

TEST_F(FetchedResultsTest, MainContextSavesReportToo) {
    auto frc = make();
    auto b = vtest::okValue(main().fetchFirst("Item", "guid", "b"));
    b->setValue("title", "unsaved");
    EXPECT_TRUE(checker_->reports.empty()) << "unsaved changes report nothing";
    ASSERT_TRUE(main().save().ok());
    EXPECT_EQ(checker_->lines(), (Lines{"update 0.1 b"}));
    main().deleteObject(b);
    // The deletion was not saved, so rolling it back leaves the rows the controller already had,
    // and the list of lines does not grow.
    main().rollback();
    EXPECT_EQ(checker_->lines(), (Lines{"update 0.1 b"}))
        << "a rollback to the same content reports nothing new";

    // Index 99 would put a at the end. Without a delegate the controller does not follow the save
    // and keeps the order of its last update.
    frc->setDelegate({});
    edit([](store::Context&, auto item) { item("a")->setValue("indexInChannel", 99); });
    EXPECT_EQ(strings(frc->fetchedObjects()), (Lines{"a", "b", "c", "d", "e"})) << "no delegate: no tracking";
}

// Random edits reach combinations that the hand-written cases do not. After each round the result
// must equal a fresh fetch, while the checker follows the batches.
TEST_F(FetchedResultsTest, RandomBatchesApplyCleanly) {
    auto frc = make("section");
    // A fixed seed gives the same numbers on each run, so a failing round can be repeated.
    std::mt19937 random(12345);
    int next = 0;
    for (int round = 0; round < 60; ++round) {
        save([&](store::Context& ctx) {
            auto channel = vtest::okValue(ctx.fetchFirst("Channel", "guid", "c1"));
            auto items = vtest::okValue(ctx.fetch("Item", Predicate()));
            int operations = 1 + static_cast<int>(random() % 5);
            for (int k = 0; k < operations; ++k) {
                // All items are candidates, also those outside the channel. One deleted earlier in
                // the same save is still in the list, which is why the cases that edit or delete
                // it ask isDeleted first.
                auto pick = items.empty() ? nullptr : items[random() % items.size()];
                switch (random() % 6) {
                    case 0: {
                        auto item = addItem(ctx, channel, "n" + std::to_string(next++),
                                            static_cast<int>(random() % 50));
                        item->setValue("section", std::string(1, static_cast<char>('A' + random() % 4)));
                        // Added to the candidates so that a later operation in the same save can
                        // change, move or delete an item that was only just inserted.
                        items.push_back(item);
                        break;
                    }
                    case 1:
                        if (pick && !pick->isDeleted()) ctx.deleteObject(pick);
                        break;
                    case 2:
                        if (pick && !pick->isDeleted())
                            pick->setValue("indexInChannel", static_cast<int>(random() % 50));
                        break;
                    case 3:
                        if (pick && !pick->isDeleted())
                            pick->setValue("section", std::string(1, static_cast<char>('A' + random() % 4)));
                        break;
                    // Either way the pick may already be in that state, so some operations change
                    // nothing. Otherwise an existing item leaves the result or comes in without
                    // being deleted or inserted itself.
                    case 4:
                        if (pick && !pick->isDeleted())
                            pick->setRelated("channel", random() % 2 ? channel : nullptr);
                        break;
                    case 5:
                        // With three titles to choose from, a write sometimes repeats the current
                        // one and is no change.
                        if (pick && !pick->isDeleted())
                            pick->setValue("title", "t" + std::to_string(random() % 3));
                        break;
                }
            }
        });
        // A fatal assertion inside a helper only returns from that helper, so the loop has to stop
        // by itself.
        if (HasFatalFailure()) return;
        expectAsFetched(*frc, "round " + std::to_string(round));
    }
    // Rounds may leave the result as it was, so not all 60 give a batch; more than half must, or
    // the test would have proved little.
    EXPECT_GT(checker_->batches, 30);
}

// Changes the notification does not list object by object: each must still leave the result a fetch
// would give, and report the difference.
TEST_F(FetchedResultsTest, ChangesNotListedLeaveTheResultAFetchWouldGive) {
    // The predicate reads two attributes of the channel, so saving the channel alone can change
    // which items match, although no item is listed as changed. There is no section key, so all
    // rows share one section with an empty name.
    auto frc = store::FetchedResultsController::create(
        {.entityName = "Item",
         .predicate = Key("channel.guid") == "c1" && Key("channel.totalResults") != 7,
         .sortDescriptors = {{"indexInChannel"}}},
        stack_->mainContext());
    ASSERT_TRUE(frc->performFetch().ok());
    checker_ = std::make_shared<BatchChecker>(*frc);
    frc->setDelegate(checker_);
    // The main context holds both channels, so that merges list them with what changed.
    auto c1 = vtest::okValue(main().fetchFirst("Channel", "guid", "c1"));
    auto c2 = vtest::okValue(main().fetchFirst("Channel", "guid", "c2"));
    // Both lookups take the context as a parameter, so that an edit is made on the objects of the
    // context being saved.
    auto channel = [](store::Context& ctx, const char* guid) {
        return vtest::okValue(ctx.fetchFirst("Channel", "guid", guid));
    };
    auto item = [](store::Context& ctx, const char* guid) {
        return vtest::okValue(ctx.fetchFirst("Item", "guid", guid));
    };
    // As the cases run in order, each starts from the channels, items and rows that the previous
    // ones left.
    struct Case {
        const char* name;
        std::function<void()> change;
        Lines expected;
    };
    const Case cases[] = {
        {"a read attribute of the channel changes and every answer stays",
         [&] { save([&](store::Context& ctx) { channel(ctx, "c1")->setValue("totalResults", 5); }); },
         {}},
        {"a read attribute of the channel changes the answers",
         [&] { save([&](store::Context& ctx) { channel(ctx, "c1")->setValue("totalResults", 7); }); },
         {"delete section 0 "}},  // its rows go with it
        {"and back",
         [&] { save([&](store::Context& ctx) { channel(ctx, "c1")->setValue("totalResults", 0); }); },
         {"insert section 0 "}},
        {"another channel takes the guid: its items, never loaded here, come in",
         [&] {
             // This first save does not touch the result, since the guid of their channel is still
             // "c2". It only makes sure that the items exist before the guids change.
             save([&](store::Context& ctx) {
                 addItem(ctx, channel(ctx, "c2"), "f", 25);
                 addItem(ctx, channel(ctx, "c2"), "g", 45);
             });
             // The two guids change in one save, so a single batch takes out a to e and brings in
             // f and g. From here on the guid "c1" means the former c2, and the first channel is
             // found as "c3".
             save([&](store::Context& ctx) {
                 channel(ctx, "c1")->setValue("guid", "c3");
                 channel(ctx, "c2")->setValue("guid", "c1");
             });
         },
         {"delete 0.4 e", "delete 0.3 d", "delete 0.2 c", "delete 0.1 b", "delete 0.0 a", "insert 0.0 f",
          "insert 0.1 g"}},
        {"an item this context does not hold moves into the channel",
         [&] {
             // h is created under another channel first, so that the second save is a plain change
             // of its link. Its index 35 lies between f at 25 and g at 45, which gives row 1.
             save([&](store::Context& ctx) { addItem(ctx, addChannel(ctx, "c4"), "h", 35); });
             save([&](store::Context& ctx) { item(ctx, "h")->setRelated("channel", channel(ctx, "c1")); });
         },
         {"insert 0.1 h"}},
        {"an unsaved change of the main context is in the result after the next merge, and leaves it "
         "with the rollback",
         [&] {
             // The unsaved index alone reports nothing. The merge of an unrelated title brings the
             // result up to date, which moves g from row 2 to 0, and the rollback moves it back.
             vtest::okValue(main().fetchFirst("Item", "guid", "g"))->setValue("indexInChannel", 1);
             save([&](store::Context& ctx) { channel(ctx, "c3")->setValue("title", "elsewhere"); });
             main().rollback();
         },
         {"move 0.2 0.0 g", "move 0.0 0.2 g"}},
        {"changes missed without a delegate are caught up with the next change",
         [&] {
             // While no delegate is set, f goes from index 25 to 50 without a report. The checker
             // still has the old rows when it is attached again, so the next merge, itself
             // unrelated, must report the move it missed.
             frc->setDelegate({});
             save([&](store::Context& ctx) { item(ctx, "f")->setValue("indexInChannel", 50); });
             frc->setDelegate(checker_);
             save([&](store::Context& ctx) { channel(ctx, "c3")->setValue("title", "again"); });
         },
         {"move 0.0 0.2 f"}},
    };
    for (const auto& c : cases) {
        checker_->reports.clear();
        c.change();
        EXPECT_EQ(checker_->lines(), c.expected) << c.name;
        expectAsFetched(*frc, c.name);
    }
    EXPECT_TRUE(c1 && c2);
}

}  // namespace
