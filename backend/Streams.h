#pragma once

// HLS streams of the sample titles and their content keys (test scheme). Every playable title with a
// duration has a master playlist with three variants, audio in two languages and WebVTT subtitles in
// two; media playlists of 6-s segments of MPEG-TS, encrypted with AES-128-CBC under a per-title key,
// IV the segment's sequence number. The key URI is "skd://<content id>", the content id is the
// title's house id. Subtitles are 6-s WebVTT segments whose cue times are those of the transport
// streams' clock, as a packager that takes them from the stream writes them, with the header that ties
// them to it (X-TIMESTAMP-MAP).
//
// Segments are really encoded (SegmentEncoder.cpp), on first request, and kept in a bounded cache:
// a variant segment is H.264 video alone, an audio segment AAC alone. Every picture shows the title,
// the variant and the time code, and carries a machine-readable marker in its bottom band (see
// markerBand); every language's audio is a sine tone of its own pitch.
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
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Backend.h"

namespace vantor::backend::streams {

inline constexpr int kSegmentSeconds = 6;
// The transport streams' clock (90 kHz) at the title's start: 1.4 s, where FFmpeg's MPEG-TS muxer
// starts its streams; the subtitle segments' X-TIMESTAMP-MAP tells the client so.
inline constexpr std::int64_t kTimestampOrigin = 126000;
inline constexpr int kTimestampClock = 90000;  // ticks a second
inline constexpr int kFrameRate = 25;
inline constexpr int kAudioSampleRate = 48000;
inline constexpr int kAudioBandwidth = 64000;
inline constexpr int kEncoderThreads = 1;

struct Variant {
    int width;
    int height;
    int bandwidth;  // the ceiling of the encoder's rate control, bits per second
    const char* name;
};
inline constexpr std::array<Variant, 3> kVariants{
    {{320, 180, 200000, "320x180"}, {640, 360, 400000, "640x360"}, {1280, 720, 800000, "1280x720"}}};

struct Language {
    const char* code;
    const char* name;
    double pitch;  // Hz of the tone its audio plays
};
inline constexpr std::array<Language, 2> kLanguages{{{"sv", "Svenska", 440.0}, {"en", "English", 660.0}}};

// The marker of every picture: kMarkerBits blocks side by side in the bottom band, most significant
// bit first, white for 1 and black for 0. Its value is the title code in the top 8 bits and the
// frame's number in the title (time × kFrameRate) in the low 24.
inline constexpr int kMarkerBits = 32;
struct MarkerBand {
    int x = 0, y = 0;  // top left of the first block
    int blockWidth = 0;
    int height = 0;
};
MarkerBand markerBand(int width, int height);
// A title's code in the marker: the low byte of the FNV-1a hash of its guid.
std::uint8_t titleCode(std::string_view guid);

// Where segment `index` starts: its first frame, and its first audio sample (audio segments hold
// whole AAC frames of 1024 samples, so their edges fall on the first frame edge at or after the
// segment's time; the last one ends at the title's duration, rounded up the same way).
std::int64_t firstFrame(std::int64_t index);
std::int64_t firstAudioSample(std::int64_t index, int durationSeconds);

struct VideoSegmentRequest {
    std::string guid;
    std::string title;
    Variant variant;
    std::int64_t firstFrame = 0;
    int frameCount = 0;
};
struct AudioSegmentRequest {
    double pitch = 440.0;
    std::int64_t firstSample = 0;
    std::int64_t endSample = 0;
};
// MPEG-TS of one segment in clear; empty when the encoder fails.
std::string encodeVideoSegment(const VideoSegmentRequest& request);
std::string encodeAudioSegment(const AudioSegmentRequest& request);
// Subtitle segment `index` of a title in one language: a cue "Line n" ("Replik n" in Swedish) from
// 10 n - 9 s for 3 s, each in every segment it overlaps. Captions that roll up instead, as a
// broadcast's did: "Line n" from 2 n s for 4 s in a region of two lines that scrolls up, so that each
// new line comes in as the one two before it ends.
std::string subtitleSegment(std::int64_t index, int durationSeconds, bool swedish, bool rollUp = false);
// The title whose English subtitles roll up.
inline constexpr const char* kRollUpCaptionsGuid = "archive-crimson-orchard-1962";

// The seek thumbnail of one second of a title: a JPEG of kThumbnailWidth x kThumbnailHeight in the
// title's colour with its title and the time code the video shows at that second. Empty when drawing
// fails. Served under the master playlist's folder as "images_1/v_1.<second, 5 digits or more>.jpg",
// the layout the client derives from the variant folders "v_<n>".
inline constexpr int kThumbnailWidth = 160;
inline constexpr int kThumbnailHeight = 90;
std::string encodeSeekThumbnail(std::string_view guid, const std::string& title, std::int64_t second);
// JPEG of cairo RGB24 pixels (ImageRoutes.cpp).
std::string encodeJPEGRGB24(const unsigned char* data, int width, int height, int stride);

// Segments in clear by key, made once: concurrent requests for one segment wait for the one encode,
// and the least recently used are dropped beyond the byte bound.
class SegmentCache {
  public:
    explicit SegmentCache(std::size_t byteBound) : bound_(byteBound) {}
    std::shared_ptr<const std::string> get(const std::string& key, const std::function<std::string()>& make);
    std::size_t bytes() const;
    std::size_t encodes() const;

  private:
    struct Entry {
        std::shared_ptr<const std::string> data;  // empty while being made
        std::uint64_t lastUse = 0;
    };
    mutable std::mutex mutex_;
    std::condition_variable made_;
    std::map<std::string, Entry> entries_;
    std::size_t bound_;
    std::size_t bytes_ = 0;
    std::size_t encodes_ = 0;
    std::uint64_t clock_ = 0;
};

// Per-server secret the title keys derive from, and the key server's faults.
struct MediaState {
    std::array<unsigned char, 32> secret{};
    KeyServerFault keyFault = KeyServerFault::None;  // guarded by Server::Impl::mutex
    std::chrono::milliseconds keyDelay{3000};
    std::string certificateDigest;  // SHA-256 of the application certificate, empty when unreadable
    StreamFault segmentFault = StreamFault::None;  // guarded by Server::Impl::mutex
    std::optional<std::int64_t> faultySegment;     // the one segment index it hits, else all
    std::optional<int> faultyVariant;              // the one variant whose pictures it hits, else every track
    SegmentCache segments{std::size_t(64) << 20};
};

// The content key of a title (16 bytes).
std::string contentKey(const MediaState& state, std::string_view contentId);

// What the segment fault does to an encrypted segment.
std::string applySegmentFault(std::string encrypted, StreamFault fault);
// A clear segment whose pictures' slices are damaged in the middle third of it, past each slice's first
// bytes: the transport packets and the PES and NAL unit headers stay whole.
std::string damagePictures(std::string clear);
// A clear segment of sound alone whose AAC frames are damaged in the middle third of it, past each
// frame's ADTS header: the transport packets, the PES headers and the frame headers stay whole.
std::string damageSound(std::string clear);
// AES-128-CBC with PKCS#7 padding, IV the 16-byte big-endian sequence number.
std::string encryptSegment(const std::string& clear, const std::string& key, std::int64_t sequence);

}  // namespace vantor::backend::streams
