/*
 * Puts the logo on the adult theme and hides the surrounding navigation bar whenever the screen is
 * about to appear. The three orientation answers share isPad, so they change together.
 */
#include "Root/VLLoginViewController.h"

#include "API/VLDiscriminator.h"
#include "Theme/AdultModeTheme.h"
#include "UI/QA/DebugMenu.h"
#include "foundation/Device.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"

namespace {

bool isPad() {
    return fnd::Device::current().userInterfaceIdiom() == fnd::UserInterfaceIdiom::Pad;
}

}  // namespace

void VLLoginViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto theme = AdultModeTheme::singleton();
    // Held weakly, so theme() returns null once the theme's owners have let it go.
    theme_ = theme;
    theme->applyToView(*view(), ThemeViewType::Default);
    const gfx::Rect area = view()->bounds();
    logoView_ = ui::View::create<ui::ImageView>({{area.size.width / 2 - 100, 60}, {200, 80}});
    logoView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    // The two side margins start equal and share a change of width, which keeps the logo centred
    // after a rotation.
    logoView_->setAutoresizingMask(ui::AutoresizingMask::FlexibleLeftMargin |
                                   ui::AutoresizingMask::FlexibleRightMargin);
    logoView_->setImage(VLDiscriminator::logoImageForCurrentTenant());
    view()->addSubview(logoView_);
    // The testers' debug screen, only with VANTOR_DEBUG_MENU=1.
    DebugMenu::installIn(shared_from_this());
}

void VLLoginViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Done on each appearance, not once at load, since another screen on the stack may have
    // brought the bar back.
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true, animated);
}

bool VLLoginViewController::shouldAutorotate() const {
    return isPad();
}

ui::InterfaceOrientationMask VLLoginViewController::supportedInterfaceOrientations() const {
    return isPad() ? ui::InterfaceOrientationMask::All : ui::InterfaceOrientationMask::Portrait;
}

fnd::InterfaceOrientation VLLoginViewController::preferredInterfaceOrientationForPresentation() const {
    return isPad() ? fnd::InterfaceOrientation::LandscapeRight : fnd::InterfaceOrientation::Portrait;
}
