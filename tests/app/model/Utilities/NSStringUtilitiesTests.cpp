// Shortening texts to a width with "...": exact cases in a wide and a narrow font, and sweeps over
// every width for accented, combining, non-Latin and emoji texts that must never be cut inside a
// character.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Theme/UIFont+LumenoTheme.h"
#include "Utilities/NSString+Utilities.h"
#include "foundation/Strings.h"
#include "graphics/Font.h"

namespace {

using Utilities::vantor_truncateToWidth;

struct NamedFont {
    const char* name;
    gfx::Font font;
};

// Two very different sizes, 28 and 9, make the same text and dots take up different widths, so
// expectations have to be measured per font.
std::vector<NamedFont> fonts() {
    return {{"wide", gfx::Font::named("HelveticaNeue-Bold", 28)},
            {"narrow", LumenoTheme::thinFontWithSize(9)}};
}

// The size test must come first: with a tail longer than the text, the unsigned subtraction would
// wrap and compare would throw out_of_range.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(TruncateToWidthTest, ExactCasesInAWideAndANarrowFont) {
    for (const auto& [name, font] : fonts()) {
        SCOPED_TRACE(name);
        const double dots = font.widthOfText("...");
        struct Row {
            const char* what;
            std::string text;
            double width;
            std::string expected;
        };
        // Widths are sums of measured pieces, so each row holds in both fonts. With room for "A"
        // and the dots, one letter fits and none is kept, which gives the same "..." as room for
        // the dots alone. In the combining row four characters fit, the last being "e" with its
        // accent; both code points go together and "Caf" stays.
        const Row rows[] = {
            {"fits exactly", "ABCDEF", font.widthOfText("ABCDEF"), "ABCDEF"},
            {"fits with room", "ABCDEF", font.widthOfText("ABCDEF") + 50, "ABCDEF"},
            {"empty text", "", 0, ""},
            // Four letters fit beside the dots: the result keeps one fewer.
            {"four fit", "ABCDEF", font.widthOfText("ABCD") + dots, "ABC..."},
            {"one fits", "ABCDEF", font.widthOfText("A") + dots, "..."},
            {"only the dots fit", "ABCDEF", dots, "..."},
            {"not even the dots", "ABCDEF", dots - 0.5, ""},
            {"zero width", "ABCDEF", 0, ""},
            {"negative width", "ABCDEF", -10, ""},
            {"accented letters", "Ålänningarnas ö", font.widthOfText("Ålän") + dots, "Ålä..."},
            {"combining acute", "Cafe\u0301 au lait", font.widthOfText("Cafe\u0301") + dots, "Caf..."},
            {"emoji stay whole", "ab\U0001F600\U0001F600cd",
             font.widthOfText("ab\U0001F600\U0001F600") + dots, "ab\U0001F600..."},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            EXPECT_EQ(vantor_truncateToWidth(row.text, row.width, font), row.expected);
        }
    }
}

// Texts given as their user-perceived characters, so every allowed cut is known.
struct Clustered {
    const char* what;
    // One entry is one character to the reader, even when it spans several code points, such as
    // the family emoji joined by U+200D. Splitting an entry in two would permit a cut inside it.
    std::vector<std::string> characters;
    std::string text() const {
        std::string joined;
        for (const auto& c : characters) joined += c;
        return joined;
    }
};

TEST(TruncateToWidthTest, EveryWidthCutsBetweenCharactersAndStaysWithinTheWidth) {
    const Clustered texts[] = {
        {"accented", {"S", "ö", "d", "e", "r", "m", "a", "l", "m", " ", "å", "r", " ", "f", "i", "n"}},
        {"combining marks",
         {"e\u0301", "t", "e\u0301", " ", "n\u0303", "a", "n\u0303", "o", " ", "a\u0308\u0304", "x"}},
        {"Cyrillic and Greek", {"П", "р", "и", "в", "е", "т", " ", "κ", "ό", "σ", "μ", "ε"}},
        {"Japanese", {"映", "画", "と", "ド", "ラ", "マ", "の", "一", "覧"}},
        {"emoji",
         {"\U0001F3AC", " ", "\U0001F468\u200D\U0001F469\u200D\U0001F467", " ", "\U0001F1F8\U0001F1EA", "x",
          "\U0001F44D\U0001F3FD", "\u2764\uFE0F", "!"}},
    };
    for (const auto& [name, font] : fonts()) {
        const double dots = font.widthOfText("...");
        for (const Clustered& sample : texts) {
            SCOPED_TRACE(std::string(name) + ", " + sample.what);
            const std::string text = sample.text();
            const double full = font.widthOfText(text);
            // The allowed results: every prefix at a character boundary followed by "...".
            std::vector<std::string> prefixes{""};
            // prefixes[n] holds the first n characters, so "S", "ö", "d" give "", "S", "Sö",
            // "Söd".
            for (const auto& c : sample.characters) prefixes.push_back(prefixes.back() + c);
            // Starts below zero and ends past the full width, so the empty, shortened and
            // untouched results all occur. Steps of 0.5 are exact in binary, so the width gathers
            // no rounding error.
            for (double width = -1; width <= full + 2; width += 0.5) {
                SCOPED_TRACE("width " + std::to_string(width));
                std::string result = vantor_truncateToWidth(text, width, font);
                // Checked before the dots: a text that fits is returned whole even if it is
                // narrower than "..." itself.
                if (full <= width) {
                    EXPECT_EQ(result, text);
                    continue;
                }
                if (width < dots) {
                    EXPECT_EQ(result, "");
                    continue;
                }
                // ASSERT leaves the test on failure, because taking 3 off the size below is
                // meaningful only when the result really ends in the dots.
                ASSERT_TRUE(endsWith(result, "...")) << result;
                // The small tolerance absorbs floating-point rounding in the measured widths.
                EXPECT_LE(font.widthOfText(result), width + 1e-6) << result;
                std::string kept = result.substr(0, result.size() - 3);
                // How many characters fit beside the dots; the result holds one fewer (none when none fit).
                std::size_t fit = 0;
                // Counts up to the first prefix that is too wide; the bound on fit + 1 keeps the
                // index inside the list. With fit at 4 the kept text is prefixes[3], while 1 and 0
                // both give the empty prefix.
                while (fit + 1 < prefixes.size() && font.widthOfText(prefixes[fit + 1]) <= width - dots)
                    ++fit;
                EXPECT_EQ(kept, prefixes[fit > 0 ? fit - 1 : 0]);
                EXPECT_EQ(fnd::utf16Length(result), fnd::toUTF16(result).size());
            }
        }
    }
}

TEST(TruncateToWidthTest, MalformedTextIsCutWithoutReadingPastItsEnd) {
    const auto font = LumenoTheme::regularFontWithSize(14);
    // 0xC3 opens a two-byte UTF-8 sequence and 0xF0 0x9F a four-byte one, but both are followed by
    // plain letters. The literal is split after \xC3 because "def" are hex digits and would be
    // read as part of the escape.
    const std::string broken = std::string("abc\xC3") + "def\xF0\x9F" + "gh";
    for (double width = 0; width <= font.widthOfText(broken) + 1; width += 1) {
        std::string result = vantor_truncateToWidth(broken, width, font);
        // Only the size is bounded, with no exact text expected: the input has 11 bytes, so a
        // result may have at most 14, the whole text plus the dots.
        EXPECT_LE(result.size(), broken.size() + 3);
    }
}

}  // namespace
