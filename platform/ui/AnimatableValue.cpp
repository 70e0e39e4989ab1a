/*
 * Blends two animation values and converts them to text, numbers and optional colours.
 * interpolate() first handles two values of the same kind, component by component, then a colour
 * paired with no value, and lastly mismatched kinds, which jump at the end. The visitors branch on
 * the held type at compile time, so a new kind in the variant needs a look at each of them.
 */
#include "ui/AnimatableValue.h"

#include <type_traits>

#include "foundation/Strings.h"

namespace ui {
namespace {

double lerp(double a, double b, double t) {
    // t may lie outside 0 to 1: from 10 to 20 at 1.2 gives 22.
    return a + (b - a) * t;
}

gfx::Color asColor(const AnimatableValue& v) {
    if (auto c = std::get_if<gfx::Color>(&v)) return *c;
    return gfx::Color::clear();
}

bool isColorLike(const AnimatableValue& v) {
    return std::holds_alternative<gfx::Color>(v) || std::holds_alternative<std::monostate>(v);
}

std::string number(double d) {
    // Negative zero also equals 0, so it is replaced and prints without a minus sign.
    return fnd::numberString(d == 0 ? 0.0 : d);
}

}  // namespace

AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double t) {
    if (from.index() == to.index()) {
        return std::visit(
            [&](const auto& a) -> AnimatableValue {
                using T = std::decay_t<decltype(a)>;
                // Cannot throw: the indexes were found equal, so `to` holds a T as well.
                const T& b = std::get<T>(to);
                if constexpr (std::is_same_v<T, std::monostate>) {
                    return a;
                } else if constexpr (std::is_same_v<T, double>) {
                    return lerp(a, b, t);
                } else if constexpr (std::is_same_v<T, gfx::Point>) {
                    return gfx::Point{lerp(a.x, b.x, t), lerp(a.y, b.y, t)};
                } else if constexpr (std::is_same_v<T, gfx::Size>) {
                    return gfx::Size{lerp(a.width, b.width, t), lerp(a.height, b.height, t)};
                } else if constexpr (std::is_same_v<T, gfx::Rect>) {
                    return gfx::Rect(lerp(a.origin.x, b.origin.x, t), lerp(a.origin.y, b.origin.y, t),
                                     lerp(a.size.width, b.size.width, t),
                                     lerp(a.size.height, b.size.height, t));
                } else if constexpr (std::is_same_v<T, gfx::AffineTransform>) {
                    // The matrix entries are blended one by one, not as an angle and a scale. From
                    // the identity to a half turn (a and d from 1 to -1), both are 0 at t = 0.5,
                    // so the content shrinks to nothing midway instead of turning.
                    gfx::AffineTransform r;
                    r.a = lerp(a.a, b.a, t);
                    r.b = lerp(a.b, b.b, t);
                    r.c = lerp(a.c, b.c, t);
                    r.d = lerp(a.d, b.d, t);
                    r.tx = lerp(a.tx, b.tx, t);
                    r.ty = lerp(a.ty, b.ty, t);
                    return r;
                } else {
                    // Only the colour kind is left for this branch; a kind added to the variant
                    // would land here too unless given its own.
                    return gfx::Color(lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t),
                                      lerp(a.a, b.a, t));
                }
            },
            from);
    }
    // Two colours or two empty values were handled above, so exactly one side is empty here.
    if (isColorLike(from) && isColorLike(to)) {
        gfx::Color a = asColor(from), b = asColor(to);
        // The empty side borrows the other's colour at zero alpha, so only alpha changes. From
        // nothing to opaque red at 0.5 is red at half alpha, with no tint from clear's own
        // channels.
        if (std::holds_alternative<std::monostate>(from)) a = b.withAlpha(0);
        if (std::holds_alternative<std::monostate>(to)) b = a.withAlpha(0);
        // Ends on "no value" itself, not on a colour with zero alpha, so the result equals the
        // target.
        if (t >= 1 && std::holds_alternative<std::monostate>(to)) return to;
        return gfx::Color(lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t));
    }
    // Nothing between the two exists: at 0.99 the result is still `from`.
    return t >= 1 ? to : from;
}

std::string toString(const AnimatableValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return "nil";
            } else if constexpr (std::is_same_v<T, double>) {
                return number(v);
            } else if constexpr (std::is_same_v<T, gfx::Color>) {
                return v.description();
            } else {
                // Point, size, rectangle and transform each rely on a gfx::toString overload.
                return gfx::toString(v);
            }
        },
        value);
}

double doubleValue(const AnimatableValue& value, double fallback) {
    // No conversion is tried: a point or an empty value gives the fallback.
    if (auto d = std::get_if<double>(&value)) return *d;
    return fallback;
}

AnimatableValue toAnimatable(const std::optional<gfx::Color>& color) {
    if (color) return *color;
    return std::monostate{};
}

std::optional<gfx::Color> colorValue(const AnimatableValue& value) {
    // Undoes toAnimatable: an empty optional comes back empty. Other kinds also read as empty, so
    // the result does not tell "no colour" from "not a colour".
    if (auto c = std::get_if<gfx::Color>(&value)) return *c;
    return std::nullopt;
}

}  // namespace ui
