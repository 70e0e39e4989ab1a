#pragma once
// The geo-block screen of the full-screen error window: the service is not available where the device
// is. The neutral logo whatever the tenant; no button closes it.

#include <memory>

#include "ui/ViewController.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class VLGeoBlockViewController : public ui::ViewController {
  public:
    std::string className() const override { return "VLGeoBlockViewController"; }
    void viewDidLoad() override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }

    const std::shared_ptr<ui::ImageView>& logoImageView() const { return logoImageView_; }
    const std::shared_ptr<ui::Label>& locationLabel() const { return locationLabel_; }

  private:
    std::shared_ptr<ui::ImageView> logoImageView_;
    std::shared_ptr<ui::Label> locationLabel_;
};
