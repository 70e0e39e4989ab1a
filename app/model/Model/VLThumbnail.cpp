/*
 * Describes how an image element's attributes become model values, and picks the profile name to
 * ask for by image kind and device. The choice of profile uses no instance: it depends only on the
 * kind and on isPad().
 */
#include "Model/VLThumbnail.h"

#include <array>

#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "xml/ModelAdapter.h"

const xml::ModelDescription& VLThumbnail::xmlDescription() {
    // Each path is appended to the prefix, as in "self::media:thumbnail/@url". Without its key
    // path a property would be read from a child element of the same name.
    static const xml::ModelDescription description{
        .className = "VLThumbnail",
        .xpathPrefix = "self::media:thumbnail/",
        .properties = {"url", "medium", "width", "height", "profile"},
        .keyPaths = {{"url", "@url"},
                     {"medium", "@medium"},
                     {"width", "@width"},
                     {"height", "@height"},
                     {"profile", "@profile"}},
    };
    return description;
}

const std::vector<std::string>& VLThumbnail::modelPropertyKeys() {
    return xmlDescription().properties;
}

std::string VLThumbnail::profileForType(unsigned type) {
    struct Profiles {
        const char* pad;
        const char* phone;
    };
    // Rows are indexed by the raw value of VLImageType, so their order must follow the enum. Kind
    // 5 gives "LUMENO-CAROUSEL" on a pad and "VTLM-MOVIE-CAROUSEL-640-268" on a phone.
    static constexpr std::array<Profiles, 10> kProfiles{{
        {"VTLM-THUMB-448-252", "LUMENO-THUMB"},                      // Thumbnail
        {"VTLM-MOVIE-BANNER-720-290", "VTLM-MOVIE-BANNER-640-257"},  // MovieBanner
        {"VTLM-MOVIE-POSTER-720-405", "VTLM-MOVIE-POSTER-640-360"},  // MoviePoster
        {"LUMENO-POSTER-LARGE", "LUMENO-POSTER-LARGE"},              // PosterLarge
        {"LUMENO-SEASONAL-HUG", "LUMENO-SEASONAL-HUG"},              // SeasonalHug
        {"LUMENO-CAROUSEL", "VTLM-MOVIE-CAROUSEL-640-268"},          // MovieCarousel
        {"LUMENO-THUMB", "LUMENO-THUMB"},                            // Thumb
        {"LUMENO-BANNER", "LUMENO-BANNER"},                          // Banner
        {"LUMENO-POSTER", "LUMENO-POSTER"},                          // Poster
        {"LUMENO-CAROUSEL", "LUMENO-CAROUSEL"},                      // Carousel
    }};
    // The bound is checked first because callers may pass any number: 10 falls back to row 8,
    // "LUMENO-POSTER" on both devices.
    const Profiles& profiles =
        type < kProfiles.size() ? kProfiles[type] : kProfiles[static_cast<unsigned>(VLImageType::Poster)];
    bool pad = isPad();
    return pad ? profiles.pad : profiles.phone;
}
