#include "media/detail/VariantChoice.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

namespace media::detail {

namespace {

std::int64_t area(const VariantStream& v) {
    return v.resolution ? std::int64_t(v.resolution->width) * v.resolution->height : 0;
}

// Fitted into the layer, the picture is not magnified: it reaches the layer's width or its height.
bool covers(const VariantStream& v, Resolution layer) {
    return v.resolution && (v.resolution->width >= layer.width || v.resolution->height >= layer.height);
}

// CODECS names a picture format (RFC 6381 sample entries); without CODECS, a RESOLUTION says so.
bool carriesVideo(const VariantStream& v) {
    if (v.codecs.empty()) return v.resolution.has_value();
    static constexpr std::string_view kVideo[] = {"avc1", "avc3", "hvc1", "hev1", "dvh1", "dvhe", "dva1",
                                                  "dvav", "vp08", "vp09", "vp8",  "vp9",  "av01", "mp4v"};
    std::string_view rest = v.codecs;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        std::string_view entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
        const auto name = entry.substr(0, entry.find('.'));
        for (auto video : kVideo)
            if (name == video) return true;
    }
    return false;
}

}  // namespace

std::size_t chooseVariant(const std::vector<VariantStream>& variants, const std::vector<std::size_t>& usable,
                          std::size_t current, const VariantConditions& c) {
    if (usable.empty()) return current;
    // Where the stream has pictures, a variant without one would leave the screen frozen.
    std::vector<std::size_t> candidates;
    for (std::size_t i : usable)
        if (carriesVideo(variants[i])) candidates.push_back(i);
    if (candidates.empty()) candidates = usable;
    // The layers' cap: nothing larger than the smallest variant that covers them (when none does, the
    // largest is as close as the stream comes). A variant of unknown size is held to the bit rate of
    // the one that sets the cap.
    std::int64_t largestArea = std::numeric_limits<std::int64_t>::max();
    std::int64_t capBandwidth = std::numeric_limits<std::int64_t>::max();
    if (c.layerPixels.width > 0 && c.layerPixels.height > 0) {
        for (std::size_t i : candidates) {
            if (!covers(variants[i], c.layerPixels)) continue;
            const std::int64_t a = area(variants[i]);
            if (a < largestArea)
                capBandwidth = variants[i].bandwidth;
            else if (a == largestArea)
                capBandwidth = std::max(capBandwidth, variants[i].bandwidth);
            largestArea = std::min(largestArea, a);
        }
    }
    std::vector<std::size_t> sized, allowed;
    for (std::size_t i : candidates) {
        const auto& v = variants[i];
        if (v.resolution ? area(v) <= largestArea : v.bandwidth <= capBandwidth) sized.push_back(i);
    }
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
