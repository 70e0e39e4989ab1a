#pragma once
// The paging footer of the thumbnail list: a small animated spinner on the default background, shown
// as the table's footer while a next page loads. Built by the nib "VLTablePagingView".
//
//   VLTablePagingView::registerNib();
//   auto footer = ui::loadInstanceFromNib<VLTablePagingView>("VLTablePagingView");

#include <memory>
#include <string>

#include "ui/View.h"

namespace ui {
class ImageView;
}

class VLTablePagingView : public ui::View {
  public:
    static constexpr const char* kNibName = "VLTablePagingView";
    static constexpr double kAnimationDuration = 0.6;
    static constexpr int kFrameCount = 8;

    std::string className() const override { return "VLTablePagingView"; }
    static void registerNib();

    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;

    const std::shared_ptr<ui::ImageView>& activityImageView() const { return activityImageView_; }
    void setActivityImageView(std::shared_ptr<ui::ImageView> view) { activityImageView_ = std::move(view); }

  private:
    void setup();
    std::shared_ptr<ui::ImageView> activityImageView_;
};
