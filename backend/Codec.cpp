/*
 * Converts bytes to and from Base64 and produces lower-case hex from digests and random bytes.
 * Malformed Base64 is reported as nullopt, whereas a failure inside OpenSSL throws. Name-based
 * guids are cut from the SHA-256 hex, so they depend on nothing but the name.
 */
#include "Codec.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <stdexcept>

namespace vantor::backend::codec {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet; the two must agree. '=' gives -1 like any foreign character, which is
// how padding in the wrong place gets refused.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string hex(const unsigned char* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0xF]);
    }
    return out;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The uint8_t casts matter where char is signed: a byte above 0x7F would otherwise extend
        // its sign over the neighbouring bits.
        uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    size_t rest = bytes.size() - i;
    // One leftover byte fills two characters, its last four bits being zero. "M" is 0x4D, which
    // splits into 19 and 16 and gives "TQ==".
    if (rest == 1) {
        uint32_t n = uint8_t(bytes[i]) << 16;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // Empty text passes and decodes to an empty string, not nullopt.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int a = sextet(text[i]), b = sextet(text[i + 1]);
        if (a < 0 || b < 0) return std::nullopt;
        char c3 = text[i + 2], c4 = text[i + 3];
        // Padding is accepted in the final group alone; earlier, '=' falls through to sextet and
        // fails.
        if (last && c3 == '=' && c4 == '=') {
            // Keeps one spelling per value: "TQ==" decodes to "M", but "TR==" has b = 17 with a
            // low bit set and is refused.
            if (b & 0xF) return std::nullopt;  // non-canonical padding bits
            out += char((a << 2) | (b >> 4));
            break;
        }
        int c = sextet(c3);
        if (c < 0) return std::nullopt;
        if (last && c4 == '=') {
            if (c & 0x3) return std::nullopt;
            out += char((a << 2) | (b >> 4));
            out += char(((b & 0xF) << 4) | (c >> 2));
            break;
        }
        int d = sextet(c4);
        if (d < 0) return std::nullopt;
        out += char((a << 2) | (b >> 4));
        out += char(((b & 0xF) << 4) | (c >> 2));
        out += char(((c & 0x3) << 6) | d);
    }
    return out;
}

std::string sha256Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // Sets length to the 32 bytes actually written, so the result has 64 digits, not the full
    // buffer.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return hex(digest.data(), length);
}

std::string randomHex(size_t byteCount) {
    std::string bytes(byteCount, '\0');
    // Throws on failure, as the buffer would otherwise go out as a predictable row of zeros.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(byteCount)) != 1)
        throw std::runtime_error("no random bytes");
    return hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string guidFromName(std::string_view name) {
    std::string h = sha256Hex(name);
    for (auto& c : h) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Uses the first 32 of the 64 digits. Changing the hash, the case or the cut would change the
    // guids already derived from names.
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20, 12);
}

}  // namespace vantor::backend::codec
