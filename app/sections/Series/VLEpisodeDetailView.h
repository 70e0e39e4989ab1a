#pragma once
// The panel under the episode screen's key art: the detail line (series, season and episode), the
// title, the description, the metadata rows (rating, duration, genre, cast, director, creator, year)
// and the watch-list button. It decides which rows show and stacks them in one column (phone, tablet
// portrait) or two (tablet landscape). It sends no requests: the screen owns the watch-list action
// and flips the panel's flag after a request succeeded.
//
//   auto panel = ui::loadInstanceFromNib<VLEpisodeDetailView>();   // the nib "VLEpisodeDetailView"
//   panel->configureWithAssetItem(item);
//   panel->apply(*theme);       // after configuring: theming tints the series name in the detail line
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Theme/Theme.h"
#include "foundation/Device.h"
#include "ui/View.h"

namespace ui {
class Button;
class Label;
}  // namespace ui
class VLItem;
class VLLabel;
class VLRatingView;

class VLEpisodeDetailView : public ui::View, public Themeable {
  public:
    static constexpr const char* kNibName = "VLEpisodeDetailView";
    // The tag the episode screen finds the panel by in its cell.
    static constexpr int kTag = 38110;
    // The watch-list button's height, and its height in the Family profile, where it is invisible.
    static constexpr double kAddToWatchlistHeight = 44;
    static constexpr double kAddToWatchlistFamilyHeight = 3;

    static void registerNib();

    std::string className() const override { return "VLEpisodeDetailView"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;

    // The captions' words.
    void setup();
    // Fills everything from the item (nothing for no item), then updateForOrientation with the
    // current status-bar orientation.
    void configureWithAssetItem(const std::shared_ptr<VLItem>& item);
    // Titles, icon and visibility of the watch-list button from the panel's flag and the profile.
    void configureAddToWatchlistButton();
    // Distributes the metadata rows over the two column containers.
    void updateForOrientation(fnd::InterfaceOrientation orientation);
    // Moves the views into the container and stacks those that take part, caption-value pairs 2 apart
    // and rows 20 apart.
    void updateConstraintsForViews(const std::vector<std::shared_ptr<ui::View>>& views,
                                   const std::shared_ptr<ui::View>& container);
    void apply(const Theme& theme) override;

    bool isInWatchlist() const { return isInWatchlist_; }
    void setIsInWatchlist(bool value) { isInWatchlist_ = value; }
    // The upper-cased series name as written into the detail line.
    const std::optional<std::string>& titleText() const { return titleText_; }

    // ---- Outlets ----
    const std::shared_ptr<VLLabel>& seriesNameLabel() const { return seriesNameLabel_; }
    const std::shared_ptr<VLLabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<VLLabel>& descriptionLabel() const { return descriptionLabel_; }
    const std::shared_ptr<VLLabel>& ratingLabel() const { return ratingLabel_; }
    const std::shared_ptr<VLLabel>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<VLLabel>& genreLabel() const { return genreLabel_; }
    const std::shared_ptr<VLLabel>& castLabel() const { return castLabel_; }
    const std::shared_ptr<VLLabel>& directorLabel() const { return directorLabel_; }
    const std::shared_ptr<VLLabel>& creatorLabel() const { return creatorLabel_; }
    const std::shared_ptr<VLLabel>& yearLabel() const { return yearLabel_; }
    const std::shared_ptr<VLRatingView>& rating() const { return rating_; }
    const std::shared_ptr<ui::View>& ratingsContainerView() const { return ratingsContainerView_; }
    const std::shared_ptr<VLLabel>& duration() const { return duration_; }
    const std::shared_ptr<VLLabel>& genre() const { return genre_; }
    const std::shared_ptr<VLLabel>& cast() const { return cast_; }
    const std::shared_ptr<VLLabel>& director() const { return director_; }
    const std::shared_ptr<VLLabel>& creator() const { return creator_; }
    const std::shared_ptr<VLLabel>& year() const { return year_; }
    const std::shared_ptr<ui::Button>& addToWatchlist() const { return addToWatchlist_; }
    const std::shared_ptr<ui::View>& ratingCastContainerView() const { return ratingCastContainerView_; }
    const std::shared_ptr<ui::View>& durationCreatorContainerView() const {
        return durationCreatorContainerView_;
    }
    const ui::LayoutConstraintPtr& durationCreatorContainerViewWidth() const {
        return durationCreatorContainerViewWidth_;
    }
    const ui::LayoutConstraintPtr& durationCreatorContainerLeadingMargin() const {
        return durationCreatorContainerLeadingMargin_;
    }
    const ui::LayoutConstraintPtr& titleTopMargin() const { return titleTopMargin_; }
    const ui::LayoutConstraintPtr& addToWatchlistHeightConstraint() const {
        return addToWatchlistHeightConstraint_;
    }
    // The constant the nib gives the title's top margin (below a shown detail line).
    static constexpr double kTitleTopMargin = 4;

  private:
    void configureDetailLine(const VLItem& item);
    void configureRating(const VLItem& item);
    void configureDuration(const VLItem& item);
    void configureCredits(const VLItem& item);
    // A new, empty badge in the rating container (a badge is configured once).
    void replaceRatingBadge();
    std::vector<std::shared_ptr<ui::View>> metadataViews() const;
    bool isCaption(const ui::View* view) const;

    bool isInWatchlist_ = false;
    std::optional<std::string> titleText_;

    std::shared_ptr<VLLabel> seriesNameLabel_;
    std::shared_ptr<VLLabel> titleLabel_;
    std::shared_ptr<VLLabel> descriptionLabel_;
    std::shared_ptr<VLLabel> ratingLabel_;
    std::shared_ptr<VLLabel> durationLabel_;
    std::shared_ptr<VLLabel> genreLabel_;
    std::shared_ptr<VLLabel> castLabel_;
    std::shared_ptr<VLLabel> directorLabel_;
    std::shared_ptr<VLLabel> creatorLabel_;
    std::shared_ptr<VLLabel> yearLabel_;
    std::shared_ptr<VLRatingView> rating_;
    std::shared_ptr<ui::View> ratingsContainerView_;
    std::shared_ptr<VLLabel> duration_;
    std::shared_ptr<VLLabel> genre_;
    std::shared_ptr<VLLabel> cast_;
    std::shared_ptr<VLLabel> director_;
    std::shared_ptr<VLLabel> creator_;
    std::shared_ptr<VLLabel> year_;
    std::shared_ptr<ui::Button> addToWatchlist_;
    std::shared_ptr<ui::View> ratingCastContainerView_;
    std::shared_ptr<ui::View> durationCreatorContainerView_;
    ui::LayoutConstraintPtr durationCreatorContainerViewWidth_;
    ui::LayoutConstraintPtr durationCreatorContainerLeadingMargin_;
    ui::LayoutConstraintPtr titleTopMargin_;
    ui::LayoutConstraintPtr addToWatchlistHeightConstraint_;

    // Outlet collections.
    std::vector<std::shared_ptr<ui::Label>> labelLabels_;
    std::vector<std::shared_ptr<ui::Label>> valueLabels_;
    std::vector<std::shared_ptr<ui::View>> ignoredViews_;
};
