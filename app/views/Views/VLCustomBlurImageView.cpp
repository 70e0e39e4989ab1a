/*
 * Builds a layered collection header and fades its darkening and blur layers as the content
 * scrolls. The nib factory creates the views and constraints, stores them in the outlets, then
 * calls awakeFromNib, which runs setup to apply sizes, colours and the starting darkness. After
 * that the owner passes each scroll position to updateForOffset, which turns it into one opacity
 * shared by the darkening layer and the blurred copy. The badge constraints are refreshed on the
 * same call, so they follow the device orientation. Outlets may be empty, so the methods check
 * them before use.
 */
#include "Views/VLCustomBlurImageView.h"
#include "Utilities/VLAppEnvironment.h"

#include <algorithm>

#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIColor+vantorlumeno.h"
#include "foundation/Device.h"
#include "ui/Layer.h"
#include "ui/Nib.h"

namespace {

using ui::LayoutAttribute;
using ui::LayoutConstraint;
using ui::LayoutRelation;

// Ties the same edge of two views together with multiplier 1. A positive constant moves a toward
// larger coordinates, so an inset from a bottom edge has to be negative.
ui::LayoutConstraintPtr pin(const std::shared_ptr<ui::View>& a, LayoutAttribute attribute,
                            const std::shared_ptr<ui::View>& b, double constant = 0) {
    return LayoutConstraint::constraintWithItem(a, attribute, LayoutRelation::Equal, b, attribute, 1,
                                                constant);
}

// Fixes a width or height to a plain number; with no second item there is no other attribute to
// relate to.
ui::LayoutConstraintPtr size(const std::shared_ptr<ui::View>& a, LayoutAttribute attribute, double constant) {
    return LayoutConstraint::constraintWithItem(a, attribute, LayoutRelation::Equal, nullptr,
                                                LayoutAttribute::NotAnAttribute, 1, constant);
}

// Makes the child cover the parent exactly. Mask translation is switched off first so that
// generated constraints don't compete with these four, and the child joins the parent before
// constraints relating the two are activated.
void fill(const std::shared_ptr<ui::View>& parent, const std::shared_ptr<ui::View>& child) {
    child->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(child);
    LayoutConstraint::activateConstraints(
        {pin(child, LayoutAttribute::Leading, parent), pin(child, LayoutAttribute::Trailing, parent),
         pin(child, LayoutAttribute::Top, parent), pin(child, LayoutAttribute::Bottom, parent)});
}

}  // namespace

void VLCustomBlurImageView::initWithFrame(const gfx::Rect& frame) {
    CollectionReusableView::initWithFrame(frame);
    setup();
}

// Expects the outlets to be connected already, because setup skips the ones that are empty and
// nothing here runs it again later.
void VLCustomBlurImageView::awakeFromNib() {
    CollectionReusableView::awakeFromNib();
    setup();
}

void VLCustomBlurImageView::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto header = ui::View::createFromNib<VLCustomBlurImageView>();
        header->setFrame({0, 0, 375, 200});
        header->setClipsToBounds(true);

        // Back to front: sharp image, blurred copy, darkening layer; the logo and the badge above.
        auto image = ui::View::create<ui::ImageView>();
        image->setContentMode(ui::ContentMode::ScaleAspectFill);
        fill(header, image);
        auto blurred = ui::View::create<BlurredBackgroundView>();
        blurred->setContentMode(ui::ContentMode::ScaleAspectFill);
        fill(header, blurred);

        // The darkening layer doesn't use fill: its height is a constraint of its own, so
        // updateForOffset can make it taller than the header. Here it is 250 in a header 200 high,
        // and clipping cuts off the excess.
        auto darken = ui::View::create();
        darken->setBackgroundColor(gfx::Color::black());
        darken->setTranslatesAutoresizingMaskIntoConstraints(false);
        header->addSubview(darken);
        auto offset = pin(darken, LayoutAttribute::Top, header, 0);
        auto height = size(darken, LayoutAttribute::Height, 250);
        LayoutConstraint::activateConstraints({pin(darken, LayoutAttribute::Leading, header),
                                               pin(darken, LayoutAttribute::Trailing, header), offset,
                                               height});

        // The container and the logo inside it are hidden separately, so both must be shown before
        // the logo appears.
        auto logoContainer = ui::View::create();
        logoContainer->setHidden(true);
        fill(header, logoContainer);
        auto logo = ui::View::create<ui::ImageView>();
        logo->setHidden(true);
        logo->setContentMode(ui::ContentMode::Center);
        fill(logoContainer, logo);

        auto badge = ui::View::create();
        badge->setTranslatesAutoresizingMaskIntoConstraints(false);
        header->addSubview(badge);
        auto badgeLabel = ui::View::create<ui::Label>();
        badgeLabel->setTextAlignment(gfx::TextAlignment::Center);
        fill(badge, badgeLabel);
        auto badgeHeight = size(badge, LayoutAttribute::Height, 32);
        auto badgeWidth = size(badge, LayoutAttribute::Width, 96);
        auto badgeLeading = pin(badge, LayoutAttribute::Leading, header, 15);
        // The badge sits 15 points above the header's bottom edge. Its height, width and leading
        // constraints are kept in locals because updateSupplementaryViewConstraints changes their
        // constants later.
        LayoutConstraint::activateConstraints(
            {badgeHeight, badgeWidth, badgeLeading, pin(badge, LayoutAttribute::Bottom, header, -15)});

        // The image, blur and darkening outlets and the two darkening constraints are weak, so
        // these assignments don't keep them alive; the badge and logo parts are held strongly.
        header->imageView_ = image;
        header->blurBackgroundView_ = blurred;
        header->darkenView_ = darken;
        header->darkenVerticalOffset_ = offset;
        header->darkenViewHeight_ = height;
        header->supplementaryView_ = badge;
        header->supplementaryViewLabel_ = badgeLabel;
        header->supplementaryViewHeight_ = badgeHeight;
        header->supplementaryViewWidth_ = badgeWidth;
        header->supplementaryViewLeading_ = badgeLeading;
        header->logoImageContainerView_ = logoContainer;
        header->logoImageView_ = logo;
        // Must follow the assignments above, since setup works through the outlets.
        header->awakeFromNib();
        return std::static_pointer_cast<ui::View>(header);
    });
}

