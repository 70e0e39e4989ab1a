#pragma once
// Tells older hardware apart, so that screens can switch off costly effects on it.
//
//   if (!VLDeviceCheck::supportEnhancedEffects()) showPlainBackground();
//
// The families compare as numbers: "iPhone10,3" is a newer phone than "iPhone3,1", not an older one.
// On Linux the model is the machine name (fnd::Device), which names no old family: effects are on.

#include <string>
#include <string_view>

class VLDeviceCheck {
  public:
    // The hardware model identifier ("hw.machine").
    static std::string platform();
    static bool supportEnhancedEffects();
    // The rule itself, for a given model.
    static bool supportEnhancedEffectsForPlatform(std::string_view platform);
};
