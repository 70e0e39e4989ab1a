#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "foundation/Packed.h"

namespace {

using fnd::Value;
namespace packed = fnd::packed;

std::string text(const fnd::Bytes& data) {
    return std::string(data.begin(), data.end());
}

TEST(Packed, RoundTripsEveryKindOfValueWithItsType) {
    const Value cases[] = {
        Value::null(),
        Value(true),
        Value(false),
        Value(0),
        Value(-1),
        Value(std::numeric_limits<std::int64_t>::min()),
        Value(std::numeric_limits<std::int64_t>::max()),
        Value(0.1),
        Value(-std::numeric_limits<double>::infinity()),
        Value(2.0),
        Value(""),
        Value("tëxt"),
        Value(std::string(300, 'x')),
        Value(fnd::Bytes{0, 255, 7}),
        Value(fnd::Date(1765000000.5)),
        Value::array({}),
        Value::array({1, "two", Value::array({Value::null()}), Value::dictionary({})}),
        Value::dictionary(
            {{"url", "https://i/a.jpg"}, {"", 1}, {"$class", "x"}, {"nested", Value::array({2.5})}}),
    };
    for (const Value& value : cases) {
        SCOPED_TRACE(value.description());
        auto data = packed::pack(value);
        ASSERT_TRUE(data);
        auto back = packed::unpack(*data);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->type(), value.type());
        EXPECT_EQ(*back, value);
        if (value.isDictionary()) {
            EXPECT_EQ(back->dictionaryItems().keys(), value.dictionaryItems().keys());
        }
    }
    auto nan = packed::unpack(*packed::pack(Value(std::nan(""))));
    ASSERT_TRUE(nan && nan->isDouble());
    EXPECT_TRUE(std::isnan(*nan->asDouble()));
}

TEST(Packed, TheWriterBuildsWhatPackWrites) {
    packed::Writer writer;
    writer.beginArray();
    writer.beginDictionary();
    writer.key("url");
    writer.string("https://i/a.jpg");
    writer.key("width");
    writer.integer(448);
    writer.end();
    writer.end();
    const Value expected = Value::array({Value::dictionary({{"url", "https://i/a.jpg"}, {"width", 448}})});
    EXPECT_EQ(std::move(writer).finish(), *packed::pack(expected));
}

TEST(Packed, ObjectsAndAbsentValuesBelowTheTopAreNotPacked) {
    EXPECT_FALSE(packed::pack(Value::array({Value(std::make_shared<fnd::Object>())})));
    EXPECT_FALSE(packed::pack(Value::array({Value()})));
    EXPECT_FALSE(packed::pack(Value()));
}

TEST(Packed, DataThatIsNotAWholePackedValueGivesNothing) {
    const fnd::Bytes good = *packed::pack(Value::dictionary({{"a", Value::array({"b", 1})}}));
    std::vector<std::string> cases = {
        "",
        "{\"archiver\": \"fnd.archive\"}",
        text(good) + "x",                // trailing bytes
        std::string("\xA7\x03\x01", 3),  // another version
        std::string("\xA7\x01\x63", 3),  // an unknown tag
        std::string("\xA7\x01\x06\x05"
                    "ab",
                    5),                            // a string longer than the data
        std::string("\xA7\x01\x04\xFF", 4),        // a varint cut off
        std::string("\xA7\x01\x05\x00\x00", 5),    // a double cut off
        std::string("\xA7\x01\x0A\x02", 4) + "k",  // a dictionary key without its value
        std::string("\xA7\x01\x00", 3),            // an end tag on its own
        std::string("\xA7\x01") + std::string(100, '\x09') + std::string(100, '\x00'),  // nested too deep
    };
    for (std::size_t cut = 0; cut + 1 < good.size(); ++cut) cases.push_back(text(good).substr(0, cut));
    for (const std::string& data : cases)
        EXPECT_FALSE(packed::unpack(data)) << ::testing::PrintToString(data);

    const std::string shallow = std::string("\xA7\x01") + std::string(60, '\x09') + std::string(60, '\x00');
    EXPECT_TRUE(packed::unpack(shallow)) << "nesting up to the limit is fine";
}

