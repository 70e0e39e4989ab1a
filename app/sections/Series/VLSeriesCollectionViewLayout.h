#pragma once
// The layout of the season pages: one episode a line under the pinned, blurred key-art band.
// Phones: items as wide as the collection and 75 high; tablets: 155 high and 40 (portrait) or 332
// (landscape) narrower than the collection. The band is (width, width / 2.3571429).

#include <string>

#include "Home/VLFeaturedCollectionViewLayout.h"

class VLSeriesCollectionViewLayout : public VLFeaturedCollectionViewLayout {
  public:
    // The single-precision value of 33/14.
    static constexpr double kBandAspectRatio = 2.3571429;
    std::string className() const override { return "VLSeriesCollectionViewLayout"; }
    void prepareLayout() override;
};
