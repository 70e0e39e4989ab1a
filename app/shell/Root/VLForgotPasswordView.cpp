/*
 * Creates the views from the root down, placing each by a fixed frame and storing it in the
 * caller's outlets as it goes. The root itself is only returned, not stored in an outlet, so the
 * caller has to keep it.
 */
#include "Root/VLForgotPasswordView.h"

#include "Views/ThemeableTextField.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"

std::shared_ptr<ui::View> VLForgotPasswordView::build(VLForgotPasswordViewOutlets& o, gfx::Size size) {
    // Frames are computed once from this size, and the masks carry later changes: at width 375 the
    // label, field and button are each 335 wide.
    const gfx::Rect area{0, 0, size.width, size.height};
    auto root = ui::View::createFromNib<ui::View>();
    root->setFrame(area);
    const auto fill = ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight;
    const auto widthOnly = ui::AutoresizingMask::FlexibleWidth;

    o.backgroundView = ui::View::createFromNib<ui::View>();
    o.backgroundView->setFrame(area);
    o.backgroundView->setAutoresizingMask(fill);
    root->addSubview(o.backgroundView);

    o.scrollView = ui::View::createFromNib<ui::ScrollView>();
    o.scrollView->setFrame(area);
    o.scrollView->setAutoresizingMask(fill);
    root->addSubview(o.scrollView);

    o.directionsLabel = ui::View::createFromNib<ui::Label>();
    o.directionsLabel->setFrame({20, 24, area.size.width - 40, 40});
    o.directionsLabel->setAutoresizingMask(widthOnly);
    // Zero lifts the line limit, so long directions wrap.
    o.directionsLabel->setNumberOfLines(0);
    o.directionsLabel->setTextAlignment(gfx::TextAlignment::Center);
    o.scrollView->addSubview(o.directionsLabel);

    // Spans 80 to 124, leaving 16 points below the label and 20 above the button.
    o.emailField = ui::View::createFromNib<ThemeableTextField>();
    o.emailField->setFrame({20, 80, area.size.width - 40, 44});
    o.emailField->setAutoresizingMask(widthOnly);
    o.emailField->setAccessibilityIdentifier("forgotPasswordEmail");
    o.emailField->setKeyboardType(ui::KeyboardType::EmailAddress);
    // Capitalising or correcting would alter an address as it is typed.
    o.emailField->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    o.emailField->setAutocorrectionType(ui::TextAutocorrectionType::No);
    o.scrollView->addSubview(o.emailField);

    o.resetButton = ui::View::createFromNib<ui::Button>();
    o.resetButton->setFrame({20, 144, area.size.width - 40, 44});
    o.resetButton->setAutoresizingMask(widthOnly);
    o.resetButton->setAccessibilityIdentifier("forgotPasswordSubmit");
    o.scrollView->addSubview(o.resetButton);

    o.tapRecognizer = ui::GestureRecognizer::create<ui::TapGestureRecognizer>();
    // No action is attached here, so whoever enables the recognizer must also supply one.
    o.tapRecognizer->setEnabled(false);  // enabled when editing begins
    ui::addGestureRecognizer(o.scrollView, o.tapRecognizer);
    return root;
}
