/*
 * Puts up a message panel saying the service is not offered where the device is, with one control
 * that opens a web page. Loading runs in a fixed order: the layout step creates the views and
 * records them in the outlets, then the logo image is set, then the styling step colours the views
 * and fills in the remaining texts. Apart from the logo and the border layer, the outlets are weak
 * references, so the view tree keeps those views alive and the styling step checks that each still
 * exists. Tablet and phone differ in panel styling, text size and logo image.
 */
#include "Root/VLGeoBlockViewController.h"

#include "Root/VLErrorPanel.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Theme/UIView+Borders.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLBlurView.h"
#include "foundation/Bundle.h"
#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/URL.h"
#include "graphics/AttributedString.h"
#include "graphics/Image.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"

namespace {

// The nib's own texts.
constexpr const char* kProblemsText = "Having problems?";
constexpr const char* kVPNText = "If you use a VPN or a proxy service, turn it off and try again.";

// Handed to VLAddErrorPanel together with the tablet flag. The layout then measures the container
// it gets back, so the views follow the panel's real size and not these two numbers.
constexpr double kGeoBlockViewControllerPadPanelWidth = 520;
constexpr double kGeoBlockViewControllerPadPanelHeight = 420;
constexpr double kGeoBlockViewControllerLogoWidth = 200;
constexpr double kGeoBlockViewControllerLogoHeight = 80;
// Side margin of the labels: a panel 520 points wide leaves them 520 - 2 * 30 = 460.
constexpr double kMargin = 30;

}  // namespace

void VLGeoBlockViewController::buildLayout() {
    using Mask = ui::AutoresizingMask;
    auto root = view();
    const bool pad = isPad();

    // Plain variables, not a structured binding: the label maker below captures the container.
    const VLErrorPanel parts = VLAddErrorPanel(
        *root, pad, {kGeoBlockViewControllerPadPanelWidth, kGeoBlockViewControllerPadPanelHeight});
    const std::shared_ptr<ui::View> container = parts.container;
    backgroundBlurView_ = parts.blur;
    containerAlertView_ = container;

    const gfx::Size panel = container->bounds().size;
    const double width = panel.width - 2 * kMargin;
    // Logo, location, problems, VPN advice and the link, top to bottom, centred as one group.
    const double heights[] = {kGeoBlockViewControllerLogoHeight, 60, 24, 60, 44};
    constexpr double kGap = 16;
    // With its gaps the group is 80 + 60 + 24 + 60 + 44 + 4 * 16 = 332 points high. In a panel 420
    // high it starts at (420 - 332) / 2 = 44 and ends at 376, leaving 44 points free at both ends.
    // A panel lower than 332 gives a negative start, and the group then sticks out equally at top
    // and bottom.
    double y =
        (panel.height - (heights[0] + heights[1] + heights[2] + heights[3] + heights[4] + 4 * kGap)) / 2;
    constexpr auto centred = Mask::FlexibleLeftMargin | Mask::FlexibleRightMargin | Mask::FlexibleTopMargin |
                             Mask::FlexibleBottomMargin;

    logoImageView_ = ui::View::create<ui::ImageView>(
        {{(panel.width - kGeoBlockViewControllerLogoWidth) / 2, y},
         {kGeoBlockViewControllerLogoWidth, kGeoBlockViewControllerLogoHeight}});
    logoImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    logoImageView_->setAccessibilityIdentifier("logoImageView");
    logoImageView_->setAutoresizingMask(centred);
    container->addSubview(logoImageView_);
    y += heights[0] + kGap;

    // Places a label at the running y and moves y past it, so the order of the calls below is the
    // order on screen: in a panel 420 high the labels start at 140, 216, 256 and 332. The
    // container must take the label here, since the outlets are weak and would not keep it alive.
    auto makeLabel = [&](const char* identifier, double height) {
        auto label = ui::View::create<ui::Label>({{kMargin, y}, {width, height}});
        label->setAccessibilityIdentifier(identifier);
        label->setNumberOfLines(0);
        label->setTextAlignment(gfx::TextAlignment::Center);
        label->setAutoresizingMask(Mask::FlexibleWidth | Mask::FlexibleTopMargin |
                                   Mask::FlexibleBottomMargin);
        container->addSubview(label);
        y += height + kGap;
        return label;
    };
    auto location = makeLabel("locationLabel", heights[1]);
    locationLabel_ = location;
    auto problems = makeLabel("problemsLabel", heights[2]);
    problems->setText(localized(kProblemsText));
    problemsLabel_ = problems;
    auto vpn = makeLabel("vpnLabel", heights[3]);
    vpn->setText(localized(kVPNText));
    vpnLabel_ = vpn;
    auto link = makeLabel("linkLabel", heights[4]);
    linkLabel_ = link;

    // A plain control laid over the link label takes the tap.
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // Frame and mask both come from the label, so the tap area stays over the text when the panel
    // changes size.
    button->setFrame(link->frame());
    button->setAutoresizingMask(link->autoresizingMask());
    button->setAccessibilityIdentifier("linkButton");
    button->addTarget(fnd::sharedSelf(this), &VLGeoBlockViewController::linkButtonTapped,
                      ui::ControlEvents::TouchUpInside);
    container->addSubview(button);
    linkButton_ = button;
}

void VLGeoBlockViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    buildLayout();
    // Needs buildLayout to have run, as the logo view is used without a null check.
    logoImageView_->setImage(gfx::Image::named(isPad() ? "logo_geo_ipad" : "logo_geo_iphone"));
    theme();
}

void VLGeoBlockViewController::theme() {
    const bool pad = isPad();
    const double textSize = pad ? 16 : 14;
    if (pad) {
        if (auto blur = backgroundBlurView()) blur->setBlurBarStyle(ui::BarStyle::Black);
        if (auto container = containerAlertView()) {
            // The border layer is made once and kept, so running theme again restyles the panel
            // without adding a second border.
            if (!containerBorder_)
                containerBorder_ = OuterBorder::setOuterBorder(*container, 2, 4, LumenoTheme::borderColor());
            container->setBackgroundColor(LumenoTheme::defaultBackgroundColor());
            container->layer()->setCornerRadius(4);
        }
        view()->setBackgroundColor(gfx::Color::clear());
    } else {
        view()->setBackgroundColor(LumenoTheme::defaultBackgroundColor());
    }
    const gfx::Color grey = gfx::Color::fromRGB255(124, 124, 123);

    if (auto link = linkLabel()) {
        gfx::AttributedString text;
        // The trailing space separates the two runs. It is part of the text being looked up, so a
        // translation has to carry it too.
        text.append(localized("More information "),
                    {{gfx::kFontAttribute, LumenoTheme::lightFontWithSize(textSize)},
                     {gfx::kForegroundColorAttribute, LumenoTheme::defaultTintColor()}});
        text.append(localized("about your local Vantor provider."),
                    {{gfx::kFontAttribute, LumenoTheme::lightFontWithSize(textSize)},
                     {gfx::kForegroundColorAttribute, grey}});
        link->setAttributedText(std::move(text));
    }
    if (auto location = locationLabel()) {
        location->setTextColor(grey);
        location->setFont(LumenoTheme::thinFontWithSize(textSize));
        location->setText(localized("Vantor is only available Sweden, Finland, Denmark, Norway, and Spain."));
    }
    if (auto problems = problemsLabel()) {
        problems->setTextColor(gfx::Color::white());
        problems->setFont(LumenoTheme::regularFontWithSize(textSize));
    }
    if (auto vpn = vpnLabel()) {
        vpn->setTextColor(grey);
        vpn->setFont(LumenoTheme::lightFontWithSize(textSize));
    }
}

void VLGeoBlockViewController::linkButtonTapped() {
    auto url = fnd::URL::parse(kVLGeoBlockProviderInformationURL);
    // The parse result is tested first, so it is dereferenced just when it holds a URL. A text
    // that does not parse and a refused open end alike: a warning in the log and no message on
    // screen.
    if (!url || !ui::Application::shared().openURL(*url))
        VLOG_WARNING("cannot open the provider information page");
}
