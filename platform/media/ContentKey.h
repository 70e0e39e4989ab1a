#pragma once
// The content-protection pieces of the player: the key request envelope of this port's test scheme,
// AES-128-CBC segment decryption and the MPEG-TS check that tells a right key from a wrong one.
//
// Key request envelope ("streaming content key request data"), all integers big-endian:
//   "VSPC" | version 1 (1 byte) | SHA-256 of the application certificate (32) |
//   content id length N (2) | content id, UTF-8 (N) | nonce (16, random)
// The key server answers the 16-byte AES-128 key. A commercial DRM key format is not produced here:
// such a key stays an opaque handle and its segments are never reported as decrypted.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Error.h"
#include "foundation/Result.h"

namespace media {

inline constexpr const char* kMediaErrorDomain = "MediaErrorDomain";

// Codes of MediaErrorDomain.
namespace MediaError {
inline constexpr int Unknown = -1;
inline constexpr int ApplicationCertificateInvalid = 1;
inline constexpr int ContentKeyRequestFailed = 2;  // the delegate did not answer or failed
inline constexpr int ContentKeyInvalid = 3;        // not 16 bytes
inline constexpr int DecryptionFailed = 4;         // padding or MPEG-TS check failed
inline constexpr int DecryptionUnsupported = 5;    // a commercial DRM key format
inline constexpr int PlaylistUnavailable = 6;
inline constexpr int SegmentUnavailable = 7;
inline constexpr int NotPlayable = 8;
inline constexpr int Cancelled = 9;
inline constexpr int DecodingFailed = 10;  // a segment does not demux, or its audio or video does not decode
}  // namespace MediaError

inline constexpr std::string_view kEnvelopeMagic = "VSPC";
inline constexpr std::uint8_t kEnvelopeVersion = 1;

// The envelope for the certificate (DER) and content id; an error for an empty or unreadable
// certificate or a content id longer than 65535 bytes.
fnd::Result<std::string> makeKeyRequestEnvelope(std::string_view applicationCertificate,
                                                std::string_view contentIdentifier);

using InitializationVector = std::array<std::uint8_t, 16>;
// The IV of a segment without an IV attribute: its sequence number, big-endian.
InitializationVector ivForSequenceNumber(std::int64_t sequenceNumber);

// AES-128-CBC with PKCS#7 padding; nothing when the key is not 16 bytes or the padding is wrong.
std::optional<std::string> decryptAES128(std::string_view data, std::string_view key,
                                         const InitializationVector& iv);
// The same, in the bytes given: a segment is made clear where it was received, without a second buffer
// of its size.
std::optional<std::string> decryptAES128(std::string&& data, std::string_view key,
                                         const InitializationVector& iv);

// Whole 188-byte packets, each beginning with the sync byte 0x47.
bool isTransportStream(std::string_view data);

// SHA-256, raw bytes.
std::string sha256(std::string_view data);

}  // namespace media
