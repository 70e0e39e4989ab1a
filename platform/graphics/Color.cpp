/*
 * Converts colours to and from hex, grey levels and text, and blends them. Text output clamps
 * components to 0 to 1, while the getters pass them on as stored.
 */
#include "graphics/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gfx {

namespace {

// Rounds to the nearest step: 0.5 gives 127.5, hence 128.
int to255(double component) {
    return static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 255.0));
}

}  // namespace

// Bits above the low 24 are ignored, so alpha comes only from the argument.
Color Color::fromHex(std::uint32_t rgb, double alpha) {
    return fromRGB255(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                      static_cast<int>(rgb & 0xFF), alpha);
}

double Color::whiteLevel() const {
    // A grey answers its own level, so that a white of exactly 0.5 stays 0.5.
    if (isGray()) return r;
    return kLuminanceRed * r + kLuminanceGreen * g + kLuminanceBlue * b;
}

bool Color::getWhite(double& white, double& alpha) const {
    white = whiteLevel();
    alpha = a;
    return true;
}

bool Color::getRed(double& red, double& green, double& blue, double& alpha) const {
    red = r;
    green = g;
    blue = b;
    alpha = a;
    return true;
}

std::string Color::hexString() const {
    // Exactly "#RRGGBB" and its terminator; to255 keeps each component to two digits.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", to255(r), to255(g), to255(b));
    return buffer;
}

std::string Color::description() const {
    if (isOpaque()) return hexString();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, " alpha %.2f", std::clamp(a, 0.0, 1.0));
    return hexString() + buffer;
}

Color Color::interpolate(const Color& from, const Color& to, double t) {
    t = std::clamp(t, 0.0, 1.0);
    // Alpha mixes like the colour components, without premultiplying: 0.2 to 0.6 at t = 0.25 gives
    // 0.3.
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return {mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b), mix(from.a, to.a)};
}

}  // namespace gfx
