#pragma once
// The search result cell: a thumbnail with a title beside it. Laid out by the nib "VLSmallImageCell",
// which the search screen registers under the same reuse identifier.
//
//   auto cell = list.dequeueReusableCell<VLSmallImageCell>("VLSmallImageCell", indexPath);
//   cell->apply(*theme);
//   cell->configureWithItem(*item);   // clears the previous image first

#include <memory>

#include "Theme/Theme.h"
#include "ui/CollectionViewCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui
class VLItem;

class VLSmallImageCell : public ui::CollectionViewCell, public Themeable {
  public:
    static constexpr const char* kNibName = "VLSmallImageCell";

    std::string className() const override { return "VLSmallImageCell"; }

    // The nib's outlets (weak).
    std::shared_ptr<ui::ImageView> thumbnail() const { return thumbnail_.lock(); }
    void setThumbnail(const std::shared_ptr<ui::ImageView>& view) { thumbnail_ = view; }
    std::shared_ptr<ui::Label> title() const { return title_.lock(); }
    void setTitle(const std::shared_ptr<ui::Label>& label) { title_ = label; }

    // The title, then the thumbnail image (type 0) loaded to the thumbnail's size. An item without a
    // thumbnail leaves the view empty, and a load still running for the previous item is cancelled
    // so that it cannot put that item's picture into the reused cell.
    void configureWithItem(const VLItem& item);
    void apply(const Theme& theme) override;

    static void registerNib();

  private:
    std::weak_ptr<ui::ImageView> thumbnail_;
    std::weak_ptr<ui::Label> title_;
};
