/*
 * Shows a logo with one centred message beneath it. initWithNibName looks up three ready-made
 * texts and makes one of them the current message; viewDidLoad copies the current message into the
 * label. The message lives in errorMessage_, so it can be set before or after the view loads.
 */
#include "Root/VLFullScreenErrorViewController.h"

#include "API/VLDiscriminator.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "foundation/Bundle.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

void VLFullScreenErrorViewController::initWithNibName(std::optional<std::string> nibName,
                                                      const std::shared_ptr<fnd::Bundle>& bundle) {
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
    auto& main = fnd::Bundle::main();
    geoblockMessage_ =
        main.localizedString("Vantor is only available Sweden, Finland, Denmark, Norway, and Spain.");
    maintenanceMessage_ = main.localizedString("Vantor is currently down for maintenance.");
    reachabilityMessage_ = main.localizedString("Sorry, No network connection is available at the moment.");
    // Starting value: the geo-block text shows unless setErrorMessage replaces it.
    errorMessage_ = geoblockMessage_;
}

void VLFullScreenErrorViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const gfx::Rect area = view()->bounds();
    view()->setBackgroundColor(LumenoTheme::defaultBackgroundColor());
    // Frames are worked out once from the bounds at load. In a 320 by 568 view the logo covers y
    // 144 to 224 and the label y 254 to 314.
    logoImageView_ =
        ui::View::create<ui::ImageView>({{area.size.width / 2 - 100, area.size.height / 2 - 140}, {200, 80}});
    logoImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    logoImageView_->setImage(VLDiscriminator::logoImageForCurrentTenant());
    view()->addSubview(logoImageView_);
    errorMessageLabel_ =
        ui::View::create<ui::Label>({{20, area.size.height / 2 - 30}, {area.size.width - 40, 60}});
    errorMessageLabel_->setNumberOfLines(0);
    errorMessageLabel_->setTextAlignment(gfx::TextAlignment::Center);
    errorMessageLabel_->setTextColor(LumenoTheme::slabColor());
    errorMessageLabel_->setText(errorMessage_);
    view()->addSubview(errorMessageLabel_);
}

void VLFullScreenErrorViewController::setErrorMessage(std::string message) {
    errorMessage_ = std::move(message);
    // Reads the member because message has been moved from.
    if (errorMessageLabel_) errorMessageLabel_->setText(errorMessage_);
}
