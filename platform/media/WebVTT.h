#pragma once
// WebVTT, the subtitle files of HTTP Live Streaming: the cues with their times, their text (bold,
// italic and underline kept, other tags dropped, character references decoded, line breaks kept) and
// the settings that place them (line, position and align; the others are ignored).
//
//   auto cues = media::parseWebVTT(body);              // nothing when the text is not WebVTT
//   media::SubtitleCueIndex index(std::move(*cues));
//   for (const auto& cue : index.at(12.5)) draw(cue.caption);
//
// A file is refused whole when it does not start with the WEBVTT signature or a cue's timing line is
// malformed or runs backwards: what it would show could not be trusted. Blocks that are not cues (a
// NOTE, a STYLE, text before any timing line) are skipped, and so are settings this does not know or
// whose values are malformed.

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
