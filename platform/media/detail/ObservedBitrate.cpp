#include "media/detail/ObservedBitrate.h"

#include <algorithm>
#include <cmath>

namespace media::detail {

void observeBitrates(AccessLogEvent& event, const std::vector<TransferSample>& samples) {
    double bits = 0, seconds = 0;
    std::vector<double> rates;
    rates.reserve(samples.size());
    for (const auto& s : samples) {
        if (!(s.seconds > 0)) continue;
        bits += double(s.bytes) * 8;
        seconds += s.seconds;
        rates.push_back(double(s.bytes) * 8 / s.seconds);
    }
    if (rates.empty()) return;
    const auto [least, greatest] = std::minmax_element(rates.begin(), rates.end());
    double mean = 0;
    for (double r : rates) mean += r;
    mean /= double(rates.size());
    double variance = 0;
    for (double r : rates) variance += (r - mean) * (r - mean);
    event.observedBitrate = bits / seconds;
    event.observedMinBitrate = *least;
    event.observedMaxBitrate = *greatest;
    event.observedBitrateStandardDeviation = std::sqrt(variance / double(rates.size()));
}

}  // namespace media::detail
