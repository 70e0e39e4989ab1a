/*
 * Each transfer becomes a clamped bit rate, goes into both averages with its duration as weight,
 * and is read back as their minimum.
 */
#include "media/detail/BandwidthEstimator.h"

#include <algorithm>
#include <cmath>

namespace media::detail {

// Chosen so that alpha_ to the power halfLife is 0.5: about 0.707 for 2 s.
BandwidthEstimator::Average::Average(double halfLife) : alpha_(std::exp(std::log(0.5) / halfLife)) {}

void BandwidthEstimator::Average::sample(double weight, double value) {
    const double kept = std::pow(alpha_, weight);
    estimate_ = value * (1 - kept) + kept * estimate_;
    totalWeight_ += weight;
}

double BandwidthEstimator::Average::value() const {
    // The share of weight not still on the initial 0: one 2 s sample at half-life 2 stores half
    // its value, and dividing by 0.5 restores it.
    const double zeroFactor = 1 - std::pow(alpha_, totalWeight_);
    return zeroFactor > 0 ? estimate_ / zeroFactor : 0;
}

double BandwidthEstimator::sample(std::size_t bytes, double seconds) {
    // NaN and negative times (a clock's hiccup) count as the shortest transfer.
    const double taken =
        std::isnan(seconds) ? kMinimumTransferSeconds : std::max(seconds, kMinimumTransferSeconds);
    const double bitsPerSecond = double(bytes) * 8 / taken;
    fast_.sample(taken, bitsPerSecond);
    slow_.sample(taken, bitsPerSecond);
    sampled_ = true;
    return bitsPerSecond;
}

std::optional<double> BandwidthEstimator::estimate() const {
    // Tells no transfers apart from a measured rate of 0.
    if (!sampled_) return std::nullopt;
    return std::min(fast_.value(), slow_.value());
}

}  // namespace media::detail
