#pragma once
// The maintenance screen of the full-screen error window: one message and the tenant's logo. It has no
// button: the application delegate hides the window when the error status clears.

#include <memory>
#include <string>

#include "ui/ViewController.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class VLFullScreenErrorViewController : public ui::ViewController {
  public:
    std::string className() const override { return "VLFullScreenErrorViewController"; }
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }

    const std::string& geoblockMessage() const { return geoblockMessage_; }
    const std::string& maintenanceMessage() const { return maintenanceMessage_; }
    const std::string& reachabilityMessage() const { return reachabilityMessage_; }
    const std::string& errorMessage() const { return errorMessage_; }
    // Also updates the label at once when the view is loaded.
    void setErrorMessage(std::string message);

    const std::shared_ptr<ui::Label>& errorMessageLabel() const { return errorMessageLabel_; }
    const std::shared_ptr<ui::ImageView>& logoImageView() const { return logoImageView_; }

  private:
    std::string geoblockMessage_;
    std::string maintenanceMessage_;
    std::string reachabilityMessage_;
    std::string errorMessage_;
    std::shared_ptr<ui::Label> errorMessageLabel_;
    std::shared_ptr<ui::ImageView> logoImageView_;
};
