#pragma once
// The link's throughput as a player item measures it: each transfer's bytes over the real time its
// body took to arrive, smoothed by two exponentially weighted moving averages (a fast one that
// follows changes and a slow one that trusts them late), each sample weighted by its transfer time;
// the estimate is the lower of the two, so a drop counts at once and a rise only once it lasts.
//
//   detail::BandwidthEstimator estimator;
//   estimator.sample(bytes, receiveSeconds);
//   if (auto bps = estimator.estimate()) choose(*bps);
//
// Real time and not the run loop's clock: what limits fetching is the network, whose time passes
// whatever the position does (a test's manual clock stands still while a transfer runs).

#include <cstddef>
#include <optional>

namespace media::detail {

class BandwidthEstimator {
  public:
    // Half-lives in seconds of transfer time.
    static constexpr double kFastHalfLife = 2.0;
    static constexpr double kSlowHalfLife = 5.0;
    // A body that arrives in one read on a fast link says little about the link: a transfer counts as
    // taking at least this long, which also bounds what one small transfer can claim.
    static constexpr double kMinimumTransferSeconds = 0.05;

    // Takes one transfer; answers the bits per second it counted for it.
    double sample(std::size_t bytes, double seconds);
    // Bits per second; nothing before the first transfer.
    std::optional<double> estimate() const;

  private:
    class Average {
      public:
        explicit Average(double halfLife);
        void sample(double weight, double value);
        // Corrected for the weight seen so far, so that the first samples are not pulled towards 0.
        double value() const;

      private:
        double alpha_;
        double estimate_ = 0;
        double totalWeight_ = 0;
    };

    Average fast_{kFastHalfLife};
    Average slow_{kSlowHalfLife};
    bool sampled_ = false;
};

}  // namespace media::detail
