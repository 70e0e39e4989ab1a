#pragma once
// One page of the home carousel: the item's large artwork at 43 : 18 with up to three lines of text
// over it, placed in one of nine positions. Until the artwork arrives the profile's logo shows. Built
// by the nib "VLCarouselFullImageCell" (see registerNib).
//
//   cell->apply(*theme);                              // before configuring: a tagline colour wins
//   cell->configureWithItem(item, cachedImage);       // no image: waits for "CarouselImageDownloaded"
//
// A cell is reused for other items: each configuration resets the artwork, the alphas, the texts and
// the image constraints, and keeps exactly one image registration, for the item it now shows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Theme/Theme.h"
#include "foundation/NotificationCenter.h"
#include "foundation/URL.h"
#include "graphics/Image.h"
#include "ui/CollectionViewCell.h"
#include "ui/LayoutConstraint.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui
class VLItem;
class VLTagline;

class VLCarouselFullImageCell : public ui::CollectionViewCell, public Themeable {
  public:
    static constexpr const char* kNibName = "VLCarouselFullImageCell";
    // Width to height of the artwork (43 : 18).
    static constexpr double kAspectRatio = 2.3888888;
    static constexpr double kPadding = 15;

    std::string className() const override { return "VLCarouselFullImageCell"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;

    static void registerNib();

    // ---- Outlets ----
    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::Label> titleDescriptionLabel() const { return titleDescriptionLabel_.lock(); }
    std::shared_ptr<ui::Label> line3Label() const { return line3Label_.lock(); }
    std::shared_ptr<ui::ImageView> logoImageView() const { return logoImageView_.lock(); }
    ui::LayoutConstraintPtr imageViewTopLayoutConstraint() const { return imageViewTop_.lock(); }
    ui::LayoutConstraintPtr imageViewLeftLayoutConstraint() const { return imageViewLeft_.lock(); }
    ui::LayoutConstraintPtr imageViewRightLayoutConstraint() const { return imageViewRight_.lock(); }
    ui::LayoutConstraintPtr bottomTextOffset() const { return bottomTextOffset_.lock(); }

    double aspectRatio() const { return aspectRatio_; }
    const std::optional<fnd::URL>& thumbnailURL() const { return thumbnailURL_; }
    // Whether the cell waits for its artwork's notification.
    bool isObservingImageDownloads() const { return imageToken_.isActive(); }

    void configureWithItem(const std::shared_ptr<VLItem>& item, gfx::ImagePtr image);
    void configureWithTagline(const VLTagline& tagline);
    // Horizontal 0 left, 1 centre, 2 right; vertical 0 upper, 1 middle, 2 lower. Other values leave
    // the alignment, or add no vertical constraints.
    void placeTaglineAtHorizontalPosition(std::int64_t horizontal, std::int64_t vertical);
    void onImageDownloaded(const fnd::Notification& notification);

    void apply(const Theme& theme) override;

  private:
    void setup();

    std::weak_ptr<ui::ImageView> imageView_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Label> titleDescriptionLabel_;
    std::weak_ptr<ui::Label> line3Label_;
    std::weak_ptr<ui::ImageView> logoImageView_;
    std::weak_ptr<ui::LayoutConstraint> imageViewTop_;
    std::weak_ptr<ui::LayoutConstraint> imageViewLeft_;
    std::weak_ptr<ui::LayoutConstraint> imageViewRight_;
    std::weak_ptr<ui::LayoutConstraint> bottomTextOffset_;

    double aspectRatio_ = kAspectRatio;
    std::optional<fnd::URL> thumbnailURL_;
    fnd::Subscription imageToken_;
};
