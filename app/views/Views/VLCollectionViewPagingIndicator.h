#pragma once
// The loading indicator that the grid flow layout places below the last item while a screen pages:
// the small spinner's eight frames "loading_small_1" to "loading_small_8", one cycle every 0.6 s,
// centred on the default background. Built by the nib "VLCollectionViewPagingIndicator" (see
// registerNib), or in code.

#include <memory>
#include <string>

#include "ui/CollectionViewCell.h"
#include "ui/ImageView.h"

class VLCollectionViewPagingIndicator : public ui::CollectionReusableView {
  public:
    static constexpr const char* kNibName = "VLCollectionViewPagingIndicator";
    static constexpr double kAnimationDuration = 0.6;

    std::string className() const override { return "VLCollectionViewPagingIndicator"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;

    std::shared_ptr<ui::ImageView> activityImageView() const { return activityImageView_.lock(); }
    void setActivityImageView(const std::shared_ptr<ui::ImageView>& view) { activityImageView_ = view; }

    // The nib: a 320 x 40 point indicator with a 20 x 20 point spinner in its centre.
    static void registerNib();

  private:
    void setup();

    std::weak_ptr<ui::ImageView> activityImageView_;
    // The spinner made in code, when the indicator was not built by its nib.
    std::shared_ptr<ui::ImageView> ownSpinner_;
};
