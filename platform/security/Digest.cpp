/*
 * Hashes, encodes and draws random bytes. The hash functions share one helper that returns raw
 * bytes, and the hex forms are made from those; Base64 is handed to the foundation's codec. A
 * failed digest ends the process, whereas undecodable text and a failed random draw come back as
 * an empty optional.
 */
#include "security/Digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "foundation/Json.h"
#include "foundation/Log.h"

namespace sec {

namespace {

fnd::Bytes digest(const EVP_MD* md, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out, &length, md, nullptr) != 1) {
        // Only a broken OpenSSL installation gets here; a wrong digest must never be used, and no
        // caller can do better than stop.
        VLOG_ERROR("OpenSSL digest failed");
        std::abort();
    }
    // The buffer fits the longest digest; length cuts it to the real size, 16 bytes for MD5 and 32
    // for SHA-256.
    return fnd::Bytes(out, out + length);
}

}  // namespace

std::string hexString(const fnd::Bytes& bytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High half first: 0x9e gives index 9, then 14, so "9e".
        out += hex[b >> 4];
        out += hex[b & 0xF];
    }
    return out;
}

std::string md5Hex(std::string_view data) {
    return hexString(digest(EVP_md5(), data));
}
fnd::Bytes sha256(std::string_view data) {
    return digest(EVP_sha256(), data);
}
std::string sha256Hex(std::string_view data) {
    return hexString(sha256(data));
}

std::string base64Encode(std::string_view data) {
    return fnd::base64Encode(data);
}

std::string base64Encode(const fnd::Bytes& data) {
    return fnd::base64Encode(data);
}

std::optional<std::string> base64Decode(std::string_view text) {
    auto bytes = fnd::base64Decode(text);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<fnd::Bytes> randomBytes(std::size_t count) {
    fnd::Bytes out(count);
    // RAND_bytes takes an int, so a larger count would not survive the cast below.
    if (count > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) return std::nullopt;
    return out;
}

}  // namespace sec