// Keys a table holds are written as numbers; any other key, as text beside them.
TEST(Packed, KeysInATableRoundTripAsNumbers) {
    static const packed::KeyTable keys{"url", "width", "profile", "sk\xC3\xA4rm"};
    const Value cases[] = {
        Value::dictionary({}),
        Value::dictionary({{"width", "448"}, {"url", "https://i/\xC3\xA5.jpg"}, {"profile", ""}}),
        Value::dictionary({{"sk\xC3\xA4rm", 1}, {"", 2}, {"unknown", Value::null()}, {"urls", 3}, {"ur", 4}}),
        Value::array({Value::dictionary({{"url", "a"}}), Value::array({Value::dictionary({{"url", "b"}})})}),
        Value("no keys at all"),
    };
    for (const Value& value : cases) {
        SCOPED_TRACE(value.description());
        auto data = packed::pack(value, &keys);
        ASSERT_TRUE(data);
        auto back = packed::unpack(*data, &keys);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, value);
        if (value.isDictionary()) {
            EXPECT_EQ(back->dictionaryItems().keys(), value.dictionaryItems().keys());
        }
    }
    // Forty table keys cost one byte each instead of their text.
    const Value thumbnails = Value(fnd::Array(
        10, Value::dictionary({{"url", "u"}, {"width", "1"}, {"profile", "p"}, {"sk\xC3\xA4rm", 0}})));
    EXPECT_EQ(packed::pack(thumbnails)->size() - packed::pack(thumbnails, &keys)->size(),
              10u * (3 + 5 + 7 + 6) - 2);  // less the table's fingerprint
}

TEST(Packed, TableDataReadsOnlyWithTheSameTable) {
    static const packed::KeyTable keys{"url", "width"};
    static const packed::KeyTable reordered{"width", "url"};
    static const packed::KeyTable longer{"url", "width", "height"};
    const Value value = Value::dictionary({{"url", "a"}, {"width", "1"}});
    const fnd::Bytes data = *packed::pack(value, &keys);
    EXPECT_EQ(packed::unpack(data, &keys), value);
    EXPECT_FALSE(packed::unpack(data)) << "without the table";
    EXPECT_FALSE(packed::unpack(data, &reordered));
    EXPECT_FALSE(packed::unpack(data, &longer));
    EXPECT_EQ(packed::unpack(*packed::pack(value), &keys), value) << "data without a table reads with one";

    // Damaged table data: a place past the table's end, a text key longer than the data, a cut header.
    const std::string header = text(data).substr(0, 4);
    for (const std::string& damaged : {header + "\x0A\x05\x06\x01" + "a" + std::string(1, '\0'),
                                       header + "\x0A\x08" + "ab", header.substr(0, 3)}) {
        EXPECT_FALSE(packed::unpack(damaged, &keys)) << ::testing::PrintToString(damaged);
    }
    EXPECT_TRUE(packed::unpack(header + "\x0A\x03\x06\x01" + "a" + std::string(1, '\0'), &keys))
        << "the same data with a place inside the table";
}

// With a table, a string that starts as the last whole one under the same key is written as the
// length of that start and the rest.
TEST(Packed, StringsUnderTheSameKeyShareTheirStart) {
    static const packed::KeyTable keys{"url", "width", "content", "thumbnails"};
    auto image = [](const std::string& url, const std::string& width) {
        return Value::dictionary({{"url", url}, {"width", width}});
    };
    const std::string base = "https://127.0.0.1:8443/images/archive-film-7/";
    const Value cases[] = {
        Value::array({image(base + "POSTER.jpg", "1920"), image(base + "THUMB.jpg", "1920"),
                      image(base + "POSTER.jpg", "1080"), image("", ""), image(base, "19")}),
        // Nested records: the last string under "url" may lie in another dictionary or array.
        Value::dictionary(
            {{"content", Value::array({image(base + "a.m3u8", "1")})},
             {"thumbnails", Value::array({image(base + "b.jpg", "1"), image(base + "b.jpg", "2")})}}),
        // A shared start that ends inside a character (é and è differ in their second byte).
        Value::array({image("caf\xC3\xA9-x", "a"), image("caf\xC3\xA8-y", "a")}),
        // Strings right under a key's array, and under keys the table does not hold.
        Value::dictionary({{"url", Value::array({base + "1", base + "2"})},
                           {"other", base + "3"},
                           {"other", base + "4"},
                           {"url", base + "5"}}),
    };
    for (const Value& value : cases) {
        SCOPED_TRACE(value.description());
        auto data = packed::pack(value, &keys);
        ASSERT_TRUE(data);
        EXPECT_EQ(packed::unpack(*data, &keys), value);
    }
    // Three image records of one item: each URL after the first costs its file name.
    const Value three =
        Value::array({image(base + "LUMENO-THUMB.jpg", "448"), image(base + "VTLM-THUMB.jpg", "448"),
                      image(base + "LUMENO-POSTER.jpg", "448")});
    const std::size_t plain = packed::pack(three)->size();
    const std::size_t shared = packed::pack(three, &keys)->size();
    EXPECT_LT(shared + 2 * base.size(), plain) << plain << " bytes, with the table " << shared;
}

