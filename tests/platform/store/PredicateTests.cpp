/*
 * Holds predicates to a single meaning on two paths: as SQL over stored rows, and evaluated in
 * memory once the context has unsaved changes. The fixture saves six items, a to f, over two
 * channels, with gaps, accents and mixed case among their values, and its tests query them through
 * the main context. Further tests cover predicates that must be refused, values that contain SQL
 * syntax, and the printed form.
 */
#include <gtest/gtest.h>

#include <set>

#include "StoreTestSupport.h"
#include "store/Predicate.h"
#include "store/StoreError.h"

namespace {

using store::Key;
using store::Predicate;
using namespace storetest;

class PredicateTest : public StoreTest {
  protected:
    // The base class supplies the store that save writes to, so its setup comes first.
    void SetUp() override {
        StoreTest::SetUp();
        auto [saved, error] = save([this](store::Context& ctx) {
            auto c1 = addChannel(ctx, "c1");
            c1->setValue("title", "Café Noir");
            auto c2 = addChannel(ctx, "c2");
            c2->setValue("title", "Ångström");
            struct Row {
                const char* guid;
                std::shared_ptr<store::Object> channel;
                fnd::Value title, keywords, category, rating, watch, pubDate, bookmark;
            };
            // Empty braces leave a property without a value, which is not the same as f's empty
            // strings: a test for a missing title finds d but not f. The texts are picked for
            // folding: "straße" has to match STRASSE once case is ignored, and "Café au lait"
            // matches "cafe" only when case and accents are both ignored.
            const Row rows[] = {
                {"a", c1, "Café au lait", "kids, featured_shelf", "Kids Movies", 4.5, true, fnd::Date(1000),
                 10},
                {"b", c1, "CAFE", "drama", "Drama", 2, false, fnd::Date(2000), {}},
                {"c", c2, "straße", {}, {}, {}, false, {}, {}},
                {"d", nullptr, {}, "KIDS_DISPLAY", "Adult", 3, true, {}, {}},
                {"e", c2, "Zebra", "Kîds", "kids", -1, false, {}, {}},
                {"f", c1, "", "", {}, {}, false, {}, {}},
            };
            // The index runs on across both channels, so d, e and f get 3, 4 and 5; the
            // indexInChannel case relies on this.
            int index = 0;
            for (const auto& r : rows) {
                auto item = addItem(ctx, r.channel, r.guid, index++);
                item->setValue("title", r.title);
                item->setValue("keywords", r.keywords);
                item->setValue("category", r.category);
                item->setValue("rating", r.rating);
                item->setValue("isInWatchlist", r.watch);
                item->setValue("pubDate", r.pubDate);
                item->setValue("bookmark", r.bookmark);
            }
        });
        // A fatal failure in SetUp keeps the test body from running, so no test queries a
        // half-filled store.
        ASSERT_TRUE(saved);
        ASSERT_FALSE(error);
    }

