/*
 * Hosts one hero view inside a clipping container, and moves and fades it as the offset changes.
 * configureWithView builds a new container for each new hero and keeps the constraints that
 * updateForOffset later shifts. The hero's tag tells the next call whether the same view is being
 * handed over again.
 */
#include "Home/HeroContainerCell.h"

#include <algorithm>

#include "Theme/Theme.h"
#include "Utilities/VLAppEnvironment.h"

namespace {

ui::LayoutConstraintPtr pin(const std::shared_ptr<ui::View>& a, ui::LayoutAttribute attribute,
                            const std::shared_ptr<ui::View>& b) {
    return ui::LayoutConstraint::constraintWithItem(a, attribute, ui::LayoutRelation::Equal, b, attribute, 1,
                                                    0);
}

}  // namespace

// A null view leaves the present hero in place, and the view already shown only asks for a new
// layout.
void HeroContainerCell::configureWithView(const std::shared_ptr<ui::View>& view) {
    if (!view) return;
    // A page's hero changes kind (its carousel arrives after the folder's own picture): the view it
    // hands over replaces the one shown, not only a view that left.
    if (viewWithTag(HeroViewTag) != view) {
        auto self = fnd::sharedSelf(this);
        auto container = ui::View::create(bounds());
        container->setBackgroundColor(Theme::forActiveProfile()->defaultBackgroundColor());
        container->setTranslatesAutoresizingMaskIntoConstraints(false);
        container->setClipsToBounds(true);
        ui::LayoutConstraints containerConstraints{pin(container, ui::LayoutAttribute::Top, self),
                                                   pin(container, ui::LayoutAttribute::Bottom, self),
                                                   pin(container, ui::LayoutAttribute::Right, self),
                                                   pin(container, ui::LayoutAttribute::Left, self)};

        container->addSubview(view);
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        // These were added to the cell itself, so they are removed from the cell; on the first
        // call they are all null.
        for (const auto& old : {bottomConstraint_, topConstraint_, rightConstraint_, leftConstraint_}) {
            if (old) removeConstraint(old);
        }
        bottomConstraint_ = pin(view, ui::LayoutAttribute::Bottom, container);
        topConstraint_ = pin(view, ui::LayoutAttribute::Top, self);
        rightConstraint_ = pin(view, ui::LayoutAttribute::Right, container);
        leftConstraint_ = pin(view, ui::LayoutAttribute::Left, container);

        // A container whose view moved to another cell goes, with its constraints.
        if (heroContainerView_) {
            // Must come before containerConstraints_ takes the new list, or the old constraints
            // could no longer be found to remove.
            removeConstraints(containerConstraints_);
            heroContainerView_->removeFromSuperview();
        }
        // The container joins the cell before the constraints are added, since they tie the
        // container and the hero to the cell and need them all in one view tree.
        addSubview(container);
        addConstraints(containerConstraints);
        containerConstraints_ = std::move(containerConstraints);
        addConstraints({bottomConstraint_, topConstraint_, rightConstraint_, leftConstraint_});
        heroContainerView_ = container;
        view->setTag(HeroViewTag);
        heroView_ = view;
    }
    setNeedsLayout();
}

void HeroContainerCell::updateForOffset(double offset, std::optional<fnd::InterfaceOrientation> orientation) {
    // The same constant at top and bottom moves the hero without resizing it: at an offset of 100
    // it sits 50 points lower and so appears to scroll at half speed.
    if (bottomConstraint_) bottomConstraint_->setConstant(offset * 0.5);
    if (topConstraint_) topConstraint_->setConstant(offset * 0.5);
    // A hero shifted down would show below the cell, so it is clipped; at zero or a negative
    // offset it may draw outside, which leaves room for a stretched picture.
    if (heroContainerView_) heroContainerView_->setClipsToBounds(offset > 0);
    if (VLAppEnvironment::current().isPad()) {
        const bool landscape = orientation && fnd::isLandscape(*orientation);
        const double threshold = landscape ? kFadeThresholdLandscape : kFadeThresholdPortrait;
        // Fully opaque up to the threshold, then fading evenly: half of kFadeDistance beyond it
        // gives 0.5, the whole distance gives 0. An unknown orientation uses the portrait
        // threshold.
        const double alpha = std::clamp((threshold - offset) / kFadeDistance + 1, 0.0, 1.0);
        if (auto hosted = heroView()) hosted->setAlpha(alpha);
    }
    // Lays out at once, so the new constants show in the same scroll step.
    layoutIfNeeded();
}
