/*
 * Places a logo behind a list and drives its position, size and opacity from the list's scroll
 * offset. installBelow() creates the view and keeps three of its constraints; follow() then only
 * rewrites their constants and the alpha, and does nothing until that has happened. Both treat a
 * missing image as zero size.
 */
#include "ScreenKit/VLOverscrollLogo.h"

#include <algorithm>
#include <cmath>

#include "Model/ProfileManager.h"
#include "Theme/Theme.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"

void VLOverscrollLogo::installBelow(const std::shared_ptr<ui::View>& list,
                                    const std::shared_ptr<ui::View>& root, double top) {
    auto icon = ui::View::create<ui::ImageView>();
    // No theme, no logo picture: the logo stays an empty view of no size.
    if (auto theme = Theme::forActiveProfile()) theme->applyToPlaceholderImageView(*icon);
    icon->setTranslatesAutoresizingMaskIntoConstraints(false);
    icon->setAlpha(0);
    icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    // `list` must already be a subview of `root`, as the logo is placed relative to it.
    root->insertSubviewBelowSubview(icon, list);
    const gfx::Size size = icon->image() ? icon->image()->size() : gfx::Size{};
    using A = ui::LayoutAttribute;
    using R = ui::LayoutRelation;
    top_ = ui::LayoutConstraint::constraintWithItem(icon, A::Top, R::Equal, root, A::Top, 1, top);
    // Starts at the picture's full size, unseen at alpha 0; follow() brings it down to a quarter.
    width_ = ui::LayoutConstraint::constraintWithItem(icon, A::Width, R::Equal, nullptr, A::NotAnAttribute, 1,
                                                      size.width);
    height_ = ui::LayoutConstraint::constraintWithItem(icon, A::Height, R::Equal, nullptr, A::NotAnAttribute,
                                                       1, size.height);
    root->addConstraint(top_);
    root->addConstraint(
        ui::LayoutConstraint::constraintWithItem(icon, A::CenterX, R::Equal, root, A::CenterX));
    icon->addConstraint(width_);
    icon->addConstraint(height_);
    icon_ = icon;
}

void VLOverscrollLogo::follow(const ui::ScrollView& list) {
    if (!icon_ || !top_) return;
    const gfx::Size size = icon_->image() ? icon_->image()->size() : gfx::Size{};
    const double w = size.width, h = size.height, inset = list.contentInset().top;
    icon_->setBackgroundColor(gfx::Color::clear());
    // With inset 64 and height 80 this turns negative below offset -104, 40 points past rest.
    const double pull = list.contentOffset().y + inset + h * 0.25 + 20;
    if (pull < 0) {
        // At offset -144 in that example d is 40: alpha is capped at 0.2, top is 84 and height
        // reaches its limit of 60.
        const double d = std::fabs(pull);
        icon_->setAlpha(std::min(d / 100, 0.2));
        top_->setConstant(std::max(inset + 15, inset + d * 0.5));
        width_->setConstant(std::min(w * 0.75, d + w * 0.25));
        height_->setConstant(std::min(h * 0.75, d + h * 0.25));
    } else {
        // These equal the branch above at d = 0, so the logo does not jump at the threshold.
        icon_->setAlpha(0);
        top_->setConstant(inset + 15);
        width_->setConstant(w * 0.25);
        height_->setConstant(h * 0.25);
    }
}
