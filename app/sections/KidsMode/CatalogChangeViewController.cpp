/*
 * Fills and styles the notice once, when its view loads, and passes the button press on to a
 * weakly held delegate. The theme must be in place by then, because viewDidLoad styles everything
 * through it. Title and body text depend on the current tenant, which the shared discriminator
 * supplies at that moment. Text and styling come before the final size, since the size is worked
 * out from the filled form. The shown flag is kept in the user defaults and does not depend on the
 * button press.
 */
#include "KidsMode/CatalogChangeViewController.h"

#include "API/VLDiscriminator.h"
#include "KidsMode/KidsModeViewBuilder.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/Theme.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Bundle.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"

namespace {

// Every word starting with an upper-case letter, the rest as written.
std::string capitalized(const std::string& text) {
    std::string out = text;
    bool start = true;
    for (char& c : out) {
        if (c == ' ') {
            start = true;
        } else if (start) {
            // Only ASCII letters change; the bytes of accented UTF-8 letters pass through as they
            // are. Any other character still uses up the start of the word, so "4you" stays
            // "4you".
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            start = false;
        } else if (c >= 'A' && c <= 'Z') {
            // Later capitals in a word are lowered: "I UNDERSTAND" becomes "I Understand".
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<CatalogChangeViewController> CatalogChangeViewController::buildWithTheme(
    std::shared_ptr<Theme> theme) {
    auto notice = ui::ViewController::create<CatalogChangeViewController>();
    // Set after creation, so the caller's theme replaces the default from initWithNibName.
    notice->setTheme(std::move(theme));
    return notice;
}

bool CatalogChangeViewController::hasShownTenantChangeAlert() {
    auto value = fnd::UserDefaults::standard().objectForKey(kHasShownTenantChangeAlertKey);
    return value.isNumber() && value.boolValue();
}

void CatalogChangeViewController::setHasShownTenantChangeAlert(bool value) {
    fnd::UserDefaults::standard().setBool(kHasShownTenantChangeAlertKey, value);
}

void CatalogChangeViewController::initWithNibName(std::optional<std::string> nibName,
                                                  const std::shared_ptr<fnd::Bundle>& bundle) {
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
    // A default, so that viewDidLoad has a theme to work with on a notice made without
    // buildWithTheme.
    theme_ = AdultModeTheme::singleton();
    setPreferredContentSize({375, 215});
    setEdgesForExtendedLayout(ui::RectEdge::None);
}

void CatalogChangeViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto root = view();
    auto views = KidsModeViewBuilder::buildCatalogChangeNotice(*root);
    form_ = views.form;
    bodyLabel_ = views.bodyLabel;
    understandButton_ = views.understandButton;
    understandButton_->addTarget(fnd::sharedSelf(this), &CatalogChangeViewController::understandButtonPressed,
                                 ui::ControlEvents::TouchUpInside);

    theme_->applyToView(*root, ThemeViewType::Default);
    setupTitle();
    setupBodyLabel();
    understandButton_->setTitle(capitalized(localized("I Understand")), ui::ControlState::Normal);
    theme_->applyToButton(*understandButton_, ThemeButtonType::Primary);
    // Styled, the text knows its height: a pop-up too short for it grows to hold it.
    setPreferredContentSize(KidsModeViewBuilder::sizeHoldingForm(*form_, preferredContentSize()));
}

// The title names the tenant the user is in now, while the body text names the other one as the
// subscription. With no discriminator or an Unknown tenant no title is set here, but the
// navigation bar is styled all the same.
void CatalogChangeViewController::setupTitle() {
    if (auto discriminator = VLDiscriminator::sharedDiscriminator()) {
        switch (discriminator->currentTenant()) {
            case VLRegionTenant::Lumeno:
                setTitle(localized("Welcome to Vantor Lumeno"));
                break;
            case VLRegionTenant::Solara:
                setTitle(localized("Welcome to Vantor Solara"));
                break;
            case VLRegionTenant::Unknown:
                break;
        }
    }
    if (auto navigation = navigationController())
        theme_->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Modal);
}

// The cases cross over: in Solara the text speaks of a Lumeno subscription, in Lumeno of a Solara
// one. For Unknown the label keeps the text it was built with. This has to run before viewDidLoad
// measures the form, as both text and font size affect the height.
void CatalogChangeViewController::setupBodyLabel() {
    if (auto discriminator = VLDiscriminator::sharedDiscriminator()) {
        switch (discriminator->currentTenant()) {
            case VLRegionTenant::Solara:
                bodyLabel_->setText(
                    localized("As part of your Vantor Lumeno subscription, you have full access to all of "
                              "the great content "
                              "of Vantor Solara for free. Your watchlist and recently watched items won't "
                              "carry over, but "
                              "don't worry - they'll be back when you return to the Lumeno area."));
                break;
            case VLRegionTenant::Lumeno:
                bodyLabel_->setText(
                    localized("As part of your Vantor Solara subscription, you have full access to all of "
                              "the great content "
                              "of Vantor Lumeno for free. Your watchlist and recently watched items won't "
                              "carry over, but "
                              "don't worry - they'll be back when you return to the Solara area."));
                break;
            case VLRegionTenant::Unknown:
                break;
        }
    }
    theme_->applyToLabel(*bodyLabel_, ThemeTextColor::Primary, ThemeFontWeight::Regular, 14, false);
}

void CatalogChangeViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Shown counts from the first appearance, whether or not the user acknowledges it.
    setHasShownTenantChangeAlert(true);
}

void CatalogChangeViewController::understandButtonPressed() {
    // Held for the whole call, so the notice survives a delegate that drops the last other
    // reference to it. With the delegate gone, the press does nothing.
    auto self = fnd::sharedSelf(this);
    if (auto delegate = delegate_.lock()) delegate->catalogChangeViewControllerDidFinish(self);
}
