#include "GoogleCast/VLCastIntroductionViewController.h"

#include <algorithm>

#include "GoogleCast/CircleMask.h"
#include "GoogleCast/VLCastViewBuilder.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Layer.h"

namespace {

// The hole's final radius, the outer ring 12 points outside it and its 2-point line, with a point to
// spare: how far the spotlight reaches from its centre once it has shrunk onto the icon.
constexpr double kFinalRadius = 28;
constexpr double kSpotlightReach = kFinalRadius + 12 + 2;

// The spotlight's centre: the icon's, moved in just enough that the rings stay on screen. An icon
// near an edge (the tablet's cast button is the bar's rightmost item) keeps most of itself in the hole
// instead of having the rings cut off by the edge.
gfx::Point spotlightCenter(gfx::Point icon, gfx::Size size) {
    auto inside = [](double value, double length) {
        if (length < 2 * kSpotlightReach) return length / 2;
        return std::clamp(value, kSpotlightReach, length - kSpotlightReach);
    };
    return {inside(icon.x, size.width), inside(icon.y, size.height)};
}

}  // namespace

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
    circleMask_->setCenterPoint(spotlightCenter(castIconCenterPoint_, circleMask_->bounds().size));
    ui::BasicAnimation shrink;
    shrink.keyPath = "radius";
    shrink.fromValue = 500.0;
    shrink.toValue = kFinalRadius;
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
    circleMask_->setCenterPoint(spotlightCenter(castIconCenterPoint_, bounds.size));
    circleMask_->setRadius(isPad() ? 1500 : 500);
    circleMask_->setNeedsDisplay();
}

void VLCastIntroductionViewController::okButtonTapped() {
    dismissViewControllerAnimated(true);
}

bool VLCastIntroductionViewController::performEscape() {
    okButtonTapped();
    return true;
}
