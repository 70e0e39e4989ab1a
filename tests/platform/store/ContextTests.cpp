/*
 * Exercises a store context from insert to save: typed attributes, change tracking, rollback,
 * fetches that mix stored rows with unsaved edits, relationships, delete rules and observers. Most
 * tests work in the main context that main() returns. The save() helper writes through another
 * context, whose changes are then merged into the main one. Reopening the stack drops whatever was
 * not saved, so a check after it sees what reached the store, while a check before it may be
 * answered by objects still in memory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "StoreTestSupport.h"

#include "foundation/Archive.h"
#include "store/StoreError.h"

namespace {

using store::Key;
using store::Predicate;
using namespace storetest;

using ContextTest = StoreTest;

// While anyone holds a row's object, a fetch, a lookup by ID and a relationship must all lead to
// that same object. The pointer comparisons below check identity, not equal content.
TEST_F(ContextTest, OneObjectPerRowAndTypedObjectsFromTheFactory) {
    auto& ctx = main();
    auto channel = addChannel(ctx, "c1");
    auto inserted = addItem(ctx, channel, "a", 0);
    auto typed = std::dynamic_pointer_cast<Item>(inserted);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->awakenedFromInsert, 1);
    EXPECT_EQ(typed->title(), "Title a");
    ASSERT_TRUE(ctx.save().ok());

    EXPECT_EQ(vtest::okValue(ctx.fetchFirst("Item", "guid", "a")), inserted);
    EXPECT_EQ(ctx.objectWithID("Item", inserted->objectID()), inserted);
    EXPECT_EQ(inserted->related("channel"), channel);
    EXPECT_EQ(inserted->context().get(), &ctx);

    // A row fetched afresh (nothing holds it) comes back as a new object of the entity's class.
    auto key = inserted->objectID();
    // Both pointers own the same object, so both have to go. One left behind would keep it alive,
    // and the lookup by key would return it instead of building a new object from the row.
    inserted.reset();
    typed.reset();
    auto again = ctx.objectWithID("Item", key);
    ASSERT_TRUE(std::dynamic_pointer_cast<Item>(again));
    EXPECT_EQ(again->stringValue("title"), "Title a");
    EXPECT_EQ(again->int32Value("indexInChannel"), 0);
}

TEST_F(ContextTest, AttributesRoundTripThroughTheStore) {
    // The audioTracks value below contains an Error object, which is archived through this pair of
    // functions: the first turns it into a dictionary of domain and code, the second rebuilds it
    // from those two fields.
    fnd::archive::registerClass<fnd::Error>(
        "NSError",
        [](const fnd::Error& e) {
            return fnd::Value::dictionary({{"domain", e.domain()}, {"code", e.code()}});
        },
        [](const fnd::Value& f) {
            return std::const_pointer_cast<fnd::Error>(
                fnd::Error::make(f["domain"].stringValue(), f["code"].intValue()));
        });
    auto [saved, error] = save([&](store::Context& ctx) {
        auto item = addItem(ctx, nullptr, "a", 3);
        // The values are picked to show a lossy path. 9000000000 does not fit in 32 bits, 4.25 and
        // the half second are exact in binary, and the bytes include 0 and 255, which text
        // handling would tend to damage.
        item->setValue("bookmark", 9000000000LL);
        item->setValue("rating", 4.25);
        item->setValue("isInWatchlist", true);
        item->setValue("pubDate", fnd::Date(1765000000.5));
        item->setValue("thumbnailsData", fnd::Bytes{0, 1, 2, 255});
        item->setValue(
            "audioTracks",
            fnd::Value::array({fnd::Value::dictionary({{"language", "sv"}}),
                               fnd::Value(std::const_pointer_cast<fnd::Error>(fnd::Error::make("D", 7)))}));
        item->setValue("keywords", "");
    });
    ASSERT_TRUE(saved);
    ASSERT_FALSE(error);
    // Reading through a new stack makes the values come from the store and not from an object that
    // is still in memory.
    reopen();
    auto item = vtest::okValue(main().fetchFirst("Item", "guid", "a"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->int32Value("indexInChannel"), 3);
    EXPECT_EQ(item->int64Value("bookmark"), 9000000000LL);
    EXPECT_DOUBLE_EQ(item->doubleValue("rating"), 4.25);
    EXPECT_TRUE(item->boolValue("isInWatchlist"));
    EXPECT_EQ(item->dateValue("pubDate"), fnd::Date(1765000000.5));
    EXPECT_EQ(item->dataValue("thumbnailsData"), (fnd::Bytes{0, 1, 2, 255}));
    fnd::Value tracks = item->value("audioTracks");
    ASSERT_EQ(tracks.count(), 2u);
    EXPECT_EQ(tracks[0]["language"].stringValue(), "sv");
    auto archived = tracks[1].object<fnd::Error>();
    ASSERT_TRUE(archived);
    EXPECT_EQ(archived->code(), 7);
    // An empty string and no value are different states and both must survive storage: keywords
    // was set to "", while category was left unset and reads back as nullopt.
    EXPECT_EQ(item->optionalString("keywords"), "");
    EXPECT_EQ(item->optionalString("category"), std::nullopt);
    EXPECT_TRUE(item->isNil("category"));
    // The class was registered by name through a free function, not on the fixture, so it is taken
    // out again by the same name.
    fnd::archive::unregisterClass("NSError");
}

// A write counts as a change only if the value differs, and an object is listed as inserted,
// updated or deleted, whichever applies. Rollback has to undo all three kinds at once.
TEST_F(ContextTest, TracksChangesAndRollsThemBack) {
    auto& ctx = main();
    auto a = addItem(ctx, nullptr, "a", 0);
    auto b = addItem(ctx, nullptr, "b", 1);
    ASSERT_TRUE(ctx.save().ok());
    EXPECT_FALSE(ctx.hasChanges());

    a->setValue("title", "Title a");  // the same value: no change
    EXPECT_FALSE(a->hasChanges());
    a->setValue("title", "New");
    a->clearValue("keywords");  // already nil: no change
    EXPECT_TRUE(a->isUpdated());
    // Only title is listed: clearing keywords, which was nil already, left no entry.
    EXPECT_EQ(a->changedValues(), (fnd::Dictionary{{"title", "New"}}));
    ctx.deleteObject(b);
    auto c = addItem(ctx, nullptr, "c", 2);
    EXPECT_EQ(ctx.updatedObjects(), std::vector<std::shared_ptr<store::Object>>{a});
    EXPECT_EQ(ctx.deletedObjects(), std::vector<std::shared_ptr<store::Object>>{b});
    EXPECT_EQ(ctx.insertedObjects(), std::vector<std::shared_ptr<store::Object>>{c});

    // Each object goes back to its last saved state: a regains its stored title, b is no longer
    // deleted, and c, which had no saved state, becomes invalid.
    ctx.rollback();
    EXPECT_FALSE(ctx.hasChanges());
    EXPECT_EQ(a->stringValue("title"), "Title a");
    EXPECT_FALSE(b->isDeleted());
    EXPECT_TRUE(b->isValid());
    EXPECT_FALSE(c->isValid());
    EXPECT_EQ(strings(vtest::okValue(ctx.fetch("Item", Predicate(), {{"guid"}}))),
              (std::vector<std::string>{"a", "b"}));

    // Deleting an inserted object simply forgets it.
    auto d = addItem(ctx, nullptr, "d", 3);
    // No row exists for d yet, so there is nothing for a save to delete and the context is left
    // without changes. The later write to the invalid object must not make the context dirty
    // again.
    ctx.deleteObject(d);
    EXPECT_FALSE(ctx.hasChanges());
    EXPECT_FALSE(d->isValid());
    d->setValue("title", "ignored");
    EXPECT_FALSE(ctx.hasChanges());
}

TEST_F(ContextTest, AValueIsSetThroughAnAttributeDescriptionOfItsOwnEntityOnly) {
    auto& ctx = main();
    auto a = addItem(ctx, nullptr, "a", 0);
    ASSERT_TRUE(ctx.save().ok());
    // The description names the attribute directly, with the same effect as the key string: one
    // changed value under "title".
    a->setValue(*a->entity().attribute("title"), "New");
    EXPECT_EQ(a->changedValues(), (fnd::Dictionary{{"title", "New"}}));
    // The channel's guid has the index of the item's key: refused, and the key stays.
    a->setValue(*ctx.model().entity("Channel")->attribute("guid"), "other");
    // Both checks are needed: the first shows that the key kept its value, the second that the
    // refused write left no entry among the changes.
    EXPECT_EQ(a->stringValue("itemID"), "none-a");
    EXPECT_EQ(a->changedValues(), (fnd::Dictionary{{"title", "New"}}));
}

// A value the caller keeps is copied; a temporary or moved one is taken over. Either way the object
// holds the attribute's own form, and a value it cannot hold leaves the attribute as it was.
TEST_F(ContextTest, SetValueCopiesWhatTheCallerKeepsAndTakesOverTemporaries) {
    // Each case is written in three ways: from a variable the caller keeps, from a moved value,
    // and through the attribute's description with a temporary. All three must end in the same
    // stored form.
    auto& ctx = main();
    auto a = addItem(ctx, nullptr, "a", 0);
    const fnd::Bytes thumbnails(300, 7);
    // value is what the caller passes and stored is what the attribute must then hold. For example
    // 42 becomes the text "42", the text "raw" becomes three bytes, and 12.7 in an integer
    // attribute becomes 12, cut off and not rounded to 13.
    struct Case {
        const char* key;
        fnd::Value value;
        fnd::Value stored;
    };
    const Case cases[] = {
        {"title", std::string(100, 'x'), std::string(100, 'x')},
        {"title", 42, "42"},
        {"thumbnailsData", thumbnails, thumbnails},
        {"thumbnailsData", "raw", fnd::Bytes{'r', 'a', 'w'}},
        {"pubDate", fnd::Date(1765000000.0), fnd::Date(1765000000.0)},
        {"audioTracks", fnd::Value::array({"en", "sv"}), fnd::Value::array({"en", "sv"})},
        {"bookmark", 12.7, 12},
    };
    for (const auto& c : cases) {
        fnd::Value kept = c.value;
        a->setValue(c.key, kept);
        EXPECT_EQ(kept, c.value) << c.key << ": the caller's value is left as it was";
        EXPECT_EQ(a->value(c.key), c.stored) << c.key;
        // Clearing between the writes keeps a later check from passing on the value that an
        // earlier write left behind.
        a->clearValue(c.key);
        fnd::Value moved = c.value;
        a->setValue(c.key, std::move(moved));
        EXPECT_EQ(a->value(c.key), c.stored) << c.key;
        // The type is checked by itself, so the test does not depend on how Value compares across
        // types.
        EXPECT_EQ(a->value(c.key).type(), c.stored.type()) << c.key;
        a->clearValue(c.key);
        // No clear follows this write, so the last case for each key stays in place. For
        // thumbnailsData that is "raw", which is why the save at the end is expected to hold those
        // three bytes.
        a->setValue(*a->entity().attribute(c.key), fnd::Value(c.value));
        EXPECT_EQ(a->value(c.key), c.stored) << c.key << " through its description";
    }
    a->setValue("title", "Kept");
    // An array has no text form for title, so the write is refused even though the value was moved
    // in, and "Kept" stays.
    fnd::Value refused = fnd::Value::array({1});
    a->setValue("title", std::move(refused));
    EXPECT_EQ(a->stringValue("title"), "Kept");
    ASSERT_TRUE(ctx.save().ok());
    EXPECT_EQ(vtest::okValue(ctx.fetchFirst("Item", "guid", "a"))->dataValue("thumbnailsData"),
              (fnd::Bytes{'r', 'a', 'w'}));
}

// Objects that outlive their context's use (deleted and saved, rolled back, or of a stack that was
// invalidated and let go) keep their values and ignore writes.
TEST_F(ContextTest, WritesToObjectsNoLongerInTheirContextAreIgnored) {
    // Three objects leave their context by different routes: one by a saved deletion, one by
    // rollback of its insert, and one only when the whole stack goes away. The deletion is saved
    // before the third insert, so the rollback touches only rolledBack.
    auto& ctx = main();
    auto deleted = addItem(ctx, nullptr, "deleted", 0);
    auto kept = addItem(ctx, nullptr, "kept", 1);
    ASSERT_TRUE(ctx.save().ok());
    ctx.deleteObject(deleted);
    ASSERT_TRUE(ctx.save().ok());
    auto rolledBack = addItem(ctx, nullptr, "rolledBack", 2);
    ctx.rollback();

    const std::vector<std::shared_ptr<store::Object>> gone = {deleted, rolledBack};
    for (const auto& o : gone) {
        o->setValue("title", "ignored");
        o->setValue(*o->entity().attribute("title"), "ignored");
        // addItem gives the title "Title " plus the guid, so this one comparison shows that both
        // attributes can still be read and that neither write got through.
        EXPECT_EQ(o->stringValue("title"), "Title " + o->stringValue("guid"));
    }
    EXPECT_FALSE(ctx.hasChanges());

    stack_->invalidate();
    runUntilIdle();
    stack_.reset();  // the contexts go with it; the objects stay
    // kept joins the other two now, because its row is still stored but its context is gone.
    for (const auto& o : {deleted, rolledBack, kept}) {
        EXPECT_FALSE(o->isValid());
        o->setValue("title", "ignored");
        // entity() is called after the stack has been let go, so an object must be able to reach
        // its description without its context.
        o->setValue(*o->entity().attribute("guid"), "ignored");
        EXPECT_FALSE(o->hasChanges());
    }
    EXPECT_EQ(kept->stringValue("title"), "Title kept");
    EXPECT_EQ(kept->stringValue("guid"), "kept");
}

// A fetch has to answer as if the pending changes were already stored. Rows are edited so that
// they change place, leave the predicate, disappear or come in, and the same request is then
// repeated before and after the save.
TEST_F(ContextTest, FetchesSeeUnsavedChanges) {
    auto& ctx = main();
    auto c1 = addChannel(ctx, "c1");
    auto c2 = addChannel(ctx, "c2");
    for (int i = 0; i < 4; ++i) addItem(ctx, c1, std::string(1, static_cast<char>('a' + i)), i);
    ASSERT_TRUE(ctx.save().ok());
    const store::FetchRequest inC1{.entityName = "Item",
                                   .predicate = Key("channel.guid") == "c1",
                                   .sortDescriptors = {{"indexInChannel"}}};

    // The stored order in c1 is a, b, c, d with indexes 0 to 3. After the edits a is deleted, d
    // belongs to c2, b has index 10 and e has -1, which leaves e, c, b.
    auto b = vtest::okValue(ctx.fetchFirst("Item", "guid", "b"));
    auto d = vtest::okValue(ctx.fetchFirst("Item", "guid", "d"));
    b->setValue("indexInChannel", 10);  // moves to the end
    d->setRelated("channel", c2);       // leaves c1
    ctx.deleteObject(vtest::okValue(ctx.fetchFirst("Item", "guid", "a")));
    addItem(ctx, c1, "e", -1);  // inserted first
    EXPECT_EQ(strings(vtest::okValue(ctx.fetch(inC1))), (std::vector<std::string>{"e", "c", "b"}));
    EXPECT_EQ(vtest::okValue(ctx.count("Item", Key("channel.guid") == "c1")), 3u);
    // Limit and offset must apply after the unsaved changes are merged in. Skipping one row of e,
    // c, b gives c; skipping one of the stored rows a, b, c, d would give b.
    EXPECT_EQ(strings(vtest::okValue(ctx.fetch({.entityName = "Item",
                                                .predicate = inC1.predicate,
                                                .sortDescriptors = inC1.sortDescriptors,
                                                .fetchLimit = 1,
                                                .fetchOffset = 1}))),
              std::vector<std::string>{"c"});

    // A to-one relationship compares with an object.
    EXPECT_EQ(strings(vtest::okValue(ctx.fetch("Item", Key("channel") == fnd::Value(c2)))),
              std::vector<std::string>{"d"});
    // Four match: e, c and b in c1 and d in c2. The deleted a does not count.
    EXPECT_EQ(vtest::okValue(ctx.count("Item", Key("channel").in({fnd::Value(c1), fnd::Value(c2)}))), 4u);

    // A related object's unsaved change moves rows in and out.
    c2->setValue("guid", "c1");
    EXPECT_EQ(strings(vtest::okValue(ctx.fetch(inC1))), (std::vector<std::string>{"e", "c", "d", "b"}));

    ASSERT_TRUE(ctx.save().ok());
    EXPECT_EQ(strings(vtest::okValue(ctx.fetch(inC1))), (std::vector<std::string>{"e", "c", "d", "b"}));
    // Both channels now have the guid "c1", but a comparison with the object goes by identity, so
    // only d is found.
    EXPECT_EQ(strings(vtest::okValue(ctx.fetch("Item", Key("channel") == fnd::Value(c2)))),
              std::vector<std::string>{"d"});
}

// The same orders are expected twice: first while the rows exist only as unsaved objects, then
// once they are stored. A difference between the two rounds means that sorting in memory and
// sorting in the store disagree.
TEST_F(ContextTest, SortsOnSeveralKeysWithStableTies) {
    auto& ctx = main();
    struct Row {
        const char* guid;
        const char* category;
        fnd::Value rating;
        const char* title;
    };
    // Item e has no rating, which puts a nil among the numbers. The rows are inserted from a to f,
    // and that order decides ties.
    const Row rows[] = {{"a", "x", 1, "b"}, {"b", "y", 2, "B"},  {"c", "x", 2, "a"},
                        {"d", "y", 2, "é"}, {"e", "x", {}, "E"}, {"f", "y", 1, "c"}};
    int i = 0;
    for (const auto& r : rows) {
        auto item = addItem(ctx, nullptr, r.guid, i++);
        item->setValue("category", r.category);
        item->setValue("rating", r.rating);
        item->setValue("title", r.title);
    }
    struct Case {
        std::vector<store::SortDescriptor> sort;
        std::vector<std::string> expected;
    };
    // Descending order is not the ascending one reversed: b, c and d tie at 2 and stay in
    // insertion order, and the nil of e goes last. In the folded case B comes before b although b
    // was inserted first, so insertion order does not decide between them.
    const Case cases[] = {
        {{{"category"}, {"rating", false}}, {"c", "a", "e", "b", "d", "f"}},
        {{{"rating"}}, {"e", "a", "f", "b", "c", "d"}},  // nil first, ties in insertion order
        {{{"rating", false}}, {"b", "c", "d", "a", "f", "e"}},
        {{{"title"}}, {"b", "e", "c", "a", "f", "d"}},              // bytewise: B E a b c é
        {{{"title", true, true}}, {"c", "b", "a", "f", "e", "d"}},  // folded: a B b c E é
    };
    for (bool saved : {false, true}) {
        if (saved) {
            ASSERT_TRUE(ctx.save().ok());
        }
        for (const auto& c : cases) {
            EXPECT_EQ(strings(vtest::okValue(ctx.fetch("Item", Predicate(), c.sort))), c.expected)
                << (saved ? "stored" : "unsaved") << " by " << c.sort.front().keyPath;
        }
    }
}

// The channel's ordered items and each item's channel are two sides of one relationship. A change
// made on either side must show on the other at once, without a save.
TEST_F(ContextTest, OrderedToManyKeepsTheInverseInStep) {
    auto& ctx = main();
    auto channel = addChannel(ctx, "c1");
    auto other = addChannel(ctx, "c2");
    auto a = addItem(ctx, nullptr, "a", 0);
    auto b = addItem(ctx, nullptr, "b", 0);
    auto c = addItem(ctx, nullptr, "c", 0);
    auto d = addItem(ctx, nullptr, "d", 0);
    auto order = [&](const std::shared_ptr<store::Object>& owner) {
        return strings(owner->relatedObjects("items"));
    };
    using V = std::vector<std::string>;

    channel->addRelatedObject("items", a);
    channel->addRelatedObject("items", b);
    // Set from the item's side, which puts c at the end of the channel's list.
    c->setRelated("channel", channel);
    channel->addRelatedObject("items", a);  // already there: keeps its place
    EXPECT_EQ(order(channel), (V{"a", "b", "c"}));
    EXPECT_EQ(a->related("channel"), channel);

    channel->insertRelatedObject("items", d, 1);
    EXPECT_EQ(order(channel), (V{"a", "d", "b", "c"}));
    channel->insertRelatedObject("items", c, 0);  // moves an existing member
    EXPECT_EQ(order(channel), (V{"c", "a", "d", "b"}));
    // Index 1 holds a at this point, so a leaves the list and its own channel becomes nil.
    channel->removeRelatedObjectAt("items", 1);
    EXPECT_EQ(order(channel), (V{"c", "d", "b"}));
    EXPECT_EQ(a->related("channel"), nullptr);
    // Replacing changes two items: b at index 2 loses its channel and a gains one.
    channel->replaceRelatedObjectAt("items", 2, a);
    EXPECT_EQ(order(channel), (V{"c", "d", "a"}));
    EXPECT_EQ(b->related("channel"), nullptr);
    // An item has one channel, so adding d to the other channel takes it out of the first, where c
    // and a close up.
    other->addRelatedObject("items", d);  // taking a member from another owner
    EXPECT_EQ(order(channel), (V{"c", "a"}));
    EXPECT_EQ(order(other), (V{"d"}));
    channel->removeRelatedObject("items", d);  // not a member: nothing happens
    EXPECT_EQ(order(other), (V{"d"}));
    channel->removeRelatedObjectAt("items", 7);  // out of range: refused
    EXPECT_EQ(order(channel), (V{"c", "a"}));
    ASSERT_TRUE(ctx.save().ok());

    reopen();
    auto stored = vtest::okValue(main().fetchFirst("Channel", "guid", "c1"));
    EXPECT_EQ(strings(stored->relatedObjects("items")), (V{"c", "a"}));
    // Assigning a whole list works out who leaves and who joins: from c, a to b, c, item a loses
    // its channel, b gains one and c only changes place.
    stored->setRelatedObjects("items", {vtest::okValue(main().fetchFirst("Item", "guid", "b")),
                                        vtest::okValue(main().fetchFirst("Item", "guid", "c"))});
    EXPECT_EQ(strings(stored->relatedObjects("items")), (V{"b", "c"}));
    EXPECT_EQ(vtest::okValue(main().fetchFirst("Item", "guid", "a"))->related("channel"), nullptr);
    stored->setRelatedObjects("items", {});
    EXPECT_EQ(stored->relatedCount("items"), 0u);
    // a, b and c have no channel after the list is emptied; d still belongs to c2. The count
    // includes these unsaved changes.
    EXPECT_EQ(vtest::okValue(main().count("Item", Key("channel") == fnd::Value())), 3u);
}

// Deleting the channel clears the link of its item, while deleting the owner deletes its note too.
// Both effects show as soon as deleteObject returns, before any save.
TEST_F(ContextTest, DeleteRulesNullifyOrCascade) {
    auto& ctx = main();
    auto channel = addChannel(ctx, "c1");
    auto a = addItem(ctx, channel, "a", 0);
    auto owner = ctx.insert("Owner");
    auto note = ctx.insert("Note");
    // text is a required attribute of Note, so the save below would be refused without it.
    note->setValue("text", "n");
    note->setRelated("owner", owner);
    ASSERT_TRUE(ctx.save().ok());

    ctx.deleteObject(channel);
    ctx.deleteObject(owner);
    EXPECT_EQ(a->related("channel"), nullptr);
    // Clearing the link counts as an update of the item, so the save writes it along with the
    // deletion of the channel.
    EXPECT_TRUE(a->isUpdated());
    EXPECT_TRUE(note->isDeleted());
    ASSERT_TRUE(ctx.save().ok());
    EXPECT_FALSE(channel->isValid());
    EXPECT_EQ(vtest::okValue(ctx.count("Note", Predicate())), 0u);
    EXPECT_EQ(vtest::okValue(ctx.count("Item", Key("channel") == fnd::Value())), 1u);
}

TEST_F(ContextTest, DeleteByPredicateWaitsForTheSave) {
    auto& ctx = main();
    auto channel = addChannel(ctx, "c1");
    for (int i = 0; i < 3; ++i) addItem(ctx, channel, std::to_string(i), i);
    ASSERT_TRUE(ctx.save().ok());
    // Of the indexes 0, 1 and 2, two match. The result is the number of objects marked for
    // deletion, whose rows stay in the store until a save.
    EXPECT_EQ(vtest::okValue(ctx.deleteAll("Item", Key("indexInChannel") >= 1)), 2u);
    EXPECT_EQ(vtest::okValue(ctx.count("Item", Predicate())), 1u);  // this context sees the deletion
    reopen();
    EXPECT_EQ(vtest::okValue(main().count("Item", Predicate())), 3u);  // the store does not, before a save
}

// A save can fail on a required value or in SQLite itself. In both cases the pending objects must
// stay as they were, so that the caller can correct them and save again.
TEST_F(ContextTest, AFailedSaveKeepsTheChanges) {
    auto& ctx = main();
    auto note = ctx.insert("Note");  // "text" is required
    auto error = ctx.save().error();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), store::StoreError::MissingValue);
    EXPECT_TRUE(note->isInserted());
    note->setValue("text", "now");

    addItem(ctx, nullptr, "a", 0)->setValue("itemID", "same");
    addItem(ctx, nullptr, "b", 0)->setValue("itemID", "same");  // a unique index refuses the second row
    // The note is valid by now, so the refusal comes from the two equal item IDs, with the SQLite
    // code instead of MissingValue. The save is one transaction, so the note is not stored either.
    error = ctx.save().error();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), store::StoreError::SQLite);
    EXPECT_TRUE(ctx.hasChanges());
    // The context still counts its pending note, although the store has no row for it.
    EXPECT_EQ(vtest::okValue(ctx.count("Note", Predicate())), 1u);
    reopen();
    EXPECT_EQ(vtest::okValue(main().count("Note", Predicate())),
              0u);  // nothing of the failed transaction was kept
}

TEST_F(ContextTest, RefreshKeepsOrDropsUnsavedChanges) {
    auto& ctx = main();
    auto a = addItem(ctx, nullptr, "a", 0);
    ASSERT_TRUE(ctx.save().ok());
    // The main context has already merged these changes when save() returns, so a holds the new
    // stored title before it is edited again.
    save([](store::Context& bg) {
        auto item = vtest::okValue(bg.fetchFirst("Item", "guid", "a"));
        item->setValue("title", "stored");
        item->setValue("keywords", "k");
    });
    // The merge has refreshed the object already; change it again locally.
    EXPECT_EQ(a->stringValue("title"), "stored");
    a->setValue("title", "local");
    ctx.refreshObject(a, true);
    EXPECT_EQ(a->stringValue("title"), "local");
    // With false the local title is dropped for the stored one, which is "stored" from the other
    // save and not the "Title a" it was inserted with.
    ctx.refreshObject(a, false);
    EXPECT_EQ(a->stringValue("title"), "stored");
    EXPECT_FALSE(a->hasChanges());
}

}  // namespace

namespace {

// A context's observers live as long as their tokens, and the list may change while they are told.
TEST_F(ContextTest, ObserversAreToldWhileTheirTokensLiveEvenAsTheListChanges) {
    auto& ctx = main();
    std::vector<std::string> told;
    // Declared before the first observer because its callback captures both by reference, ending
    // one and assigning the other.
    fnd::Subscription second, late;
    // name is captured by value since the parameter is gone by the time the observer runs. The
    // number after the colon is how many objects the change lists as inserted.
    auto record = [&told](std::string name) {
        return [&told, name](store::Context&, const store::ChangeNotification& change) {
            told.push_back(name + ":" + std::to_string(change.inserted.size()));
        };
    };
    // The first ends the second's token and adds a late one, in the first round only.
    auto first = ctx.addObserver([&](store::Context& context, const store::ChangeNotification& change) {
        told.push_back("first:" + std::to_string(change.inserted.size()));
        // late becomes active in the first round, so this branch runs once. second is ended before
        // its turn in that round, and late is added too late to be told in it.
        if (!late.isActive()) {
            second.reset();
            late = context.addObserver(record("late"));
        }
    });
    second = ctx.addObserver(record("second"));
    addItem(ctx, nullptr, "a", 0);
    ASSERT_TRUE(ctx.save().ok());
    EXPECT_EQ(told, (std::vector<std::string>{"first:1"})) << "the ended one is not told, the late one waits";

    told.clear();
    addItem(ctx, nullptr, "b", 1);
    addItem(ctx, nullptr, "c", 2);
    ASSERT_TRUE(ctx.save().ok());
    EXPECT_EQ(told, (std::vector<std::string>{"first:2", "late:2"}));

    told.clear();
    first.reset();
    ctx.rollback();  // nothing to roll back: no report
    addItem(ctx, nullptr, "d", 3);
    ctx.rollback();
    // Item d was inserted and then rolled back, so the report comes but lists no inserted objects,
    // hence late:0.
    EXPECT_EQ(told, (std::vector<std::string>{"late:0"})) << "a rollback reports its entities";

    // Invalidating the stack during a round: no one is told after that; tokens end harmlessly later.
    told.clear();
    first = ctx.addObserver([this, &told](store::Context&, const store::ChangeNotification&) {
        told.push_back("invalidating");
        // This runs while the context is still going through its observers. The two registered
        // after it must not be reached any more.
        stack_->invalidate();
    });
    late.reset();
    second = ctx.addObserver(record("after"));
    late = ctx.addObserver(record("after2"));
    addItem(ctx, nullptr, "e", 4);
    ctx.rollback();
    EXPECT_EQ(told, (std::vector<std::string>{"invalidating"}));
    EXPECT_FALSE(ctx.addObserver(record("on an invalid context")).isActive());
    first.reset();
    second.reset();
    late.reset();
}

}  // namespace
