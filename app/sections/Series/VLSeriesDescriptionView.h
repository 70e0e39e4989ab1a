#pragma once
// The description row of a season page: a text showing 3 lines collapsed and all lines expanded, with
// the sizes of both states measured in advance at `width`, and a collapse that cuts the full text from
// below (a clipped snapshot) while the row shrinks. Built by the nib "VLSeriesDescriptionView".
//
//   view->setWidth(335);
//   view->configureWithDescription(text, false);   // measures both sizes
//   view->toggleExpanded();                        // inside the owner's batch update
//   view->completeExpansionToggle();               // when the owner's animation ends

#include <memory>
#include <optional>
#include <string>

#include "Theme/Theme.h"
#include "ui/View.h"

namespace ui {
class Label;
class LayoutConstraint;
}  // namespace ui

class VLSeriesDescriptionView : public ui::View, public Themeable {
  public:
    static constexpr const char* kNibName = "VLSeriesDescriptionView";
    static constexpr int kCollapsedLines = 3;
    static constexpr double kCollapseDuration = 0.3;
    static void registerNib();

    std::string className() const override { return "VLSeriesDescriptionView"; }

    void configureWithDescription(const std::optional<std::string>& text, bool titleEnabled);
    double width() const { return width_; }
    void setWidth(double width) { width_ = width; }
    void calculateCollapsedSize();
    gfx::Size collapsedSize() const { return collapsedSize_; }
    gfx::Size expandedSize() const { return expandedSize_; }
    gfx::Size preferredSize() const { return isExpanded_ ? expandedSize_ : collapsedSize_; }
    bool shouldExpand() const { return expandedSize_.height > collapsedSize_.height; }
    bool isExpanded() const { return isExpanded_; }
    void toggleExpanded() { expand(!isExpanded_); }
    void expand(bool expanded);
    void completeExpansionToggle();
    void apply(const Theme& theme) override;

    const std::shared_ptr<ui::Label>& descriptionLabel() const { return descriptionLabel_; }
    const std::shared_ptr<ui::Label>& seriesOverviewLabel() const { return seriesOverviewLabel_; }
    const std::shared_ptr<ui::LayoutConstraint>& widthConstraint() const { return widthConstraint_; }
    const std::shared_ptr<ui::View>& descriptionSnapshot() const { return descriptionSnapshot_; }
    const std::shared_ptr<ui::View>& descriptionSnapshotClipping() const {
        return descriptionSnapshotClipping_;
    }

  private:
    void buildViews();
    double fittingHeight();

    std::shared_ptr<ui::Label> descriptionLabel_;
    std::shared_ptr<ui::Label> seriesOverviewLabel_;
    std::shared_ptr<ui::LayoutConstraint> widthConstraint_;
    double width_ = 320;
    gfx::Size collapsedSize_;
    gfx::Size expandedSize_;
    bool isExpanded_ = false;
    std::shared_ptr<ui::View> descriptionSnapshot_;
    std::shared_ptr<ui::View> descriptionSnapshotClipping_;
};
