/*
 * Declares a cell whose behaviour hangs on shared state and on call order. Create it through
 * registerNib, which builds the views before setup touches them; then call configureWithAssetItem,
 * then apply, since configuring can replace the rating badge that apply styles.
 * updateForOrientation lays the rows out again from the hidden flags left by the last configure.
 * expand and toggleSelected change isExpanded_ and reuse the same height animation.
 */
#pragma once
// The description column of the regular-width overview: the series description under a "Series
// Overview" heading, collapsed to three lines with an arrow that expands it, and under it the first
// episode's Rating, Genre, Cast, Creator and Year rows, in one column or, on a tablet in landscape,
// two. Built by the nib "OverviewDescriptionCollectionViewCell" (see registerNib).
//
//   cell->configureWithAssetItem(episode, seriesDescription, width);
//   cell->apply(theme);
//   cell->toggleSelected();   // a tap: expands or collapses in place

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Theme/Theme.h"
#include "foundation/Device.h"
#include "graphics/Color.h"
#include "ui/CollectionViewCell.h"

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui
class VLItem;
class VLRatingView;

class OverviewDescriptionCollectionViewCell : public ui::CollectionViewCell, public Themeable {
  public:
    static constexpr const char* kNibName = "OverviewDescriptionCollectionViewCell";
    // Line limit while collapsed; expanded uses 0, which lifts the limit.
    static constexpr int kCollapsedLines = 3;
    static void registerNib();

    std::string className() const override { return "OverviewDescriptionCollectionViewCell"; }
    void awakeFromNib() override;
    void prepareForReuse() override;
    void setup();
    void configureExpandedIndicator();
    void configureWithAssetItem(const VLItem& item, const std::optional<std::string>& description,
                                double width);
    void updateForOrientation(fnd::InterfaceOrientation orientation);
    // Picks the gap from whether previous is a heading, then hands over to the overload with
    // explicit spacing.
    void addViewVerticalConstraints(const std::shared_ptr<ui::View>& view,
                                    const std::shared_ptr<ui::View>& previous,
                                    const std::shared_ptr<ui::View>& parent);
    void addViewVerticalConstraints(const std::shared_ptr<ui::View>& view,
                                    const std::shared_ptr<ui::View>& previous,
                                    const std::shared_ptr<ui::View>& parent, int spacing, int leading);
    void apply(const Theme& theme) override;
    // Without a description expand returns early, so a toggle changes nothing.
    void toggleSelected() { expand(!isExpanded_); }
    void expand(bool expanded);
    void updateDescriptionView();

    bool isExpanded() const { return isExpanded_; }
    bool isExpandable() const { return isExpandable_; }
    const std::vector<std::shared_ptr<ui::Label>>& valueLabels() const { return valueLabels_; }
    const std::vector<std::shared_ptr<ui::Label>>& labelLabels() const { return labelLabels_; }
    const std::shared_ptr<ui::Label>& seriesOverviewValueLabel() const { return seriesOverviewValueLabel_; }
    const std::shared_ptr<ui::LayoutConstraint>& seriesOverviewValueLabelHeightConstraint() const {
        return heightConstraint_;
    }
    const std::shared_ptr<ui::ImageView>& expansionArrowImageView() const { return arrow_; }
    const std::shared_ptr<ui::View>& ratingsContainerView() const { return ratingsContainerView_; }
    // configureWithAssetItem puts a new badge here whenever it shows a rating, so a copy of the
    // pointer kept from earlier refers to one taken off the cell.
    const std::shared_ptr<VLRatingView>& ratingView() const { return ratingView_; }
    const std::shared_ptr<ui::Label>& genreValueLabel() const { return genreValueLabel_; }
    const std::shared_ptr<ui::Label>& castValueLabel() const { return castValueLabel_; }
    const std::shared_ptr<ui::Label>& creatorValueLabel() const { return creatorValueLabel_; }
    const std::shared_ptr<ui::Label>& yearValueLabel() const { return yearValueLabel_; }
    const std::shared_ptr<ui::View>& ratingGenreCastView() const { return ratingGenreCastView_; }
    const std::shared_ptr<ui::View>& directorCreatorYearView() const { return directorCreatorYearView_; }
    const std::shared_ptr<ui::LayoutConstraint>& directorCreatorYearViewLeadingConstraint() const {
        return secondColumnLeading_;
    }

  private:
    // To be run once per cell: a second run would add another full set of views and constraints.
    void buildViews();
    std::vector<std::shared_ptr<ui::View>> rowElements() const;

    std::vector<std::shared_ptr<ui::Label>> valueLabels_;
    // Also the test for what counts as a heading when row gaps are chosen.
    std::vector<std::shared_ptr<ui::Label>> labelLabels_;
    std::shared_ptr<ui::Label> seriesOverviewLabel_;
    std::shared_ptr<ui::Label> seriesOverviewValueLabel_;
    // Fixed height of the description, measured from the text and animated when it expands or
    // collapses.
    std::shared_ptr<ui::LayoutConstraint> heightConstraint_;
    // Active from setup until the next updateDescriptionView, after which heightConstraint_ alone
    // sets the height.
    std::shared_ptr<ui::LayoutConstraint> bottomConstraint_;
    std::shared_ptr<ui::LayoutConstraint> widthConstraint_;
    std::shared_ptr<ui::ImageView> arrow_;
    // Tint for the expanded arrow; lightText is used when it holds no value.
    std::optional<gfx::Color> expansionArrowTintColor_;
    bool isExpanded_ = false;
    // False when the last configure had no description.
    bool isExpandable_ = true;
    std::shared_ptr<ui::Label> ratingLabel_;
    std::shared_ptr<VLRatingView> ratingView_;
    std::shared_ptr<ui::View> ratingsContainerView_;
    std::shared_ptr<ui::Label> genreLabel_, genreValueLabel_, castLabel_, castValueLabel_, creatorLabel_,
        creatorValueLabel_, yearLabel_, yearValueLabel_;
    std::shared_ptr<ui::View> ratingGenreCastView_;
    std::shared_ptr<ui::View> directorCreatorYearView_;
    // Gap between the columns: 15 with two, 0 with one.
    std::shared_ptr<ui::LayoutConstraint> secondColumnLeading_;
};
