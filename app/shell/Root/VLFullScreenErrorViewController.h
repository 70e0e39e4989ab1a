#pragma once
// The maintenance screen of the full-screen error window: one message under the tenant's logo, on a
// bordered panel over a blurred backdrop (tablet) or on the full-screen grey (phone). It has no
// button: the application delegate hides the window when the error status clears.
//
//   auto screen = ui::ViewController::create<VLFullScreenErrorViewController>();
//   screen->setErrorMessage(screen->maintenanceMessage());
//   errorWindow->setRootViewController(screen);

#include <memory>
#include <optional>
#include <string>

#include "ui/ViewController.h"

namespace ui {
class ImageView;
class Label;
class Layer;
class View;
}  // namespace ui
class VLBlurView;

class VLFullScreenErrorViewController : public ui::ViewController {
  public:
    std::string className() const override { return "VLFullScreenErrorViewController"; }
    // The texts, localised once, when the screen is made.
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    // Tablet: clear root, black blur, bordered panel; phone: the grey root. Then the separator's and
    // the message's colours, the message and the tenant's logo.
    void viewDidLoad() override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }

    const std::string& geoblockMessage() const { return geoblockMessage_; }
    void setGeoblockMessage(std::string message) { geoblockMessage_ = std::move(message); }
    const std::string& maintenanceMessage() const { return maintenanceMessage_; }
    const std::string& reachabilityMessage() const { return reachabilityMessage_; }
    void setReachabilityMessage(std::string message) { reachabilityMessage_ = std::move(message); }
    const std::string& errorMessage() const { return errorMessage_; }
    // Also updates the label at once when the view is loaded.
    void setErrorMessage(std::string message);

    // Outlets.
    const std::shared_ptr<ui::View>& separatorBar() const { return separatorBar_; }
    std::shared_ptr<ui::Label> errorMessageLabel() const { return errorMessageLabel_.lock(); }
    std::shared_ptr<VLBlurView> backgroundBlurView() const { return backgroundBlurView_.lock(); }
    std::shared_ptr<ui::View> containerAlertView() const { return containerAlertView_.lock(); }
    const std::shared_ptr<ui::ImageView>& logoImageView() const { return logoImageView_; }
    // The tablet panel's border, outside its bounds.
    const std::shared_ptr<ui::Layer>& containerBorderLayer() const { return containerBorder_; }

  private:
    // What the screen's nib lays out: the backdrop blur (tablet), the panel with the logo, the
    // separator bar and the message.
    void buildLayout();

    std::string geoblockMessage_;
    std::string maintenanceMessage_;
    std::string reachabilityMessage_;
    std::string errorMessage_;
    std::shared_ptr<ui::View> separatorBar_;
    std::weak_ptr<ui::Label> errorMessageLabel_;
    std::weak_ptr<VLBlurView> backgroundBlurView_;
    std::weak_ptr<ui::View> containerAlertView_;
    std::shared_ptr<ui::ImageView> logoImageView_;
    std::shared_ptr<ui::Layer> containerBorder_;
};
