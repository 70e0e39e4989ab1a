#pragma once
// The access and error logs of a player item, as the diagnostics read them.

#include <cstdint>
#include <string>
#include <vector>

namespace media {

struct AccessLogEvent {
    std::string URI;
    std::string serverAddress;
    long numberOfServerAddressChanges = 0;
    long numberOfMediaRequests = 0;
    double playbackStartDate = 0;  // seconds since 1970 on the run loop's clock
    double playbackStartOffset = 0;
    std::string playbackSessionID;
    double segmentsDownloadedDuration = 0;
    double durationWatched = 0;
    long numberOfStalls = 0;
    std::int64_t numberOfBytesTransferred = 0;
    // Seconds the network spent delivering those bytes, the real time of each transfer's body.
    double transferDuration = 0;
    double indicatedBitrate = 0;  // BANDWIDTH of the variant played
    double observedBitrate = 0;   // of the event's transfers: their mean, least, greatest and spread
    double observedMinBitrate = 0;
    double observedMaxBitrate = 0;
    double observedBitrateStandardDeviation = 0;
    double startupTime = 0;
    double switchBitrate = 0;
    long numberOfDroppedVideoFrames = 0;  // decoded frames that came too late to be shown
};

struct ErrorLogEvent {
    double date = 0;
    std::string URI;
    std::string serverAddress;
    std::string playbackSessionID;
    long errorStatusCode = 0;
    std::string errorDomain;
    std::string errorComment;
};

// Copies of the item's logs as they were when asked for.
struct AccessLog {
    std::vector<AccessLogEvent> events;
    std::string description() const;
};

struct ErrorLog {
    std::vector<ErrorLogEvent> events;
    std::string description() const;
};

}  // namespace media
