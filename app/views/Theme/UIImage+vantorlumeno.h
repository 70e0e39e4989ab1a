#pragma once
// Flat-colour images (button and bar backgrounds) and the logo of the profile choice.
//
//   button->setBackgroundImage(VantorLumeno::imageWithColor(LumenoTheme::slabColor()),
//                              ui::ControlState::Disabled);
//   logoView->setImage(VantorLumeno::profileSelectionLogo(ProfileLogoType::Family));

#include <memory>
#include <string>

#include "graphics/Color.h"
#include "graphics/Geometry.h"

namespace gfx {
class Image;
}

// Any value other than Standard reads as Family.
enum class ProfileLogoType : int { Standard = 0, Family = 1 };

namespace VantorLumeno {

// A resizable one-point image of the colour.
std::shared_ptr<gfx::Image> imageWithColor(const gfx::Color& color);
// An image the size of the rectangle filled with the colour, resizable with zero caps in stretch mode
// so that it draws as the flat colour at any size. Nothing for a rectangle without area.
std::shared_ptr<gfx::Image> imageWithColor(const gfx::Color& color, const gfx::Rect& rect);

// The image name the logo is looked up by: the Family logo, or the current tenant's logo for the
// device's idiom (the generic one before the tenant is known).
std::string profileSelectionLogoName(ProfileLogoType type);
// That image; nothing when the resources have none of that name.
std::shared_ptr<gfx::Image> profileSelectionLogo(ProfileLogoType type);

}  // namespace VantorLumeno
