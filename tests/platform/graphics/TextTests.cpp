#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include "foundation/Log.h"
#include "graphics/AttributedString.h"
#include "graphics/Font.h"
#include "graphics/TextLayout.h"

namespace gfx {
namespace {

const char* kLongText =
    "Two friends set out across the northern lights to find the place where the winter begins, "
    "and what they find there changes both of them.";

// Each design weight draws as its own face: Regular and Bold on the Helvetica-compatible Liberation
// Sans, the lighter and the middle weights on Roboto's faces.
TEST(FontTest, DesignFacesDrawWithTheirOwnWeights) {
    struct Case {
        const char* name;
        FontWeight weight;
        const char* family;
        const char* style;
    };
    const Case cases[] = {
        // Roboto Thin gives its weight as 250, which reads as extra light.
        {"HelveticaNeue-Thin", FontWeight::Thin, "Roboto", "ExtraLight"},
        {"HelveticaNeue-UltraLight", FontWeight::UltraLight, "Roboto", "ExtraLight"},
        {"HelveticaNeue-Light", FontWeight::Light, "Roboto", "Light"},
        {"HelveticaNeue", FontWeight::Regular, "Liberation Sans", "Regular"},
        {"HelveticaNeue-Medium", FontWeight::Medium, "Roboto", "Medium"},
        {"HelveticaNeue-Bold", FontWeight::Bold, "Liberation Sans", "Bold"},
        {"HelveticaNeue-BoldItalic", FontWeight::Bold, "Liberation Sans", "Bold Italic"},
        {"HelveticaNeue-LightItalic", FontWeight::Light, "Roboto", "Light Italic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Font font = Font::named(c.name, 14);
        EXPECT_EQ(font.name(), c.name);
        EXPECT_EQ(font.familyName(), "HelveticaNeue");
        EXPECT_EQ(font.weight(), c.weight);
        EXPECT_EQ(font.matchedFamily(), c.family);
        EXPECT_EQ(font.matchedStyle(), c.style);
    }
    // Five weights, five different widths of the same text.
    std::set<double> widths;
    for (const char* name : {"HelveticaNeue-Thin", "HelveticaNeue-Light", "HelveticaNeue",
                             "HelveticaNeue-Medium", "HelveticaNeue-Bold"}) {
        widths.insert(Font::named(name, 14).widthOfText("Watch the next episode"));
    }
    EXPECT_EQ(widths.size(), 5u);
    Font system = Font::system(16, FontWeight::Medium);
    EXPECT_EQ(system.name(), "System-Medium");
    EXPECT_TRUE(system.isSystemFont());
    EXPECT_EQ(system.matchedFamily(), "Roboto");
    EXPECT_EQ(Font::system(16).matchedFamily(), "Liberation Sans");
    EXPECT_EQ(Font().pointSize(), 17);
    EXPECT_EQ(Font::boldSystem(12).matchedStyle(), "Bold");
}

TEST(FontTest, MetricsComeFromTheFaceTables) {
    // Liberation Sans: 2048 units per em; ascender 1854, descender 434, line gap 67, cap height 1409,
    // x height 1082.
    Font font = Font::named("HelveticaNeue", 20);
    EXPECT_NEAR(font.ascender(), 1854.0 / 2048 * 20, 1e-6);
    EXPECT_NEAR(font.descender(), -434.0 / 2048 * 20, 1e-6);
    EXPECT_NEAR(font.leading(), 67.0 / 2048 * 20, 1e-6);
    EXPECT_NEAR(font.capHeight(), 1409.0 / 2048 * 20, 1e-6);
    EXPECT_NEAR(font.xHeight(), 1082.0 / 2048 * 20, 1e-6);
    EXPECT_NEAR(font.lineHeight(), font.ascender() - font.descender() + font.leading(), 1e-12);
    // Metrics scale with the size.
    EXPECT_NEAR(font.withSize(10).capHeight() * 2, font.capHeight(), 1e-9);
}

TEST(FontTest, OneLineWidthIsUnhintedAndLinear) {
    Font font = Font::named("HelveticaNeue", 20);
    // "H" advances 1479 units of 2048.
    EXPECT_NEAR(font.widthOfText("H"), 1479.0 / 2048 * 20, 0.01);
    double small = Font::named("HelveticaNeue-Light", 14).widthOfText("Watch Now");
    double large = Font::named("HelveticaNeue-Light", 28).widthOfText("Watch Now");
    EXPECT_NEAR(large, 2 * small, 0.05);
    EXPECT_EQ(font.widthOfText("Watch Now"), font.widthOfText("Watch Now"));  // deterministic
    EXPECT_EQ(font.sizeOfText("").width, 0);
    EXPECT_EQ(font.sizeOfText("").height, 0);
}

TEST(FontTest, WidthGrowsWithText) {
    Font font = Font::named("HelveticaNeue-Medium", 16);
    double previous = 0;
    std::string text;
    for (const char* word : {"Next", " Episode", " Starts", " in", " 12", " seconds"}) {
        text += word;
        double width = font.widthOfText(text);
        EXPECT_GT(width, previous) << text;
        previous = width;
    }
    EXPECT_GT(Font::named("HelveticaNeue-Bold", 16).widthOfText("Watch Now"),
              Font::named("HelveticaNeue", 16).widthOfText("Watch Now"));
}

TEST(FontTest, WrappingAndLineLimits) {
    Font font = Font::named("HelveticaNeue-Light", 14);
    const double line = font.lineHeight();
    Size single = font.sizeOfText(kLongText);
    EXPECT_NEAR(single.height, line, 1e-9);

    Size wrapped = font.boundingSizeOfText(kLongText, 200);
    EXPECT_LE(wrapped.width, 200);
    EXPECT_GT(wrapped.height, 2 * line);
    const int lines = static_cast<int>(std::lround(wrapped.height / line));
    EXPECT_NEAR(wrapped.height, lines * line, 1e-6);

    // Narrower wraps into more lines.
    EXPECT_GT(font.boundingSizeOfText(kLongText, 120).height, wrapped.height);
    // A line limit caps the height; 0 means no limit.
    EXPECT_NEAR(font.boundingSizeOfText(kLongText, 200, 2).height, 2 * line, 1e-6);
    EXPECT_EQ(font.boundingSizeOfText(kLongText, 200, 0), wrapped);
    EXPECT_EQ(font.boundingSizeOfText(kLongText, 200, 100), wrapped);
    // One truncated line is as wide as the room.
    Size truncated = font.boundingSizeOfText(kLongText, 150, 1, LineBreakMode::TruncatingTail);
    EXPECT_NEAR(truncated.height, line, 1e-6);
    EXPECT_LE(truncated.width, 150);
    // Text that fits stays one line of its own width.
    Size fits = font.boundingSizeOfText("Pilot", 200);
    EXPECT_NEAR(fits.width, font.widthOfText("Pilot"), 1e-9);
    EXPECT_NEAR(fits.height, line, 1e-9);
}

TEST(FontTest, LineBreaksInTheText) {
    Font font = Font::named("HelveticaNeue", 12);
    const double line = font.lineHeight();
    EXPECT_NEAR(font.sizeOfText("Season 2\nEpisode 5").height, 2 * line, 1e-6);
    EXPECT_NEAR(font.sizeOfText("abc\n").height, line, 1e-6);  // a final break opens no line
    EXPECT_NEAR(font.sizeOfText("abc\n\ndef").height, 3 * line, 1e-6);
    EXPECT_NEAR(font.widthOfText("Season 2\nEpisode 5"), font.widthOfText("Episode 5"), 1e-9);
}

TEST(FontTest, MeasuresTheSameFromManyThreads) {
    Font font = Font::named("HelveticaNeue-Light", 15);
    const Size expected = font.boundingSizeOfText(kLongText, 180);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i)
                if (!(font.boundingSizeOfText(kLongText, 180) == expected)) ++mismatches[t];
        });
    }
    for (std::thread& t : threads) t.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

