/*
 * Checks the conversion between JSON text and Value in both directions, and the Base64 coding used
 * for bytes. Dates and bytes have no JSON kind, so they travel as one-key dictionaries tagged
 * "$date" and "$bytes", which the parser turns back. The tests also fix what is refused when
 * reading and what is replaced when writing, and they hold the compact writer to the output of the
 * JSON library.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/Json.h"

namespace {

using fnd::Value;

TEST(JsonTest, ParsesEveryJSONKind) {
    auto v = fnd::parseJSON(R"({"url":"host.example","cc":["se","no"],"n":-12,"d":2.5,"t":true,"z":null,
                               "big":18446744073709551615,"nested":{"b":1,"a":2}})");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ((*v)["url"], Value("host.example"));
    EXPECT_EQ((*v)["cc"][1], Value("no"));
    EXPECT_TRUE((*v)["n"].isInteger());
    EXPECT_EQ((*v)["n"].integerValue(), -12);
    EXPECT_TRUE((*v)["d"].isDouble());
    EXPECT_EQ((*v)["t"], Value(true));
    EXPECT_TRUE((*v)["z"].isNull());
    // A key that is not there gives an absent value, which is distinct from the explicit null of
    // "z".
    EXPECT_TRUE((*v)["missing"].isAbsent());
    // The number is 2 to the power of 64 minus 1, too large for a signed 64-bit integer, so it is
    // kept as a double.
    EXPECT_TRUE((*v)["big"].isDouble()) << "beyond the signed range";
    EXPECT_EQ((*v)["nested"].dictionaryItems().keys(), (std::vector<std::string>{"b", "a"})) << "order kept";
}

TEST(JsonTest, RefusesMalformedText) {
    // Among these are a trailing comma, text after the end, single quotes, a byte that is not
    // UTF-8, a leading zero and half of a surrogate pair.
    const char* cases[] = {"",      "{",        "[1,]",    R"({"a":1} x)", "nul",          "{'a':1}",
                           "[1 2]", "\"\xff\"", "{\"a\"}", "01",           "[\"\\uD800\"]"};
    for (const char* text : cases) EXPECT_FALSE(fnd::parseJSON(text).has_value()) << text;
}

TEST(JsonTest, RefusesNestingBeyondTheLimit) {
    // Builds arrays inside one another: a depth of 3 gives "[[[]]]".
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The limit itself is still accepted, and one level more is refused.
    EXPECT_TRUE(fnd::parseJSON(nested(fnd::kMaxJSONDepth)).has_value());
    EXPECT_FALSE(fnd::parseJSON(nested(fnd::kMaxJSONDepth + 1)).has_value());
    EXPECT_FALSE(fnd::parseJSON(nested(100000)).has_value()) << "no stack exhaustion";
}

TEST(JsonTest, RoundTripsDatesAndBytesAsTags) {
    // The fraction .25 is exact in binary, so the date can be compared for equality after the
    // round trip.
    Value original = Value::dictionary({{"when", fnd::Date(1765000000.25)},
                                        {"data", fnd::Bytes{0, 1, 2, 0xff}},
                                        {"list", Value::array({"a", 1, 2.5, false, Value::null()})},
                                        {"text", "quote \" backslash \\ newline \n tab \t é"}});
    std::string text = fnd::toJSON(original);
    EXPECT_NE(text.find(R"("when":{"$date":1765000000.25})"), std::string::npos) << text;
    // The bytes 0, 1, 2 become "AAEC"; the single byte 0xff left over becomes "/w" with two
    // padding signs.
    EXPECT_NE(text.find(R"("data":{"$bytes":"AAEC/w=="})"), std::string::npos) << text;
    auto back = fnd::parseJSON(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, original);
    EXPECT_TRUE((*back)["when"].isDate());
    EXPECT_TRUE((*back)["data"].isBytes());

    // Pretty output reads back the same.
    EXPECT_EQ(fnd::parseJSON(fnd::toJSON(original, true)), original);
}

TEST(JsonTest, TagsNeedExactlyTheirOneKeyAndType) {
    // Each item misses being a tag by one thing: a text for a date, a second key, invalid Base64,
    // and a boolean where a number is needed. They stay ordinary dictionaries and the parse does
    // not fail.
    auto v = fnd::parseJSON(R"([{"$date":"soon"},{"$date":1,"x":2},{"$bytes":"!!"},{"$date":true}])");
    ASSERT_TRUE(v.has_value());
    for (const auto& item : v->arrayItems()) EXPECT_TRUE(item.isDictionary()) << item.description();
}

TEST(JsonTest, WritesWhatJSONCannotHoldAsNull) {
    // An object type of the test's own, for which JSON has no form.
    struct Thing : fnd::Object {};
    Value v = Value::dictionary({{"absent", Value()},
                                 {"object", Value(std::make_shared<Thing>())},
                                 {"nan", std::numeric_limits<double>::quiet_NaN()},
                                 {"inf", std::numeric_limits<double>::infinity()}});
    // An absent value drops its key from a dictionary. In an array, as below, it becomes null so
    // that the later items keep their positions.
    EXPECT_EQ(fnd::toJSON(v), R"({"object":null,"nan":null,"inf":null})");
    EXPECT_EQ(fnd::toJSON(Value()), "null");
    EXPECT_EQ(fnd::toJSON(Value::array({Value(), 1})), "[null,1]");
}

TEST(JsonTest, ReplacesInvalidUTF8WhenWriting) {
    // The literal is split because "\xffb" would be read as one longer hex escape. The stray byte
    // comes out as EF BF BD, the UTF-8 form of the replacement character U+FFFD.
    std::string text =
        fnd::toJSON(Value(std::string("a\xff"
                                      "b")));
    EXPECT_EQ(text,
              "\"a\xEF\xBF\xBD"
              "b\"");
    EXPECT_TRUE(fnd::parseJSON(text).has_value());
}

// The compact text is written without a JSON tree; it must be the tree's own compact dump, byte for
// byte (archives written before stay readable and equal).
TEST(JsonTest, CompactTextIsTheTreesCompactDump) {
    // The values aim at places where two writers could differ: control characters, invalid UTF-8,
    // negative zero, exponents and empty containers. 9007199254740993 is 2 to the power of 53 plus
    // 1, which a double cannot hold, so it shows that integers are not passed through one.
    const Value values[] = {
        Value::dictionary(
            {{"s", "plain"},
             {"escapes", std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f")},
             {"nul", std::string("a\0b", 3)},
             {"utf8", "räksmörgås ✓"},
             {"bad", std::string("a\xff\xc3")},
             {"ints", Value::array({0, -1, std::int64_t(9007199254740993), INT64_MIN})},
             {"doubles", Value::array({0.5, -0.0, 1.0, 1e21, 3.14159265358979, 1e-7, 123456789.125})},
             {"$dollar", true},
             {"no", false},
             {"null", Value::null()},
             {"nested", Value::dictionary({{"a", Value::array({Value::dictionary({}), Value::array({})})}})},
             {"absent", Value()}}),
        Value::array({Value(fnd::Bytes{0, 1, 2, 255}), Value(fnd::Date(1765000000.25))}),
        Value(""),
        Value(42),
    };
    for (const Value& v : values) {
        const std::string compact = fnd::toJSON(v);
        // The expected text takes the other route: the pretty output is parsed by the library and
        // dumped again. ordered_json is needed because the plain json type sorts its keys.
        const std::string redumped = nlohmann::ordered_json::parse(fnd::toJSON(v, true)).dump();
        EXPECT_EQ(compact, redumped);
    }
}

TEST(Base64Test, EncodesAndDecodesTheStandardVectors) {
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        std::string plain = c.plain;
        fnd::Bytes bytes(plain.begin(), plain.end());
        EXPECT_EQ(fnd::base64Encode(bytes), c.encoded);
        EXPECT_EQ(fnd::base64Decode(c.encoded), bytes) << c.encoded;
    }
    // These fail through wrong length, padding in the wrong place or a foreign character. "Zh=="
    // is subtler: it would decode to "f" like "Zg==", but its unused low bits are not zero, so
    // only one spelling per value is accepted.
    for (const char* bad : {"Zg=", "Zg==Zg==", "Z===", "Zh==", "Zm9v!A==", "=Zm9"})
        EXPECT_FALSE(fnd::base64Decode(bad).has_value()) << bad;
}

}  // namespace