void VLCustomBlurImageView::setup() {
    // Runs first because the corner radius below is half the height constant it sets: 32 gives 16,
    // and 37 on a pad gives 18.5, which rounds the badge's ends fully.
    updateSupplementaryViewConstraints();
    if (supplementaryView_) {
        if (supplementaryViewHeight_)
            supplementaryView_->layer()->setCornerRadius(supplementaryViewHeight_->constant() / 2);
        supplementaryView_->setBackgroundColor(LumenoTheme::defaultTintColor());
        // The badge starts hidden; whoever fills in its label has to show it.
        supplementaryView_->setHidden(true);
    }
    if (supplementaryViewLabel_) supplementaryViewLabel_->setTextColor(gfx::Color::white());
    if (auto blurred = blurBackgroundView()) blurred->setBlurRadius(15.0);
    if (auto offset = darkenVerticalOffset()) offset->setConstant(0.0);
    if (auto darken = darkenView()) darken->setAlpha(0.0);
}

void VLCustomBlurImageView::setLightenBlur(bool lighten) {
    lightenBlur_ = lighten;
    // Passing false only records the flag, so a colour set by an earlier true stays in place.
    if (!lighten) return;
    if (auto darken = darkenView())
        darken->setBackgroundColor(VantorLumeno::kidsModeDefaultBackgroundColor().withAlpha(0.6));
}

// Swaps the sharp image for the logo. Nothing in this class swaps them back, so a caller that
// reuses the header must restore the three hidden flags itself.
void VLCustomBlurImageView::showDefaultImage() {
    if (logoImageContainerView_) logoImageContainerView_->setHidden(false);
    if (logoImageView_) logoImageView_->setHidden(false);
    if (auto image = imageView()) image->setHidden(true);
}

void VLCustomBlurImageView::updateSupplementaryViewConstraints() {
    const bool pad = isPad();
    if (supplementaryViewHeight_) supplementaryViewHeight_->setConstant(pad ? 37 : 32);
    if (supplementaryViewWidth_) supplementaryViewWidth_->setConstant(pad ? 128 : 96);
    if (supplementaryViewLeading_) {
        // The orientation is read again on every call, so a rotation takes effect the next time
        // this runs, for example on the next scroll update.
        const bool landscape = fnd::isLandscape(fnd::Device::current().statusBarOrientation());
        supplementaryViewLeading_->setConstant(pad && landscape ? 50.0 : 15.0);
    }
}

void VLCustomBlurImageView::updateForOffset(gfx::Point contentOffset, const gfx::EdgeInsets& contentInset) {
    updateSupplementaryViewConstraints();
    double alpha = 0.0;
    // At rest the offset equals minus the top inset, and pulling down makes it smaller still; both
    // leave alpha at 0.
    if (contentOffset.y > -contentInset.top) {
        const double quarter = 0.25 * frame().size.height;
        // Scrolled distance divided by a quarter of the height. With a height of 200 and a top
        // inset of 64, an offset of -39 is 25 points of travel over 50, so alpha is 0.5; from -14
        // on it is capped at 1. A header of zero height goes straight to 1, which avoids dividing
        // by zero.
        alpha = quarter > 0 ? (contentOffset.y + contentInset.top) / quarter : 1.0;
        alpha = std::clamp(alpha, 0.0, 1.0);
    }
    auto darken = darkenView();
    // Without a darkening layer the method ends here, and the blurred copy keeps its current
    // opacity.
    if (!darken) return;
    if (auto height = darkenViewHeight()) {
        auto parent = superview();
        // The height comes from the superview, not the header: a superview 600 high gives 750.
        // With no superview it becomes 0.
        height->setConstant(1.25 * (parent ? parent->frame().size.height : 0.0));
    }
    darken->setAlpha(alpha);
    updateForAlpha(alpha);
}

void VLCustomBlurImageView::updateForAlpha(double alpha) {
    // Negative values become 0, but there is no upper limit here; updateForOffset has already
    // clamped what it passes.
    if (auto blurred = blurBackgroundView()) blurred->setAlpha(alpha > 0.0 ? alpha : 0.0);
}

// Replaces the white label colour from setup with the theme's on-image colour, so it has to run
// after setup to have effect.
void VLCustomBlurImageView::apply(const Theme& theme) {
    const double fontSize = isPad() ? 16.0 : 12.0;
    if (logoImageView_) theme.applyToPlaceholderImageView(*logoImageView_);
    if (logoImageContainerView_) theme.applyToView(*logoImageContainerView_, ThemeViewType::Asset);
    if (supplementaryViewLabel_)
        theme.applyToLabel(*supplementaryViewLabel_, ThemeTextColor::OnImage, ThemeFontWeight::Bold, fontSize,
                           false);
}
