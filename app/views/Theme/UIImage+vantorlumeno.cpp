/*
 * Draws flat-colour images and chooses the profile-selection logo. The one-argument imageWithColor
 * passes a 1 by 1 rectangle to the other overload, which fills a bitmap and makes it stretchable.
 * For the logo, profileSelectionLogoName settles the name and profileSelectionLogo loads it.
 */
#include "Theme/UIImage+vantorlumeno.h"

#include "API/VLDiscriminator.h"
#include "Utilities/VLAppEnvironment.h"
#include "graphics/DrawingContext.h"
#include "graphics/Image.h"

namespace VantorLumeno {

std::shared_ptr<gfx::Image> imageWithColor(const gfx::Color& color) {
    return imageWithColor(color, gfx::Rect{0, 0, 1, 1});
}

// Because the size test is a negated `> 0`, it refuses a NaN width or height as well as zero and
// negative ones.
std::shared_ptr<gfx::Image> imageWithColor(const gfx::Color& color, const gfx::Rect& rect) {
    // No drawing context exists for an empty size (e.g. a view not laid out yet).
    if (!(rect.size.width > 0) || !(rect.size.height > 0)) return nullptr;
    auto context = gfx::DrawingContext::beginImage(rect.size, false, 1);
    if (!context) return nullptr;
    context->setFillColor(color);
    context->fillRect(rect);
    auto image = context->makeImage();
    if (!image) return nullptr;
    return image->resizable(gfx::EdgeInsets{}, gfx::ImageResizingMode::Stretch);
}

std::string profileSelectionLogoName(ProfileLogoType type) {
    if (type != ProfileLogoType::Standard) return "img_logo_vantor_family_large";
    auto discriminator = VLDiscriminator::sharedDiscriminator();
    // Without a discriminator the tenant counts as 0, which selects the generic logo.
    const int tenant = discriminator ? static_cast<int>(discriminator->currentTenant()) : 0;
    const bool pad = isPad();
    if (tenant == 0) return pad ? "logo_geo_ipad" : "logo_geo_iphone";
    if (tenant == 2) return pad ? "logo_geo_ipad_lumeno" : "logo_geo_iphone_lumeno";
    // Any tenant number other than 0 and 2 ends here, including one added later.
    return pad ? "logo_geo_ipad_solara" : "logo_geo_iphone_solara";
}

std::shared_ptr<gfx::Image> profileSelectionLogo(ProfileLogoType type) {
    return gfx::Image::named(profileSelectionLogoName(type));
}

}  // namespace VantorLumeno
