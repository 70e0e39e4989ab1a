/*
 * Shows a single message under the tenant's logo, as a bordered panel on a tablet and as the whole
 * screen on a phone. The texts are localised at initialisation and errorMessage_ holds the one to
 * show. viewDidLoad first builds the views with buildLayout, then colours them and copies the
 * message into the label. setErrorMessage works before and after that point, because the stored
 * text is what viewDidLoad reads.
 */
#include "Root/VLFullScreenErrorViewController.h"

#include "API/VLDiscriminator.h"
#include "Root/VLErrorPanel.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Theme/UIView+Borders.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLBlurView.h"
#include "foundation/Bundle.h"
#include "foundation/Device.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"

namespace {

// The panel of the tablet's nib; on the phone the panel is the whole screen.
constexpr double kPadPanelWidth = 480;
constexpr double kPadPanelHeight = 300;
// These sizes are fixed on both device kinds; only the panel around them changes.
constexpr double kLogoWidth = 200;
constexpr double kLogoHeight = 80;
constexpr double kSeparatorWidth = 60;
constexpr double kSeparatorHeight = 2;
constexpr double kMessageMargin = 30;
constexpr double kMessageHeight = 90;

}  // namespace

void VLFullScreenErrorViewController::initWithNibName(std::optional<std::string> nibName,
                                                      const std::shared_ptr<fnd::Bundle>& bundle) {
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
    geoblockMessage_ = localized("Vantor is only available Sweden, Finland, Denmark, Norway, and Spain.");
    maintenanceMessage_ = localized("Vantor is currently down for maintenance.");
    reachabilityMessage_ = localized("Sorry, No network connection is available at the moment.");
    // The geoblock text is the starting message. It is a copy, so a later setGeoblockMessage does
    // not alter what is shown; that takes setErrorMessage.
    errorMessage_ = geoblockMessage_;
}

void VLFullScreenErrorViewController::buildLayout() {
    using Mask = ui::AutoresizingMask;
    auto root = view();
    const bool pad = isPad();

    // Plain variables, not a structured binding: the label maker below captures the container.
    const VLErrorPanel parts = VLAddErrorPanel(*root, pad, {kPadPanelWidth, kPadPanelHeight});
    const std::shared_ptr<ui::View> container = parts.container;
    backgroundBlurView_ = parts.blur;
    containerAlertView_ = container;

    // Measured from the container after it is made, so the same arithmetic serves the tablet's
    // panel and the phone's full screen.
    const gfx::Size panel = container->bounds().size;
    // Logo, separator and message as one group, centred in the panel.
    const double groupHeight = kLogoHeight + 20 + kSeparatorHeight + 20 + kMessageHeight;
    // The group is 80 + 20 + 2 + 20 + 90 = 212 high. In a panel 300 high, top is 44, the separator
    // lies at 144 and the message runs from 166 to 256, leaving 44 below.
    const double top = (panel.height - groupHeight) / 2;
    // With all four margins flexible, the view keeps its size and the spare room is shared around
    // it when the panel is resized.
    constexpr auto centred = Mask::FlexibleLeftMargin | Mask::FlexibleRightMargin | Mask::FlexibleTopMargin |
                             Mask::FlexibleBottomMargin;

    logoImageView_ =
        ui::View::create<ui::ImageView>({{(panel.width - kLogoWidth) / 2, top}, {kLogoWidth, kLogoHeight}});
    logoImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    logoImageView_->setAccessibilityIdentifier("logoImageView");
    logoImageView_->setAutoresizingMask(centred);
    container->addSubview(logoImageView_);

    separatorBar_ = ui::View::create(
        {{(panel.width - kSeparatorWidth) / 2, top + kLogoHeight + 20}, {kSeparatorWidth, kSeparatorHeight}});
    separatorBar_->setAccessibilityIdentifier("separatorBar");
    separatorBar_->setAutoresizingMask(centred);
    container->addSubview(separatorBar_);

    // The local pointer keeps the label alive until the container owns it; the member set at the
    // end is weak and could not do so.
    auto label = ui::View::create<ui::Label>({{kMessageMargin, top + kLogoHeight + 40 + kSeparatorHeight},
                                              {panel.width - 2 * kMessageMargin, kMessageHeight}});
    label->setAccessibilityIdentifier("errorMessageLabel");
    // Zero means no limit on the number of lines, so a long message wraps.
    label->setNumberOfLines(0);
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setFont(LumenoTheme::lightFontWithSize(pad ? 18 : 16));
    // Unlike the logo and the separator, the label stretches with the panel and keeps its 30-point
    // side margins.
    label->setAutoresizingMask(Mask::FlexibleWidth | Mask::FlexibleTopMargin | Mask::FlexibleBottomMargin);
    container->addSubview(label);
    errorMessageLabel_ = label;
}

void VLFullScreenErrorViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Must come before the styling below, which uses the outlets that this call fills.
    buildLayout();
    auto root = view();
    if (isPad()) {
        root->setBackgroundColor(gfx::Color::clear());
        if (auto blur = backgroundBlurView()) blur->setBlurBarStyle(ui::BarStyle::Black);
        if (auto container = containerAlertView()) {
            // The layer is kept for containerBorderLayer(); on a phone this branch is not taken
            // and that accessor returns null.
            containerBorder_ = OuterBorder::setOuterBorder(*container, 2, 4, LumenoTheme::borderColor());
            container->setBackgroundColor(LumenoTheme::defaultBackgroundColor());
            container->layer()->setCornerRadius(4);
        }
    } else {
        root->setBackgroundColor(LumenoTheme::defaultBackgroundColor());
    }
    separatorBar_->setBackgroundColor(LumenoTheme::defaultTintColor());
    if (auto label = errorMessageLabel()) {
        label->setTextColor(LumenoTheme::slabColor());
        // Picks up whatever message was set before the view loaded.
        label->setText(errorMessage_);
    }
    logoImageView_->setImage(VLDiscriminator::logoImageForCurrentTenant());
}

void VLFullScreenErrorViewController::setErrorMessage(std::string message) {
    errorMessage_ = std::move(message);
    // Before buildLayout has run the weak pointer is empty, so the text is only stored.
    if (auto label = errorMessageLabel()) label->setText(errorMessage_);
}
