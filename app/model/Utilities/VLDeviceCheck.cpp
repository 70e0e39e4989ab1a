#include "Utilities/VLDeviceCheck.h"

#include <cctype>

#include "foundation/Device.h"

namespace {

// Families before these majors lack the effects: phones up to the 3rd, pods up to the 4th, pads up to
// the 3rd generation.
struct FamilyLimit {
    std::string_view family;
    int lastOldMajor;
};
constexpr FamilyLimit kOldFamilies[] = {{"iPhone", 3}, {"iPod", 4}, {"iPad", 3}};

}  // namespace

std::string VLDeviceCheck::platform() {
    return fnd::Device::current().hardwareModel();
}

bool VLDeviceCheck::supportEnhancedEffectsForPlatform(std::string_view model) {
    for (const auto& [family, lastOldMajor] : kOldFamilies) {
        if (!model.starts_with(family)) continue;
        std::string_view rest = model.substr(family.size());
        // The family must be followed by its major number, whole ("iPhone10,3" is 10, not 1).
        if (rest.empty() || !std::isdigit(static_cast<unsigned char>(rest.front()))) continue;
        int major = 0;
        std::size_t i = 0;
        while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])) && major < 100000)
            major = major * 10 + (rest[i++] - '0');
        // Only the listed generations (1 up to the limit) are old.
        return major < 1 || major > lastOldMajor;
    }
    return true;
}

bool VLDeviceCheck::supportEnhancedEffects() {
    return supportEnhancedEffectsForPlatform(platform());
}
