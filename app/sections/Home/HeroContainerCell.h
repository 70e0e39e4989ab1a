#pragma once
// The hero row of the shelf pages: one table cell that hosts a view made elsewhere (the home
// carousel's view, or the full-image header of the page's own folder item). The hosted view scrolls at
// half speed as the table scrolls up, inside a container that clips it then, and on a tablet fades
// out once the table has scrolled far enough.
//
//   auto hero = table->dequeueReusableCell<HeroContainerCell>(HeroContainerCell::kReuseIdentifier, path);
//   hero->configureWithView(carousel->view());             // built once; the same view again only lays out
//   hero->updateForOffset(offset, orientation);             // on every scroll while it shows
//
// Another view replaces the hosted one, in a new container. A view can sit in one cell only: hosted
// by another hero cell it moves there, and this cell's container stays empty until it hosts again.
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "foundation/Device.h"
#include "ui/LayoutConstraint.h"
#include "ui/TableViewCell.h"

class HeroContainerCell : public ui::TableViewCell {
  public:
    static constexpr const char* kReuseIdentifier = "HeroContainerCell";
    // The tag that marks a hosted hero view.
    static constexpr int HeroViewTag = 99;
    // Tablet fade: fully shown up to the threshold, gone this many points later.
    static constexpr double kFadeDistance = 60;
    static constexpr double kFadeThresholdPortrait = 270;
    static constexpr double kFadeThresholdLandscape = 370;

    std::string className() const override { return "HeroContainerCell"; }

    void configureWithView(const std::shared_ptr<ui::View>& view);
    // offset: the table's vertical content offset plus its top inset (the page passes 0 for a pull).
    void updateForOffset(double offset, std::optional<fnd::InterfaceOrientation> orientation);

    std::shared_ptr<ui::View> heroView() const { return heroView_.lock(); }
    const std::shared_ptr<ui::View>& heroContainerView() const { return heroContainerView_; }
    const ui::LayoutConstraintPtr& topConstraint() const { return topConstraint_; }
    const ui::LayoutConstraintPtr& bottomConstraint() const { return bottomConstraint_; }
    const ui::LayoutConstraintPtr& leftConstraint() const { return leftConstraint_; }
    const ui::LayoutConstraintPtr& rightConstraint() const { return rightConstraint_; }

  private:
    // The hosted view belongs to its maker (the carousel screen, the page): held weakly here.
    std::weak_ptr<ui::View> heroView_;
    std::shared_ptr<ui::View> heroContainerView_;
    ui::LayoutConstraintPtr topConstraint_;
    ui::LayoutConstraintPtr bottomConstraint_;
    ui::LayoutConstraintPtr leftConstraint_;
    ui::LayoutConstraintPtr rightConstraint_;
    ui::LayoutConstraints containerConstraints_;
};
