#pragma once
// The age-rating badge: an icon for one of the six rating classes, or the rating's text in a label.
// The badge takes its content's size through four constraints.
//
//   auto badge = ui::View::create<VLRatingView>();
//   VLRatingHelper::configureRatingViewWithRating(VLRating::Age12, *badge);   // "iconRating12"
//
// Configured once after creation; configuring again adds the chosen content and its constraints again.

#include <memory>
#include <optional>
#include <string>

#include "shared/VLRatingHelper.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

class VLRatingView : public ui::View {
  public:
    std::string className() const override { return "VLRatingView"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    void setImageView(std::shared_ptr<ui::ImageView> view) { imageView_ = std::move(view); }
    const std::shared_ptr<ui::Label>& ratingLabel() const { return ratingLabel_; }
    void setRatingLabel(std::shared_ptr<ui::Label> label) { ratingLabel_ = std::move(label); }
    std::optional<VLRating> activeRating() const { return activeRating_; }
    void setActiveRating(std::optional<VLRating> rating) { activeRating_ = rating; }

    // One of the two must be given; with neither, nothing changes and an error is logged.
    virtual void configureWithRating(std::optional<VLRating> rating, std::optional<std::string> ratingString);
    // With a rating: no intrinsic width and 30 points high; else the label's size.
    gfx::Size intrinsicContentSize() const override;

  private:
    void makeSubviews();

    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> ratingLabel_;
    std::optional<VLRating> activeRating_;
};
