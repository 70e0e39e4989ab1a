/*
 * Checks colour construction, luminance, named constants, hex text and interpolation against
 * hand-computed values, exactly where a value must survive unchanged and within a tolerance where
 * weighted sums may round.
 */
#include <gtest/gtest.h>

#include "graphics/Color.h"

namespace gfx {
namespace {

TEST(ColorTest, WhiteLevelOfGreysIsExact) {
    // A grey reads back its own level, so the 0.5 boundary of the contrasting shadow is exact.
    for (double level : {0.0, 0.2, 0.5, 1.0 / 3.0, 1.0}) {
        // Starts outside the 0 to 1 range, so a getWhite that returned true without writing its
        // outputs would still fail.
        double white = -1, alpha = -1;
        EXPECT_TRUE(Color::fromWhite(level, 0.4).getWhite(white, alpha));
        EXPECT_EQ(white, level);
        EXPECT_EQ(alpha, 0.4);
    }
}

TEST(ColorTest, WhiteLevelOfRGBIsLuminance) {
    EXPECT_NEAR(Color(1, 0, 0).whiteLevel(), 0.2126, 1e-12);
    EXPECT_NEAR(Color(0, 1, 0).whiteLevel(), 0.7152, 1e-12);
    EXPECT_NEAR(Color(0, 0, 1).whiteLevel(), 0.0722, 1e-12);
    // The tint (66, 146, 188) reads just above half: a tint-coloured label gets the dark shadow.
    Color tint = Color::fromRGB255(66, 146, 188);
    // Worked out: (14.0316 + 104.4192 + 13.5736) / 255 = 132.0244 / 255, about 0.518.
    EXPECT_NEAR(tint.whiteLevel(), (0.2126 * 66 + 0.7152 * 146 + 0.0722 * 188) / 255, 1e-12);
    EXPECT_GT(tint.whiteLevel(), 0.5);
}

TEST(ColorTest, NamedColoursAndEquality) {
    EXPECT_EQ(Color::white(), Color(1, 1, 1, 1));
    EXPECT_EQ(Color::black(), Color::fromWhite(0));
    EXPECT_EQ(Color::clear().a, 0);
    EXPECT_EQ(Color::red(), Color(1, 0, 0, 1));
    EXPECT_EQ(Color::lightText(), Color::fromWhite(1, 0.6));
    EXPECT_DOUBLE_EQ(Color::lightGray().whiteLevel(), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(Color::gray().whiteLevel(), 0.5);
    EXPECT_DOUBLE_EQ(Color::darkGray().whiteLevel(), 1.0 / 3.0);
    // Equality includes alpha, not just the RGB components.
    EXPECT_NE(Color::white(), Color::white().withAlpha(0.5));
    // The divisor is a double because the integer division 22 / 255 would give 0.
    EXPECT_EQ(Color::fromRGB255(22, 22, 22), Color::fromWhite(22 / 255.0));
}

TEST(ColorTest, HexAndDescription) {
    EXPECT_EQ(Color::fromHex(0x4292BC), Color::fromRGB255(66, 146, 188));
    EXPECT_EQ(Color::fromHex(0x80FF0000), Color::red());  // the top byte is not alpha
    EXPECT_EQ(Color::fromRGB255(66, 146, 188).hexString(), "#4292BC");
    EXPECT_EQ(Color::white().description(), "#FFFFFF");
    // Alpha is appended here but left out for the opaque white above.
    EXPECT_EQ(Color::fromWhite(1, 0.15).description(), "#FFFFFF alpha 0.15");
}

TEST(ColorTest, Interpolation) {
    // Components mix without premultiplying: red goes 0 to 1 and alpha 1 to 0, so both are 0.5
    // halfway. Premultiplied mixing would leave red at 0.
    Color mid = Color::interpolate(Color::black(), Color::white().withAlpha(0), 0.5);
    EXPECT_DOUBLE_EQ(mid.r, 0.5);
    EXPECT_DOUBLE_EQ(mid.a, 0.5);
    // A fraction past 1 stops at the end colour instead of extrapolating.
    EXPECT_EQ(Color::interpolate(Color::black(), Color::white(), 2), Color::white());
}

}  // namespace
}  // namespace gfx
