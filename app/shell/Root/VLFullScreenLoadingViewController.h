#pragma once
// The screen shown while nothing else can be: the loading window's root from launch until the first
// route, and the drawer container's cover until the first landing page has loaded. The tenant's logo
// and the spinner on the adult theme; fades out on request.

#include <functional>
#include <memory>

#include "ui/ViewController.h"

namespace ui {
class ImageView;
class LayoutConstraint;
}  // namespace ui
class Theme;
class VLActivityIndicatorView;

class VLFullScreenLoadingViewController : public ui::ViewController {
  public:
    std::string className() const override { return "VLFullScreenLoadingViewController"; }
    void viewDidLoad() override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }

    const std::shared_ptr<ui::ImageView>& logoView() const { return logoView_; }
    const std::shared_ptr<VLActivityIndicatorView>& activityIndicator() const { return activityIndicator_; }
    const std::shared_ptr<ui::LayoutConstraint>& topLayoutConstraint() const { return topLayoutConstraint_; }
    const std::shared_ptr<Theme>& theme() const { return theme_; }

    void setupTheming();
    // The group's distance from the top, by idiom and orientation (tablet) or screen height (phone),
    // set once when the view loads.
    void setupConstraints();
    void setupLogoImageView();
    // Fades the view out over 0.6 s; the completion (may be empty) gets the animation's finished flag.
    void hideAnimatedWithCompletion(std::function<void(bool)> completion);

    static double topConstantForCurrentDevice();

  private:
    std::shared_ptr<ui::ImageView> logoView_;
    std::shared_ptr<VLActivityIndicatorView> activityIndicator_;
    std::shared_ptr<ui::LayoutConstraint> topLayoutConstraint_;
    std::shared_ptr<Theme> theme_;
};
