#pragma once
// The Family screens' views, built in code as their nibs have them, one function a screen: each adds
// its views to the screen's root view, with their fixed texts and identifiers, and answers the ones
// the screen keeps. The screens wire them (targets, delegates, the PIN entry view) and style them
// with their theme when they appear.
//
//   views_ = KidsModeViewBuilder::buildExit(*view());
//   views_.cancelButton->addTarget(weak, &KidsModeExitViewController::cancelButtonPressed, ...);

#include <memory>

#include "graphics/Geometry.h"

namespace ui {
class Button;
class CollectionView;
class Label;
class View;
}  // namespace ui
class KidsModeFormView;
class ThemeableTextField;
class VLActivityIndicatorView;

// The exit screen: everything in a 375 x 507 box centred in the root.
struct KidsModeExitViews {
    std::shared_ptr<ui::Button> cancelButton;
    std::shared_ptr<ui::Label> titleLabel;    // "Exit Family"
    std::shared_ptr<ui::Label> backOffLabel;  // the wrong-PIN wait, between the title and the row
    std::shared_ptr<ui::View> pinEntryViewContainerView;
    std::shared_ptr<ui::Button> forgotPINButton;  // "Forgot PIN?"
    std::shared_ptr<VLActivityIndicatorView> activityIndicator;
};

// The set-PIN screen: the entry at the top, centred, the spinner beside its row of digits; the title goes
// into the navigation bar.
struct KidsModeSetPINViews {
    std::shared_ptr<ui::View> pinEntryViewContainerView;
    std::shared_ptr<VLActivityIndicatorView> activityIndicator;
    std::shared_ptr<ui::Label> titleView;  // "Set 4-digit PIN"
};

// The primer: the Family logo, the invitation and three buttons in a 375 x 549 box centred in the root.
struct KidsModePrimerViews {
    std::shared_ptr<ui::Label> instructionsLabel;
    std::shared_ptr<ui::Button> setPINButton;          // "Set PIN"
    std::shared_ptr<ui::Button> skipPINSetupButton;    // "Maybe Later"
    std::shared_ptr<ui::Button> ignorePINSetupButton;  // "Don't Ask Again"
    std::shared_ptr<ui::Label> reminderLabel;
    std::shared_ptr<VLActivityIndicatorView> activityIndicator;
};

// The account-password forms: the forgot-PIN screen and the catalogue-change gate, one column from the
// top, the spinner at the end of the submitting button.
struct KidsModePasswordViews {
    std::shared_ptr<KidsModeFormView> form;
    std::shared_ptr<ui::Label> bodyLabel;  // the instructions
    std::shared_ptr<ThemeableTextField> passwordTextField;
    std::shared_ptr<ui::Button> submitButton;  // "Submit", or the gate's "Continue"
    std::shared_ptr<ui::Button> forgotPasswordButton;
    std::shared_ptr<VLActivityIndicatorView> activityIndicator;
};

// The catalogue-change notice: the text, then the button, at the bottom when there is room.
struct CatalogChangeViews {
    std::shared_ptr<KidsModeFormView> form;
    std::shared_ptr<ui::Label> bodyLabel;
    std::shared_ptr<ui::Button> understandButton;  // its title follows the theme's capitals
};

// The profile choice: the two cards' list over the whole root, the spinner in the middle.
struct ProfileSelectionViews {
    std::shared_ptr<ui::CollectionView> collectionView;
    std::shared_ptr<VLActivityIndicatorView> activityIndicator;
};

namespace KidsModeViewBuilder {

KidsModeExitViews buildExit(ui::View& root);
KidsModeSetPINViews buildSetPIN(ui::View& root);
KidsModePrimerViews buildPrimer(ui::View& root);
// The forgot-PIN screen's field, "Submit" and "Forgot Password?" under the instructions.
KidsModePasswordViews buildForgotPIN(ui::View& root);
// The gate's field (with its "Password" placeholder), "Continue" and "Forgot Password?" under the
// explanation.
KidsModePasswordViews buildCatalogChangeGate(ui::View& root);
CatalogChangeViews buildCatalogChangeNotice(ui::View& root);
ProfileSelectionViews buildProfileSelection(ui::View& root);

// The preferred size of a pop-up showing `form` under a navigation bar: `size` (the screen's own), made
// taller when the form needs more.
gfx::Size sizeHoldingForm(const KidsModeFormView& form, gfx::Size size);

}  // namespace KidsModeViewBuilder
