// The subtitles of the sample titles, in WebVTT segments of kSegmentSeconds as HLS carries them, as a
// packager commonly writes them: cue times on the title's own clock (its start is 0), and each
// segment's header mapping its start as a cue time to the transport streams' timestamp there
// (X-TIMESTAMP-MAP, RFC 8216), whose clock starts at kTimestampOrigin.
#include <algorithm>
#include <cstdio>

#include "Streams.h"

namespace vantor::backend::streams {

namespace {

constexpr std::int64_t kWrap = std::int64_t(1) << 33;

// hh:mm:ss.ttt of a time in thousandths.
std::string cueTime(std::int64_t millis) {
    char text[40];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", (long long)(millis / 3600000),
                  (long long)(millis / 60000 % 60), (long long)(millis / 1000 % 60),
                  (long long)(millis % 1000));
    return text;
}

}  // namespace

std::string subtitleSegment(std::int64_t index, int durationSeconds, bool swedish, bool rollUp) {
    const std::int64_t from = index * kSegmentSeconds,
                       to = std::min<std::int64_t>(from + kSegmentSeconds, durationSeconds);
    // The title's time t is the streams' timestamp kTimestampOrigin + t * kTimestampClock.
    std::string vtt = "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:" +
                      std::to_string((kTimestampOrigin + from * kTimestampClock) % kWrap) +
                      ",LOCAL:" + cueTime(from * 1000) + "\n\n";
    if (rollUp)
        vtt +=
            "REGION\nid:captions width:60% lines:2 regionanchor:0%,100% viewportanchor:10%,90% "
            "scroll:up\n\n";
    const std::int64_t first = rollUp ? 2 : 1, every = rollUp ? 2 : 10, lasting = rollUp ? 4 : 3;
    for (std::int64_t start = first, n = 1; start + lasting <= durationSeconds; start += every, ++n) {
        if (start >= to || start + lasting <= from) continue;
        vtt += cueTime(start * 1000) + " --> " + cueTime((start + lasting) * 1000) +
               (rollUp ? " region:captions\n" : "\n") + (swedish ? "Replik " : "Line ") + std::to_string(n) +
               "\n\n";
    }
    return vtt;
}

}  // namespace vantor::backend::streams
