#pragma once
// What an access log event observed of the link: the event's bits over the time its transfers took
// (the rate the link delivered overall, sound and picture alike), and the least and greatest rate of a
// single transfer with their spread.
//
//   samples.push_back({bytes, seconds});
//   detail::observeBitrates(event, samples);

#include <cstddef>
#include <vector>

#include "media/AccessLog.h"

namespace media::detail {

struct TransferSample {
    std::size_t bytes = 0;
    double seconds = 0;  // as the throughput estimate counts it (never below its shortest transfer)
};

void observeBitrates(AccessLogEvent& event, const std::vector<TransferSample>& samples);

}  // namespace media::detail
