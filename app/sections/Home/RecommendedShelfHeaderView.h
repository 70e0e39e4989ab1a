#pragma once
// The section header of the recommended shelves: a thin blue rule, then the first shelf's tagline as a
// large title over a smaller subtitle. Built by the nib "RecommendedShelfHeaderView" (see registerNib);
// the page measures its height from its content, so long taglines wrap and make it taller.
//
//   table->registerNibForHeaderFooterView(RecommendedShelfHeaderView::kNibName,
//                                         RecommendedShelfHeaderView::kNibName);
//   header->bind(shelf);
//   header->apply(*theme);
//   header->titleLabel()->setPreferredMaxLayoutWidth(width - 16);   // and the subtitle's
//   double height = header->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize).height;
//
// Main thread only.

#include <memory>
#include <string>

#include "Home/ItemBindable.h"
#include "Theme/Theme.h"
#include "ui/LayoutConstraint.h"
#include "ui/TableViewHeaderFooterView.h"

namespace ui {
class Label;
}

class RecommendedShelfHeaderView : public ui::TableViewHeaderFooterView,
                                   public Themeable,
                                   public ItemBindable {
  public:
    static constexpr const char* kNibName = "RecommendedShelfHeaderView";

    struct Metrics {
        double separatorWidth;
        double separatorBottomDistance;
        double separatorTopDistance;
        double subtitleBottomDistance;
        double titleFontSize;
        double subtitleFontSize;
    };
    static Metrics metrics();

    std::string className() const override { return "RecommendedShelfHeaderView"; }
    void awakeFromNib() override;

    void applyDeviceSpecificConstraints();
    void applyDeviceSpecificTheme(const Theme& theme);
    void apply(const Theme& theme) override;
    // The item's tagline: line 1 as the title, line 2 as the subtitle; a missing line leaves no text.
    void bind(const std::shared_ptr<VLItem>& item) override;

    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& subtitleLabel() const { return subtitleLabel_; }
    const std::shared_ptr<ui::View>& separator() const { return separator_; }
    const ui::LayoutConstraintPtr& separatorHeightConstraint() const { return separatorHeight_; }
    const ui::LayoutConstraintPtr& separatorWidthConstraint() const { return separatorWidth_; }
    const ui::LayoutConstraintPtr& separatorBottomDistanceConstraint() const { return separatorBottom_; }
    const ui::LayoutConstraintPtr& separatorTopDistanceConstraint() const { return separatorTop_; }
    const ui::LayoutConstraintPtr& subtitleBottomDistanceConstraint() const { return subtitleBottom_; }

    static void registerNib();

  private:
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> subtitleLabel_;
    std::shared_ptr<ui::View> separator_;
    ui::LayoutConstraintPtr separatorHeight_;
    ui::LayoutConstraintPtr separatorWidth_;
    ui::LayoutConstraintPtr separatorBottom_;
    ui::LayoutConstraintPtr separatorTop_;
    ui::LayoutConstraintPtr subtitleBottom_;
};
