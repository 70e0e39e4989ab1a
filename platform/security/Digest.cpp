#include "security/Digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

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
    return fnd::Bytes(out, out + length);
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string encode(const unsigned char* data, std::size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    // EVP_EncodeBlock takes an int length: encode in chunks of whole 3-byte groups.
    constexpr std::size_t kChunk = 3 * 1024 * 1024;
    for (std::size_t offset = 0; offset < size;) {
        const std::size_t n = std::min(kChunk, size - offset);
        std::string block((n + 2) / 3 * 4 + 1, '\0');
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(block.data()), data + offset,
                                            static_cast<int>(n));
        out.append(block.data(), static_cast<std::size_t>(written));
        offset += n;
    }
    return out;
}

}  // namespace

std::string hexString(const fnd::Bytes& bytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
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
    return encode(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

std::string base64Encode(const fnd::Bytes& data) {
    return encode(data.data(), data.size());
}

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0 || text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    if (text.empty()) return std::string();
    std::size_t padding = 0;
    if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t dataChars = text.size() - padding;
    for (std::size_t i = 0; i < dataChars; ++i) {
        if (base64Value(text[i]) < 0) return std::nullopt;
    }
    // The bits below the last character that carry no byte must be zero (canonical form).
    if (padding == 2 && (base64Value(text[dataChars - 1]) & 0x0F) != 0) return std::nullopt;
    if (padding == 1 && (base64Value(text[dataChars - 1]) & 0x03) != 0) return std::nullopt;

    std::string out(text.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

std::optional<fnd::Bytes> randomBytes(std::size_t count) {
    fnd::Bytes out(count);
    if (count > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) return std::nullopt;
    return out;
}

}  // namespace sec