    // The fetches ask for no sort order, so the results are compared as sets.
    std::set<std::string> guids(const std::vector<std::shared_ptr<store::Object>>& objects) {
        std::set<std::string> out;
        for (const auto& o : objects) out.insert(o->stringValue("guid"));
        return out;
    }
};

// Each case runs three times against the same expected rows: with nothing changed, with every item
// changed, and with only the channels changed. The edits touch properties that no predicate reads,
// so the answer must not move.
TEST_F(PredicateTest, SQLAndMemoryAgree) {
    struct Case {
        Predicate predicate;
        std::set<std::string> expected;
    };
    // A comparison is either true or false, even where a value is missing. "rating > 2" finds a
    // and d, and its negation finds b, c, e and f, although c and f have no rating; plain SQL
    // logic would drop those two, since NOT NULL is still NULL. Likewise "title != CAFE" includes
    // d. Ordering against nil matches nothing, and so does searching for an empty string. Ordering
    // of text is case-sensitive: "straße" does not come before "Zebra".
    const Case cases[] = {
        {Key("title") == fnd::Value(), {"d"}},
        {Key("title").isNil(), {"d"}},
        {Key("title") != fnd::Value::null(), {"a", "b", "c", "e", "f"}},
        {Key("title") == "CAFE", {"b"}},
        {Key("title") != "CAFE", {"a", "c", "d", "e", "f"}},
        {Key("rating") > 2, {"a", "d"}},
        {!(Key("rating") > 2), {"b", "c", "e", "f"}},
        {Key("rating") <= 2, {"b", "e"}},
        {Key("rating") < fnd::Value(), {}},
        {Key("isInWatchlist") > 0, {"a", "d"}},
        {Key("isInWatchlist") == true, {"a", "d"}},
        {Key("guid").in({"a", "c", "zz"}), {"a", "c"}},
        {Key("guid").in({}), {}},
        {!Key("guid").in({}), {"a", "b", "c", "d", "e", "f"}},
        {Key("category").in({fnd::Value(), "kids"}), {"c", "e", "f"}},
        {Key("title").contains("cafe", store::kCaseDiacriticInsensitive), {"a", "b"}},
        {Key("title").contains("Café"), {"a"}},
        {Key("title").contains("CAFÉ", store::kCaseInsensitive), {"a"}},
        {Key("title").contains("cafe", store::kDiacriticInsensitive), {}},
        {Key("title").beginsWith("STRASSE", store::kCaseInsensitive), {"c"}},
        {Key("keywords").contains("kids", store::kCaseDiacriticInsensitive), {"a", "d", "e"}},
        {Key("keywords").contains("kids", store::kCaseInsensitive), {"a", "d"}},
        {Key("keywords").contains(""), {}},
        {!Key("keywords").contains("kids", store::kCaseDiacriticInsensitive), {"b", "c", "f"}},
        {Key("category").beginsWith("kids", store::kCaseInsensitive), {"a", "e"}},
        {Key("title").endsWith("LAIT", store::kCaseInsensitive), {"a"}},
        {Key("title").equals("cafe", store::kCaseDiacriticInsensitive), {"b"}},
        {Predicate::comparison("title", store::Comparison::NotEqual, "cafe", store::kCaseInsensitive),
         {"a", "c", "d", "e", "f"}},
        {Key("channel.guid") == "c1", {"a", "b", "f"}},
        {Key("SELF.channel.guid") == "c1", {"a", "b", "f"}},
        {!(Key("channel.guid") == "c1"), {"c", "d", "e"}},
        {Key("channel.title").beginsWith("angstrom", store::kCaseDiacriticInsensitive), {"c", "e"}},
        {Key("channel") == fnd::Value(), {"d"}},
        {Key("channel.guid") == fnd::Value(), {"d"}},
        {Key("channel.guid").in({"c2"}) && !Key("guid").in({"e"}), {"c"}},
        {Key("pubDate") > fnd::Date(1500), {"b"}},
        {Key("title") < "Zebra", {"a", "b", "f"}},
        {(Key("rating") > 0 || Key("isInWatchlist") == true) && Key("channel") != fnd::Value(), {"a", "b"}},
        {Key("bookmark") == 10, {"a"}},
        {Key("indexInChannel") >= "3", {"d", "e", "f"}},
        {Predicate::truePredicate(), {"a", "b", "c", "d", "e", "f"}},
        {Predicate::falsePredicate(), {}},
        {Predicate::disjunction({}), {}},
    };
    auto& ctx = main();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.predicate.description());
        // Stored rows only: the predicate runs as SQL.
        EXPECT_EQ(guids(vtest::okValue(ctx.fetch("Item", c.predicate))), c.expected) << "SQL";
        // The count is a query of its own and must agree with the fetch.
        EXPECT_EQ(vtest::okValue(ctx.count("Item", c.predicate)), c.expected.size());
        // Every item changed in memory: the predicate is evaluated in memory.
        for (const auto& item : vtest::okValue(ctx.fetch("Item", Predicate())))
            item->setValue("touch", item->int64Value("touch") + 1);
        // Without pending changes the next fetch would simply repeat the SQL round.
        ASSERT_TRUE(ctx.hasChanges());
        EXPECT_EQ(guids(vtest::okValue(ctx.fetch("Item", c.predicate))), c.expected) << "memory";
        EXPECT_EQ(vtest::okValue(ctx.count("Item", c.predicate)), c.expected.size());
        // The items must be unchanged again, or the next round would not depend on the channels
        // alone.
        ctx.rollback();
        // Only the channels changed: rows are found through the changed related objects.
        for (const auto& channel : vtest::okValue(ctx.fetch("Channel", Predicate())))
            channel->setValue("totalResults", 9);
        // A path such as channel.guid reads through an object with unsaved changes here, although
        // the item itself has none.
        EXPECT_EQ(guids(vtest::okValue(ctx.fetch("Item", c.predicate))), c.expected)
            << "memory through channels";
        // Leaves the context clean, so the next case starts with stored rows only.
        ctx.rollback();
    }
}

