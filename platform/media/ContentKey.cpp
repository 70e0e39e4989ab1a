/*
 * Builds the request sent for a content key and decrypts AES-128-CBC data with OpenSSL. The
 * envelope maker validates its inputs before it assembles any bytes, and reports what went wrong
 * as an error. Decryption answers only a value or nothing; its two public forms share one routine
 * and differ in whether the clear bytes go to a new buffer or over the input. The initialization
 * vector can be derived from a sequence number, and the transport stream check looks at the form
 * of the result.
 */
#include "media/ContentKey.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>

namespace media {

namespace {

fnd::ErrorPtr certificateError(std::string text) {
    return fnd::Error::make(kMediaErrorDomain, MediaError::ApplicationCertificateInvalid, std::move(text));
}

}  // namespace

std::string sha256(std::string_view data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    // The length is passed because the digest is raw bytes and may contain zeros.
    return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

fnd::Result<std::string> makeKeyRequestEnvelope(std::string_view certificate, std::string_view contentId) {
    if (certificate.empty()) return certificateError("The application certificate is empty.");
    const unsigned char* p = reinterpret_cast<const unsigned char*>(certificate.data());
    std::unique_ptr<X509, decltype(&X509_free)> x509(d2i_X509(nullptr, &p, long(certificate.size())),
                                                     X509_free);
    // d2i_X509 moves p past what it parsed, so p must end exactly at the end of the input; a valid
    // certificate followed by extra bytes is refused.
    if (!x509 || p != reinterpret_cast<const unsigned char*>(certificate.data()) + certificate.size())
        return certificateError("The application certificate cannot be read.");
    // The length field has two bytes, hence the limit of 65535.
    if (contentId.empty() || contentId.size() > 0xFFFF)
        return fnd::Error::make(kMediaErrorDomain, MediaError::ContentKeyRequestFailed,
                                "The content identifier is empty or too long.");
    unsigned char nonce[16];
    if (RAND_bytes(nonce, sizeof nonce) != 1)
        return fnd::Error::make(kMediaErrorDomain, MediaError::ContentKeyRequestFailed,
                                "No random nonce could be made.");
    std::string out(kEnvelopeMagic);
    out.push_back(char(kEnvelopeVersion));
    out += sha256(certificate);
    // High byte first: a content id of 300 bytes (0x012C) is written as 0x01, 0x2C. The whole
    // envelope is 55 bytes plus the content id.
    out.push_back(char((contentId.size() >> 8) & 0xFF));
    out.push_back(char(contentId.size() & 0xFF));
    out += contentId;
    out.append(reinterpret_cast<char*>(nonce), sizeof nonce);
    return out;
}

InitializationVector ivForSequenceNumber(std::int64_t sequenceNumber) {
    InitializationVector iv{};
    // Fills bytes 15 down to 8 from the lowest byte up and leaves the first eight zero: 258 gives
    // 1 in byte 14 and 2 in byte 15.
    for (int i = 0; i < 8; ++i)
        iv[std::size_t(15 - i)] = std::uint8_t((std::uint64_t(sequenceNumber) >> (8 * i)) & 0xFF);
    return iv;
}

namespace {

// Decrypts `size` bytes from `in` to `out` (the same buffer, or one as long); answers the clear length.
std::optional<std::size_t> decryptCBC(const char* in, char* out, std::size_t size, std::string_view key,
                                      const InitializationVector& iv) {
    // OpenSSL reads 16 key bytes whatever the view's length, so a shorter key would be read past
    // its end. It also takes the size as an int, hence the upper bound.
    if (key.size() != 16 || size == 0 || size % 16 != 0 || size > std::size_t(INT_MAX)) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    auto* to = reinterpret_cast<unsigned char*>(out);
    int n1 = 0, n2 = 0;
    // Update holds back the last block until Final has checked its padding, so Final writes at to
    // + n1. For 32 bytes in, Update yields 16 and Final adds 0 to 15.
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), iv.data()) != 1 ||
        EVP_DecryptUpdate(ctx.get(), to, &n1, reinterpret_cast<const unsigned char*>(in), int(size)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), to + n1, &n2) != 1)
        return std::nullopt;
    return std::size_t(n1 + n2);
}

}  // namespace

std::optional<std::string> decryptAES128(std::string_view data, std::string_view key,
                                         const InitializationVector& iv) {
    // Checked here as well so that no buffer is allocated for input that cannot be decrypted.
    if (data.empty() || data.size() % 16 != 0) return std::nullopt;
    std::string out(data.size(), '\0');
    auto size = decryptCBC(data.data(), out.data(), data.size(), key, iv);
    if (!size) return std::nullopt;
    out.resize(*size);
    return out;
}

std::optional<std::string> decryptAES128(std::string&& data, std::string_view key,
                                         const InitializationVector& iv) {
    // OpenSSL decrypts in place when input and output are the same bytes.
    auto size = decryptCBC(data.data(), data.data(), data.size(), key, iv);
    // If the padding turns out wrong, data has already been overwritten; the caller cannot retry
    // with another key on the same bytes.
    if (!size) return std::nullopt;
    data.resize(*size);
    return std::move(data);
}

bool isTransportStream(std::string_view data) {
    // Empty input would pass the loop untested, so it is refused here. For 376 bytes the loop
    // looks at offsets 0 and 188.
    if (data.empty() || data.size() % 188 != 0) return false;
    for (std::size_t i = 0; i < data.size(); i += 188)
        if (static_cast<unsigned char>(data[i]) != 0x47) return false;
    return true;
}

}  // namespace media
