/*
 * Follows a store through its life: creation, background saves, invalidation, deletion and
 * replacement of its file. A background save queues a block, runs it with a background context,
 * merges the result into the main context and then calls the completion on the main queue; many
 * checks concern that order. Tests on the plain fixture drive the queues with runUntilIdle, while
 * the threaded ones use a real background thread and wait on the main run loop with a time limit.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <latch>

#include "StoreTestSupport.h"
#include "foundation/Bundle.h"
#include "store/StoreError.h"

namespace {

using store::Key;
using store::Predicate;
using namespace storetest;

using StackTest = StoreTest;

std::string journalMode(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr);
    std::string mode;
    // SQLite owns the text and frees it when the statement is finalized, so it is copied into the
    // string first.
    if (sqlite3_step(stmt) == SQLITE_ROW) mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return mode;
}

TEST_F(StackTest, DefaultConfigurationOpensUnderTheDataFolderInWALMode) {
    auto config = store::Stack::defaultConfiguration(makeModel());
    std::string folder = fnd::files::dataFolder();
    // The bundle name adds a folder level only when there is one; otherwise the store sits
    // directly in the data folder.
    if (!fnd::Bundle::main().bundleName().empty())
        folder = fnd::files::join(folder, fnd::Bundle::main().bundleName());
    EXPECT_EQ(config.storePath, fnd::files::join(folder, "Library.sqlite"));
    // A search from the end that may start only at position 0 is a prefix test: it gives 0 when
    // the path begins with home() and npos otherwise.
    EXPECT_EQ(config.storePath.rfind(home(), 0), 0u) << "inside the test's home";

    auto created = store::Stack::create(config);
    ASSERT_TRUE(created) << created.error()->localizedDescription();
    auto stack = created.value();
    EXPECT_TRUE(fnd::files::exists(config.storePath));
    EXPECT_EQ(journalMode(config.storePath), "wal");
    EXPECT_TRUE(stack->mainContext()->isMainContext());
    // This stack is a second one beside the fixture's own, so the test closes it itself.
    stack->invalidate();
    runUntilIdle();
}

// All parties append to one list, so the final comparison checks their relative order as well as
// the counts they see.
TEST_F(StackTest, TheMergeRunsBeforeTheSaveCompletion) {
    std::vector<std::string> events;
    struct Delegate : store::FetchedResultsControllerDelegate {
        std::vector<std::string>* events;
        void controllerDidChangeContent(store::FetchedResultsController& frc) override {
            events->push_back("controller sees " + std::to_string(frc.fetchedObjects().size()));
        }
    };
    auto delegate = std::make_shared<Delegate>();
    delegate->events = &events;
    auto frc = store::FetchedResultsController::create({.entityName = "Item",
                                                        .predicate = Key("channel.guid") == "c1",
                                                        .sortDescriptors = {{"indexInChannel"}}},
                                                       stack_->mainContext());
    frc->setDelegate(delegate);
    // The store is still empty, so the controller starts from no objects and reaches 3 only
    // through the merge.
    ASSERT_TRUE(frc->performFetch().ok());

    stack_->backgroundSave(
        [&](store::Context& ctx) {
            EXPECT_FALSE(ctx.isMainContext());
            auto channel = addChannel(ctx, "c1");
            for (int i = 0; i < 3; ++i) addItem(ctx, channel, std::to_string(i), i);
            events.push_back("block");
        },
        [&](bool saved, fnd::ErrorPtr error) {
            EXPECT_TRUE(saved);
            EXPECT_FALSE(error);
            events.push_back("completion sees " + std::to_string(vtest::okValue(
                                                      main().count("Item", Key("channel.guid") == "c1"))));
        });
    // Nothing has run the queues yet, so an entry here would mean that backgroundSave called the
    // block directly.
    EXPECT_TRUE(events.empty()) << "the block runs on the background queue, not inline";
    runUntilIdle();
    // The controller has its three objects before the completion runs, so a completion may rely on
    // the main context being up to date.
    EXPECT_EQ(events, (std::vector<std::string>{"block", "controller sees 3", "completion sees 3"}));

    // A block that changes nothing reports false without an error; a failed save reports false
    // with one.
    auto [saved, error] = save([](store::Context&) {});
    EXPECT_FALSE(saved) << "nothing to save";
    EXPECT_FALSE(error);
}

// The merge works property by property. The title has an unsaved local value and keeps it, while
// keywords, untouched here, takes the value saved in the background.
TEST_F(StackTest, MergeKeepsUnsavedPropertiesOfTheMainContext) {
    auto& ctx = main();
    auto a = addItem(ctx, nullptr, "a", 0);
    auto b = addItem(ctx, nullptr, "b", 1);
    ASSERT_TRUE(ctx.save().ok());
    // The cast gives access to the refreshed counter, which the generic object does not have.
    auto typed = std::dynamic_pointer_cast<Item>(a);

    a->setValue("title", "local");
    save([](store::Context& bg) {
        auto item = vtest::okValue(bg.fetchFirst("Item", "guid", "a"));
        item->setValue("title", "remote");
        item->setValue("keywords", "remote keywords");
        bg.deleteObject(vtest::okValue(bg.fetchFirst("Item", "guid", "b")));
    });
    EXPECT_EQ(a->stringValue("title"), "local");
    EXPECT_EQ(a->stringValue("keywords"), "remote keywords");
    // Two properties were changed in the background, but the object is told of the merge once.
    EXPECT_EQ(typed->refreshed, 1);
    EXPECT_TRUE(a->hasChanges());
    EXPECT_FALSE(b->isValid()) << "a row deleted in the background leaves the main context";
    EXPECT_EQ(b->context(), nullptr);
    EXPECT_EQ(b->stringValue("title"), "Title b") << "its last values stay readable";
    // An object that has left its context can still be called: a write is accepted without effect
    // on the store, and a relationship gives null.
    b->setValue("title", "ignored");
    EXPECT_EQ(b->related("channel"), nullptr);

    // This save must write the local title over the remote one without putting the old keywords
    // back.
    ASSERT_TRUE(ctx.save().ok());
    // Reading through a new stack shows what is in the file, not what the old context remembered.
    reopen();
    auto stored = vtest::okValue(main().fetchFirst("Item", "guid", "a"));
    EXPECT_EQ(stored->stringValue("title"), "local");
    EXPECT_EQ(stored->stringValue("keywords"), "remote keywords");
    EXPECT_EQ(vtest::okValue(main().count("Item", Predicate())), 1u);
}

// Covers the three sources of a notification, a merge, a save and a rollback, and checks for each
// the value that a property had before.
TEST_F(StackTest, ChangesTellWhatChangedFromWhatAndNameRowsTheyDoNotList) {
    auto& ctx = main();
    auto a = addItem(ctx, nullptr, "a", 0);
    addItem(ctx, nullptr, "b", 1);  // not held after the save
    ASSERT_TRUE(ctx.save().ok());
    std::vector<store::ChangeNotification> heard;
    // The observer is added after the first save, so the count of notifications starts at zero
    // with the merge below.
    auto token = ctx.addObserver(
        [&heard](store::Context&, const store::ChangeNotification& change) { heard.push_back(change); });
    // Each changed property of an updated object by name, with its value before.
    auto changed = [&heard](std::size_t object) {
        std::vector<std::string> out;
        const auto& note = heard.back();
        // The two lists run in parallel: entry i of changedProperties belongs to object i of
        // updated.
        EXPECT_EQ(note.changedProperties.size(), note.updated.size());
        const store::EntityDescription& entity = note.updated.at(object)->entity();
        for (const auto& p : note.changedProperties.at(object)) {
            // Property numbers cover the attributes first and then the relationships. With n
            // attributes, number n is therefore the first relationship, and subtracting n gives
            // its place in that list.
            std::size_t attributes = entity.attributes().size();
            out.push_back((p.property < attributes ? entity.attributes()[p.property].name()
                                                   : entity.relationships()[p.property - attributes].name()) +
                          "=" + (p.before.isAbsent() ? "nil" : p.before.stringValue()));
        }
        return out;
    };
    const int item = ctx.model().entity("Item")->index();

    // Both rows change in one save, so a single notification carries a in its list and b only as
    // an entity index.
    save([](store::Context& bg) {
        auto remote = vtest::okValue(bg.fetchFirst("Item", "guid", "a"));
        remote->setValue("title", "remote");
        remote->setValue("indexInChannel", 5);
        vtest::okValue(bg.fetchFirst("Item", "guid", "b"))->setValue("title", "unseen");
    });
    ASSERT_EQ(heard.size(), 1u);
    ASSERT_EQ(heard.back().updated.size(), 1u);
    EXPECT_EQ(changed(0), (std::vector<std::string>{"title=Title a", "indexInChannel=0"})) << "a merge";
    EXPECT_EQ(heard.back().unlistedEntityIndexes, std::vector<int>{item}) << "b is not held here";

    auto c9 = addChannel(ctx, "c9");
    a->setRelated("channel", c9);
    a->setValue("title", "local");
    ASSERT_TRUE(ctx.save().ok());
    ASSERT_EQ(heard.size(), 2u);
    // The new channel was inserted in the same save, so a is the only updated object.
    ASSERT_EQ(heard.back().updated.size(), 1u);
    // The title's earlier value is "remote", which came in with the merge, and not the "Title a"
    // that the object was created with.
    EXPECT_EQ(changed(0), (std::vector<std::string>{"title=remote", "channel=nil"})) << "a save";
    EXPECT_TRUE(heard.back().unlistedEntityIndexes.empty());

    // The rollback drops this nil and restores c9. The value before is thus the one thrown away,
    // not the stored one.
    a->setRelated("channel", nullptr);
    ctx.rollback();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(changed(0), (std::vector<std::string>{"channel=nil"})) << "a rollback, from the dropped value";
    EXPECT_EQ(a->related("channel"), c9);

    save([](store::Context& bg) {
        vtest::okValue(bg.fetchFirst("Channel", "guid", "c9"))->setValue("title", "t");
    });
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(changed(0), (std::vector<std::string>{"title=Channel c9"})) << "the channel is held through a";
    // The channel was never fetched by itself, but being reachable from a is enough to have it
    // listed as updated.
    EXPECT_TRUE(heard.back().unlistedEntityIndexes.empty());
}

// Sends one save before the invalidation and two requests after it. None may run its block, yet
// each must still call its completion with the same error.
TEST_F(StackTest, InvalidationWhileABlockIsQueued) {
    auto a = addItem(main(), nullptr, "a", 0);
    ASSERT_TRUE(main().save().ok());
    bool ran = false;
    std::vector<std::string> errors;
    auto record = [&](bool saved, fnd::ErrorPtr error) {
        EXPECT_FALSE(saved);
        // Inside a lambda this assertion leaves only the lambda, which is enough to protect the
        // dereference below.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), store::StoreError::Invalidated);
        errors.push_back(error->localizedDescription());
    };
    stack_->backgroundSave([&](store::Context&) { ran = true; }, record);
    stack_->invalidate();
    stack_->backgroundSave([&](store::Context&) { ran = true; }, record);
    stack_->deleteAllData(record);
    // Even the requests refused at once must not call back before the main queue runs.
    EXPECT_TRUE(errors.empty()) << "completions run on the main queue";
    runUntilIdle();
    EXPECT_FALSE(ran);
    EXPECT_EQ(errors,
              (std::vector<std::string>{"store invalidated", "store invalidated", "store invalidated"}));

    EXPECT_TRUE(stack_->isInvalidated());
    EXPECT_FALSE(a->isValid());
    EXPECT_EQ(a->context(), nullptr);
    EXPECT_EQ(a->stringValue("guid"), "a");
    // The waiting form has no completion, so it hands the same error back in its result.
    auto saved = stack_->backgroundSaveAndWait([&](store::Context&) { ran = true; });
    EXPECT_FALSE(ran);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error()->localizedDescription(), "store invalidated");
    // The main context can still be called after invalidation, but fetches and counts fail and an
    // insert gives null.
    EXPECT_FALSE(stack_->mainContext()->fetch("Item", Predicate()));
    EXPECT_FALSE(stack_->mainContext()->count("Item", Predicate())) << "a failure is never a count of 0";
    EXPECT_EQ(stack_->mainContext()->insert("Item"), nullptr);
}

TEST_F(StackTest, DeleteAllDataEmptiesEveryEntity) {
    auto channel = addChannel(main(), "c1");
    auto item = addItem(main(), channel, "a", 0);
    ASSERT_TRUE(main().save().ok());
    // The optional tells a completion that never came (empty) from one that reported false.
    std::optional<bool> done;
    stack_->deleteAllData([&](bool saved, fnd::ErrorPtr error) {
        EXPECT_FALSE(error);
        // The count is taken inside the completion, so the rows must already be gone when it is
        // called.
        EXPECT_EQ(vtest::okValue(main().count("Item", Predicate())), 0u);
        done = saved;
    });
    runUntilIdle();
    EXPECT_EQ(done, true);
    EXPECT_FALSE(item->isValid());
    EXPECT_FALSE(channel->isValid());
    EXPECT_EQ(vtest::okValue(main().count("Channel", Predicate())), 0u);
    // New rows never reuse the keys of deleted ones while the stack lives.
    EXPECT_GT(addItem(main(), nullptr, "b", 0)->objectID(), item->objectID());
}

// Two rows with the same itemID in one save make SQLite refuse it, and neither may remain.
TEST_F(StackTest, AFailedBackgroundSaveIsRolledBack) {
    auto [saved, error] = save([&](store::Context& ctx) {
        addItem(ctx, nullptr, "a", 0)->setValue("itemID", "dup");
        addItem(ctx, nullptr, "b", 0)->setValue("itemID", "dup");
    });
    EXPECT_FALSE(saved);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), store::StoreError::SQLite);
    // The earlier variables are assigned again through tie. Had the two refused rows stayed
    // pending, this save would fail on them as well.
    std::tie(saved, error) = save([&](store::Context& ctx) {
        EXPECT_FALSE(ctx.hasChanges()) << "the next block starts clean";
        addItem(ctx, nullptr, "c", 0);
    });
    EXPECT_TRUE(saved);
    EXPECT_FALSE(error);
    // Finding only c shows that the failed save left no part of itself in the store.
    EXPECT_EQ(strings(vtest::okValue(main().fetch("Item", Predicate()))), std::vector<std::string>{"c"});
}

TEST_F(StackTest, DeleteStoreFileRemovesTheStoreAndItsJournals) {
    // A committed row makes sure that there is something in the journal files before they are
    // expected to exist.
    save([&](store::Context& ctx) { addItem(ctx, nullptr, "a", 0); });
    for (const char* suffix : {"", "-wal", "-shm"}) ASSERT_TRUE(fnd::files::exists(path_ + suffix)) << suffix;
    EXPECT_TRUE(stack_->deleteStoreFile().ok());  // invalidates the live stack first
    EXPECT_TRUE(stack_->isInvalidated());
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(fnd::files::exists(path_ + suffix)) << suffix;
    runUntilIdle();

    // Journals are removed only with their store; a missing store is nothing to do.
    EXPECT_TRUE(fnd::files::writeAtomically(path_ + "-wal", "x"));
    // With no store file at the path, the call succeeds and leaves the lone -wal file where it is.
    EXPECT_TRUE(store::Stack::deleteStoreFiles(path_).ok());
    EXPECT_TRUE(fnd::files::exists(path_ + "-wal"));
    // Now the store file exists too, so all three go. Their content is a single letter, so removal
    // does not depend on a readable database.
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_TRUE(fnd::files::writeAtomically(path_ + suffix, "x"));
    EXPECT_TRUE(store::Stack::deleteStoreFiles(path_).ok());
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(fnd::files::exists(path_ + suffix)) << suffix;
}

// Both the version and the schema decide whether the file is kept; a difference in either one
// starts an empty store.
TEST_F(StackTest, ReopeningAfterAModelChangeRecreatesTheStore) {
    save([&](store::Context& ctx) { addItem(ctx, nullptr, "a", 0); });
    reopen(makeModel(1));
    EXPECT_EQ(vtest::okValue(main().count("Item", Predicate())), 1u) << "same model: the rows stay";
    reopen(makeModel(2));
    EXPECT_EQ(vtest::okValue(main().count("Item", Predicate())), 0u) << "another version: a new store";
    // A new row is needed here, or the count of 0 after the next reopening would prove nothing.
    save([&](store::Context& ctx) { addItem(ctx, nullptr, "b", 0); });
    reopen(makeModel(2, true));
    EXPECT_EQ(vtest::okValue(main().count("Item", Predicate())), 0u)
        << "same version, other schema: a new store";
    // Saving a value for the property that only the new schema has shows that the tables were
    // rebuilt and not merely emptied.
    auto item = addItem(main(), nullptr, "c", 0);
    item->setValue("extra", "x");
    EXPECT_TRUE(main().save().ok());
}

TEST_F(StackTest, AFileThatIsNotADatabaseIsReplaced) {
    // The live stack must let go of the path before its files are removed and a different one is
    // written there.
    stack_->invalidate();
    runUntilIdle();
    EXPECT_TRUE(store::Stack::deleteStoreFiles(path_).ok());
    // A SQLite database starts with a fixed header text, which 4096 letters z do not contain, so
    // this cannot be opened as one.
    EXPECT_TRUE(fnd::files::writeAtomically(path_, std::string(4096, 'z')));
    stack_ = open(makeModel());
    ASSERT_TRUE(stack_);
    // A save and a count show that the replacement is a working store, not just that opening
    // succeeded.
    addItem(main(), nullptr, "a", 0);
    EXPECT_TRUE(main().save().ok());
    EXPECT_EQ(vtest::okValue(main().count("Item", Predicate())), 1u);
}

// Runs background blocks on a thread other than the main one. The blocks and completions capture
// locals by reference, so each test has to see them finished before it returns.
class ThreadedStackTest : public StoreTest {
  protected:
    ThreadedStackTest() : StoreTest(vtest::Queues::Threaded) {}
};

TEST_F(ThreadedStackTest, SaveAndWaitFromTheMainThreadReturnsAndMergesLater) {
    // The channel is saved first because the background blocks find it in the store by its guid.
    auto channel = addChannel(main(), "c1");
    ASSERT_TRUE(main().save().ok());
    bool completed = false;
    // A queued save ahead of the waiting one.
    stack_->backgroundSave(
        [&](store::Context& ctx) {
            addItem(ctx, vtest::okValue(ctx.fetchFirst("Channel", "guid", "c1")), "a", 0);
        },
        [&](bool saved, fnd::ErrorPtr) { completed = saved; });
    // The main thread is blocked during this call, so the save must finish without needing the
    // main queue; otherwise neither side could go on.
    auto saved = stack_->backgroundSaveAndWait([&](store::Context& ctx) {
        EXPECT_FALSE(fnd::isMainThread());
        EXPECT_EQ(vtest::okValue(ctx.count("Item", Predicate())), 1u)
            << "blocks run one after the other, in order";
        vtest::okValue(ctx.fetchFirst("Channel", "guid", "c1"))->setValue("title", "renamed");
    });
    ASSERT_TRUE(saved.ok());
    EXPECT_TRUE(saved.value());
    EXPECT_EQ(channel->stringValue("title"), "Channel c1") << "the merge waits for the main queue";
    // The completion belongs to the first save and the new title to the second, so both are
    // awaited. The limit turns a lost callback into a failure instead of a hang.
    ASSERT_TRUE(
        loop().runUntil([&] { return completed && channel->stringValue("title") == "renamed"; }, 10.0));
    EXPECT_EQ(vtest::okValue(main().count("Item", Predicate())), 1u);
}

// Each round queues 50 background inserts and saves one row on the main thread at once, so both
// contexts write to the same file during overlapping periods.
TEST_F(ThreadedStackTest, MainSavesAndBackgroundSavesDoNotCollide) {
    constexpr int kBlocks = 20;
    int completed = 0;
    std::vector<fnd::ErrorPtr> errors;
    for (int block = 0; block < kBlocks; ++block) {
        // The block number is captured by value because the loop has moved on by the time the
        // block runs.
        stack_->backgroundSave(
            [this, block](store::Context& ctx) {
                for (int i = 0; i < 50; ++i)
                    addItem(ctx, nullptr, "bg" + std::to_string(block) + "-" + std::to_string(i), i);
            },
            [&](bool saved, fnd::ErrorPtr error) {
                // Completions run on the main queue and the saves below on the main thread, so the
                // list and the counter need no lock.
                if (error || !saved) errors.push_back(error);
                ++completed;
            });
        addItem(main(), nullptr, "main" + std::to_string(block), block);
        if (auto saved = main().save(); !saved) errors.push_back(saved.error());
    }
    ASSERT_TRUE(loop().runUntil([&] { return completed == kBlocks; }, 30.0));
    EXPECT_TRUE(errors.empty());
    // Each of the 20 rounds adds 50 rows and 1 more, which makes 1020; fewer would mean that a
    // save was lost.
    EXPECT_EQ(vtest::okValue(main().count("Item", Predicate())), static_cast<std::size_t>(kBlocks * 51));
}

TEST_F(ThreadedStackTest, DeletingTheStoreFileWaitsForTheBackgroundConnectionToClose) {
    // A store reopened at the same path must not meet the old connection's late checkpoint.
    std::atomic<bool> entered{false};
    // The latch keeps the block, and with it the background connection, busy until the main thread
    // lets it go.
    std::latch release(1);
    stack_->backgroundSave(
        [&](store::Context& ctx) {
            addItem(ctx, nullptr, "busy", 0);
            entered = true;
            // The flag alone does not wake a sleeping run loop, so this makes the wait below look
            // at its condition again.
            fnd::RunLoop::main().wakeUp();
            // Holds the queue until the invalidation has queued the close behind this save.
            release.wait();
        },
        nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return entered.load(); }, 10.0));
    // The file must be seen open first, or the same check after the deletion would prove nothing.
    ASSERT_TRUE(processHasOpen(path_));
    stack_->invalidate();
    // The release has to come before the deletion. Deleting waits for the background connection to
    // close, and that cannot happen while the block still holds the queue.
    release.count_down();
    EXPECT_TRUE(stack_->deleteStoreFile().ok());
    EXPECT_FALSE(processHasOpen(path_)) << "the background connection was still open when its files went";
    runUntilIdle();
}

}  // namespace
