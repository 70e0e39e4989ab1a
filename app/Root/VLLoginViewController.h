#pragma once
// The sign-in screen: the root of the sign-in window's navigation controller, which it hides. Its
// owner (the application delegate) hears loginComplete once a sign-in has succeeded.
//
// For now the screen shows the logo on the adult theme with its orientation and status-bar rules;
// the form and the sign-in request build on it.

#include <memory>

#include "ui/ViewController.h"

namespace ui {
class ImageView;
}
class Theme;
class VLLoginViewController;

class VLLoginViewControllerDelegate {
  public:
    virtual ~VLLoginViewControllerDelegate() = default;
    virtual void loginComplete(const std::shared_ptr<VLLoginViewController>& controller) = 0;
};

class VLLoginViewController : public ui::ViewController {
  public:
    std::string className() const override { return "VLLoginViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    std::shared_ptr<VLLoginViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<VLLoginViewControllerDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<Theme> theme() const { return theme_.lock(); }
    const std::shared_ptr<ui::ImageView>& logoView() const { return logoView_; }

    // Phone: portrait only, no autorotation. Tablet: all four orientations, landscape right first.
    bool shouldAutorotate() const override;
    ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;
    fnd::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }

  private:
    std::weak_ptr<VLLoginViewControllerDelegate> delegate_;
    std::weak_ptr<Theme> theme_;
    std::shared_ptr<ui::ImageView> logoView_;
};
