#pragma once
// The hero of a shelf page whose folder has no carousel: the folder item's seasonal picture over the
// tenant's faint logo on the tile background, stretched when the table is pulled down. Built by the
// nib "FullImageHeaderView" (see registerNib).
//
//   header->apply(*theme);
//   header->bind(folderItem);
//   header->updateForOffset(table->contentOffset().y + table->contentInset().top);
//
// Main thread only.

#include <memory>
#include <string>

#include "Home/ItemBindable.h"
#include "Theme/Theme.h"
#include "ui/ImageView.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

class FullImageHeaderView : public ui::View, public Themeable, public ItemBindable {
  public:
    static constexpr const char* kNibName = "FullImageHeaderView";
    // How much wider than taller the picture grows on a pull-down, by device.
    static constexpr double kPullFactorPad = 2.0317460317460316;
    static constexpr double kPullFactorPhone = 1.7361111111111112;

    std::string className() const override { return "FullImageHeaderView"; }

    void bind(const std::shared_ptr<VLItem>& item) override;
    void apply(const Theme& theme) override;
    void updateForOffset(double offset);

    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::ImageView>& logoImageView() const { return logoImageView_; }
    const ui::LayoutConstraintPtr& imageViewTopLayoutConstraint() const { return top_; }
    const ui::LayoutConstraintPtr& imageViewLeftLayoutConstraint() const { return left_; }
    const ui::LayoutConstraintPtr& imageViewRightLayoutConstraint() const { return right_; }

    static void registerNib();

  private:
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::ImageView> logoImageView_;
    ui::LayoutConstraintPtr top_;
    ui::LayoutConstraintPtr left_;
    ui::LayoutConstraintPtr right_;
};
