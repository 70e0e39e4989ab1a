#pragma once
// Which variant of a master playlist the next segment comes from (RFC 8216 §6.3.2): the best the
// link holds by the throughput estimate with a safety margin, within the item's peak bit rate and the
// pixels of the layers that show the picture. Up only with enough buffer ahead to absorb a wrong
// guess; down as soon as the estimate falls below the variant in use. Bit rates are the variants'
// BANDWIDTH. Sound-only variants are passed over where others carry a picture.
//
//   std::size_t next = detail::chooseVariant(master.variants, usable, current, conditions);

#include <cstddef>
#include <optional>
#include <vector>

#include "media/Playlist.h"

namespace media::detail {

struct VariantConditions {
    std::optional<double> estimate;  // bits per second; nothing measured yet
    double bufferAhead = 0;          // seconds of media fetched beyond the position
    double segmentDuration = 0;      // of the segment about to be fetched
    double peakBitRate = 0;          // 0: no cap
    Resolution layerPixels;          // the largest layer showing the picture; 0 x 0: none known
};

// Share of the estimate a variant may take: the rest absorbs the estimate's error and the link's
// swings.
inline constexpr double kBandwidthSafetyFactor = 0.7;
// Buffer ahead below which the choice never goes up: the next segment at a higher rate is a bet the
// buffer must cover should it lose.
inline constexpr double kMinBufferForUpSwitch = 5.0;

// `usable` lists the indices of `variants` that may be chosen, `current` among them; answers one of them.
std::size_t chooseVariant(const std::vector<VariantStream>& variants, const std::vector<std::size_t>& usable,
                          std::size_t current, const VariantConditions& conditions);

}  // namespace media::detail
