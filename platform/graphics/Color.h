#pragma once
// Colours as red, green, blue and alpha fractions (0 to 1, not premultiplied), in sRGB.
//
//   gfx::Color tint = gfx::Color::fromRGB255(66, 146, 188);
//   gfx::Color border = gfx::Color::fromWhite(1.0, 0.15);
//   if (label.textColor().whiteLevel() > 0.5) ...
//
// A colour made from a white level is an RGB colour with three equal components, so its white level
// reads back exactly. The white level of any other colour is its Rec. 709 luminance, the same weights
// the image effects use.

#include <cstdint>
#include <string>

namespace gfx {

struct Color {
    double r = 0, g = 0, b = 0, a = 0;  // clear by default

    constexpr Color() = default;
    constexpr Color(double red, double green, double blue, double alpha = 1.0)
        : r(red), g(green), b(blue), a(alpha) {}

    static constexpr Color fromRGBA(double red, double green, double blue, double alpha = 1.0) {
        return {red, green, blue, alpha};
    }
    // Components given as n/255 (the exact ratio).
    static constexpr Color fromRGB255(int red, int green, int blue, double alpha = 1.0) {
        return {red / 255.0, green / 255.0, blue / 255.0, alpha};
    }
    static constexpr Color fromWhite(double white, double alpha = 1.0) {
        return {white, white, white, alpha};
    }
    // 0xRRGGBB; bits above 23 are ignored.
    static Color fromHex(std::uint32_t rgb, double alpha = 1.0);

    // Named colours.
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color black() { return fromWhite(0); }
    static constexpr Color white() { return fromWhite(1); }
    static constexpr Color darkGray() { return fromWhite(1.0 / 3.0); }
    static constexpr Color gray() { return fromWhite(0.5); }
    static constexpr Color lightGray() { return fromWhite(2.0 / 3.0); }
    static constexpr Color lightText() { return fromWhite(1, 0.6); }
    static constexpr Color darkText() { return fromWhite(0); }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color cyan() { return {0, 1, 1, 1}; }
    static constexpr Color yellow() { return {1, 1, 0, 1}; }
    static constexpr Color magenta() { return {1, 0, 1, 1}; }
    static constexpr Color orange() { return {1, 0.5, 0, 1}; }
    static constexpr Color purple() { return {0.5, 0, 0.5, 1}; }
    static constexpr Color brown() { return {0.6, 0.4, 0.2, 1}; }

    constexpr Color withAlpha(double alpha) const { return {r, g, b, alpha}; }

    // The grey-scale reading: the common component of a grey, else the luminance of the RGB colour.
    double whiteLevel() const;
    // White level and alpha at once; always succeeds.
    bool getWhite(double& white, double& alpha) const;
    bool getRed(double& red, double& green, double& blue, double& alpha) const;
    bool isGray() const { return r == g && g == b; }
    bool isOpaque() const { return a >= 1.0; }

    // "#RRGGBB" from components rounded to 0–255 (alpha is not part of it).
    std::string hexString() const;
    // "#4292BC" for opaque colours, "#FFFFFF alpha 0.15" otherwise; used by descriptions and tests.
    std::string description() const;

    // Linear interpolation of each component (t is clamped to [0, 1]).
    static Color interpolate(const Color& from, const Color& to, double t);

    bool operator==(const Color&) const = default;
};

// Rec. 709 luminance weights.
inline constexpr double kLuminanceRed = 0.2126;
inline constexpr double kLuminanceGreen = 0.7152;
inline constexpr double kLuminanceBlue = 0.0722;

}  // namespace gfx
