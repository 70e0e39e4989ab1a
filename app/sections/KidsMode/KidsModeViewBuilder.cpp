#include "KidsMode/KidsModeViewBuilder.h"

#include <algorithm>
#include <cmath>

#include "KidsMode/KidsModeFormView.h"
#include "Theme/Theme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIImage+vantorlumeno.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/ThemeableTextField.h"
#include "Views/VLActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"

namespace {

using Mask = ui::AutoresizingMask;

// A fixed-size box centred in `root` (at its top when the root is lower, narrowed to a narrower root),
// staying centred.
std::shared_ptr<ui::View> centredBox(ui::View& root, gfx::Size size) {
    const gfx::Rect bounds = root.bounds();
    size.width = std::min(size.width, bounds.size.width);
    auto box = ui::View::create(
        {{(bounds.size.width - size.width) / 2, std::max(0.0, (bounds.size.height - size.height) / 2)},
         size});
    box->setAutoresizingMask(Mask::FlexibleLeftMargin | Mask::FlexibleRightMargin | Mask::FlexibleTopMargin |
                             Mask::FlexibleBottomMargin);
    root.addSubview(box);
    return box;
}

std::shared_ptr<ui::Button> makeButton(ui::View& parent, const gfx::Rect& frame, const char* identifier,
                                       Mask mask = Mask::None) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(frame);
    if (mask != Mask::None) button->setAutoresizingMask(mask);
    button->setAccessibilityIdentifier(identifier);
    parent.addSubview(button);
    return button;
}

std::shared_ptr<ui::Label> makeLabel(ui::View& parent, const gfx::Rect& frame, const char* identifier) {
    auto label = ui::View::create<ui::Label>(frame);
    label->setAccessibilityIdentifier(identifier);
    parent.addSubview(label);
    return label;
}

std::shared_ptr<VLActivityIndicatorView> makeSpinner(ui::View& parent, gfx::Point center, Mask mask) {
    auto spinner = ui::View::create<VLActivityIndicatorView>();
    // As big as its picture, so that the picture is centred where asked.
    spinner->setFrame({{0, 0}, spinner->intrinsicContentSize()});
    spinner->setCenter(center);
    if (mask != Mask::None) spinner->setAutoresizingMask(mask);
    spinner->setAccessibilityIdentifier("activityIndicator");
    parent.addSubview(spinner);
    return spinner;
}

// The password forms' column: the text, the field, the submitting button with the spinner at its end,
// and "Forgot Password?".
constexpr double kFormSide = 20, kFormBottom = 4;
constexpr double kFieldHeight = 40, kSubmitHeight = 36, kLinkHeight = 28;

KidsModePasswordViews buildPasswordForm(ui::View& root, const char* submitIdentifier) {
    KidsModePasswordViews v;
    v.form = KidsModeFormView::fill(root, kFormSide, kFormBottom);
    v.bodyLabel = ui::View::create<ui::Label>();
    v.bodyLabel->setNumberOfLines(0);
    v.form->addPart(v.bodyLabel, 12);
    v.passwordTextField = ui::View::create<ThemeableTextField>();
    v.passwordTextField->setSecureTextEntry(true);
    v.passwordTextField->setAccessibilityIdentifier("passwordTextField");
    v.passwordTextField->setPlaceholder(localized("Password"));
    v.form->addPart(v.passwordTextField, 8, kFieldHeight);
    v.submitButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    v.submitButton->setAccessibilityIdentifier(submitIdentifier);
    v.form->addPart(v.submitButton, 8, kSubmitHeight);
    v.forgotPasswordButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    v.forgotPasswordButton->setAccessibilityIdentifier("forgotPasswordButton");
    v.forgotPasswordButton->setTitle(localized("Forgot Password?"), ui::ControlState::Normal);
    v.form->addPart(v.forgotPasswordButton, 2, kLinkHeight);
    v.activityIndicator = makeSpinner(*v.form, {}, Mask::None);
    v.form->placeAtEnd(v.activityIndicator, v.submitButton);
    return v;
}

}  // namespace

