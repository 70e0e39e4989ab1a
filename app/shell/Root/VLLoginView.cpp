/*
 * Builds the view tree of a sign-in form and hands its parts back through a struct of outlets. The
 * tree is a root holding a background image and, above it, a scroll view with the form inside. The
 * form is one vertical chain: the logo hangs from the form's top by a constraint that is returned
 * to the caller, and each later view hangs from the bottom of the one before it. Changing that one
 * constant therefore moves the whole form. Actions, most texts and the waking of the views are
 * left to the caller.
 */
#include "Root/VLLoginView.h"

#include <algorithm>
#include <vector>

#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLActivityIndicatorView.h"
#include "Views/VLDefaultTextField.h"
#include "foundation/Device.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"

namespace {

// A view placed below `above` (its bottom), centred in `container`, of the given size.
void placeBelow(const std::shared_ptr<ui::View>& container, const std::shared_ptr<ui::View>& view,
                const std::shared_ptr<ui::View>& above, double spacing, gfx::Size size) {
    using A = ui::LayoutAttribute;
    using R = ui::LayoutRelation;
    // Position and size come from the four constraints below, so the autoresizing mask must not
    // add constraints of its own that would conflict with them. The view joins the container
    // before the constraints do, because they tie the two together; `above` must already be in the
    // same container.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(view);
    container->addConstraints({
        ui::LayoutConstraint::constraintWithItem(view, A::Top, R::Equal, above, A::Bottom, 1, spacing),
        ui::LayoutConstraint::constraintWithItem(view, A::CenterX, R::Equal, container, A::CenterX),
        ui::LayoutConstraint::constraintWithItem(view, A::Width, R::Equal, nullptr, A::NotAnAttribute, 1,
                                                 size.width),
        ui::LayoutConstraint::constraintWithItem(view, A::Height, R::Equal, nullptr, A::NotAnAttribute, 1,
                                                 size.height),
    });
}

}  // namespace

