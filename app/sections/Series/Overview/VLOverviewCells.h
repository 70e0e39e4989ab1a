#pragma once
// The cells only the overview tabs use, each built by the nib of its own name (see registerNibs):
// the START WATCHING row of the first episode, a metadata row (a bold title over a light value), the
// southern tenant's rating row (a title and a rating icon) and the expandable series description row.
// All of them are also measured as configured sizing copies.

#include <memory>
#include <optional>
#include <string>

#include "Theme/Theme.h"
#include "ui/CollectionViewCell.h"

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui
class VLItem;
class VLEpisodeThumbnail;
class VLRatingView;

namespace VLOverviewCells {
void registerNibs();
}

class VLSeriesOverviewEpisodeThumbnail : public ui::CollectionViewCell, public Themeable {
  public:
    static constexpr const char* kNibName = "VLSeriesOverviewEpisodeThumbnail";
    std::string className() const override { return "VLSeriesOverviewEpisodeThumbnail"; }
    void buildViews();
    void awakeFromNib() override;
    void configureLabels();
    // The key art (made on the first call, from its nib) shows the item; the texts follow it.
    void configureWithItem(const std::shared_ptr<VLItem>& item, double width);
    void apply(const Theme& theme) override;

    const std::shared_ptr<ui::Label>& startWatchingLabel() const { return startWatchingLabel_; }
    const std::shared_ptr<ui::Label>& infoLabel() const { return infoLabel_; }
    const std::shared_ptr<ui::Label>& episodeNameLabel() const { return episodeNameLabel_; }
    const std::shared_ptr<ui::View>& thumbnailContainerView() const { return thumbnailContainerView_; }
    const std::shared_ptr<ui::LayoutConstraint>& thumbnailWidthConstraint() const {
        return thumbnailWidthConstraint_;
    }
    const std::shared_ptr<VLEpisodeThumbnail>& thumbnail() const { return thumbnail_; }

  private:
    std::shared_ptr<ui::Label> startWatchingLabel_;
    std::shared_ptr<ui::Label> infoLabel_;
    std::shared_ptr<ui::Label> episodeNameLabel_;
    std::shared_ptr<ui::View> thumbnailContainerView_;
    std::shared_ptr<ui::LayoutConstraint> thumbnailWidthConstraint_;
    std::shared_ptr<ui::LayoutConstraint> thumbnailHeightConstraint_;
    std::shared_ptr<VLEpisodeThumbnail> thumbnail_;
};

class VLOverviewMetaDataCollectionViewCell : public ui::CollectionViewCell {
  public:
    static constexpr const char* kNibName = "VLOverviewMetaDataCollectionViewCell";
    std::string className() const override { return "VLOverviewMetaDataCollectionViewCell"; }
    void buildViews();
    void bindWithTitle(const std::string& title, double preferredWidth, const std::string& metadata,
                       const Theme& theme, double titleFontSize, double dataFontSize);
    void bindWithTitle(const std::string& title, const std::string& metadata);
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& dataLabel() const { return dataLabel_; }

  private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> dataLabel_;
};

class VLSeriesOverviewRatingCell : public ui::CollectionViewCell {
  public:
    static constexpr const char* kNibName = "VLSeriesOverviewRatingCell";
    std::string className() const override { return "VLSeriesOverviewRatingCell"; }
    void buildViews();
    void configureWithRatingValue(const std::optional<std::string>& rating, const Theme& theme,
                                  double fontSize, const std::string& title);
    gfx::Size intrinsicContentSize() const override;
    const std::shared_ptr<ui::Label>& ratingLabel() const { return ratingLabel_; }
    const std::shared_ptr<VLRatingView>& ratingView() const { return ratingView_; }

  private:
    std::shared_ptr<ui::Label> ratingLabel_;
    std::shared_ptr<VLRatingView> ratingView_;
};

class SimpleExpandingCollectionViewCell : public ui::CollectionViewCell, public Themeable {
  public:
    static constexpr const char* kNibName = "SimpleExpandingCollectionViewCell";
    static constexpr int kCollapsedLines = 3;
    std::string className() const override { return "SimpleExpandingCollectionViewCell"; }
    void buildViews();
    void awakeFromNib() override;
    void prepareForReuse() override;
    void configureWithTitle(const std::optional<std::string>& title, const std::optional<std::string>& body,
                            double width);
    // The body needs more than three lines at its current width.
    bool isExpandable();
    void apply(const Theme& theme) override;

    bool isExpanded() const { return isExpanded_; }
    void setIsExpanded(bool expanded) { isExpanded_ = expanded; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& bodyLabel() const { return bodyLabel_; }
    const std::shared_ptr<ui::LayoutConstraint>& bodyLabelContainerHeightConstraint() const {
        return bodyLabelContainerHeightConstraint_;
    }
    // The body label's compressed fitting height at its current line limit.
    double bodyFittingHeight() const;

  private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> bodyLabel_;
    std::shared_ptr<ui::View> bodyContainer_;
    std::shared_ptr<ui::LayoutConstraint> bodyLabelContainerHeightConstraint_;
    std::shared_ptr<ui::LayoutConstraint> widthConstraint_;
    bool isExpanded_ = false;
};
