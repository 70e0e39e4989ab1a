#pragma once
// The full-image row of the shelf pages: one child item that is not a shelf, as a wide picture with
// its title and a second line over a darkening gradient, and the theme's faint logo until the picture
// has loaded. Built by the nib "FullImageTableViewCell" (see registerNib); the page sets its height.
//
//   row->apply(*theme);
//   row->configureWithItem(item);     // the poster fades in with the gradient over 0.25 s
//
// On a tablet a one-point border surrounds the row outside its bounds; on a phone a divider line
// separates the rows. Main thread only.

#include <memory>
#include <string>

#include "Theme/Theme.h"
#include "Views/VerticalGradientView.h"
#include "ui/ImageView.h"
#include "ui/TableViewCell.h"

namespace ui {
class Label;
class Layer;
}  // namespace ui
class VLItem;

// The gradient under the row's texts: clear at its top edge, half-dark from 70 % of its height down.
class FullImageTableViewCellVerticalGradientView : public VerticalGradientView {
  public:
    std::string className() const override { return "FullImageTableViewCellVerticalGradientView"; }
};

class FullImageTableViewCell : public ui::TableViewCell, public Themeable {
  public:
    static constexpr const char* kNibName = "FullImageTableViewCell";
    static constexpr double kFadeInDuration = 0.25;
    // The labels wrap this much narrower than the row.
    static constexpr double kLabelInset = 20;

    std::string className() const override { return "FullImageTableViewCell"; }
    void awakeFromNib() override;
    void layoutSubviews() override;
    void layoutSublayersOfLayer(ui::Layer& layer) override;

    void setup();
    void apply(const Theme& theme) override;
    void configureWithItem(const std::shared_ptr<VLItem>& item);

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& titleDescriptionLabel() const { return titleDescriptionLabel_; }
    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<ui::ImageView>& logoImageView() const { return logoImageView_; }
    const std::shared_ptr<ui::View>& dividerView() const { return dividerView_; }
    const std::shared_ptr<FullImageTableViewCellVerticalGradientView>& gradientView() const {
        return gradientView_;
    }
    const std::shared_ptr<ui::Layer>& borderLayer() const { return borderLayer_; }

    static void registerNib();

  private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> titleDescriptionLabel_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::ImageView> logoImageView_;
    std::shared_ptr<ui::View> dividerView_;
    std::shared_ptr<FullImageTableViewCellVerticalGradientView> gradientView_;
    std::shared_ptr<ui::Layer> borderLayer_;
};
