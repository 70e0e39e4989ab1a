/*
 * Walks the inserted text one code point at a time and refuses the whole edit at the first
 * character outside the allowed set.
 */
#include "Views/MTEmailValidator.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string_view>

bool MTEmailValidator::textFieldShouldChangeCharactersInRange(MTValidatedTextField&, gfx::TextRange,
                                                              const std::string& replacement) {
    return isAllowedReplacement(replacement);
}

bool MTEmailValidator::isAllowedReplacement(const std::string& replacement) {
    static constexpr std::string_view kSymbols = "@._%+-";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(replacement.data());
    const auto length = static_cast<std::int32_t>(replacement.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        // Moves i past the whole sequence, malformed or not, so the loop ends; malformed bytes
        // give a negative c.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;  // not UTF-8
        // The ASCII test must come before the cast: U+2040 cut to one byte would be 0x40 and pass
        // as "@".
        if (c < 0x80 && kSymbols.find(static_cast<char>(c)) != std::string_view::npos) continue;
        switch (u_charType(c)) {
            case U_LOWERCASE_LETTER:
            case U_UPPERCASE_LETTER:
            case U_TITLECASE_LETTER:  // the platform's upper-case set holds title case too
            case U_DECIMAL_DIGIT_NUMBER:
                continue;
            default:
                return false;
        }
    }
    return true;
}
