// WebVTT from outside, read as the standard reads it: cue text with its tags and HTML's character
// references, the settings that place a cue, blocks that are not cues skipped with the rest kept, the
// header's timestamp map, and the cues found in force by time.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "media/WebVTT.h"

namespace {

using namespace std::string_literals;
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
        // An element left open runs to the end. An end tag closes the current element only when it
        // names it, else it is ignored (</ruby> closes an <rt> and its ruby); a start tag the standard
        // does not know makes no element, so its end tag closes nothing.
        {"<i>open to the end", {{"open to the end", kVttItalic}}},
        {"</b>stray <b><i>x</b>y", {{"stray ", kVttPlain}, {"xy", kVttBoldItalic}}},
        {"<font><b>x</font>y</b>z", {{"xy", kVttBold}, {"z", kVttPlain}}},
        {"<b><ruby>x<rt>y</ruby>z</b>w", {{"xyz", kVttBold}, {"w", kVttPlain}}},
        {"<ruby><rt><b>x</ruby>y", {{"xy", kVttBold}}},
        {"<rt><b>x</rt>y", {{"xy", kVttBold}}},
        {"a <b", {{"a ", kVttPlain}}},
        {"&amp; &lt;&gt; &quot;&apos; a&nbsp;b &lrm;", {{"& <> \"' a\u00A0b \u200E", kVttPlain}}},
        // HTML's whole list, one character or two.
        {"&eacute;&Eacute;&hellip;&mdash;&euro;&ycirc;&NotEqualTilde;&zwj;",
         {{"éÉ…—€ŷ\u2242\u0338\u200D", kVttPlain}}},
        // The legacy names read without their semicolon too, the longest that fits; the others do not.
        {"&amp &copy2024 &notit; &notin; &AMPx", {{"& ©2024 ¬it; ∉ &x", kVttPlain}}},
        {"&hellip &Eacutex &bogus; & &x", {{"&hellip Éx &bogus; & &x", kVttPlain}}},
        {"&#233;&#xE9;&#X1F600; &#0;&#xD800;&#1114112;", {{"éé😀 \uFFFD\uFFFD\uFFFD", kVttPlain}}},
        // Numbers without the semicolon, beyond any code point, and the C1 controls as Windows-1252 meant.
        {"&#233 &#99999999999999;&#x80;&#150;&#x9D;", {{"é \uFFFD€–\u009D", kVttPlain}}},
        // Not a reference: the ampersand is itself.
        {"&#x; &#; &# &", {{"&#x; &#; &# &", kVttPlain}}},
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
        double size = 100;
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
        // A line number keeps its fraction (the drawing rounds it).
        {"line:3.7 position:50%,center", 3.7, true, CaptionLineAlign::Start, 50.0,
         CaptionPositionAlign::Center, CaptionAlign::Center},
        {"size:40% size:0% size:12.5%", autoLine, true, CaptionLineAlign::Start, std::nullopt,
         CaptionPositionAlign::Auto, CaptionAlign::Center, 12.5},
        // Malformed values and unknown settings leave the defaults.
        {"line:abc position:200% align:middle", autoLine, true, CaptionLineAlign::Start, std::nullopt,
         CaptionPositionAlign::Auto, CaptionAlign::Center},
        {"line:1,top position:5%,left line:--1 line:1-2 line:. line:.5 line:5.", autoLine, true,
         CaptionLineAlign::Start, std::nullopt, CaptionPositionAlign::Auto, CaptionAlign::Center},
        {"line:99999999999 position:-5% position:5 position:% position:.5% line:1e2", 99999999999.0, true,
         CaptionLineAlign::Start, std::nullopt, CaptionPositionAlign::Auto, CaptionAlign::Center},
        {"size:101% size:50 size:% size:50%,center size:-5%", autoLine, true, CaptionLineAlign::Start,
         std::nullopt, CaptionPositionAlign::Auto, CaptionAlign::Center},
        {"size:50% vertical:rl region:r1 :x line: align", autoLine, true, CaptionLineAlign::Start,
         std::nullopt, CaptionPositionAlign::Auto, CaptionAlign::Center, 50},
        // Form feeds part settings as spaces do.
        {"line:1\falign:end", 1.0, true, CaptionLineAlign::Start, std::nullopt, CaptionPositionAlign::Auto,
         CaptionAlign::End},
        // The last of a setting given twice counts; an alignment given before stays when the last does
        // not give one.
        {"align:left align:right line:2 line:-3", -3.0, true, CaptionLineAlign::Start, std::nullopt,
         CaptionPositionAlign::Auto, CaptionAlign::Right},
        {"line:2,end line:3 position:20%,line-right position:40%", 3.0, true, CaptionLineAlign::End, 40.0,
         CaptionPositionAlign::LineRight, CaptionAlign::Center},
        // A comma with nothing after it is an alignment that is none of the standard's: the whole
        // setting is skipped.
        {"line:5, position:50%,", autoLine, true, CaptionLineAlign::Start, std::nullopt,
         CaptionPositionAlign::Auto, CaptionAlign::Center},
        {"line:7,center line:5, position:30%,center position:50%,", 7.0, true, CaptionLineAlign::Center, 30.0,
         CaptionPositionAlign::Center, CaptionAlign::Center},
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
        EXPECT_EQ(caption.size, c.size);
        EXPECT_FALSE(caption.region);
    }
    // Settings may follow the end time without a blank.
    auto glued = media::parseWebVTT("WEBVTT\n\n00:01.000 --> 00:02.000align:left\ntext\n");
    ASSERT_TRUE(glued && glued->size() == 1);
    EXPECT_EQ((*glued)[0].caption.align, CaptionAlign::Left);
}