TEST_F(PredicateTest, RejectsKeyPathsAndComparisonsItCannotAnswer) {
    // The paths fail in different ways: an unknown name, a to-many step, a step beyond an
    // attribute, and a first step that Item does not have. The others pair a property with an
    // operation or constant it cannot take, such as a text search in a number or an order on a
    // relationship.
    const Predicate bad[] = {
        Key("nothing") == 1,
        Key("channel.items") == 1,
        Key("channel.guid.length") == 1,
        Key("items.guid") == 1,
        Key("rating").contains("1"),
        Key("channel") < 3,
        Key("audioTracks") == "x",
        Key("title") == fnd::Value::array({1}),
    };
    // Both calls must report an error; an empty list or a count of 0 would look like a valid
    // answer.
    for (const auto& p : bad) {
        auto rows = main().fetch("Item", p);
        ASSERT_FALSE(rows) << p.description();
        EXPECT_EQ(rows.error()->code(), store::StoreError::InvalidFetch);
        auto counted = main().count("Item", p);
        ASSERT_FALSE(counted) << p.description();
        EXPECT_EQ(counted.error()->code(), store::StoreError::InvalidFetch);
    }
    // These check the result itself, so an unknown entity has to be a failure and not merely an
    // empty match.
    EXPECT_FALSE(main().fetch("Nope", Predicate()));
    EXPECT_FALSE(main().fetchFirst("Nope", "guid", "a"));
    EXPECT_FALSE(main().count("Nope", Predicate()));
    EXPECT_FALSE(main().deleteAll("Nope", Predicate()));
}

TEST_F(PredicateTest, ValuesAreBoundNotPastedIntoSQL) {
    // Pasted between quotes, this would read guid = 'x' OR '1'='1', which holds for all rows.
    // Bound as a value it is plain text that equals no guid.
    const std::string hostile = "x' OR '1'='1";
    EXPECT_TRUE(vtest::okValue(main().fetch("Item", Key("guid") == hostile)).empty());
    EXPECT_TRUE(vtest::okValue(main().fetch("Item", Key("guid").contains(hostile))).empty());
    EXPECT_EQ(vtest::okValue(main().fetch("Item", Predicate())).size(), 6u);
}

TEST(PredicateDescription, ReadsLikeTheExpression) {
    // The two && operators nest to the left, yet the text joins the three parts without
    // parentheses; only the negated part gets them. The letters in brackets show that case and
    // diacritics are ignored.
    auto p = Key("channel.guid") == "c1" && !Key("guid").in({"a", "b"}) &&
             Key("keywords").contains("kids", store::kCaseDiacriticInsensitive);
    EXPECT_EQ(p.description(),
              "channel.guid == \"c1\" AND NOT (guid IN {\"a\", \"b\"}) AND keywords CONTAINS[cd] \"kids\"");
}

}  // namespace
