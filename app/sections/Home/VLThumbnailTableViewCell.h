#pragma once
// The row of the thumbnail list: the thumbnail with a border outside it and its watched-progress bar,
// a title that wraps, and a detail line (season and episode of an episode). Its height follows its
// text: rows are measured with a sizing cell configured like the shown one, without its image.
// Built by the nib "VLThumbnailTableViewCell".
//
//   table->registerNib(VLThumbnailTableViewCell::kNibName, "Cell");
//   cell->configureWithItem(item, table->bounds().size.width, /*sizing*/ false);
//   cell->apply(*theme);

#include <memory>
#include <string>

#include "Theme/Theme.h"
#include "ui/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
class Layer;
}  // namespace ui
class VLItem;
class VLPlayProgressBar;

class VLThumbnailTableViewCell : public ui::TableViewCell, public Themeable {
  public:
    static constexpr const char* kNibName = "VLThumbnailTableViewCell";
    static constexpr const char* kReuseIdentifier = "Cell";
    // The thumbnail's size and the margins around it; the row is never lower than these make it.
    static constexpr double kThumbnailWidth = 100;
    static constexpr double kThumbnailHeight = 56;
    static constexpr double kMargin = 11;

    std::string className() const override { return "VLThumbnailTableViewCell"; }
    static void registerNib();

    void initWithStyle(ui::TableViewCellStyle style, const std::string& reuseIdentifier) override;
    void awakeFromNib() override;
    void prepareForReuse() override;
    void layoutSubviews() override;

    const std::shared_ptr<ui::ImageView>& thumbnailImage() const { return thumbnailImage_; }
    const std::shared_ptr<ui::Label>& assetTitleLabel() const { return assetTitleLabel_; }
    const std::shared_ptr<ui::Label>& assetDetailLabel() const { return assetDetailLabel_; }
    const std::shared_ptr<VLPlayProgressBar>& playProgressBar() const { return playProgressBar_; }
    const std::shared_ptr<ui::Layer>& borderLayer() const { return borderLayer_; }

    // The sizing cell: the row's layout as constraints, measured with the kit's fitting size at the
    // table's width (wrapping title and detail). Shown rows place the same views by frames from the
    // same metrics, which keeps scrolling off the constraint solver.
    void makeSizingCell();
    bool isSizingCell() const { return sizing_; }
    double fittingHeight(double width);
    // The height those constraints give, by the frames' arithmetic: the taller of the thumbnail and
    // the two texts, with their margins. What the list asks for every row it has not measured.
    double rowHeight(double width) const;

    // Fills the row; the width is not used; with `sizing` no image is loaded.
    void configureWithItem(const VLItem& item, double width, bool sizing);
    void apply(const Theme& theme) override;

  private:
    // The nib's subviews and their constraints.
    void buildContent();
    void setup();
    void layoutRowFrames();

    bool sizing_ = false;

    std::shared_ptr<ui::ImageView> thumbnailImage_;
    std::shared_ptr<ui::Label> assetTitleLabel_;
    std::shared_ptr<ui::Label> assetDetailLabel_;
    std::shared_ptr<VLPlayProgressBar> playProgressBar_;
    std::shared_ptr<ui::Layer> borderLayer_;
};
