#pragma once
// Base64 of a string's UTF-8 bytes (RFC 4648 alphabet, padded, no line breaks); the sign-in header
// is made with it.
//
//   Base64::toBase64String("abc");   // "YWJj"

#include <string>
#include <string_view>

namespace Base64 {
std::string toBase64String(std::string_view text);
}
