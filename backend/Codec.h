#pragma once

// Small encodings the server needs: Base64 (RFC 4648), hex digests and random tokens.

#include <optional>
#include <string>
#include <string_view>

namespace vantor::backend::codec {

std::string base64Encode(std::string_view bytes);
// Strict: the RFC 4648 alphabet, padded to a multiple of four; anything else gives nullopt.
std::optional<std::string> base64Decode(std::string_view text);

std::string sha256Hex(std::string_view bytes);
std::string randomHex(size_t byteCount);
// A stable UUID-shaped guid (upper-case hex, 8-4-4-4-12) derived from a name.
std::string guidFromName(std::string_view name);

}  // namespace vantor::backend::codec
