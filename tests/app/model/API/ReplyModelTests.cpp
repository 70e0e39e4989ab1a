// The reply models and helpers of the requests, without the network.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "API/NSString+Base64.h"
#include "API/VLCuePoint.h"
#include "API/VLLoginResponse.h"
#include "API/VLSettingsResponse.h"
#include "API/VLStreamingSessionResponse.h"
#include "app/model/API/ApiTestSupport.h"
#include "foundation/URL.h"

namespace {

using apitest::ClientFixture;
using apitest::parseXML;

// Feeds literal URLs, dictionaries and XML to the parsing code and checks the values that come
// out, with weight on input that is missing, repeated or out of range. The XML tests go from text
// through parseXML and the document node to a response model, and end early with an assertion if
// no model results. Absent or unusable values are expected as empty optionals, not as zero or as a
// failed parse.
TEST_F(ClientFixture, SessionParametersAreSplitAtTheFirstEqualsSignAndDecoded) {
    struct Case {
        std::string query;
        fnd::Dictionary expected;
    } cases[] = {
        {"t=abc==&p=%2B", fnd::Dictionary{{"t", "abc=="}, {"p", "+"}}},
        {"a=1&b&c=2=3&a=4", fnd::Dictionary{{"a", "4"}, {"c", "2=3"}}},
        {"assetId=VA%201&x=y", fnd::Dictionary{{"assetId", "VA 1"}, {"x", "y"}}},
        {"empty=&x=%C3%A5", fnd::Dictionary{{"empty", ""}, {"x", "å"}}},
        {"k%3D=v", fnd::Dictionary{{"k=", "v"}}},
    };
    for (const auto& c : cases) {
        auto url = fnd::URL::parse("https://h.example/session/g?" + c.query);
        ASSERT_TRUE(url) << c.query;
        // A piece without "=" is dropped and a repeated key takes its last value:
        // "a=1&b&c=2=3&a=4" leaves a=4 and c="2=3", with no b. Splitting comes before decoding, so
        // the escaped sign in "k%3D=v" stays part of the key "k=".
        EXPECT_EQ(VLHTTPClient::getParametersFromURL(*url), c.expected) << c.query;
    }
}

// Padding follows the byte count, not the character count: three bytes need none, the one byte of
// "a" needs two signs, and "å" is two bytes in UTF-8 (C3 A5) and so needs one.
TEST(Base64, OfTheUTF8Bytes) {
    EXPECT_EQ(Base64::toBase64String("abc"), "YWJj");
    EXPECT_EQ(Base64::toBase64String(""), "");
    EXPECT_EQ(Base64::toBase64String("a"), "YQ==");
    EXPECT_EQ(Base64::toBase64String("å"), "w6U=");
}

// Milliseconds given as text become seconds truncated toward zero: 999 gives 0, 61999 gives 61,
// and -1500 gives -1 where rounding down would give -2.
TEST_F(ClientFixture, CuePointsKeepWholeSeconds) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"90500", 90},
        {"999", 0},
        {"61999", 61},
        {"-1500", -1},
        // Seconds that fit no integer are no position (never its leading digits, which fire at once).
        {"1e300", std::nullopt},
        {"99999999999999999999999999", std::nullopt}};
    for (const auto& [text, seconds] : cases) {
        auto cuePoint = VLCuePoint::modelWithDictionary(fnd::Value::dictionary({{"position", text}}));
        EXPECT_EQ(cuePoint->position(), seconds) << text;
    }
    // A missing position is no value either, which keeps it apart from a cue point in the first
    // second, whose position is 0.
    EXPECT_EQ(VLCuePoint::modelWithDictionary(fnd::Value::dictionary({}))->position(), std::nullopt);
}

// The session reply's numbers from outside: a cue point of 1e300 ms has no position, and the countdown
// stays the number it was (its user bounds it to what a countdown holds).
TEST_F(ClientFixture, SessionReplyWithNumbersOutOfRange) {
    auto document =
        parseXML(R"(<result xmlns:tessaro="http://xmlns.tessaro.example/feed/1.0"><status>success</status>)"
                 R"(<tessaro:chainplayTimer>1e300</tessaro:chainplayTimer><tessaro:cuePoints>)"
                 R"(<tessaro:cuePoint type="credits">1e300</tessaro:cuePoint>)"
                 R"(<tessaro:cuePoint type="credits">90500</tessaro:cuePoint></tessaro:cuePoints></result>)");
    auto session = vtest::okValue(VLStreamingSessionResponse::fromXMLNode(document->documentNode()));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->chainplayTimer(), 1e300);
    ASSERT_TRUE(session->cuePoints());
    ASSERT_EQ(session->cuePoints()->size(), 2u);
    // The cue point without a position stays in the list, so the next one keeps index 1.
    EXPECT_EQ((*session->cuePoints())[0]->position(), std::nullopt);
    EXPECT_EQ((*session->cuePoints())[1]->position(), 90);
}

// A status other than "success" still gives a session, and elements that are left out read as
// empty optionals instead of failing the parse. Cue points of different types keep the order of
// the document.
TEST_F(ClientFixture, SessionReplyWithoutOptionalParts) {
    auto document = parseXML(
        R"(<result xmlns:tessaro="http://xmlns.tessaro.example/feed/1.0"><status>authenticate</status>)"
        R"(<tessaro:cuePoints><tessaro:cuePoint type="intro">1000</tessaro:cuePoint>)"
        R"(<tessaro:cuePoint type="credits">61999</tessaro:cuePoint></tessaro:cuePoints></result>)");
    auto session = vtest::okValue(VLStreamingSessionResponse::fromXMLNode(document->documentNode()));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->status(), "authenticate");
    EXPECT_FALSE(session->url());
    EXPECT_FALSE(session->chainplayTimer());
    EXPECT_FALSE(session->channel());
    ASSERT_TRUE(session->cuePoints());
    ASSERT_EQ(session->cuePoints()->size(), 2u);
    EXPECT_EQ((*session->cuePoints())[0]->cueType(), "intro");
    EXPECT_EQ((*session->cuePoints())[1]->position(), 61);
}

// Repeated names are all kept, which is why the size is 3, and a lookup returns the first match,
// "1234". A setting without a value counts in the size, yet its lookup gives the same empty result
// as an unknown name.
TEST_F(ClientFixture, SettingsReplyInDocumentOrder) {
    auto document = parseXML(
        "<result><status>success</status><settings>"
        "<setting><name>kidsModePIN</name><value>1234</value></setting>"
        "<setting><name>kidsModePIN</name><value>9999</value></setting>"
        "<setting><name>subtitle</name></setting></settings></result>");
    auto reply = vtest::okValue(VLSettingsResponse::fromXMLNode(document->documentNode()));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->settings().size(), 3u);
    EXPECT_EQ(reply->settingWithName("kidsModePIN"), "1234");
    EXPECT_EQ(reply->settingWithName("subtitle"), std::nullopt);
    EXPECT_EQ(reply->settingWithName("other"), std::nullopt);
}

}  // namespace
