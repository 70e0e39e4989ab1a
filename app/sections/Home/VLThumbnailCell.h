#pragma once
// The tile of the thumbnail grid, built by the nib "VLThumbnailCell" (see registerNib): the
// thumbnail with a thin outer border, the title, a detail line for episodes, the watched-progress bar,
// and the delete overlay of the watch list (a button, an icon, "Delete from Watchlist" and a blurred
// copy of the thumbnail), shown and hidden together with a fade.
//
//   grid->registerNib(VLThumbnailCell::kNibName, "Cell");
//   cell->apply(*theme);
//   cell->configureWithItem(item);          // a reused cell loses its overlay here
//   cell->setDeleteOverlayEnabled(true);

#include <memory>
#include <string>

#include "Theme/Theme.h"
#include "Views/VLPlayProgressBar.h"
#include "ui/Button.h"
#include "ui/CollectionViewCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace ui {
class Layer;
}
class VLItem;

class VLThumbnailCell : public ui::CollectionViewCell, public Themeable {
  public:
    static constexpr const char* kNibName = "VLThumbnailCell";
    static constexpr double kOverlayFadeDuration = 0.3;

    std::string className() const override { return "VLThumbnailCell"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;
    void layoutSubviews() override;

    // ---- Outlets ----
    std::shared_ptr<ui::ImageView> thumbnailImage() const { return thumbnailImage_.lock(); }
    std::shared_ptr<ui::Label> assetTitleLabel() const { return assetTitleLabel_.lock(); }
    std::shared_ptr<ui::Label> assetDetailLabel() const { return assetDetailLabel_.lock(); }
    std::shared_ptr<VLPlayProgressBar> playProgressBar() const { return playProgressBar_.lock(); }
    std::shared_ptr<ui::Button> deleteButton() const { return deleteButton_.lock(); }
    std::shared_ptr<ui::ImageView> deleteImage() const { return deleteImage_.lock(); }
    std::shared_ptr<ui::Label> deleteLabel() const { return deleteLabel_.lock(); }
    std::shared_ptr<ui::ImageView> deleteBlurOverlay() const { return deleteBlurOverlay_.lock(); }
    const std::shared_ptr<ui::Layer>& imageBorderLayer() const { return imageBorderLayer_; }

    // Fills the cell: the thumbnail image, and the series with "Season n / Episode m" for an episode,
    // else the title alone.
    void configureWithItem(const std::shared_ptr<VLItem>& item);
    void apply(const Theme& theme) override;
    // Fades the overlay in or out; nothing when it already shows (hides) as asked.
    void setDeleteOverlayEnabled(bool enabled);
    bool isDeleteOverlayShown() const;

    // The nib: a 225 x 200 point tile.
    static void registerNib();

  private:
    // The border and the overlay's text, for cells from the nib and from code alike.
    void setup();
    void buildViews();
    std::vector<std::shared_ptr<ui::View>> overlayViews() const;

    std::weak_ptr<ui::ImageView> thumbnailImage_;
    std::weak_ptr<ui::Label> assetTitleLabel_;
    std::weak_ptr<ui::Label> assetDetailLabel_;
    std::weak_ptr<VLPlayProgressBar> playProgressBar_;
    std::weak_ptr<ui::Button> deleteButton_;
    std::weak_ptr<ui::ImageView> deleteImage_;
    std::weak_ptr<ui::Label> deleteLabel_;
    std::weak_ptr<ui::ImageView> deleteBlurOverlay_;
    std::shared_ptr<ui::Layer> imageBorderLayer_;
};