gfx::CaptionRegion regionOf(std::string id, double width, int lines, gfx::Point anchor, gfx::Point viewport,
                            bool scrollUp) {
    return {std::move(id), width, lines, anchor, viewport, scrollUp};
}

// REGION blocks before the first cue, their settings as the standard reads them (malformed ones keep
// the defaults), and the cues that name one holding it: the last of that name; none when the name is
// unknown, or when the cue is placed by a line, narrowed by a size or written vertically.
TEST(WebVTTTest, RegionsAreReadBeforeTheFirstCueAndNamedByCues) {
    const gfx::Point bottomLeft{0, 100};
    struct Case {
        const char* name;
        std::string blocks;
        std::vector<gfx::CaptionRegion> regions;
    };
    const Case cases[] = {
        {"every setting",
         "REGION\nid:fred width:40% lines:2 regionanchor:0%,100% viewportanchor:10%,90% scroll:up",
         {regionOf("fred", 40, 2, {0, 100}, {10, 90}, true)}},
        {"the defaults", "REGION\nid:a", {regionOf("a", 100, 3, bottomLeft, bottomLeft, false)}},
        {"settings over lines, spaces after the keyword",
         "REGION \t\nid:b\nwidth:12.5% lines:0",
         {regionOf("b", 12.5, 0, bottomLeft, bottomLeft, false)}},
        // A line holding an arrow starts the next block, as in a cue.
        {"malformed settings",
         "REGION\nid:c width:140% width:50 lines:x lines:-1 lines:99999999999 regionanchor:10% "
         "viewportanchor:10%,x scroll:down id:\nid:d-->e",
         {regionOf("c", 100, 3, bottomLeft, bottomLeft, false)}},
        {"not a region", "REGIONS\nid:d\n\nREGION\n\nNOTE REGION\nid:e", {}},
        {"two, in the file's order",
         "REGION\nid:f\n\nREGION\nid:g lines:1",
         {regionOf("f", 100, 3, bottomLeft, bottomLeft, false),
          regionOf("g", 100, 1, bottomLeft, bottomLeft, false)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = media::parseWebVTTFile("WEBVTT\n\n" + c.blocks +
                                           "\n\n00:01.000 --> 00:02.000\nA\n\nREGION\nid:late\n");
        ASSERT_TRUE(file);
        EXPECT_EQ(file->regions, c.regions);
        EXPECT_EQ(file->cues.size(), 1u);
    }

    const std::string header =
        "WEBVTT\n\nREGION\nid:fred lines:2\n\nREGION\nid:a,b scroll:up\n\nREGION\nid:fred width:50%\n\n";
    struct Named {
        const char* settings;
        std::optional<std::string> region;
        double width = 0;  // of the region named
    };
    const Named named[] = {
        {"region:fred", "fred", 50},
        {"region:a,b align:left", "a,b", 100},
        {"region:nope", std::nullopt},
        {"region:fred region:nope", std::nullopt},
        {"region:fred line:0", std::nullopt},
        {"line:50% region:fred", std::nullopt},
        {"region:fred size:50%", std::nullopt},
        {"region:fred size:100% position:20%", "fred", 50},
        {"vertical:rl region:fred", std::nullopt},
        {"vertical:up region:fred", "fred", 50},
    };
    for (const auto& n : named) {
        SCOPED_TRACE(n.settings);
        auto cues = media::parseWebVTT(header + "00:01.000 --> 00:02.000 " + n.settings + "\nA\n");
        ASSERT_TRUE(cues && cues->size() == 1);
        const auto& region = (*cues)[0].caption.region;
        ASSERT_EQ(region.has_value(), n.region.has_value());
        if (region) {
            EXPECT_EQ(region->id, *n.region);
            EXPECT_EQ(region->width, n.width);
        }
    }
}

struct PlainCue {
    double start, end;
    std::string text;
    bool operator==(const PlainCue&) const = default;
};

std::optional<std::vector<PlainCue>> plainCues(const std::string& file) {
    auto parsed = media::parseWebVTT(file);
    if (!parsed) return std::nullopt;
    std::vector<PlainCue> cues;
    for (const auto& cue : *parsed) cues.push_back({cue.start, cue.end, cue.text});
    return cues;
}

TEST(WebVTTTest, BlocksThatAreNotCuesAreSkippedAndTheRestKept) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<PlainCue> cues;
    };
    const Case cases[] = {
        {"a header, a NOTE, a STYLE, identifiers",
         "\xEF\xBB\xBFWEBVTT - a title\nX-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00:00.000\n\nSTYLE\n::cue { color: "
         "red }\n\n"
         "NOTE a comment\nover lines\n\n1\n00:00:01.000 --> 00:00:02.000\nOne\n\nNOTE\n\nsecond cue\n"
         "00:00:03.000 --> 00:00:04.000\nTwo\n",
         {{1, 2, "One"}, {3, 4, "Two"}}},
        {"CR LF and CR line ends, no final line end",
         "WEBVTT\r\n\r\n00:01.000 --> 00:02.000\r\nA\r\nB\r\r00:03.000 --> 00:04.000\rC",
         {{1, 2, "A\nB"}, {3, 4, "C"}}},
        {"a timing line ends the cue before it",
         "WEBVTT\n\n00:01.000 --> 00:02.000\nA\n00:02.000 --> 00:03.000\nB\n",
         {{1, 2, "A"}, {2, 3, "B"}}},
        {"text outside any cue",
         "WEBVTT\n\nnot a cue\nnor this\n\n00:01.000 --> 00:02.000\nA\n",
         {{1, 2, "A"}}},
        {"hours of one digit or many, a cue with no text",
         "WEBVTT\n\n1:00:00.000 --> 100:00:00.500\nlong\n\n00:05.000 --> 00:06.000\n",
         {{3600, 360000.5, "long"}, {5, 6, ""}}},
        {"an arrow that is no timing line skips its block",
         "WEBVTT\n\n00:01.000 -> 00:02.000\nA\n\n00:03.000 --> 00:04.000\nB\n",
         {{3, 4, "B"}}},
        // Timing lines that real files carry and the standard does not read: that block goes, the rest
        // stays.
        {"a comma before the thousandths, as SRT writes them",
         "WEBVTT\n\n00:00:12,012 --> 00:00:13,000\nA\n\n00:14.000 --> 00:15.000\nB\n",
         {{14, 15, "B"}}},
        {"two digits of fraction, one digit of seconds, letters",
         "WEBVTT\n\n00:00:01.00 --> 00:00:02.000\nA\n\n00:00:1.000 --> 00:00:02.000\nB\n\n"
         "00:xx:05.000 --> 00:00:06.000\nC\n\n00:07.000 --> 00:08.000\nD\n",
         {{7, 8, "D"}}},
        {"60 in the seconds or the minutes",
         "WEBVTT\n\n00:00:60.000 --> 00:01:01.000\nA\n\n00:60:00.000 --> 01:00:00.000\nB\n\n"
         "00:59.000 --> 01:00:00.000\nC\n",
         {{59, 3600, "C"}}},
        {"hours of one digit without minutes: 0:00.000 is no timestamp",
         "WEBVTT\n\n0:01.000 --> 0:02.000\nA\n\n00:03.000 --> 00:04.000\nB\n",
         {{3, 4, "B"}}},
        {"a number too long for any clock",
         "WEBVTT\n\n" + std::string(400, '9') + ":00:00.000 --> 00:01.000\nA\n\n00:02.000 --> 00:03.000\nB\n",
         {{2, 3, "B"}}},
        {"an end before the start is a cue, never in force",
         "WEBVTT\n\n00:00:05.000 --> 00:00:01.000\nbackwards\n\n00:06.000 --> 00:07.000\nB\n",
         {{5, 1, "backwards"}, {6, 7, "B"}}},
        {"a text line holding an arrow ends the cue; its own block does not parse",
         "WEBVTT\n\n00:01.000 --> 00:02.000\nUp\nLeft --> right\nmore\n\n00:03.000 --> 00:04.000\nB\n",
         {{1, 2, "Up"}, {3, 4, "B"}}},
        // Where the header ends.
        {"no blank line after the signature", "WEBVTT\n00:01.000 --> 00:02.000\nA\n", {{1, 2, "A"}}},
        {"no blank line anywhere",
         "WEBVTT\nKind: captions\n00:01.000 --> 00:02.000\nA\n00:03.000 --> 00:04.000\nB",
         {{1, 2, "A"}, {3, 4, "B"}}},
        {"a line of spaces is no blank line: it names the cue after it",
         "WEBVTT\n \n00:01.000 --> 00:02.000\nA\n\n \t \n00:03.000 --> 00:04.000\nB\n",
         {{1, 2, "A"}, {3, 4, "B"}}},
        // Whitespace, NUL and bytes that are not UTF-8.
        {"tabs and form feeds around the arrow, a tab after the signature",
         "WEBVTT\tfile\n\n\f00:01.000\t-->\f00:02.000\fline:0\nA\n",
         {{1, 2, "A"}}},
        {"NUL and stray bytes", "WEBVTT\n\n00:01.000 --> 00:02.000\nA\0B\xFF\n"s, {{1, 2, "A\uFFFDB\uFFFD"}}},
        {"the signature alone", "WEBVTT", {}},
        {"the signature and a header alone", "WEBVTT\nKind: captions\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cues = plainCues(c.file);
        ASSERT_TRUE(cues);
        EXPECT_EQ(*cues, c.cues);
    }
    // Only a missing signature refuses a file.
    for (const char* refused : {"", "WEBVT", "00:01.000 --> 00:02.000\nA\n", "WEBVTTX\n", "WEBVTT\fx\n",
                                "<html>", "\xEF\xBB\xBF\xEF\xBB\xBFWEBVTT\n"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(media::parseWebVTT(refused));
    }
}

TEST(WebVTTTest, TheHeaderTimestampMapIsRead) {
    struct Case {
        const char* header;
        std::optional<media::TimestampMap> map;
    };
    using Map = media::TimestampMap;
    const Case cases[] = {
        {"X-TIMESTAMP-MAP=MPEGTS:900000,LOCAL:00:00:00.000", Map{900000, 0}},
        {"X-TIMESTAMP-MAP=LOCAL:00:00:10.500,MPEGTS:126000", Map{126000, 10.5}},
        {"Kind: captions\nX-TIMESTAMP-MAP=LOCAL:01:00.000, MPEGTS:8589934595", Map{8589934595, 60}},
        {"X-TIMESTAMP-MAP=MPEGTS:900000", std::nullopt},
        {"X-TIMESTAMP-MAP=MPEGTS:-1,LOCAL:00:00.000", std::nullopt},
        {"X-TIMESTAMP-MAP=MPEGTS:0x10,LOCAL:00:00.000", std::nullopt},
        {"X-TIMESTAMP-MAP=MPEGTS:0,LOCAL:0:00.000", std::nullopt},
        {"x-timestamp-map=MPEGTS:0,LOCAL:00:00.000", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // Without the blank line, as some packagers write it: the cue still counts.
        auto file =
            media::parseWebVTTFile(std::string("WEBVTT\n") + c.header + "\n00:01.000 --> 00:02.000\nA\n");
        ASSERT_TRUE(file);
        EXPECT_EQ(file->timestampMap, c.map);
        EXPECT_EQ(file->cues.size(), 1u);
    }
    // Only the header's counts.
    auto late = media::parseWebVTTFile("WEBVTT\n\nX-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00.000\n");
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->timestampMap);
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
