/*
 * Shows one card per profile and turns a tap into a stored choice and a delegate call. viewDidLoad
 * builds the cards from collectionViewItems_, so a card's position in cards_ is also its profile's
 * index. A tap carries that index through cardTapped to selectProfile, which writes the defaults
 * flag and the active profile before it tells the delegate. The chooser's own theme colours the
 * view and the navigation bar, while each card takes its profile's theme.
 */
#include "Sections/KidsMode/ProfileSelectionViewController.h"

#include "API/VLAccount.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/Theme.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Bundle.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "ui/Button.h"
#include "ui/Layer.h"
#include "ui/NavigationController.h"

namespace {

// Changes the bytes a to z only: 'b' (98) becomes 98 - 97 + 65 = 66, 'B'. Bytes of multi-byte
// UTF-8 characters lie outside that range and pass unchanged, so the text stays valid UTF-8.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

std::shared_ptr<ProfileSelectionViewController> ProfileSelectionViewController::buildWithTheme(
    std::shared_ptr<Theme> theme, const std::shared_ptr<ProfileSelectorDelegate>& delegate) {
    auto chooser = ui::ViewController::create<ProfileSelectionViewController>();
    // The theme must not be null, as viewWillAppear calls it unchecked.
    chooser->setTheme(std::move(theme));
    chooser->setDelegate(delegate);
    return chooser;
}

void ProfileSelectionViewController::initWithNibName(std::optional<std::string> nibName,
                                                     const std::shared_ptr<fnd::Bundle>& bundle) {
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
    theme_ = AdultModeTheme::singleton();
    setPreferredContentSize({375, 240});
}

void ProfileSelectionViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle(localized("Choose Profile"));
    auto root = view();
    // The chooser owns its cards, so a handler holding it strongly would form a cycle.
    std::weak_ptr<ProfileSelectionViewController> weak = fnd::sharedSelf(this);
    for (std::size_t i = 0; i < collectionViewItems_.size(); ++i) {
        const ProfileType profile = collectionViewItems_[i];
        auto card = ui::Button::buttonWithType(ui::ButtonType::Custom);
        card->setTitleColor(gfx::Color::white(), ui::ControlState::Normal);
        card->layer()->setBorderWidth(1.0);
        card->layer()->setBorderColor(gfx::Color::white().withAlpha(0.4));
        if (profile == ProfileType::Kids) {
            card->setTitle(upper(localized("Family")), ui::ControlState::Normal);
            card->setAccessibilityIdentifier("familyProfileCard");
            KidsModeTheme::singleton()->applyToView(*card, ThemeViewType::Default);
        } else {
            auto name = VLAccount::cachedAccountName();
            // With no cached account name the card gets no title, but can still be tapped and
            // identified.
            card->setTitle(name ? std::optional<std::string>(upper(*name)) : std::nullopt,
                           ui::ControlState::Normal);
            card->setAccessibilityIdentifier("adultProfileCard");
            AdultModeTheme::singleton()->applyToView(*card, ThemeViewType::Default);
        }
        card->addAction(
            weak,
            [i](const std::shared_ptr<ProfileSelectionViewController>& self, const ui::ControlPtr&,
                const ui::Event*) { self->cardTapped(i); },
            ui::ControlEvents::TouchUpInside);
        root->addSubview(card);
        cards_.push_back(card);
    }
}

void ProfileSelectionViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (cards_.empty()) return;
    const auto bounds = view()->bounds();
    // Equal columns: a 375 by 240 view with two cards gives a width of 187.5, so the second starts
    // at x = 187.5. Each height is the smaller of 240 and 187.5 * 1.2 = 225, thus 225.
    const double width = bounds.size.width / static_cast<double>(cards_.size());
    for (std::size_t i = 0; i < cards_.size(); ++i)
        cards_[i]->setFrame(
            {{width * static_cast<double>(i), 0}, {width, std::min(bounds.size.height, width * 1.2)}});
}

void ProfileSelectionViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    theme_->applyToView(*view(), ThemeViewType::Default);
    if (auto navigation = navigationController())
        theme_->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Modal);
}

void ProfileSelectionViewController::cardTapped(std::size_t index) {
    // An index past the end is ignored.
    if (index < collectionViewItems_.size()) selectProfile(collectionViewItems_[index]);
}

void ProfileSelectionViewController::selectProfile(ProfileType profile) {
    fnd::UserDefaults::standard().setBool(kVTLMHasFinishedProfileSelection, true);
    ProfileManager::setActiveProfile(profile);
    // None is stored like the other profiles but not reported, so the delegate hears of real
    // choices only.
    if (profile == ProfileType::None) return;
    // Keeps the chooser alive during the call, in which the delegate may let go of it.
    auto self = shared_from_this();
    if (auto delegate = delegate_.lock())
        delegate->didSelectProfileWithViewController(self, static_cast<int>(profile));
}