// The shared start is found in full wherever the strings part (within or at the end of an eight-byte
// step, or where one string ends), and never runs past it.
TEST(Packed, ASharedStartIsAsLongAsTheStringsAgree) {
    static const packed::KeyTable keys{"url"};
    auto size = [](const std::string& first, const std::string& second) {
        const Value value =
            Value::array({Value::dictionary({{"url", first}}), Value::dictionary({{"url", second}})});
        auto data = packed::pack(value, &keys);
        EXPECT_TRUE(data && packed::unpack(*data, &keys) == value) << first << " / " << second;
        return data ? data->size() : 0;
    };
    const std::string first = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (std::size_t agree = 3; agree < first.size(); ++agree) {
        std::string second = first;
        second[agree] = '#';
        std::string next = first;
        if (agree + 1 < first.size()) next[agree + 1] = '#';
        SCOPED_TRACE(agree);
        // One byte more in common, one byte less written.
        EXPECT_EQ(size(first, second), size(first, next) + 1);
        // A second string that is a start of the first, or the first a start of the second.
        EXPECT_EQ(size(first, first.substr(0, agree)), size(first, first.substr(0, agree + 1)));
        EXPECT_EQ(size(first.substr(0, agree), first), size(first.substr(0, agree + 1), first));
    }
}

TEST(Packed, AKeyWrittenByItsPlaceIsTheKeyWrittenByName) {
    static const packed::KeyTable keys{"url", "width"};
    auto write = [](bool byPlace) {
        packed::Writer writer(&keys);
        writer.beginDictionary();
        for (std::string_view key : {"width", "url"}) {
            if (byPlace)
                writer.keyCode(*keys.code(key));
            else
                writer.key(key);
            writer.string("https://i/" + std::string(key));
        }
        writer.end();
        return std::move(writer).finish();
    };
    EXPECT_EQ(write(true), write(false));
    EXPECT_EQ(packed::unpack(write(true), &keys),
              Value::dictionary({{"width", "https://i/width"}, {"url", "https://i/url"}}));
}

TEST(Packed, AValueTheWriterTakesBackLeavesNoStringToShare) {
    static const packed::KeyTable keys{"url"};
    packed::Writer writer(&keys);
    writer.beginArray();
    writer.beginDictionary();
    writer.key("url");
    EXPECT_FALSE(
        writer.value(Value::array({"https://i/a-long-address.jpg", Value(std::make_shared<fnd::Object>())})));
    writer.value("https://i/a-long-address.png");
    writer.end();
    writer.end();
    const fnd::Bytes data = std::move(writer).finish();
    EXPECT_EQ(packed::unpack(data, &keys),
              Value::array({Value::dictionary({{"url", "https://i/a-long-address.png"}})}));
}

TEST(Packed, SharedStringsThatDoNotDecodeGiveNothing) {
    using namespace std::string_literals;
    static const packed::KeyTable keys{"url", "width"};
    const std::string header = text(*packed::pack(Value::dictionary({}), &keys)).substr(0, 4);
    auto record = [](const std::string& members) { return "\x0A"s + members + "\x00"s; };
    const std::string https = "\x01\x06\x05https"s;  // key "url" (place 0), the string "https"
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        {"no earlier string under the key", header + record(https + "\x03\x0B\x03\x02xx"s)},
        {"an earlier string under another key only",
         header + "\x09"s + record(https) + record("\x03\x0B\x01\x00"s) + "\x00"s},
        {"a start longer than the earlier string", header + record(https + "\x01\x0B\x06\x00"s)},
        {"under a key the table does not hold", header + record(https + "\x04k\x0B\x03\x00"s)},
        {"outside any dictionary", header + "\x0B\x00\x00"s},
        {"the rest cut off", header + record(https + "\x01\x0B\x03\x05xx"s)},
        {"in data without a table", "\xA7\x01"s + record("\x04url\x06\x01x\x04url\x0B\x01\x00"s)},
    };
    for (const Case& c : cases) EXPECT_FALSE(packed::unpack(c.data, &keys)) << c.name;

    const std::string good = header + "\x09"s + record(https) + record("\x01\x0B\x03\x02xx"s) + "\x00"s;
    EXPECT_EQ(packed::unpack(good, &keys),
              Value::array({Value::dictionary({{"url", "https"}}), Value::dictionary({{"url", "httxx"}})}));
}

}  // namespace
