// WebVTT from outside: cue text with its tags and character references, the settings that place a
// cue, blocks that are not cues, files refused whole, and the cues found in force by time.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "media/WebVTT.h"

namespace {

using gfx::CaptionAlign;
using gfx::CaptionLineAlign;
using gfx::CaptionPositionAlign;
using gfx::CaptionSpan;
using gfx::CaptionStyle;

constexpr CaptionStyle kVttPlain{};
constexpr CaptionStyle kVttBold{true, false, false};
constexpr CaptionStyle kVttItalic{false, true, false};
constexpr CaptionStyle kVttUnderline{false, false, true};
constexpr CaptionStyle kVttBoldItalic{true, true, false};

// One cue's text: its spans and plain text.
TEST(WebVTTTest, CueTextKeepsBoldItalicAndUnderlineAndReadsCharacterReferences) {
    struct Case {
        const char* text;
        std::vector<CaptionSpan> spans;
    };
    const Case cases[] = {
        {"<b>bold</b> <i>it</i> <u>under</u>",
         {{"bold", kVttBold},
          {" ", kVttPlain},
          {"it", kVttItalic},
          {" ", kVttPlain},
          {"under", kVttUnderline}}},
        {"<b><i>both</i> bold</b> plain",
         {{"both", kVttBoldItalic}, {" bold", kVttBold}, {" plain", kVttPlain}}},
        // Other tags go, their text stays; a timestamp tag is no text.
        {"<c.yellow.bg_blue>class</c> <v Roger Bingham>voice</v> <lang sv>språk</lang> "
         "<ruby>漢<rt>kan</rt></ruby><00:00:01.500>!",
         {{"class voice språk 漢kan!", kVttPlain}}},
        // An element left open runs to the end; an end tag that closes nothing is dropped; closing an
        // outer element closes what it holds.
        {"<i>open to the end", {{"open to the end", kVttItalic}}},
        {"</b>stray <b><i>x</b>y", {{"stray ", kVttPlain}, {"x", kVttBoldItalic}, {"y", kVttPlain}}},
        {"a <b", {{"a ", kVttPlain}}},
        {"&amp; &lt;&gt; &quot;&apos; a&nbsp;b &lrm;", {{"& <> \"' a\u00A0b \u200E", kVttPlain}}},
        {"&#233;&#xE9;&#X1F600; &#0;&#xD800;&#1114112;", {{"éé😀 \uFFFD\uFFFD\uFFFD", kVttPlain}}},
        // Not a reference this knows: the ampersand is itself.
        {"&bogus; & &amp &#x;", {{"&bogus; & &amp &#x;", kVttPlain}}},
        {"Two\n<i>lines</i>", {{"Two\n", kVttPlain}, {"lines", kVttItalic}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto cues = media::parseWebVTT(std::string("WEBVTT\n\n00:01.000 --> 00:02.000\n") + c.text + "\n");
        ASSERT_TRUE(cues);
        ASSERT_EQ(cues->size(), 1u);
        EXPECT_EQ((*cues)[0].caption.spans, c.spans);
        std::string plain;
        for (const auto& span : c.spans) plain += span.text;
        EXPECT_EQ((*cues)[0].text, plain);
    }
}

TEST(WebVTTTest, SettingsPlaceTheCueAndMalformedOnesAreIgnored) {
    struct Case {
        const char* settings;
        std::optional<double> line;
        bool snapToLines;
        CaptionLineAlign lineAlign;
        std::optional<double> position;
        CaptionPositionAlign positionAlign;
        CaptionAlign align;
    };
    const auto autoLine = std::nullopt;
    const Case cases[] = {
        {"", autoLine, true, CaptionLineAlign::Start, std::nullopt, CaptionPositionAlign::Auto,
         CaptionAlign::Center},
        {"line:0 position:10% align:start", 0.0, true, CaptionLineAlign::Start, 10.0,
         CaptionPositionAlign::Auto, CaptionAlign::Start},
        {"line:-1 align:end", -1.0, true, CaptionLineAlign::Start, std::nullopt, CaptionPositionAlign::Auto,
         CaptionAlign::End},
        {"line:50%,center position:90%,line-right align:right", 50.0, false, CaptionLineAlign::Center, 90.0,
         CaptionPositionAlign::LineRight, CaptionAlign::Right},
        {"\tline:12.5%,end  position:0%,line-left align:left", 12.5, false, CaptionLineAlign::End, 0.0,
         CaptionPositionAlign::LineLeft, CaptionAlign::Left},
        {"line:3.7 position:50%,center", 3.0, true, CaptionLineAlign::Start, 50.0,
         CaptionPositionAlign::Center, CaptionAlign::Center},
        // Malformed values and unknown settings leave the defaults.
        {"line:abc position:200% align:middle", autoLine, true, CaptionLineAlign::Start, std::nullopt,
         CaptionPositionAlign::Auto, CaptionAlign::Center},
        {"line:1,top position:5%,left line:--1 line:1-2 line:. line:.5 line:5.", autoLine, true,
         CaptionLineAlign::Start, std::nullopt, CaptionPositionAlign::Auto, CaptionAlign::Center},
        {"line:99999999999 position:-5% position:5 position:% position:.5% line:1e2", autoLine, true,
         CaptionLineAlign::Start, std::nullopt, CaptionPositionAlign::Auto, CaptionAlign::Center},
        {"size:50% vertical:rl region:r1 :x line: align", autoLine, true, CaptionLineAlign::Start,
         std::nullopt, CaptionPositionAlign::Auto, CaptionAlign::Center},
        // The last of a setting given twice counts.
        {"align:left align:right line:2 line:-3", -3.0, true, CaptionLineAlign::Start, std::nullopt,
         CaptionPositionAlign::Auto, CaptionAlign::Right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        auto cues = media::parseWebVTT(std::string("WEBVTT\n\n00:00:01.000 --> 00:00:02.000 ") + c.settings +
                                       "\ntext\n");
        ASSERT_TRUE(cues);
        ASSERT_EQ(cues->size(), 1u);
        const auto& caption = (*cues)[0].caption;
        EXPECT_EQ(caption.line, c.line);
        if (c.line) {
            EXPECT_EQ(caption.snapToLines, c.snapToLines);
        }
        EXPECT_EQ(caption.lineAlign, c.lineAlign);
        EXPECT_EQ(caption.position, c.position);
        EXPECT_EQ(caption.positionAlign, c.positionAlign);
        EXPECT_EQ(caption.align, c.align);
    }
    // Settings may follow the end time without a blank.
    auto glued = media::parseWebVTT("WEBVTT\n\n00:01.000 --> 00:02.000align:left\ntext\n");
    ASSERT_TRUE(glued && glued->size() == 1);
    EXPECT_EQ((*glued)[0].caption.align, CaptionAlign::Left);
}

TEST(WebVTTTest, BlocksThatAreNotCuesAreSkippedAndMalformedFilesRefused) {
    struct Cue {
        double start, end;
        std::string text;
        bool operator==(const Cue&) const = default;
    };
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::vector<Cue>> cues;  // nothing: refused
    };
    const Case cases[] = {
        {"a header, a NOTE, a STYLE, identifiers",
         "\xEF\xBB\xBFWEBVTT - a title\nX-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00:00.000\n\nSTYLE\n::cue { color: "
         "red }\n\n"
         "NOTE a comment\nover lines\n\n1\n00:00:01.000 --> 00:00:02.000\nOne\n\nNOTE\n\nsecond cue\n"
         "00:00:03.000 --> 00:00:04.000\nTwo\n",
         std::vector<Cue>{{1, 2, "One"}, {3, 4, "Two"}}},
        {"CR LF and CR line ends, no final line end",
         "WEBVTT\r\n\r\n00:01.000 --> 00:02.000\r\nA\r\nB\r\r00:03.000 --> 00:04.000\rC",
         std::vector<Cue>{{1, 2, "A\nB"}, {3, 4, "C"}}},
        {"a timing line ends the cue before it",
         "WEBVTT\n\n00:01.000 --> 00:02.000\nA\n00:02.000 --> 00:03.000\nB\n",
         std::vector<Cue>{{1, 2, "A"}, {2, 3, "B"}}},
        {"text outside any cue, a stray blank-free block",
         "WEBVTT\n\nnot a cue\nnor this\n\n00:01.000 --> 00:02.000\nA\n", std::vector<Cue>{{1, 2, "A"}}},
        {"hours of any length, a cue with no text",
         "WEBVTT\n\n1:00:00.000 --> 100:00:00.500\nlong\n\n00:05.000 --> 00:06.000\n",
         std::vector<Cue>{{3600, 360000.5, "long"}, {5, 6, ""}}},
        {"an arrow that is no timing line skips its block",
         "WEBVTT\n\n00:01.000 -> 00:02.000\nA\n\n00:03.000 --> 00:04.000\nB\n",
         std::vector<Cue>{{3, 4, "B"}}},
        {"no header", "00:01.000 --> 00:02.000\nA\n", std::nullopt},
        {"a word after the signature", "WEBVTTX\n", std::nullopt},
        {"HTML", "<html>", std::nullopt},
        {"minutes past 59", "WEBVTT\n\n00:60:00.000 --> 01:00:00.000\nA\n", std::nullopt},
        {"a two-digit fraction", "WEBVTT\n\n00:00:01.00 --> 00:00:02.000\nA\n", std::nullopt},
        {"one-digit seconds", "WEBVTT\n\n00:00:1.000 --> 00:00:02.000\nA\n", std::nullopt},
        {"letters in a time", "WEBVTT\n\n00:xx:05.000 --> 00:00:01.000\n", std::nullopt},
        {"an end before the start", "WEBVTT\n\n00:00:05.000 --> 00:00:01.000\nbackwards\n", std::nullopt},
        {"a number too long for any clock",
         "WEBVTT\n\n" + std::string(400, '9') + ":00:00.000 --> 00:01.000\nA\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = media::parseWebVTT(c.file);
        ASSERT_EQ(parsed.has_value(), c.cues.has_value());
        if (!parsed) continue;
        std::vector<Cue> cues;
        for (const auto& cue : *parsed) cues.push_back({cue.start, cue.end, cue.text});
        EXPECT_EQ(cues, *c.cues);
    }
}

TEST(WebVTTTest, TheIndexFindsTheCuesInForceInTheirOrder) {
    auto cue = [](double start, double end, std::string text) {
        return media::SubtitleCue{start, end, std::move(text), {}};
    };
    // Out of order as the files of several segments may join; a long cue under short ones.
    const media::SubtitleCueIndex index(
        {cue(10, 12, "c"), cue(0, 100, "long"), cue(1, 4, "a"), cue(4, 6, "b"), cue(10, 11, "d")});
    struct Case {
        double at;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {-1, {}},
        {0, {"long"}},
        {1, {"long", "a"}},
        {3.999, {"long", "a"}},
        {4, {"long", "b"}},
        {10.5, {"long", "c", "d"}},
        {11, {"long", "c"}},
        {100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        std::vector<std::string> texts;
        for (const auto& found : index.at(c.at)) texts.push_back(found.text);
        EXPECT_EQ(texts, c.texts);
    }
    EXPECT_TRUE(media::SubtitleCueIndex().at(1).empty());
}

}  // namespace