namespace KidsModeViewBuilder {

KidsModeExitViews buildExit(ui::View& root) {
    constexpr double kHeight = 507, kEntryWidth = 300, kEntryHeight = 348;
    KidsModeExitViews v;
    auto content = centredBox(root, {375, kHeight});
    const double width = content->bounds().width();
    v.cancelButton = makeButton(*content, {{12, 12}, {90, 34}}, "cancelButton");
    v.cancelButton->setTitle(localized("Cancel"), ui::ControlState::Normal);
    v.cancelButton->setRole(ui::ButtonRole::Cancel);
    v.titleLabel = makeLabel(*content, {{20, 48}, {width - 40, 30}}, "titleLabel");
    v.titleLabel->setTextAlignment(gfx::TextAlignment::Center);
    v.titleLabel->setText(localized("Exit Family"));
    v.backOffLabel = makeLabel(*content, {{20, 78}, {width - 40, 34}}, "backOffLabel");
    v.backOffLabel->setTextAlignment(gfx::TextAlignment::Center);
    v.backOffLabel->setNumberOfLines(2);
    v.pinEntryViewContainerView =
        ui::View::create({{(width - kEntryWidth) / 2, 114}, {kEntryWidth, kEntryHeight}});
    v.pinEntryViewContainerView->setAccessibilityIdentifier("pinEntryViewContainerView");
    content->addSubview(v.pinEntryViewContainerView);
    v.forgotPINButton = makeButton(*content, {{(width - 200) / 2, 466}, {200, 34}}, "forgotPINButton");
    v.forgotPINButton->setTitle(localized("Forgot PIN?"), ui::ControlState::Normal);
    v.activityIndicator = makeSpinner(*content, {width / 2, 95}, Mask::None);
    return v;
}

KidsModeSetPINViews buildSetPIN(ui::View& root) {
    constexpr double kEntryWidth = 300, kEntryHeight = 348;
    KidsModeSetPINViews v;
    const gfx::Rect bounds = root.bounds();
    v.pinEntryViewContainerView =
        ui::View::create({{(bounds.size.width - kEntryWidth) / 2, 20}, {kEntryWidth, kEntryHeight}});
    v.pinEntryViewContainerView->setAutoresizingMask(Mask::FlexibleLeftMargin | Mask::FlexibleRightMargin);
    v.pinEntryViewContainerView->setAccessibilityIdentifier("pinEntryViewContainerView");
    root.addSubview(v.pinEntryViewContainerView);
    // Beside the row of digits, in the entry's own box: a pop-up has no room under the pad. The screen
    // brings it in front of the entry it adds.
    constexpr double kRowEnd = 262, kRowMiddle = 28;
    v.activityIndicator =
        makeSpinner(*v.pinEntryViewContainerView, {(kRowEnd + kEntryWidth) / 2, kRowMiddle}, Mask::None);

    v.titleView = ui::View::create<ui::Label>();
    v.titleView->setText(localized("Set 4-digit PIN"));
    v.titleView->setFont(gfx::Font::named(Theme::fontNameForThemeFontWeight(ThemeFontWeight::Medium), 17));
    v.titleView->setTextColor(LumenoTheme::dezodiBlueColor());
    v.titleView->setAdjustsFontSizeToFitWidth(true);
    v.titleView->setMinimumScaleFactor(0.5);
    v.titleView->sizeToFit();
    return v;
}

KidsModePrimerViews buildPrimer(ui::View& root) {
    constexpr double kHeight = 549;
    KidsModePrimerViews v;
    auto content = centredBox(root, {375, kHeight});
    const double width = content->bounds().width();
    auto logo = ui::View::create<ui::ImageView>({{(width - 160) / 2, 40}, {160, 120}});
    logo->setImage(VantorLumeno::profileSelectionLogo(ProfileLogoType::Family));
    logo->setContentMode(ui::ContentMode::ScaleAspectFit);
    logo->setAccessibilityIdentifier("familyLogo");
    content->addSubview(logo);

    v.instructionsLabel = makeLabel(*content, {{30, 180}, {width - 60, 90}}, "instructionsLabel");
    v.instructionsLabel->setNumberOfLines(0);
    v.instructionsLabel->setTextAlignment(gfx::TextAlignment::Center);
    v.instructionsLabel->setText(
        localized("Set a 4-digit PIN for the Family section to let your kids enjoy family friendly content "
                  "while keeping all other Vantor content hidden."));
    auto button = [&](const char* identifier, double y, double height, const char* title) {
        auto made = makeButton(*content, {{40, y}, {width - 80, height}}, identifier);
        made->setTitle(localized(title), ui::ControlState::Normal);
        return made;
    };
    v.setPINButton = button("setPINButton", 290, 44, "Set PIN");
    v.skipPINSetupButton = button("skipPINSetupButton", 348, 36, "Maybe Later");
    v.ignorePINSetupButton = button("ignorePINSetupButton", 390, 36, "Don't Ask Again");

    v.reminderLabel = makeLabel(*content, {{30, 450}, {width - 60, 50}}, "reminderLabel");
    v.reminderLabel->setNumberOfLines(0);
    v.reminderLabel->setTextAlignment(gfx::TextAlignment::Center);
    v.reminderLabel->setText(
        localized("If you want to manage your PIN, go to your account settings on the website."));
    v.activityIndicator = makeSpinner(*content, {width / 2, 520}, Mask::None);
    return v;
}

KidsModePasswordViews buildForgotPIN(ui::View& root) {
    auto v = buildPasswordForm(root, "submitButton");
    v.bodyLabel->setAccessibilityIdentifier("instructionsLabel");
    v.bodyLabel->setText(
        localized("Enter your account password to exit the Family section. Your PIN will be reset. You will "
                  "be given the opportunity to create a new PIN the next time you exit the Family Section."));
    v.submitButton->setTitle(localized("Submit"), ui::ControlState::Normal);
    return v;
}

KidsModePasswordViews buildCatalogChangeGate(ui::View& root) {
    auto v = buildPasswordForm(root, "continueButton");
    v.bodyLabel->setAccessibilityIdentifier("bodyLabel");
    v.submitButton->setTitle(localized("Continue"), ui::ControlState::Normal);
    return v;
}

CatalogChangeViews buildCatalogChangeNotice(ui::View& root) {
    CatalogChangeViews v;
    v.form = KidsModeFormView::fill(root, 20, 16);
    v.bodyLabel = ui::View::create<ui::Label>();
    v.bodyLabel->setNumberOfLines(0);
    v.bodyLabel->setAccessibilityIdentifier("bodyLabel");
    v.form->addPart(v.bodyLabel, 12);
    v.understandButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    v.understandButton->setAccessibilityIdentifier("understandButton");
    v.form->addPart(v.understandButton, 12, 44);
    v.form->setKeepsLastPartAtBottom(true);
    return v;
}

ProfileSelectionViews buildProfileSelection(ui::View& root) {
    ProfileSelectionViews v;
    auto layout = ui::CollectionViewFlowLayout::create();
    layout->setMinimumInteritemSpacing(0);
    v.collectionView = ui::CollectionView::create(root.bounds(), layout);
    v.collectionView->setAutoresizingMask(Mask::FlexibleWidth | Mask::FlexibleHeight);
    v.collectionView->setAccessibilityIdentifier("collectionView");
    root.addSubview(v.collectionView);
    v.activityIndicator = makeSpinner(root, {root.bounds().size.width / 2, root.bounds().size.height / 2},
                                      Mask::FlexibleLeftMargin | Mask::FlexibleRightMargin |
                                          Mask::FlexibleTopMargin | Mask::FlexibleBottomMargin);
    return v;
}

gfx::Size sizeHoldingForm(const KidsModeFormView& form, gfx::Size size) {
    const double needed = ui::NavigationBar::kHeight + std::ceil(form.heightThatFits(size.width));
    return {size.width, std::max(size.height, needed)};
}

}  // namespace KidsModeViewBuilder