TEST(AttributedStringTest, AppendedRunsKeepTheirAttributes) {
    const Font medium = Font::system(30, FontWeight::Medium);
    const Font light = Font::system(30, FontWeight::Light);
    const Color tint = Color::fromRGB255(66, 146, 188);
    AttributedString title;
    title.append("3", {{kForegroundColorAttribute, tint}, {kFontAttribute, medium}});
    title.append(" Pilot", {{kForegroundColorAttribute, Color::white()}, {kFontAttribute, light}});
    EXPECT_EQ(title.string(), "3 Pilot");
    EXPECT_EQ(title.length(), 7u);
    auto runs = title.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "3");
    EXPECT_EQ(runs[0].attributes.size(), 2u);
    EXPECT_EQ(runs[1].range, (TextRange{1, 6}));
    EXPECT_EQ(title.fontAt(0), medium);
    EXPECT_EQ(title.foregroundColorAt(3), Color::white());
    TextRange effective;
    title.attributesAt(4, &effective);
    EXPECT_EQ(effective, (TextRange{1, 6}));
    EXPECT_FALSE(title.fontAt(7).has_value());  // past the end

    // Equal neighbours merge.
    AttributedString same("a", {{kFontAttribute, light}});
    same.append("b", {{kFontAttribute, light}});
    EXPECT_EQ(same.runs().size(), 1u);
}

