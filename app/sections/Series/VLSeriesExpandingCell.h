#pragma once
// The title row of the season pages and the overview tabs: a large title, an optional subtitle, an
// optional rating supplement (a tinted pill with text, or a rating icon) and an arrow that turns when
// the row below it expands. Built by the nib "VLSeriesExpandingCell" (see registerNib), also as an
// off-screen sizing cell.
//
//   cell->configureWithTitleText(title, title, std::nullopt, std::nullopt, expandable, width);
//   cell->setIsExpanded(true);   // the arrow points up in 0.3 s

#include <memory>
#include <optional>
#include <string>

#include "Theme/Theme.h"
#include "graphics/Color.h"
#include "ui/CollectionViewCell.h"

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui

class VLSeriesExpandingCell : public ui::CollectionViewCell, public Themeable {
  public:
    static constexpr const char* kNibName = "VLSeriesExpandingCell";
    static constexpr double kArrowDuration = 0.3;
    // Between the cell's sides and its title, arrow and supplement, in a row as wide as the page.
    static constexpr double kHorizontalMargin = 15;
    static void registerNib();
    // A sizing copy from the nib.
    static std::shared_ptr<VLSeriesExpandingCell> loadFromNib();

    std::string className() const override { return "VLSeriesExpandingCell"; }
    void awakeFromNib() override;

    void configureWithTitleText(const std::optional<std::string>& titleText,
                                const std::optional<std::string>& expandedTitleText,
                                const std::optional<std::string>& subtitleText,
                                const std::optional<std::string>& supplementaryText, bool isExpandable,
                                double width);
    void configureWithTitleText(const std::optional<std::string>& titleText,
                                const std::optional<std::string>& expandedTitleText,
                                const std::optional<std::string>& subtitleText,
                                const std::shared_ptr<ui::View>& supplementaryView, bool isExpandable,
                                double width);
    void configureWithTitleText(const std::optional<std::string>& titleText,
                                const std::optional<std::string>& expandedTitleText,
                                const std::optional<std::string>& subtitleText, bool isExpandable,
                                double width);

    void setTitleText(const std::optional<std::string>& text);
    void setExpandedTitleText(const std::optional<std::string>& text);
    void setSubtitleText(const std::optional<std::string>& text);
    void setSupplementaryText(const std::optional<std::string>& text);
    void setSupplementaryView(const std::shared_ptr<ui::View>& view);
    bool isExpanded() const { return isExpanded_; }
    void setIsExpanded(bool expanded);
    // An owner that insets its rows itself (the overview tabs) lines the title up with them: 0.
    void setHorizontalMargin(double margin);
    bool isExpandable() const { return isExpandable_; }
    void apply(const Theme& theme) override;

    const std::optional<std::string>& titleText() const { return titleText_; }
    const std::optional<std::string>& expandedTitleText() const { return expandedTitleText_; }
    const std::optional<std::string>& subtitleText() const { return subtitleText_; }
    gfx::Color expandedIndicatorUpTintColor() const { return expandedIndicatorUpTintColor_; }

    // Outlets.
    const std::shared_ptr<ui::Label>& title() const { return title_; }
    const std::shared_ptr<ui::Label>& subtitleLabel() const { return subtitleLabel_; }
    const std::shared_ptr<ui::LayoutConstraint>& subtitleBottomOffsetConstraint() const {
        return subtitleBottomOffsetConstraint_;
    }
    const std::shared_ptr<ui::ImageView>& expandedIndicator() const { return expandedIndicator_; }
    const std::shared_ptr<ui::LayoutConstraint>& widthConstraint() const { return widthConstraint_; }
    const std::shared_ptr<ui::View>& supplementaryContainer() const { return supplementaryContainer_; }
    const std::shared_ptr<ui::View>& supplementaryView() const { return supplementaryView_; }
    const std::shared_ptr<ui::Label>& supplementaryLabel() const { return supplementaryLabel_; }

  private:
    void buildViews();
    void setSupplementaryShown(bool shown);

    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::Label> subtitleLabel_;
    std::shared_ptr<ui::LayoutConstraint> subtitleBottomOffsetConstraint_;
    std::shared_ptr<ui::ImageView> expandedIndicator_;
    std::shared_ptr<ui::LayoutConstraint> widthConstraint_;
    std::shared_ptr<ui::View> supplementaryContainer_;
    std::shared_ptr<ui::View> supplementaryView_;
    std::shared_ptr<ui::Label> supplementaryLabel_;
    std::shared_ptr<ui::LayoutConstraint> supplementaryHeight_;
    std::shared_ptr<ui::LayoutConstraint> titleLeading_;
    std::shared_ptr<ui::LayoutConstraint> indicatorTrailing_;
    std::shared_ptr<ui::LayoutConstraint> supplementLeading_;
    std::shared_ptr<ui::LayoutConstraint> supplementTrailing_;
    std::shared_ptr<ui::View> supplementaryIcon_;
    std::optional<std::string> titleText_;
    std::optional<std::string> expandedTitleText_;
    std::optional<std::string> subtitleText_;
    bool isExpanded_ = false;
    bool isExpandable_ = true;
    gfx::Color expandedIndicatorUpTintColor_;
};
