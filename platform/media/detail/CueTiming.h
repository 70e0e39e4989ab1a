#pragma once
// Segmented WebVTT on the video's time: a cue time of a file is an MPEG-2 timestamp through its
// header's X-TIMESTAMP-MAP (RFC 8216; without one, cue time 0 is timestamp 0), which the video's own
// timestamps place on the item's time.
// Internal to the media module.
//
//   double at = detail::cueItemTime(cue.start, *file.timestampMap, origin, segment.startTime);

#include <cstdint>

#include "media/WebVTT.h"
#include "media/detail/Engine.h"

namespace media::detail {

// The item time of `cueTime` in a file with that map, against the video's `origin`. `near` is an item
// time the cue belongs close to (its segment's start): of the times the 33-bit clock gives, the one
// nearest to it, so that a map written after the clock wrapped, or before, places its cues alike.
double cueItemTime(double cueTime, const TimestampMap& map, const TimestampOrigin& origin, double near);

// Whether two origins tell the same time for every timestamp (within a tick).
bool sameClock(const TimestampOrigin& a, const TimestampOrigin& b);

}  // namespace media::detail
