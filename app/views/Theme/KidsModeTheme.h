#pragma once
// The Family theme: pale blue-grey backgrounds, black text, blue bars and the blue tint. Used while
// the Family profile is active. Its palette over the shared applier; one shared instance. Its bars
// are never translucent; its placeholder is the Family logo ("logo_geo_ipad_family" /
// "logo_geo_iphone_family") as a faint dark silhouette.

#include <memory>

#include "Theme/PaletteTheme.h"

class KidsModeTheme : public PaletteTheme {
  public:
    KidsModeTheme();
    static std::shared_ptr<Theme> singleton();
};
