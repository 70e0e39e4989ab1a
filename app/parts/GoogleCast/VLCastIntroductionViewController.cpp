#include "GoogleCast/VLCastIntroductionViewController.h"

#include "GoogleCast/CircleMask.h"
#include "GoogleCast/VLCastViewBuilder.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Layer.h"

void VLCastIntroductionViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto views = VLCastViewBuilder::buildIntroduction(*view());
    castLabel_ = views.castLabel;
    okButton_ = views.okButton;
    okButton_->addTarget(fnd::sharedSelf(this), &VLCastIntroductionViewController::okButtonTapped,
                         ui::ControlEvents::TouchUpInside);
}

void VLCastIntroductionViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    auto screen = fnd::Device::current().mainScreenBounds();
    view()->setFrame({{0, 0}, {screen.width, screen.height}});
    rightCastButtonOffset_ = view()->frame().maxX() - castIconCenterPoint_.x;
    circleMask_ = CircleMask::create();
    configureMaskSettingsForOrientation(ui::Application::shared().statusBarOrientation());
    view()->layer()->insertSublayer(circleMask_, 0);
    circleMask_->setNeedsDisplay();
}

void VLCastIntroductionViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    if (!circleMask_) return;
    circleMask_->setCenterPoint(castIconCenterPoint_);
    ui::BasicAnimation shrink;
    shrink.keyPath = "radius";
    shrink.fromValue = 500.0;
    shrink.toValue = 28.0;
    shrink.duration = 0.5;
    shrink.timingFunction = ui::MediaTimingFunction::easeInEaseOut();
    shrink.fillMode = ui::FillMode::Forwards;
    shrink.removedOnCompletion = false;
    circleMask_->addAnimation(shrink, "radius");
}

void VLCastIntroductionViewController::willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation,
                                                                        double duration) {
    ui::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    configureMaskSettingsForOrientation(orientation);
}

void VLCastIntroductionViewController::viewWillTransitionToSize(
    gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) {
    ui::ViewController::viewWillTransitionToSize(size, coordinator);
    configureMaskSettingsForBounds({{0, 0}, size});
}

void VLCastIntroductionViewController::configureMaskSettingsForOrientation(fnd::InterfaceOrientation) {
    auto screen = fnd::Device::current().mainScreenBounds();
    configureMaskSettingsForBounds({{0, 0}, {screen.width, screen.height}});
}

void VLCastIntroductionViewController::configureMaskSettingsForBounds(const gfx::Rect& bounds) {
    if (!circleMask_) return;
    castIconCenterPoint_ = {bounds.size.width - rightCastButtonOffset_, castIconCenterPoint_.y};
    circleMask_->setFrame({{0, 0}, bounds.size});
    circleMask_->setCenterPoint(castIconCenterPoint_);
    circleMask_->setRadius(isPad() ? 1500 : 500);
    circleMask_->setNeedsDisplay();
}

void VLCastIntroductionViewController::okButtonTapped() {
    dismissViewControllerAnimated(true);
}
