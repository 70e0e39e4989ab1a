#pragma once
// The geo-block screen of the full-screen error window: the service is not available where the device
// is. The neutral geo logo whatever the tenant, the countries where it is, what to do about a VPN, and
// a link to the page about the local providers, opened in the system browser. No button closes it.
//
//   errorWindow->setRootViewController(ui::ViewController::create<VLGeoBlockViewController>());

#include <memory>

#include "ui/ViewController.h"

namespace ui {
class Button;
class ImageView;
class Label;
class Layer;
class View;
}  // namespace ui
class VLBlurView;

// The page about the service's regional providers (over https: it is opened from a screen the user
// cannot leave otherwise, so it must not be open to tampering on the way).
inline constexpr const char* kVLGeoBlockProviderInformationURL = "https://www.vantorlumeno.com/providers";

class VLGeoBlockViewController : public ui::ViewController {
  public:
    std::string className() const override { return "VLGeoBlockViewController"; }
    // The logo, then the styling step (`theme`).
    void viewDidLoad() override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }

    // Tablet: 16 points, black blur, bordered panel, clear root; phone: 14 points, grey root. The
    // link's two runs, the location text and the label faces and colours.
    void theme();
    // Opens the provider-information page in the system browser.
    void linkButtonTapped();

    // Outlets.
    const std::shared_ptr<ui::ImageView>& logoImageView() const { return logoImageView_; }
    std::shared_ptr<VLBlurView> backgroundBlurView() const { return backgroundBlurView_.lock(); }
    std::shared_ptr<ui::View> containerAlertView() const { return containerAlertView_.lock(); }
    std::shared_ptr<ui::Label> locationLabel() const { return locationLabel_.lock(); }
    std::shared_ptr<ui::Label> problemsLabel() const { return problemsLabel_.lock(); }
    std::shared_ptr<ui::Label> vpnLabel() const { return vpnLabel_.lock(); }
    std::shared_ptr<ui::Label> linkLabel() const { return linkLabel_.lock(); }
    // The control over the link label.
    std::shared_ptr<ui::Button> linkButton() const { return linkButton_.lock(); }
    const std::shared_ptr<ui::Layer>& containerBorderLayer() const { return containerBorder_; }

  private:
    // What the screen's nib lays out.
    void buildLayout();

    std::shared_ptr<ui::ImageView> logoImageView_;
    std::weak_ptr<VLBlurView> backgroundBlurView_;
    std::weak_ptr<ui::View> containerAlertView_;
    std::weak_ptr<ui::Label> locationLabel_;
    std::weak_ptr<ui::Label> problemsLabel_;
    std::weak_ptr<ui::Label> vpnLabel_;
    std::weak_ptr<ui::Label> linkLabel_;
    std::weak_ptr<ui::Button> linkButton_;
    std::shared_ptr<ui::Layer> containerBorder_;
};
