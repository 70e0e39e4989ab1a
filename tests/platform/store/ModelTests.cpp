/*
 * Tests what an entity model promises: which definitions are refused, how inverses are resolved,
 * how names are looked up, and how values are converted to an attribute's type. The first two
 * tests pass models through Stack::create, because that step checks and freezes them. The last two
 * never open a store, so lookup and coercion have to work on a model that is still being built.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "StoreTestSupport.h"
#include "store/Model.h"
#include "store/StoreError.h"

namespace {

using store::AttributeType;

// A model is checked and frozen by the stack that opens a store with it.
class StoreModelTest : public vtest::Fixture {
  protected:
    // The stack inside a successful result is already invalidated, so callers may use only the
    // error and the model. They keep the model through their own shared pointer, as this parameter
    // is a copy of it.
    fnd::Result<std::shared_ptr<store::Stack>> open(std::shared_ptr<store::Model> model) {
        auto stack = store::Stack::create(
            {.model = std::move(model), .storePath = fnd::files::join(home(), "store/M.sqlite")});
        // Invalidation queues work, and running the queues dry here finishes it before the next
        // model is opened at the same path.
        if (stack) {
            stack.value()->invalidate();
            runUntilIdle();
        }
        return stack;
    }
};

// Every case starts from an empty model and breaks one rule. A refused model must also stay
// unfrozen, not only produce an error.
TEST_F(StoreModelTest, RejectsModelsItCannotStore) {
    struct Case {
        const char* name;
        std::function<void(store::Model&)> build;
    };
    const Case cases[] = {
        {"unknown destination", [](store::Model& m) { m.addEntity("A").addToOne("b", "B", "as"); }},
        {"missing inverse",
         [](store::Model& m) {
             // B exists, but it has no relationship "as", so the inverse that A.b names cannot be
             // found.
             m.addEntity("A").addToOne("b", "B", "as");
             m.addEntity("B");
         }},
        {"inverse pointing elsewhere",
         [](store::Model& m) {
             // Both b and c name B.as as their inverse, while B.as names only c. The pair c/as is
             // mutual; b is the one that does not get its name back.
             m.addEntity("A").addToOne("b", "B", "as").addToOne("c", "B", "as");
             m.addEntity("B").addToMany("as", "A", "c");
         }},
        {"many-to-many",
         [](store::Model& m) {
             // The two sides name each other correctly here, so the only ground for refusal is
             // that both are to-many.
             m.addEntity("A").addToMany("bs", "B", "as");
             m.addEntity("B").addToMany("as", "A", "bs");
         }},
        {"entity name with a quote", [](store::Model& m) { m.addEntity("A\"; DROP TABLE x; --"); }},
        {"reserved column prefix",
         [](store::Model& m) { m.addEntity("A").addAttribute("Z_PK", AttributeType::String); }},
        {"duplicate property",
         [](store::Model& m) {
             // The two types differ, which shows that the name alone makes the clash.
             m.addEntity("A")
                 .addAttribute("x", AttributeType::String)
                 .addAttribute("x", AttributeType::Double);
         }},
        {"duplicate entity",
         [](store::Model& m) {
             m.addEntity("A");
             m.addEntity("A");
         }},
    };
    for (const auto& c : cases) {
        auto model = store::Model::create("M", 1);
        c.build(*model);
        auto error = open(model).error();
        // The error is dereferenced below, so a model that opens by mistake has to end the test
        // here.
        ASSERT_TRUE(error) << c.name;
        EXPECT_FALSE(model->isFinalized()) << c.name;
        EXPECT_EQ(error->code(), store::StoreError::InvalidModel) << c.name;
    }
}

TEST_F(StoreModelTest, ResolvesInversesAndFingerprintsTheSchema) {
    // The two variants differ in nothing but the index, so a change in the fingerprint can only
    // come from it.
    auto build = [](bool indexed) {
        auto m = store::Model::create("M", 1);
        auto& channel = m->addEntity("Channel").addAttribute("guid", AttributeType::String);
        if (indexed) channel.indexed();
        channel.addToMany("items", "Item", "channel");
        m->addEntity("Item").addToOne("channel", "Channel", "items");
        return m;
    };
    auto model = build(false);
    ASSERT_TRUE(open(model).ok());
    EXPECT_TRUE(model->isFinalized());
    const auto& items = *model->entity("Channel")->relationship("items");
    // Addresses are compared, not names: a resolved relationship refers to the very descriptions
    // the model holds.
    EXPECT_EQ(&items.destination(), model->entity("Item"));
    EXPECT_EQ(&items.inverse(), model->entity("Item")->relationship("channel"));
    EXPECT_TRUE(items.isOrdered());
    // One model has been opened and the other has not, yet both give the same fingerprint, so it
    // depends on the definition and not on the instance or on being frozen.
    EXPECT_EQ(model->schemaFingerprint(), build(false)->schemaFingerprint());
    EXPECT_NE(model->schemaFingerprint(), build(true)->schemaFingerprint());
}

// Names are found among many similar ones, as the table that holds them grows; near misses are not.
TEST(StoreModel, FindsEveryPropertyByNameAndNoOther) {
    auto model = store::Model::create("M", 1);
    auto& e = model->addEntity("E");
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) {
        // The prefix follows the remainder by 3, giving s0, value1, aLongerAttributeName2, s3 and
        // so on up to aLongerAttributeName149.
        names.push_back((i % 3 == 0   ? "s"
                         : i % 3 == 1 ? "value"
                                      : "aLongerAttributeName") +
                        std::to_string(i));
        e.addAttribute(names.back(), AttributeType::String);
    }
    e.addToOne("owner", "E", "members").addToMany("members", "E", "owner");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const store::AttributeDescription* a = e.attribute(names[i]);
        ASSERT_NE(a, nullptr) << names[i];
        EXPECT_EQ(a->name(), names[i]);
        // The index is the position in which the attribute was added, whatever order the lookup
        // uses.
        EXPECT_EQ(a->index(), static_cast<int>(i));
        EXPECT_EQ(e.relationship(names[i]), nullptr) << names[i];
    }
    ASSERT_NE(e.relationship("owner"), nullptr);
    // Relationships are numbered apart from attributes: owner is 0 and members is 1, despite the
    // 150 attributes added before them.
    EXPECT_EQ(e.relationship("members")->index(), 1);
    // Number 1 went to "value1", so "s1" does not exist, and the numbers stop at 149. "owner" does
    // exist, but as a relationship, which an attribute lookup must not return.
    for (const char* missing :
         {"", "s", "s1", "s00", "S0", "value", "value1 ", "aLongerAttributeName150", "owner"})
        EXPECT_EQ(e.attribute(missing), nullptr) << missing;
    EXPECT_EQ(e.relationship("ownerX"), nullptr);
    EXPECT_EQ(model->addEntity("Empty").attribute("s0"), nullptr);
}

TEST(StoreModel, CoercesValuesToTheAttributeType) {
    auto model = store::Model::create("M", 1);
    auto& e = model->addEntity("E")
                  .addAttribute("s", AttributeType::String)
                  .addAttribute("i32", AttributeType::Integer32)
                  .addAttribute("i64", AttributeType::Integer64)
                  .addAttribute("d", AttributeType::Double)
                  .addAttribute("b", AttributeType::Boolean)
                  .addAttribute("date", AttributeType::Date)
                  .addAttribute("data", AttributeType::Binary);
    struct Case {
        const char* attribute;
        fnd::Value in;
        fnd::Value out;
    };
    // Numbers lose their fraction (7.9 gives 7) and text is read up to the first character that
    // does not fit ("12abc" gives 12). The integer widths differ on overflow: a 32-bit attribute
    // yields no value, while a 64-bit one is held at its nearest limit. Null and unsuitable input,
    // such as an array for a string, become absent.
    const Case cases[] = {
        {"s", "text", "text"},
        {"s", 42, "42"},
        {"s", fnd::Value::null(), fnd::Value()},
        {"s", fnd::Value::array({1}), fnd::Value()},
        {"i32", 7.9, 7},
        {"i32", "12abc", 12},
        {"i32", 4294967297LL, fnd::Value()},  // does not fit 32 bits: none, not its low bits
        {"i64", 4294967297LL, 4294967297LL},
        {"i64", true, 1},
        {"d", 3, 3.0},
        {"d", "2.5", 2.5},
        {"b", 2, true},
        {"b", "yes", true},
        {"b", 0, false},
        {"date", 100.0, fnd::Date(100)},
        {"date", fnd::Date(5), fnd::Date(5)},
        {"data", "ab", fnd::Value(fnd::Bytes{'a', 'b'})},
        {"data", fnd::Bytes{1}, fnd::Bytes{1}},
        {"i32", 2147483647LL, 2147483647LL},
        {"i32", -2147483648LL, -2147483648LL},
        {"i32", 2147483648LL, fnd::Value()},
        {"i32", "99999999999", fnd::Value()},
        {"i32", -1e300, fnd::Value()},
        {"i64", 1e300, std::numeric_limits<std::int64_t>::max()},  // held to the range, as text is
        {"i64", "-99999999999999999999", std::numeric_limits<std::int64_t>::min()},
        {"i32", true, 1},
        {"i64", 5, 5},
        {"d", 0.5, 0.5},
        {"b", true, true},
        {"b", 1.0, true},
        {"s", fnd::Value(), fnd::Value()},
    };
    for (const auto& c : cases) {
        const store::AttributeDescription& a = *e.attribute(c.attribute);
        fnd::Value out = a.coerce(c.in);
        EXPECT_EQ(out, c.out) << c.attribute << " <- " << c.in.description() << " gave " << out.description();
        // The type is checked on its own, so the result is pinned however equality treats values
        // of different types.
        EXPECT_EQ(out.type(), c.out.type()) << c.attribute << " <- " << c.in.description();
        // Taken over as it is exactly when it is already what the attribute holds.
        const bool same = !c.in.isAbsent() && c.in.type() == c.out.type() && c.in == c.out;
        // For example, 5 into i64 is held as it is, while 7.9 into i32 is not. An absent value
        // counts as not held, even though it comes out absent again.
        EXPECT_EQ(a.holdsAsIs(c.in), same) << c.attribute << " <- " << c.in.description();
        // The cases are const, so a copy is made to move from. Coercing a moved value must give
        // the same result as coercing a copied one.
        fnd::Value moved = c.in;
        fnd::Value taken = a.coerce(std::move(moved));
        EXPECT_EQ(taken, c.out) << c.attribute << " <- " << c.in.description() << ", moved";
        EXPECT_EQ(taken.type(), c.out.type()) << c.attribute << " <- " << c.in.description() << ", moved";
    }
}

}  // namespace
