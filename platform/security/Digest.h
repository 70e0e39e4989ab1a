#pragma once
// Digests and random bytes over OpenSSL, and Base64 (the foundation's codec) on text.
//
//   sec::md5Hex(url)                    // "9e107d9d372bb6826bd81d3542a419d6": cache file names
//   sec::base64Encode(password)         // RFC 4648, padded, one line
//   if (auto bytes = sec::base64Decode(text)) use(*bytes);

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Value.h"

namespace sec {

// Lower-case hexadecimal digests of the bytes of `data` (UTF-8 for text).
std::string md5Hex(std::string_view data);
std::string sha256Hex(std::string_view data);
fnd::Bytes sha256(std::string_view data);

std::string hexString(const fnd::Bytes& bytes);

// RFC 4648 Base64 with padding and no line breaks.
std::string base64Encode(std::string_view data);
std::string base64Encode(const fnd::Bytes& data);
// Strict: the standard alphabet, a length that is a multiple of 4, padding only at the end, no
// whitespace and no stray bits after the last character; anything else gives nothing.
std::optional<std::string> base64Decode(std::string_view text);

// Bytes from the system's cryptographic random source; nothing if it fails.
std::optional<fnd::Bytes> randomBytes(std::size_t count);

}  // namespace sec