std::shared_ptr<ui::View> VLLoginView::build(VLLoginViewOutlets& o, double logoTop) {
    using A = ui::LayoutAttribute;
    using R = ui::LayoutRelation;
    const auto screen = fnd::Device::current().mainScreenBounds();
    const gfx::Rect area{0, 0, screen.width, screen.height};
    const auto fill = ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight;
    // On a phone the form leaves at least 20 points at either side: a screen 320 wide gives
    // min(280, 280) = 280, one 300 wide gives 260, and wider screens stay at 280.
    const double formWidth = isPad() ? 320 : std::min(280.0, area.size.width - 40);

    auto root = ui::View::createFromNib<ui::View>();
    root->setFrame(area);
    root->setAutoresizingMask(fill);

    o.blurredBackground = ui::View::createFromNib<ui::ImageView>();
    o.blurredBackground->setFrame(area);
    o.blurredBackground->setAutoresizingMask(fill);
    o.blurredBackground->setContentMode(ui::ContentMode::ScaleAspectFill);
    // Added before the scroll view, so it lies behind the form.
    root->addSubview(o.blurredBackground);

    o.scrollView = ui::View::createFromNib<ui::ScrollView>();
    o.scrollView->setFrame(area);
    o.scrollView->setAutoresizingMask(fill);
    root->addSubview(o.scrollView);

    o.containingView = ui::View::createFromNib<ui::View>();
    o.containingView->setFrame(area);
    o.containingView->setAutoresizingMask(fill);
    o.scrollView->addSubview(o.containingView);
    // An alias for the outlet itself, not a copy: `o.containingView` must keep its value until the
    // last view is placed.
    const auto& form = o.containingView;

    o.logoView = ui::View::createFromNib<ui::ImageView>();
    o.logoView->setContentMode(ui::ContentMode::ScaleAspectFit);
    o.logoView->setTranslatesAutoresizingMaskIntoConstraints(false);
    form->addSubview(o.logoView);
    // The outlet and the constraint added to the form have to be the same object, or a later
    // change of its constant would move nothing.
    o.topLayoutConstraint =
        ui::LayoutConstraint::constraintWithItem(o.logoView, A::Top, R::Equal, form, A::Top, 1, logoTop);
    form->addConstraints({
        o.topLayoutConstraint,
        ui::LayoutConstraint::constraintWithItem(o.logoView, A::CenterX, R::Equal, form, A::CenterX),
        ui::LayoutConstraint::constraintWithItem(o.logoView, A::Width, R::Equal, nullptr, A::NotAnAttribute,
                                                 1, 200),
        ui::LayoutConstraint::constraintWithItem(o.logoView, A::Height, R::Equal, nullptr, A::NotAnAttribute,
                                                 1, 80),
    });

    o.directionLabel = ui::View::createFromNib<ui::Label>();
    o.directionLabel->setTextAlignment(gfx::TextAlignment::Center);
    o.directionLabel->setTextColor(gfx::Color::white());
    placeBelow(form, o.directionLabel, o.logoView, 20, {formWidth, 30});

    o.usernameField = ui::View::createFromNib<VLDefaultTextField>();
    o.usernameField->setAccessibilityIdentifier("email");
    o.usernameField->setKeyboardType(ui::KeyboardType::EmailAddress);
    // The return keys announce what the controller does on Return: Next goes on to the password
    // field, Go on that field attempts the sign-in.
    o.usernameField->setReturnKeyType(ui::ReturnKeyType::Next);
    o.usernameField->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    o.usernameField->setAutocorrectionType(ui::TextAutocorrectionType::No);
    placeBelow(form, o.usernameField, o.directionLabel, 10, {formWidth, 44});

    o.password = ui::View::createFromNib<VLDefaultTextField>();
    o.password->setAccessibilityIdentifier("password");
    o.password->setSecureTextEntry(true);
    o.password->setReturnKeyType(ui::ReturnKeyType::Go);
    placeBelow(form, o.password, o.usernameField, 10, {formWidth, 44});

    o.signInButton = ui::View::createFromNib<ui::Button>();
    o.signInButton->setAccessibilityIdentifier("signIn");
    placeBelow(form, o.signInButton, o.password, 20, {formWidth, 44});

    o.forgotPasswordButton = ui::View::createFromNib<ui::Button>();
    o.forgotPasswordButton->setAccessibilityIdentifier("forgotPassword");
    placeBelow(form, o.forgotPasswordButton, o.signInButton, 10, {formWidth, 30});

    o.activityIndicator = ui::View::createFromNib<VLActivityIndicatorView>();
    o.activityIndicator->setAccessibilityIdentifier("signInSpinner");
    // A fixed square, not the form's width. It keeps its place in the chain while idle, so the
    // labels below do not shift when it starts.
    placeBelow(form, o.activityIndicator, o.forgotPasswordButton, 10, {32, 32});

    auto diagnostic = [&](const char* identifier) {
        auto label = ui::View::createFromNib<ui::Label>();
        label->setAccessibilityIdentifier(identifier);
        label->setTextColor(LumenoTheme::slabColor());
        return label;
    };
    o.versionLabel = diagnostic("versionLabel");
    // The last three labels sit closer together, 2 points apart. Counted from the logo's top, the
    // chain ends 446 points down: with the logo at 84 the last label ends at 530, inside a screen
    // 568 high.
    placeBelow(form, o.versionLabel, o.activityIndicator, 10, {formWidth, 16});
    o.serverLabel = diagnostic("serverLabel");
    placeBelow(form, o.serverLabel, o.versionLabel, 2, {formWidth, 16});
    o.chromecastAppIDLabel = diagnostic("chromecastAppIDLabel");
    placeBelow(form, o.chromecastAppIDLabel, o.serverLabel, 2, {formWidth, 16});

    o.tapGestureRecognizer = ui::GestureRecognizer::create<ui::TapGestureRecognizer>();
    // Only a field being edited gives it something to end.
    o.tapGestureRecognizer->setEnabled(false);
    // Attached to the scroll view, so taps on the empty parts around the fields reach it as well.
    ui::addGestureRecognizer(o.scrollView, o.tapGestureRecognizer);
    return root;
}
