#pragma once
// The hero header of the series screens: the sharp hero image, its blurred copy and a darkening layer
// whose opacity follows the scroll position, with a logo shown when there is no hero image. Built by
// the nib "VLCustomBlurImageView" (see registerNib) and used as the supplementary view of kind
// "VLCollectionElementKindBlurBackground" above the first section.
//
//   header->updateForOffset(collection->contentOffset(), collection->contentInset());
//   // clear at the top inset, fully darkened after a quarter of the header's height

#include <memory>

#include "Theme/Theme.h"
#include "Views/BlurredBackgroundView.h"
#include "ui/CollectionViewCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

inline constexpr const char* kVLCollectionElementKindBlurBackground = "VLCollectionElementKindBlurBackground";

class VLCustomBlurImageView : public ui::CollectionReusableView, public Themeable {
  public:
    std::string className() const override { return "VLCustomBlurImageView"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;

    // The nib: outlets connected, then awakeFromNib.
    static void registerNib();
    static constexpr const char* kNibName = "VLCustomBlurImageView";

    bool lightenBlur() const { return lightenBlur_; }
    // YES also gives the darkening layer the Family background at alpha 0.6; NO changes no colour.
    void setLightenBlur(bool lighten);

    void showDefaultImage();
    // Badge size 128 x 37 on a pad, else 96 x 32; leading 50 on a pad in landscape, else 15.
    void updateSupplementaryViewConstraints();
    void updateForOffset(gfx::Point contentOffset, const gfx::EdgeInsets& contentInset);
    void updateForAlpha(double alpha);
    void apply(const Theme& theme) override;

    // Outlets (weak) and owned parts (strong).
    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    std::shared_ptr<BlurredBackgroundView> blurBackgroundView() const { return blurBackgroundView_.lock(); }
    std::shared_ptr<ui::View> darkenView() const { return darkenView_.lock(); }
    ui::LayoutConstraintPtr darkenVerticalOffset() const { return darkenVerticalOffset_.lock(); }
    ui::LayoutConstraintPtr darkenViewHeight() const { return darkenViewHeight_.lock(); }
    const std::shared_ptr<ui::View>& supplementaryView() const { return supplementaryView_; }
    const std::shared_ptr<ui::Label>& supplementaryViewLabel() const { return supplementaryViewLabel_; }
    const ui::LayoutConstraintPtr& supplementaryViewHeightConstraint() const {
        return supplementaryViewHeight_;
    }
    const ui::LayoutConstraintPtr& supplementaryViewWidthConstraint() const {
        return supplementaryViewWidth_;
    }
    const ui::LayoutConstraintPtr& supplementaryViewLeadingConstraint() const {
        return supplementaryViewLeading_;
    }
    const std::shared_ptr<ui::View>& logoImageContainerView() const { return logoImageContainerView_; }
    const std::shared_ptr<ui::ImageView>& logoImageView() const { return logoImageView_; }

  private:
    void setup();

    bool lightenBlur_ = false;
    std::weak_ptr<ui::ImageView> imageView_;
    std::weak_ptr<BlurredBackgroundView> blurBackgroundView_;
    std::weak_ptr<ui::View> darkenView_;
    std::weak_ptr<ui::LayoutConstraint> darkenVerticalOffset_;
    std::weak_ptr<ui::LayoutConstraint> darkenViewHeight_;
    std::shared_ptr<ui::View> supplementaryView_;
    std::shared_ptr<ui::Label> supplementaryViewLabel_;
    ui::LayoutConstraintPtr supplementaryViewHeight_;
    ui::LayoutConstraintPtr supplementaryViewWidth_;
    ui::LayoutConstraintPtr supplementaryViewLeading_;
    std::shared_ptr<ui::View> logoImageContainerView_;
    std::shared_ptr<ui::ImageView> logoImageView_;
};
