#pragma once
// The profile chooser of the start-up chain ("Choose Profile"): the adult card, shown with the account
// holder's first name, and the Family card. A choice is stored (the active profile and
// "VTLMHasFinishedProfileSelection") and reported to the delegate, which dismisses the chooser.
//
//   auto chooser = ProfileSelectionViewController::buildWithTheme(AdultModeTheme::singleton(), self);
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/ProfileManager.h"
#include "ui/ViewController.h"

namespace ui {
class Button;
}
class Theme;

// User-defaults Booleans of the start-up chain: a profile has been chosen; the Family exit gate is owed.
inline constexpr const char* kVTLMHasFinishedProfileSelection = "VTLMHasFinishedProfileSelection";
inline constexpr const char* kVTLMShouldShowPasswordToExitModalKey = "VTLMShouldShowPasswordToExitModalKey";

class ProfileSelectorDelegate {
  public:
    virtual ~ProfileSelectorDelegate() = default;
    // `type`: the ProfileType raw value (1 adult, 2 Family).
    virtual void didSelectProfileWithViewController(const std::shared_ptr<ui::ViewController>& chooser,
                                                    int type) = 0;
};

class ProfileSelectionViewController : public ui::ViewController {
  public:
    std::string className() const override { return "ProfileSelectionViewController"; }

    static std::shared_ptr<ProfileSelectionViewController> buildWithTheme(
        std::shared_ptr<Theme> theme, const std::shared_ptr<ProfileSelectorDelegate>& delegate);

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;
    // The cards share the view's width, also once a pop-up has given the view its own size.
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;

    // A card was chosen: stores the choice, then reports it.
    void selectProfile(ProfileType profile);

    // Adult, then Family.
    const std::vector<ProfileType>& collectionViewItems() const { return collectionViewItems_; }
    // The card of each profile, in the order of collectionViewItems.
    const std::vector<std::shared_ptr<ui::Button>>& cards() const { return cards_; }
    std::shared_ptr<ProfileSelectorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ProfileSelectorDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<Theme>& theme() const { return theme_; }
    void setTheme(std::shared_ptr<Theme> theme) { theme_ = std::move(theme); }

  private:
    void cardTapped(std::size_t index);

    std::vector<ProfileType> collectionViewItems_{ProfileType::Adult, ProfileType::Kids};
    std::vector<std::shared_ptr<ui::Button>> cards_;
    std::weak_ptr<ProfileSelectorDelegate> delegate_;
    std::shared_ptr<Theme> theme_;
};
