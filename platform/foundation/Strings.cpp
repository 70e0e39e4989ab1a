/*
 * Reads, converts, searches and formats text held as UTF-8 bytes. Work on code points goes through
 * decode, which moves its byte index forward on each call, so loops end even on malformed input;
 * appendUTF8 is the reverse step. The UTF-16 functions count surrogate pairs on top of these two,
 * and range edits first turn UTF-16 offsets into byte offsets. Upper- and lower-casing and the
 * case-insensitive search take a bytewise path for ASCII and otherwise use ICU. Formatting reads
 * its arguments through Value and measures padding with utf16Length. Nothing here keeps state
 * between calls.
 */
#include "foundation/Strings.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace fnd {
namespace {

// Listed by hand rather than taken from isspace, so the answer does not depend on the C locale and
// a negative char is harmless.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns s.size() when nothing but blanks remain, so callers must test the index before reading a
// character.
std::size_t skipBlanks(std::string_view s, std::size_t i = 0) {
    while (i < s.size() && isBlank(s[i])) ++i;
    return i;
}

// Reads the leading integer with saturation at [lo, hi].
std::int64_t leadingInteger(std::string_view s, std::int64_t lo, std::int64_t hi) {
    std::size_t i = skipBlanks(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Accumulate negatively so that the minimum is representable.
    std::int64_t value = 0;
    bool saturated = false;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        if (saturated) continue;
        int digit = s[i] - '0';
        // Tests before multiplying, since signed overflow is undefined. With value at
        // -922337203685477580, a digit 8 still passes and gives exactly the 64-bit minimum; a
        // digit 9 makes the bound -922337203685477579, so value is below it and the result
        // saturates.
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    // After saturation value holds just the digits read before the limit, so the sign alone picks
    // the result.
    if (saturated) return negative ? lo : hi;
    if (negative) return value < lo ? lo : value;
    // Compares in negative space: for the 64-bit range, -hi is one above the minimum, so a
    // positive 9223372036854775808 returns hi here and the negation below cannot overflow.
    if (value < -hi) return hi;
    return -value;
}

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i` and advances; an invalid byte reads as U+FFFD and advances by one.
char32_t decode(std::string_view s, std::size_t& i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // extra is the number of continuation bytes, cp collects the payload bits, and min is the
    // smallest code point that needs this length, used below to reject overlong forms.
    int extra;
    char32_t cp;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        // A stray continuation byte (0x80-0xBF) or a lead byte from 0xF8 up cannot start a
        // sequence.
        ++i;
        return kReplacement;
    }
    // The sequence would run past the end. One byte is consumed, so the bytes E2 82 at the end of
    // the text read as two replacement characters, one for each byte.
    if (i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        // Advancing by one instead of past the bytes already examined lets the offending byte be
        // decoded afresh: in C3 41 the 41 still reads as "A".
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Well-formed bits can still encode a forbidden value: C0 80 yields 0, below min 0x80, and ED
    // A0 80 yields the surrogate D800. Rejecting both keeps the results valid scalar values, as
    // toUTF16 and appendUTF8 need.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return cp;
}

// Code points above U+FFFF take a surrogate pair in UTF-16. The offset functions must count as
// toUTF16 writes, so the two have to agree on this boundary.
std::size_t unitsOf(char32_t cp) {
    return cp > 0xFFFF ? 2 : 1;
}

bool isUnicodeSpace(char32_t cp) {
    switch (cp) {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case '\v':
        case '\f':
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // U+2000 to U+200A are the fixed-width spaces; the zero-width space U+200B is outside
            // the range, so trim keeps it.
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

icu::UnicodeString toICU(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string fromICU(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace

// Puts the top bits in the lead byte and six bits in each following byte. U+20AC takes the
// three-byte branch: 0xE0|2, 0x80|2, 0x80|0x2C, giving E2 82 AC.
void appendUTF8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int intValue(std::string_view text) {
    // The cast loses nothing because leadingInteger has already clamped to the int range:
    // "2147483648" gives 2147483647.
    return static_cast<int>(
        leadingInteger(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::int64_t integerValue(std::string_view text) {
    return leadingInteger(text, std::numeric_limits<std::int64_t>::min(),
                          std::numeric_limits<std::int64_t>::max());
}

double doubleValue(std::string_view text) {
    std::size_t i = skipBlanks(text);
    bool negative = false;
    // from_chars does not accept a leading plus, so the sign is consumed here and applied on
    // return.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t start = i;
    bool digits = false;
    while (i < text.size() && isDigit(text[i])) ++i, digits = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, digits = true;
    }
    // A digit on either side of the point is enough: ".5" and "5." pass, while "." and words such
    // as "inf" stop here with 0.
    if (!digits) return 0;
    std::size_t end = i;
    // The exponent counts only if a digit follows it. In "2e" or "2e+x" end stays before the "e"
    // and the result is 2.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) ++j;
            end = j;
        }
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + end, value);
    // from_chars leaves value unchanged on a range error, so it is set here: "1e999" becomes
    // infinity and "1e-999" becomes 0.
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: decide by the exponent's sign.
        std::string_view rest = text.substr(start, end - start);
        auto e = rest.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < rest.size() && rest[e + 1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc()) {
        value = 0;
    }
    (void)ptr;
    return negative ? -value : value;
}

bool boolValue(std::string_view text) {
    std::size_t i = skipBlanks(text);
    // Skipping the zeros lets "007" reach its 7 and read as true, while "000" runs off the end and
    // is false. "0.5" stops at the point and is false too.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string numberString(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    // Also catches negative zero, which to_chars would print as "-0".
    if (d == 0) return "0";
    char buffer[64];
    // Without a format or precision, to_chars writes the shortest text that reads back as the same
    // double, and uses a point whatever the locale.
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    if (ec != std::errc()) return "0";
    return std::string(buffer, ptr);
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    // The step is empty on purpose: decode advances i itself.
    for (std::size_t i = 0; i < utf8.size();) units += unitsOf(decode(utf8, i));
    return units;
}

std::u16string toUTF16(std::string_view utf8) {
    std::u16string out;
    // Enough for the whole result: a code point takes at least as many UTF-8 bytes as UTF-16
    // units, and an invalid byte gives one unit.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = decode(utf8, i);
        if (cp > 0xFFFF) {
            // Splits the 20 bits left after subtracting 0x10000 into two halves. U+1F600 leaves
            // 0xF600, whose upper part 0x3D gives D83D and lower part 0x200 gives DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string toUTF8(std::u16string_view utf16) {
    std::string out;
    // A lower bound, not the final size: a single unit can need up to three bytes, so the string
    // may still grow.
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            appendUTF8(0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00), out);
            // Skips the low half just consumed; otherwise the next pass would see it as a lone
            // surrogate and add a replacement character.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUTF8(kReplacement, out);  // a lone surrogate
        } else {
            appendUTF8(u, out);
        }
    }
    return out;
}

std::optional<std::size_t> utf8Offset(std::string_view utf8, std::size_t utf16Offset) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (units < utf16Offset && i < utf8.size()) units += unitsOf(decode(utf8, i));
    // Units differ from the target in two cases: the text ended early, or a pair was stepped over.
    // For offset 1 in a text starting with U+1F600, units jump from 0 to 2. An offset equal to the
    // full length is valid and returns the byte size.
    if (units != utf16Offset) return std::nullopt;
    return i;
}

std::optional<std::string> substringUTF16(std::string_view utf8, std::size_t location, std::size_t length) {
    // Refuses a range whose end does not fit in size_t, written as a subtraction so that the test
    // itself cannot wrap.
    if (length > std::numeric_limits<std::size_t>::max() - location) return std::nullopt;
    auto begin = utf8Offset(utf8, location);
    if (!begin) return std::nullopt;
    // Measures the length from the start already found, so *rest is a byte count relative to
    // *begin, not an offset in the whole text. An end inside a surrogate pair fails here.
    auto rest = utf8Offset(utf8.substr(*begin), length);
    if (!rest) return std::nullopt;
    return std::string(utf8.substr(*begin, *rest));
}

std::optional<std::string> replacingUTF16Range(std::string_view utf8, std::size_t location,
                                               std::size_t length, std::string_view replacement) {
    if (length > std::numeric_limits<std::size_t>::max() - location) return std::nullopt;
    auto begin = utf8Offset(utf8, location);
    if (!begin) return std::nullopt;
    auto count = utf8Offset(utf8.substr(*begin), length);
    if (!count) return std::nullopt;
    // Joins the bytes before the range, the replacement and the bytes after it. A length of 0
    // makes this an insertion, and a location at the end appends.
    std::string out(utf8.substr(0, *begin));
    out += replacement;
    out += utf8.substr(*begin + *count);
    return out;
}

namespace {

// ASCII text maps letter by letter under the root locale, with no trip through UTF-16 (feed words and
// first letters are mapped for every item imported); nullopt for anything else.
std::optional<std::string> asciiMapped(std::string_view text, char from, char to) {
    std::string out(text);
    for (char& c : out) {
        // Gives up at the first non-ASCII byte and drops the partly mapped copy, so the caller
        // starts again from the original text with ICU.
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        if (c >= from && c <= from + ('z' - 'a')) c = static_cast<char>(c - from + to);
    }
    return out;
}

}  // namespace

std::string uppercase(std::string_view text) {
    if (auto ascii = asciiMapped(text, 'a', 'A')) return std::move(*ascii);
    // The root locale keeps the mapping independent of the user's language; under Turkish rules,
    // for instance, "i" would not become a plain "I".
    return fromICU(toICU(text).toUpper(icu::Locale::getRoot()));
}

std::string lowercase(std::string_view text) {
    if (auto ascii = asciiMapped(text, 'A', 'a')) return std::move(*ascii);
    return fromICU(toICU(text).toLower(icu::Locale::getRoot()));
}

std::string capitalized(std::string_view text) {
    // With a null iterator ICU supplies its own word-break iterator. There is no ASCII shortcut
    // here, since finding the words is ICU's work even for plain letters.
    return fromICU(toICU(text).toTitle(nullptr, icu::Locale::getRoot()));
}

bool containsCaseInsensitive(std::string_view haystack, std::string_view needle) {
    if (needle.empty() || haystack.empty()) return false;
    // ASCII folds to ASCII letter by letter; anything else (a Kelvin sign folds to "k") goes through ICU.
    auto ascii = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    // Both sides must be ASCII. With a Kelvin sign in either one, a bytewise search would miss its
    // match with "k".
    if (ascii(haystack) && ascii(needle)) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        auto found = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                                 [&](char a, char b) { return fold(a) == fold(b); });
        return found != haystack.end();
    }
    // Folding can change the length, as "ß" becomes "ss", so the match position refers to the
    // folded text and serves just as a yes or no.
    icu::UnicodeString h = toICU(haystack).foldCase();
    icu::UnicodeString n = toICU(needle).foldCase();
    return h.indexOf(n) >= 0;
}

bool equalsCaseInsensitive(std::string_view a, std::string_view b) {
    // Compares under full case folding, so "straße" equals "STRASSE". Two empty strings are equal,
    // unlike in containsCaseInsensitive, where an empty needle fails.
    return toICU(a).caseCompare(toICU(b), U_FOLD_CASE_DEFAULT) == 0;
}

bool contains(std::string_view haystack, std::string_view needle) {
    // The explicit test is needed because find reports an empty needle as found at position 0.
    return !needle.empty() && haystack.find(needle) != std::string_view::npos;
}

std::string trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        // Decodes on a copy of the index, so begin stays on the first character that is not a
        // space.
        if (!isUnicodeSpace(decode(text, next))) break;
        begin = next;
    }
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        // decode has already moved i past the character, so end lands just after the latest
        // non-space. For "  a b " begin is 2 and end finishes at 5, keeping "a b". Scanning
        // forward avoids decoding UTF-8 backwards.
        if (!isUnicodeSpace(decode(text, i))) end = i;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string trim(std::string_view text, std::string_view characters) {
    auto begin = text.find_first_not_of(characters);
    // Covers empty text and text made up entirely of the given characters; past this point the
    // search from the end must find something.
    if (begin == std::string_view::npos) return {};
    auto end = text.find_last_not_of(characters);
    return std::string(text.substr(begin, end - begin + 1));
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    // An empty separator would match at start without advancing it, and the loop would not end.
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            // The remainder is added even when empty, so "a," gives "a" and "". start may equal
            // the size here, which substr allows.
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) out += separator;
        out += pieces[i];
    }
    return out;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(from, start);
        if (at == std::string_view::npos) break;
        out += text.substr(start, at - start);
        out += to;
        // Resumes after the match in the source text, so inserted text is not searched again:
        // replacing "aa" by "a" in "aaa" gives "aa", not "a".
        start = at + from.size();
    }
    out += text.substr(start);
    return out;
}

bool hasPrefix(std::string_view text, std::string_view prefix) {
    // starts_with accepts an empty prefix; the first test turns that case into false, in line with
    // contains.
    return !prefix.empty() && text.starts_with(prefix);
}

bool hasSuffix(std::string_view text, std::string_view suffix) {
    return !suffix.empty() && text.ends_with(suffix);
}

std::string formatObject(const Value& v) {
    switch (v.type()) {
        case Value::Type::Absent:
            return "(null)";
        case Value::Type::Null:
            return "<null>";
        case Value::Type::Bool:
        case Value::Type::Integer:
        case Value::Type::Double:
        case Value::Type::String:
            return v.stringValue();
        default:
            return v.description();
    }
}

std::string formatTemplate(std::string_view format, const std::vector<Value>& args) {
    std::string out;
    // Positional directives leave this counter alone: "%2$@ %@" prints the second argument, then
    // the first.
    std::size_t next = 0;  // the next sequential argument
    std::size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        // Remembers where the "%" stands so that an unfinished directive can be copied out
        // unchanged.
        std::size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Optional position "n$".
        std::optional<std::size_t> position;
        {
            std::size_t j = i;
            std::size_t n = 0;
            while (j < format.size() && isDigit(format[j])) n = n * 10 + (format[j++] - '0');
            // i moves on only when "$" follows a number above 0. Otherwise the digits remain for
            // the flag and width parsing below, as in "%05d".
            if (j > i && j < format.size() && format[j] == '$' && n > 0) {
                position = n - 1;
                i = j + 1;
            }
        }
        std::string flags;
        while (i < format.size() && std::string_view("-+ 0#").find(format[i]) != std::string_view::npos)
            flags += format[i++];
        int width = 0;
        while (i < format.size() && isDigit(format[i])) width = width * 10 + (format[i++] - '0');
        // -1 means no precision was given, which differs from 0: "%.f" has a point without digits
        // and prints no decimals.
        int precision = -1;
        if (i < format.size() && format[i] == '.') {
            ++i;
            precision = 0;
            while (i < format.size() && isDigit(format[i])) precision = precision * 10 + (format[i++] - '0');
        }
        while (i < format.size() && std::string_view("hlqzjt").find(format[i]) != std::string_view::npos) ++i;
        // Text such as "50%" or "%5l" ends before its conversion letter, so everything from the
        // "%" is copied as it is.
        if (i >= format.size()) {
            out += format.substr(start);  // a dangling "%": keep it as written
            break;
        }
        char conversion = format[i++];
        // Advances before the directive is known, so an unknown one still uses up a sequential
        // argument.
        std::size_t index = position ? *position : next++;
        const Value* arg = index < args.size() ? &args[index] : nullptr;
        // Rebuilt from the parsed parts, leaving out the position and the length modifiers. The
        // cases below add the modifier that fits the type they pass, so "%5d" and "%5ld" both
        // become "%5lld".
        std::string spec = "%" + flags;
        if (width > 0) spec += std::to_string(width);
        if (precision >= 0) spec += "." + std::to_string(precision);
        // snprintf cuts a numeric result at 511 characters plus the terminator.
        char buffer[512];
        switch (conversion) {
            case '@':
            case 's': {
                if (!arg) break;
                std::string text = formatObject(*arg);
                if (precision >= 0 && static_cast<std::size_t>(precision) < text.size())
                    text.resize(precision);
                // Width counts UTF-16 units, not bytes: "%5@" with "é" adds four spaces, although
                // the letter takes two bytes. Padding is spaces even with the "0" flag.
                std::size_t length = utf16Length(text);
                std::string pad = length < static_cast<std::size_t>(width)
                                      ? std::string(static_cast<std::size_t>(width) - length, ' ')
                                      : std::string();
                out += flags.find('-') != std::string::npos ? text + pad : pad + text;
                break;
            }
            case 'd':
            case 'i':
                if (!arg) break;
                std::snprintf(buffer, sizeof buffer, (spec + "lld").c_str(),
                              static_cast<long long>(arg->integerValue()));
                out += buffer;
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                if (!arg) break;
                // The cast shows a negative integer as its 64-bit two's complement: -1 under "%x"
                // prints sixteen f's.
                std::snprintf(buffer, sizeof buffer, (spec + "ll" + conversion).c_str(),
                              static_cast<unsigned long long>(arg->integerValue()));
                out += buffer;
                break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
                if (!arg) break;
                std::snprintf(buffer, sizeof buffer, (spec + conversion).c_str(), arg->doubleValue());
                out += buffer;
                break;
            case 'c':
                if (!arg) break;
                {
                    auto cp = arg->integerValue();
                    // Meets appendUTF8's requirement of a valid scalar value. Zero, surrogates and
                    // numbers outside Unicode print U+FFFD instead.
                    bool valid = cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
                    appendUTF8(valid ? static_cast<char32_t>(cp) : kReplacement, out);
                }
                break;
            default:
                break;  // unknown directive: prints nothing
        }
    }
    return out;
}

}  // namespace fnd
