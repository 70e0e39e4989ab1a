/*
 * Pins down how a Value converts between types, compares, counts as empty, copies and holds
 * objects. Conversions never fail here: text without digits or an absent value falls back to zero
 * or empty text, and numbers out of range stop at the nearest limit.
 */
#include <gtest/gtest.h>

#include <limits>

#include "foundation/Value.h"

namespace {

using fnd::Value;

TEST(ValueTest, ReadsNumbersFromTextAndBack) {
    EXPECT_EQ(Value("12abc").intValue(), 12);
    EXPECT_EQ(Value(" 2.75").doubleValue(), 2.75);
    EXPECT_TRUE(Value("YES").boolValue());
    EXPECT_FALSE(Value("NO").boolValue());
    EXPECT_EQ(Value(3.9).integerValue(), 3);
    EXPECT_EQ(Value(-3.9).integerValue(), -3);
    EXPECT_EQ(Value(1e300).integerValue(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Value(true).integerValue(), 1);
    EXPECT_EQ(Value(true).stringValue(), "1");
    EXPECT_EQ(Value(7).stringValue(), "7");
    EXPECT_EQ(Value(2.5).stringValue(), "2.5");
    EXPECT_EQ(Value(0.1).stringValue(), "0.1");
    EXPECT_EQ(Value(3.0).stringValue(), "3");
    EXPECT_EQ(Value::array({1}).stringValue(), "");
    EXPECT_EQ(Value().intValue(), 0);
    EXPECT_EQ(Value("2147483648").intValue(), std::numeric_limits<int>::max());
    EXPECT_EQ(Value(-3e9).intValue(), std::numeric_limits<int>::min());
    // This is 2^64 - 1, which a plain cast would turn into -1; it must stop at the largest signed
    // value instead.
    EXPECT_EQ(Value(18446744073709551615ULL).integerValue(), std::numeric_limits<std::int64_t>::max());
}

// Emptiness means absent, null or of zero length, not falsy: 0, false and a single space are not
// empty, and neither is an array whose one element is absent.
TEST(ValueTest, IsEmpty) {
    EXPECT_TRUE(fnd::isEmpty(Value()));
    EXPECT_TRUE(fnd::isEmpty(Value::null()));
    EXPECT_TRUE(fnd::isEmpty(Value("")));
    EXPECT_TRUE(fnd::isEmpty(Value(fnd::Bytes{})));
    EXPECT_TRUE(fnd::isEmpty(Value(fnd::Array{})));
    EXPECT_TRUE(fnd::isEmpty(Value(fnd::Dictionary{})));
    EXPECT_FALSE(fnd::isEmpty(Value(" ")));
    EXPECT_FALSE(fnd::isEmpty(Value(0)));
    EXPECT_FALSE(fnd::isEmpty(Value(false)));
    EXPECT_FALSE(fnd::isEmpty(Value(fnd::Date(0))));
    EXPECT_FALSE(fnd::isEmpty(Value::array({Value()})));
}

TEST(ValueTest, EqualityComparesNumbersByValue) {
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(1), Value(true));
    EXPECT_NE(Value(1), Value(1.5));
    EXPECT_NE(Value("1"), Value(1));
    EXPECT_NE(Value(), Value::null());
    // Entry order does not count between dictionaries, and 1 matches 1.0 inside them too; arrays
    // do depend on order.
    EXPECT_EQ(Value::dictionary({{"a", 1}, {"b", "x"}}), Value::dictionary({{"b", "x"}, {"a", 1.0}}));
    EXPECT_NE(Value::array({1, 2}), Value::array({2, 1}));
}

TEST(ValueTest, DictionaryKeepsInsertionOrderAndCopiesOnWrite) {
    Value v = Value::dictionary({{"z", 1}, {"a", 2}});
    v.mutableDictionary().set("m", 3);
    v.mutableDictionary().set("z", 9);  // keeps its place
    EXPECT_EQ(v.dictionaryItems().keys(), (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_EQ(v["z"].intValue(), 9);
    // A failed lookup gives an absent Value that can itself be indexed, so a chain of keys needs
    // no checks between its steps.
    EXPECT_TRUE(v["missing"]["deeper"].isAbsent());
    EXPECT_TRUE(v[std::size_t{0}].isAbsent());

    Value copy = v;
    copy.mutableDictionary().remove("a");
    // Indexing the mutable dictionary adds the missing key, and mutableArray() makes an array of
    // its absent value. The copy goes from three entries to two and back to three, so the counts
    // match while the contents differ.
    copy.mutableDictionary()["list"].mutableArray().push_back("x");
    EXPECT_EQ(v.count(), 3u);
    EXPECT_EQ(copy.count(), 3u);
    EXPECT_EQ(copy["list"][0].stringValue(), "x");
    EXPECT_TRUE(v["list"].isAbsent());
}

struct Model : fnd::Object {
    std::string className() const override { return "VLItem"; }
};

TEST(ValueTest, HoldsObjects) {
    auto model = std::make_shared<Model>();
    Value v(model);
    EXPECT_TRUE(v.isObject());
    EXPECT_EQ(v.object<Model>(), model);
    EXPECT_EQ(v, Value(model));
    // Objects compare by identity: a second Model of the same class is not equal.
    EXPECT_NE(v, Value(std::make_shared<Model>()));
    EXPECT_EQ(v.description(), "<VLItem>");
    // A null pointer becomes an absent value, so isObject() never has to stand for an object that
    // is not there.
    EXPECT_TRUE(Value(std::shared_ptr<Model>()).isAbsent());
}

}  // namespace
