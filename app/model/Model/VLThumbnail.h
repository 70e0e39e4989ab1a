#pragma once
// One image of a catalogue item (a "media:thumbnail" element), and the image profile each image kind
// asks for.

#include <optional>
#include <string>
#include <vector>

#include "Model/VLModel.h"

namespace xml {
struct ModelDescription;
}

// The image kinds screens ask an item for; the raw values are the design's.
enum class VLImageType : unsigned {
    Thumbnail = 0,
    MovieBanner = 1,
    MoviePoster = 2,
    PosterLarge = 3,
    SeasonalHug = 4,
    MovieCarousel = 5,
    Thumb = 6,
    Banner = 7,
    Poster = 8,
    Carousel = 9,
};

class VLThumbnail : public VLModelCRTP<VLThumbnail> {
  public:
    static const xml::ModelDescription& xmlDescription();
    static const std::vector<std::string>& modelPropertyKeys();
    std::string className() const override { return "VLThumbnail"; }

    // The image profile name for the kind on this device's idiom (tablet or phone column); values
    // outside the table give the poster profile.
    static std::string profileForType(unsigned type);
    static std::string profileForType(VLImageType type) {
        return profileForType(static_cast<unsigned>(type));
    }

    std::string url() const { return string("url"); }
    std::string medium() const { return string("medium"); }
    std::optional<double> width() const { return number("width"); }
    std::optional<double> height() const { return number("height"); }
    std::string profile() const { return string("profile"); }
};
