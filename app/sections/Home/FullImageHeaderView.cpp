/*
 * Lays a picture over a centred logo and lets the picture grow past the header's top and sides
 * when the offset turns negative. The nib's factory builds the views and keeps three of the
 * picture's constraints in the header; updateForOffset then changes only their constants. The logo
 * shows wherever the picture view has nothing to draw, so bind and apply can run independently of
 * each other.
 */
#include "Home/FullImageHeaderView.h"

#include "API/VLDiscriminator.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLAppEnvironment.h"
#include "ui/Nib.h"

namespace {

using ui::LayoutAttribute;
using ui::LayoutRelation;

// The order of the two views matters once a constant is set: it is added to the side of `b`, so
// swapping them turns the direction in which a value moves the edge.
ui::LayoutConstraintPtr equal(const std::shared_ptr<ui::View>& a, LayoutAttribute attributeA,
                              const std::shared_ptr<ui::View>& b, LayoutAttribute attributeB) {
    return ui::LayoutConstraint::constraintWithItem(a, attributeA, LayoutRelation::Equal, b, attributeB, 1,
                                                    0);
}

}  // namespace

void FullImageHeaderView::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto header = ui::View::createFromNib<FullImageHeaderView>();
        header->setFrame({0, 0, 320, 131});
        auto logo = ui::View::createFromNib<ui::ImageView>();
        logo->setContentMode(ui::ContentMode::Center);
        logo->setTranslatesAutoresizingMaskIntoConstraints(false);
        auto image = ui::View::createFromNib<ui::ImageView>();
        image->setContentMode(ui::ContentMode::ScaleAspectFill);
        image->setClipsToBounds(true);
        image->setTranslatesAutoresizingMaskIntoConstraints(false);
        // The logo goes in first so that the picture, added after it, covers it.
        header->addSubview(logo);
        header->addSubview(image);
        // The logo fills the header; the picture too, its top and sides drawn outwards by negative
        // constants (the right one reads header to picture, so a negative value widens it as well).
        header->addConstraints({equal(logo, LayoutAttribute::Top, header, LayoutAttribute::Top),
                                equal(logo, LayoutAttribute::Bottom, header, LayoutAttribute::Bottom),
                                equal(logo, LayoutAttribute::Left, header, LayoutAttribute::Left),
                                equal(logo, LayoutAttribute::Right, header, LayoutAttribute::Right)});
        header->top_ = equal(image, LayoutAttribute::Top, header, LayoutAttribute::Top);
        header->left_ = equal(image, LayoutAttribute::Left, header, LayoutAttribute::Left);
        header->right_ = equal(header, LayoutAttribute::Right, image, LayoutAttribute::Right);
        // The bottom edge is not kept in a member: it stays on the header's bottom, so a pull
        // stretches the picture upwards only.
        header->addConstraints({header->top_, header->left_, header->right_,
                                equal(image, LayoutAttribute::Bottom, header, LayoutAttribute::Bottom)});
        header->imageView_ = image;
        header->logoImageView_ = logo;
        header->awakeFromNib();
        return std::static_pointer_cast<ui::View>(header);
    });
}

void FullImageHeaderView::bind(const std::shared_ptr<VLItem>& item) {
    if (!item || !imageView_) return;
    auto url = VLItemClassification::imageURLForType(*item, VLImageType::SeasonalHug);
    // Without a seasonal picture the view keeps what it shows.
    if (!url) return;
    VLNetworking::setImageWithURL(imageView_, url->absoluteString(), nullptr, nullptr, nullptr);
}

void FullImageHeaderView::apply(const Theme& theme) {
    if (logoImageView_) {
        logoImageView_->setImage(VLDiscriminator::logoImageForCurrentTenant());
        theme.applyToPlaceholderImageView(*logoImageView_);
    }
    theme.applyToView(*this, ThemeViewType::Asset);
}

void FullImageHeaderView::updateForOffset(double offset) {
    // Back at rest or scrolled on, the constants return to 0, so a jump out of a pull leaves no
    // stretch behind.
    if (offset >= 0) {
        for (const auto& constraint : {top_, left_, right_}) {
            if (constraint) constraint->setConstant(0);
        }
        return;
    }
    // On a phone an offset of -36 puts the top 36 points higher and each side 1.7361 * 36 = 62.5
    // points further out, so the picture grows 125 points wider in all.
    const double factor = VLAppEnvironment::current().isPad() ? kPullFactorPad : kPullFactorPhone;
    if (top_) top_->setConstant(offset);
    if (left_) left_->setConstant(factor * offset);
    if (right_) right_->setConstant(factor * offset);
}