TEST(AttributedStringTest, RangesCountUTF16Units) {
    // "é" is one unit in two bytes; the emoji is a surrogate pair (two units) in four bytes.
    AttributedString s("Café 🎬 night");
    EXPECT_EQ(s.length(), 13u);
    s.addAttribute(kForegroundColorAttribute, Color::red(), TextRange{5, 2});
    auto runs = s.runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, "Café ");
    EXPECT_EQ(runs[1].text, "🎬");
    EXPECT_EQ(runs[2].text, " night");
    EXPECT_EQ(s.foregroundColorAt(6), Color::red());

    // Replacing inside keeps the attributes of the first replaced character.
    s.replaceCharacters(TextRange{5, 2}, "🍿🍿");
    EXPECT_EQ(s.string(), "Café 🍿🍿 night");
    EXPECT_EQ(s.length(), 15u);
    EXPECT_EQ(s.foregroundColorAt(8), Color::red());
    EXPECT_FALSE(s.foregroundColorAt(9).has_value());

    EXPECT_EQ(s.substring(TextRange{0, 4}).string(), "Café");
    // Out-of-range requests are a caller's mistake: logged, and cut at the end instead of overrunning.
    fnd::LogCapture log;
    s.addAttribute(kKernAttribute, 1.0, TextRange{14, 10});
    EXPECT_EQ(s.runs().back().text, "t");
    EXPECT_TRUE(log.contains("out of bounds"));
}

TEST(AttributedStringTest, ColouringTheFirstOccurrence) {
    AttributedString line("NORTHERN LIGHTS Season 2 / Episode 5",
                          {{kForegroundColorAttribute, Color::gray()}});
    line.addAttribute(kForegroundColorAttribute, Color::white(), TextRange{0, 15});
    auto runs = line.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "NORTHERN LIGHTS");
    EXPECT_EQ(runs[1].attributes.at(kForegroundColorAttribute), AttributeValue(Color::gray()));
    line.removeAttribute(kForegroundColorAttribute, TextRange{0, line.length()});
    EXPECT_EQ(line.runs().size(), 1u);
    EXPECT_TRUE(line.runs()[0].attributes.empty());
}

TEST(TextLayoutTest, MixedFontsMeasurePerRun) {
    const Font small = Font::named("HelveticaNeue", 12);
    const Font big = Font::named("HelveticaNeue-Bold", 30);  // one face family, so one line gap
    AttributedString text;
    text.append("12 ", {{kFontAttribute, big}});
    text.append("seconds", {{kFontAttribute, small}});
    TextLayoutOptions options;
    TextLayoutResult result = measureText(text, options);
    EXPECT_EQ(result.lineCount, 1);
    EXPECT_NEAR(result.size.height, big.lineHeight(), 1e-6);  // the tallest font sets the line
    EXPECT_NEAR(result.size.width, big.widthOfText("12 ") + small.widthOfText("seconds"), 0.01);
    EXPECT_NEAR(result.firstBaseline, big.ascender(), 1e-6);

    // Text without a font attribute uses the default font.
    options.defaultFont = big;
    EXPECT_NEAR(measureText(AttributedString("seconds"), options).size.width, big.widthOfText("seconds"),
                1e-9);
    EXPECT_FALSE(result.truncated);
    options.maxWidth = 100;
    options.maxLines = 1;
    options.lineBreakMode = LineBreakMode::TruncatingTail;
    EXPECT_TRUE(measureText(AttributedString(kLongText), options).truncated);
}

// Text cut at the line limit ends its last kept line with an ellipsis, also where whole paragraphs are
// dropped (a series name that takes both lines of a two-line label drops the season line below it).
TEST(TextLayoutTest, TheLastKeptLineSaysThatMoreWasCut) {
    const Font font = Font::named("HelveticaNeue", 16);
    TextLayoutOptions options;
    options.defaultFont = font;
    options.maxLines = 2;
    options.lineBreakMode = LineBreakMode::TruncatingTail;
    options.maxWidth = 400;
    const double ellipsis = font.widthOfText("\u2026");
    const TextLayoutResult whole = measureText(AttributedString("A\nBBBB"), options);
    EXPECT_FALSE(whole.truncated);
    const TextLayoutResult cut = measureText(AttributedString("A\nBBBB\nSeason 1 / Episode 2"), options);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.lineCount, 2);
    EXPECT_NEAR(cut.size.width, font.widthOfText("BBBB") + ellipsis, 0.5) << "BBBB and the ellipsis";
    EXPECT_NEAR(cut.size.height, whole.size.height, 1e-6);

    // A last line that fills the room gives up its end to the ellipsis.
    options.maxWidth = font.widthOfText("BBBB");
    const TextLayoutResult full = measureText(AttributedString("A\nBBBB\nC"), options);
    EXPECT_EQ(full.lineCount, 2);
    EXPECT_LE(full.size.width, options.maxWidth);
    EXPECT_GT(full.size.width, font.widthOfText("BB"));

    // Clipping drops lines without a mark.
    options.maxWidth = 400;
    options.lineBreakMode = LineBreakMode::WordWrap;
    EXPECT_NEAR(measureText(AttributedString("A\nBBBB\nC"), options).size.width, font.widthOfText("BBBB"),
                1e-6);
}

}  // namespace
}  // namespace gfx
