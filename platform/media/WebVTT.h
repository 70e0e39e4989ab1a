#pragma once
// WebVTT, the subtitle files of HTTP Live Streaming, read as the W3C WebVTT parsing algorithm reads
// them: the cues with their times, their text (bold, italic and underline kept, other tags dropped,
// HTML's character references decoded, line breaks kept) and the settings that place them (line,
// position, size, align and region; vertical only keeps a cue out of its region), the REGION blocks
// before the first cue, and the X-TIMESTAMP-MAP of the header (RFC 8216) that ties a segment's cue
// times to the video's timestamps.
//
//   auto file = media::parseWebVTTFile(body);          // nothing when the text is not WebVTT
//   media::SubtitleCueIndex index(std::move(file->cues));
//   for (const auto& cue : index.at(12.5)) draw(cue.caption);
//
// Only a file without the WEBVTT signature is refused. Anything else that is not a cue is skipped
// block by block, as the standard does: a block whose timing line does not parse, a NOTE, a STYLE, a
// REGION after a cue, text before any timing line. A cue that ends before it starts is kept, and is never in
// force.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/Captions.h"

namespace media {

struct SubtitleCue {
    double start = 0;
    double end = 0;
    std::string text;      // without its tags, as read
    gfx::Caption caption;  // the same text styled and placed
};

// X-TIMESTAMP-MAP=MPEGTS:<90 kHz>,LOCAL:<cue time>: the cue time `local` is shown with the picture whose
// MPEG-2 timestamp is `mpegts`.
struct TimestampMap {
    std::int64_t mpegts = 0;
    double local = 0;
    bool operator==(const TimestampMap&) const = default;
};

struct WebVTTFile {
    std::vector<SubtitleCue> cues;            // in the order of the file
    std::vector<gfx::CaptionRegion> regions;  // likewise; each cue holds a copy of the one it names
    std::optional<TimestampMap> timestampMap;
};

std::optional<WebVTTFile> parseWebVTTFile(std::string_view text);
// The cues alone.
std::optional<std::vector<SubtitleCue>> parseWebVTT(std::string_view text);

// Cues in the order of their start (the order of the file for equal starts), found by time.
class SubtitleCueIndex {
  public:
    SubtitleCueIndex() = default;
    explicit SubtitleCueIndex(std::vector<SubtitleCue> cues);

    const std::vector<SubtitleCue>& cues() const { return cues_; }
    bool empty() const { return cues_.empty(); }
    // The cues in force at `seconds` (start <= seconds < end), in order.
    std::vector<SubtitleCue> at(double seconds) const;

  private:
    std::vector<SubtitleCue> cues_;
    std::vector<double> latestEnd_;  // the latest end of cues_[0..i]
};

}  // namespace media
