#pragma once
// String helpers. Strings are UTF-8 std::string; where the client counts UTF-16 units (text-field
// ranges, PIN lengths) these helpers convert, so no caller indexes UTF-8 bytes as characters.
//
//   fnd::utf16Length("Ünïcødé");                         // 7
//   fnd::containsCaseInsensitive("Kids_Display", "kids"); // true
//   fnd::formatTemplate("%@-%@", {channelID, guid});      // "c1-g7"
//   fnd::boolValue("  +0Yes");                            // true: the platform's reading of text

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Value.h"

namespace fnd {

// ---- The platform's readings of text ----
// The leading decimal number after optional blanks and sign; 0 when there is none. intValue and
// integerValue saturate at their type's limits instead of overflowing.
int intValue(std::string_view text);
std::int64_t integerValue(std::string_view text);
// The leading floating-point number (digits, point, exponent) after optional blanks; 0 otherwise.
double doubleValue(std::string_view text);
// True for a leading Y, y, T, t or digit 1-9 after optional blanks, sign and zeros.
bool boolValue(std::string_view text);
// 0-15 for a hexadecimal digit of either case; -1 for any other character.
int hexDigitValue(char c);
// Shortest text that reads back as the same double ("0.1", "1.5", "3", "1e+100").
std::string numberString(double d);

// ---- UTF-8 <-> UTF-16 ----
// Invalid UTF-8 bytes read as U+FFFD, one unit each.
std::size_t utf16Length(std::string_view utf8);
std::u16string toUTF16(std::string_view utf8);
std::string toUTF8(std::u16string_view utf16);
// Appends the code point's UTF-8 bytes (one to four; the caller passes a valid scalar value).
void appendUTF8(char32_t codePoint, std::string& out);
// Byte offset in `utf8` of the UTF-16 offset; nothing when past the end or inside a surrogate pair.
std::optional<std::size_t> utf8Offset(std::string_view utf8, std::size_t utf16Offset);
// The characters of the UTF-16 range; nothing when the range is out of bounds.
std::optional<std::string> substringUTF16(std::string_view utf8, std::size_t location, std::size_t length);
// The text with the UTF-16 range replaced (a text field's pending edit); nothing when out of bounds.
std::optional<std::string> replacingUTF16Range(std::string_view utf8, std::size_t location,
                                               std::size_t length, std::string_view replacement);

// ---- Case ----
// Full Unicode case mapping, locale-independent ("straße" -> "STRASSE").
std::string uppercase(std::string_view text);
std::string lowercase(std::string_view text);
// Upper-cases the first letter of every word and lower-cases the rest.
std::string capitalized(std::string_view text);
// Case-insensitive substring test (by Unicode case folding); an empty needle gives false.
bool containsCaseInsensitive(std::string_view haystack, std::string_view needle);
bool equalsCaseInsensitive(std::string_view a, std::string_view b);
// Case-sensitive; an empty needle gives false, as the platform's search does.
bool contains(std::string_view haystack, std::string_view needle);

// ---- Trim, split, join, replace ----
// Removes white space and line breaks (ASCII and Unicode spaces) at both ends.
std::string trim(std::string_view text);
// Removes any of the given ASCII characters at both ends.
std::string trim(std::string_view text, std::string_view characters);
// Splits at every occurrence; keeps empty pieces ("a,,b" -> "a", "", "b"; "" -> one empty piece).
std::vector<std::string> split(std::string_view text, std::string_view separator);
std::string join(const std::vector<std::string>& pieces, std::string_view separator);
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
bool hasPrefix(std::string_view text, std::string_view prefix);
bool hasSuffix(std::string_view text, std::string_view suffix);

// ---- Formatting ----
// A small printf-like formatter for the client's format strings. %@ prints a value (a string as it is,
// a number as its text, an absent value as "(null)", others by description), %d %i %ld %lld %lu %llu
// print the integer reading, %f and %.Nf the double reading, %% a percent sign. An unknown directive
// or a missing argument prints nothing for it.
std::string formatTemplate(std::string_view format, const std::vector<Value>& args);

// Text of a value as %@ prints it.
std::string formatObject(const Value& v);

}  // namespace fnd
