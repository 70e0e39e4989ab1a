/*
 * Turns the logs into text for diagnostics: a header with the event count, then one indented line
 * for each event.
 */
#include "media/AccessLog.h"

#include <cstdio>

namespace media {

std::string AccessLog::description() const {
    std::string out = "<AccessLog: " + std::to_string(events.size()) + " events>";
    // snprintf cuts a line after 511 characters, so a long URI costs the fields behind it.
    char line[512];
    for (const auto& e : events) {
        // The byte count is cast because %lld takes a long long, which std::int64_t need not be.
        std::snprintf(line, sizeof line,
                      "\n  uri=%s server=%s requests=%ld bytes=%lld stalls=%ld watched=%.3f downloaded=%.3f "
                      "transfer=%.3f indicated=%.0f observed=%.0f switch=%.0f startup=%.3f dropped=%ld",
                      e.URI.c_str(), e.serverAddress.c_str(), e.numberOfMediaRequests,
                      static_cast<long long>(e.numberOfBytesTransferred), e.numberOfStalls, e.durationWatched,
                      e.segmentsDownloadedDuration, e.transferDuration, e.indicatedBitrate, e.observedBitrate,
                      e.switchBitrate, e.startupTime, e.numberOfDroppedVideoFrames);
        out += line;
    }
    return out;
}

std::string ErrorLog::description() const {
    std::string out = "<ErrorLog: " + std::to_string(events.size()) + " events>";
    char line[768];
    for (const auto& e : events) {
        // The comment stands last, so it is the first to be cut.
        std::snprintf(line, sizeof line, "\n  uri=%s status=%ld domain=%s comment=%s", e.URI.c_str(),
                      e.errorStatusCode, e.errorDomain.c_str(), e.errorComment.c_str());
        out += line;
    }
    return out;
}

}  // namespace media
