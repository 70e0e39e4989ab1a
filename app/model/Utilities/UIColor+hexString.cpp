#include "Utilities/UIColor+hexString.h"

#include <cstdint>
#include <limits>

#include "foundation/Strings.h"

namespace HexString {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Reads as the string scanner's hexadecimal scan does: leading white space skipped, an optional "0x",
// then digits; a number too large for 32 bits reads as the largest one.
std::uint32_t scanHex(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        fnd::hexDigitValue(text[i + 2]) >= 0) {
        i += 2;
    }
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        int digit = fnd::hexDigitValue(text[i]);
        if (digit < 0) break;
        if (!overflow) {
            value = value * 16 + static_cast<std::uint64_t>(digit);
            if (value > std::numeric_limits<std::uint32_t>::max()) overflow = true;
        }
    }
    return overflow ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(value);
}

}  // namespace

gfx::Color fromHexString(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    const std::uint32_t value = scanHex(text);
    return gfx::Color::fromRGB255(static_cast<int>((value >> 16) & 0xFF),
                                  static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF), 1.0);
}

}  // namespace HexString
