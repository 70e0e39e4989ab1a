#pragma once
// The default theme: near-black greys, white text and the blue tint. Used while the adult profile is
// active and before a profile is chosen. Its palette over the shared applier; one shared instance.
// Only its default bars are translucent; its placeholder is the tenant's logo as a faint white
// silhouette.

#include <memory>

#include "Theme/PaletteTheme.h"

class AdultModeTheme : public PaletteTheme {
  public:
    AdultModeTheme();
    static std::shared_ptr<Theme> singleton();
};
