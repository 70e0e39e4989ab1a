#pragma once

// HLS streams of the sample titles and their content keys (test scheme). Every playable title with a
// duration has a master playlist with three variants, audio in two languages and WebVTT subtitles in
// two; media playlists of 6-s segments of synthetic MPEG-TS (188-byte packets, the same bytes on
// every request), encrypted with AES-128-CBC under a per-title key, IV the segment's sequence number.
// The key URI is "skd://<content id>", the content id is the title's house id.
//
// Key requests carry an envelope, which the key server checks before it answers the 16-byte key:
//
//   offset   size  what
//   0        4     "VSPC"
//   4        1     version, 1
//   5        32    SHA-256 of the application certificate (resources/vantorlumeno.der)
//   37       2     length N of the content id, big-endian
//   39       N     content id (UTF-8)
//   39+N     16    nonce
//
// This is the test scheme of this stand-in; a commercial DRM key exchange is not reproduced.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "Backend.h"

namespace vantor::backend::streams {

inline constexpr int kSegmentSeconds = 6;
inline constexpr std::array<int, 3> kVariantBandwidths{200000, 400000, 800000};
inline constexpr int kAudioBandwidth = 64000;

// Per-server secret the title keys derive from, and the key server's faults.
struct MediaState {
    std::array<unsigned char, 32> secret{};
    KeyServerFault keyFault = KeyServerFault::None;  // guarded by Server::Impl::mutex
    std::chrono::milliseconds keyDelay{3000};
    std::string certificateDigest;  // SHA-256 of the application certificate, empty when unreadable
};

// The content key of a title (16 bytes).
std::string contentKey(const MediaState& state, std::string_view contentId);

// A TS segment in clear: `bandwidth` bits per second over `seconds`, rounded to whole packets;
// PAT and PMT first, then video and audio packets with running continuity counters.
std::string clearSegment(std::string_view guid, int track, std::int64_t index, double seconds, int bandwidth);
// AES-128-CBC with PKCS#7 padding, IV the 16-byte big-endian sequence number.
std::string encryptSegment(const std::string& clear, const std::string& key, std::int64_t sequence);

}  // namespace vantor::backend::streams
