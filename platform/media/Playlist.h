#pragma once
// HTTP Live Streaming playlists (RFC 8216): master playlists with their variants and renditions, and
// media playlists with their segments, keys, byte ranges and maps. URIs are resolved against the
// playlist's own URL by RFC 3986. A malformed playlist is an error value, never a crash; sizes and
// counts are bounded.
//
//   auto parsed = media::parseMasterPlaylist(text, "https://host/streams/a/master.m3u8");
//   if (parsed) for (const auto& v : parsed->variants) use(v.uri, v.bandwidth);

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Result.h"

namespace media {

inline constexpr const char* kPlaylistErrorDomain = "MediaPlaylistErrorDomain";
inline constexpr std::size_t kMaxPlaylistBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxPlaylistEntries = 100000;

enum class RenditionType { Audio, Video, Subtitles, ClosedCaptions };

struct Rendition {
    RenditionType type = RenditionType::Audio;
    std::string groupId;
    std::string name;
    std::string language;  // empty when absent
    bool isDefault = false;
    bool autoselect = false;
    bool forced = false;
    std::string uri;  // resolved; empty when absent (audio in the variant itself)
    std::string characteristics;
};

struct Resolution {
    int width = 0;
    int height = 0;
    bool operator==(const Resolution&) const = default;
};

struct VariantStream {
    std::int64_t bandwidth = 0;
    std::optional<std::int64_t> averageBandwidth;
    std::optional<Resolution> resolution;
    std::optional<double> frameRate;
    std::string codecs;
    std::string audioGroup;
    std::string subtitlesGroup;
    std::string uri;  // resolved
};

// An I-frame-only stream (EXT-X-I-FRAME-STREAM-INF), for trick play and thumbnails.
struct IFrameStream {
    std::int64_t bandwidth = 0;
    std::optional<std::int64_t> averageBandwidth;
    std::optional<Resolution> resolution;
    std::string codecs;
    std::string videoGroup;
    std::string uri;  // resolved
};

struct MasterPlaylist {
    int version = 1;
    std::vector<VariantStream> variants;
    std::vector<IFrameStream> iFrameStreams;
    std::vector<Rendition> renditions;
    bool independentSegments = false;

    std::vector<const Rendition*> renditionsOf(RenditionType type, std::string_view groupId) const;
};

enum class KeyMethod { None, AES128, SampleAES, Other };

struct Key {
    KeyMethod method = KeyMethod::None;
    std::string methodName;  // as written
    std::string uri;         // resolved; may be an "skd" URL
    std::optional<std::array<std::uint8_t, 16>> iv;
    std::string keyFormat = "identity";
    std::string keyFormatVersions;
    bool operator==(const Key&) const = default;
};

// Whether the key path can decrypt with this key: AES-128 with an identity key (from an "skd" URL
// through the resource loader, or fetched). Commercial DRM formats and SAMPLE-AES are not.
bool isSupportedKey(const Key& key);
// Of the keys in force for a segment, the one to use: the first supported, else the first (so that
// playing it fails with the unsupported-format error); nullptr when there is none.
std::shared_ptr<const Key> preferredKey(const std::vector<std::shared_ptr<const Key>>& keys);

struct ByteRange {
    std::int64_t length = 0;
    std::int64_t offset = 0;  // resolved: from the tag or following the previous range of the same URI
    bool operator==(const ByteRange&) const = default;
};

struct MediaInitialization {
    std::string uri;
    std::optional<ByteRange> byteRange;
};

struct Segment {
    std::string uri;  // resolved
    double duration = 0;
    std::string title;
    std::int64_t sequenceNumber = 0;
    double startTime = 0;  // sum of the durations before it
    bool discontinuity = false;
    std::optional<ByteRange> byteRange;
    // Every key in force, one per KEYFORMAT, in playlist order (several DRM systems at once); empty:
    // not encrypted. `key` is the one of them to decrypt with, preferredKey(keys).
    std::vector<std::shared_ptr<const Key>> keys;
    std::shared_ptr<const Key> key;
    std::shared_ptr<const MediaInitialization> map;
};

enum class PlaylistType { None, Event, VOD };

struct MediaPlaylist {
    int version = 1;
    int targetDuration = 0;
    std::int64_t mediaSequence = 0;
    PlaylistType playlistType = PlaylistType::None;
    bool endList = false;
    std::vector<Segment> segments;

    double totalDuration() const;
    // The index of the segment holding the time, clamped to the playlist; -1 when it has none.
    int segmentIndexAt(double seconds) const;
};

// Whether the text is a master playlist (it has an EXT-X-STREAM-INF tag).
bool isMasterPlaylist(std::string_view text);
// The playlist, or its first fault: MediaPlaylistErrorDomain, "line" in the user info.
fnd::Result<MasterPlaylist> parseMasterPlaylist(std::string_view text, std::string_view playlistURL);
fnd::Result<MediaPlaylist> parseMediaPlaylist(std::string_view text, std::string_view playlistURL);

// Error codes of MediaPlaylistErrorDomain.
namespace PlaylistError {
inline constexpr int NotAPlaylist = 1;  // no EXTM3U first line (a byte-order mark too), too large, not text
inline constexpr int MissingAttribute = 2;
inline constexpr int BadValue = 3;
inline constexpr int BadURI = 4;
inline constexpr int Inconsistent = 5;  // tag in the wrong playlist kind or order, limits
}  // namespace PlaylistError

}  // namespace media
