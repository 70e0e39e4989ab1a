#include "media/detail/VariantChoice.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace media::detail {

namespace {

std::int64_t area(const VariantStream& v) {
    return v.resolution ? std::int64_t(v.resolution->width) * v.resolution->height : 0;
}

// Fitted into the layer, the picture is not magnified: it reaches the layer's width or its height.
bool covers(const VariantStream& v, Resolution layer) {
    return v.resolution && (v.resolution->width >= layer.width || v.resolution->height >= layer.height);
}

}  // namespace

std::size_t chooseVariant(const std::vector<VariantStream>& variants, const std::vector<std::size_t>& usable,
                          std::size_t current, const VariantConditions& c) {
    if (usable.empty()) return current;
    // The layers' cap: nothing larger than the smallest variant that covers them (when none does, the
    // largest is as close as the stream comes).
    std::int64_t largestArea = std::numeric_limits<std::int64_t>::max();
    if (c.layerPixels.width > 0 && c.layerPixels.height > 0) {
        for (std::size_t i : usable)
            if (covers(variants[i], c.layerPixels)) largestArea = std::min(largestArea, area(variants[i]));
    }
    std::vector<std::size_t> sized, allowed;
    for (std::size_t i : usable)
        if (area(variants[i]) <= largestArea) sized.push_back(i);
    for (std::size_t i : sized)
        if (c.peakBitRate <= 0 || double(variants[i].bandwidth) <= c.peakBitRate) allowed.push_back(i);
    auto byBandwidth = [&](std::size_t a, std::size_t b) {
        return variants[a].bandwidth < variants[b].bandwidth;
    };
    // A peak below every variant holds the lowest.
    if (allowed.empty()) allowed.push_back(*std::min_element(sized.begin(), sized.end(), byBandwidth));
    std::sort(allowed.begin(), allowed.end(), byBandwidth);

    const double now = double(variants[current].bandwidth);
    const bool currentAllowed = std::find(allowed.begin(), allowed.end(), current) != allowed.end();
    if (!c.estimate) {
        if (currentAllowed) return current;
        // Nothing measured: the highest allowed not above what plays now.
        std::size_t pick = allowed.front();
        for (std::size_t i : allowed)
            if (double(variants[i].bandwidth) <= now) pick = i;
        return pick;
    }
    const double estimate = *c.estimate;
    std::size_t sustainable = allowed.front();
    for (std::size_t i : allowed)
        if (double(variants[i].bandwidth) <= estimate * kBandwidthSafetyFactor) sustainable = i;
    if (!currentAllowed) return sustainable;
    const double target = double(variants[sustainable].bandwidth);
    if (target < now) return estimate < now ? sustainable : current;
    if (target == now || c.bufferAhead < kMinBufferForUpSwitch) return current;
    // Up as far as the buffer covers twice the next segment's transfer at the estimate.
    std::size_t pick = current;
    for (std::size_t i : allowed) {
        const double rate = double(variants[i].bandwidth);
        if (rate <= now || rate > target) continue;
        if (2 * c.segmentDuration * rate / estimate <= c.bufferAhead) pick = i;
    }
    return pick;
}

}  // namespace media::detail
