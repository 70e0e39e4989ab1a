#pragma once
// Value <-> JSON text.
//
//   auto reply = fnd::parseJSON(body);           // nothing for text that is not JSON
//   if (reply && (*reply)["url"].isString()) ...
//   std::string body = fnd::toJSON(fnd::Value::dictionary({{"deviceId", id}}));
//
// JSON has no dates, bytes or objects, so they are written as tagged one-key objects:
//   a date   -> {"$date": <seconds since 1970 as a number>}
//   bytes    -> {"$bytes": "<standard Base64 with padding>"}
//   an object (fnd::Object) -> null (use fnd::archive for objects)
//   a double that is not finite -> null
// parseJSON reads the two tags back: an object with exactly that one key and a value of the right
// type becomes a date or bytes; anything else stays a plain dictionary. Absent values are left out of
// dictionaries and written as null in arrays (and at the top). Dictionaries keep their key order.
// Integers outside the 64-bit signed range read as doubles. Nesting deeper than kMaxJSONDepth is
// refused, so hostile input cannot exhaust the stack.

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Value.h"

namespace fnd {

inline constexpr int kMaxJSONDepth = 512;

// Nothing for malformed JSON, trailing garbage, invalid UTF-8 or nesting beyond kMaxJSONDepth.
std::optional<Value> parseJSON(std::string_view text);
// Compact by default; `pretty` indents by two spaces. Invalid UTF-8 in strings is replaced by U+FFFD;
// a tree nested deeper than kMaxJSONDepth is written as null.
std::string toJSON(const Value& value, bool pretty = false);

// Standard Base64 with padding, used by the date and bytes tags (and handy to the platform layer).
// Decoding is strict: the standard alphabet, a length that is a multiple of 4, padding only at the end,
// no whitespace and no stray bits after the last character; anything else gives nothing.
std::string base64Encode(const Bytes& bytes);
std::string base64Encode(std::string_view bytes);
std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace fnd
