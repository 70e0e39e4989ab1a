#pragma once
// The profile chooser of the start-up chain ("Choose Profile"): the adult card, shown with the account
// holder's first name, and the Family card. A choice is stored (the active profile and
// "VTLMHasFinishedProfileSelection") and reported to the delegate, which dismisses the chooser. The
// adult choice first reads the Family settings: without a PIN set up (and not declined) it pushes the
// Family primer, whose success reports the adult choice.
//
//   auto chooser = ProfileSelectionViewController::buildWithTheme(AdultModeTheme::singleton(), self);
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/ProfileManager.h"
#include "Views/FinishedDelegate.h"
#include "shared/ViewControllerActivityDelegate.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/ViewController.h"

class Theme;
class VLActivityIndicatorView;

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

class ProfileSelectionViewController : public ui::ViewController,
                                       public ui::CollectionViewDataSource,
                                       public ui::CollectionViewDelegateFlowLayout,
                                       public FinishedDelegate,
                                       public ViewControllerActivityDelegate {
  public:
    static constexpr gfx::Size kPreferredContentSize{375, 240};

    std::string className() const override { return "ProfileSelectionViewController"; }

    static std::shared_ptr<ProfileSelectionViewController> buildWithTheme(
        std::shared_ptr<Theme> theme, const std::shared_ptr<ProfileSelectorDelegate>& delegate);

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void initWithCoder() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // A card was chosen: stores the choice; Family is reported at once, adult after the Family
    // settings have been read (and the primer, when no PIN is set up, has finished).
    void selectProfile(ProfileType profile);

    // ---- Collection view ----
    std::size_t numberOfItemsInSection(ui::CollectionView& collectionView, std::size_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                    ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& indexPath) override;
    std::optional<gfx::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& collectionView,
                                                          ui::CollectionViewLayout& layout,
                                                          std::size_t section) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                  const ui::IndexPath& indexPath) override;

    // ---- FinishedDelegate, answering the primer ----
    void didSucceedWithViewController(const std::shared_ptr<ui::ViewController>& controller) override;
    void didCancelWithViewController(const std::shared_ptr<ui::ViewController>& controller) override;

    // ViewControllerActivityDelegate
    std::shared_ptr<VLActivityDisplayable> activityIndicator() override;
    const std::shared_ptr<ui::View>& view() override { return ui::ViewController::view(); }

    // Adult, then Family.
    const std::vector<ProfileType>& collectionViewItems() const { return collectionViewItems_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    // The card width of the last size computation; nothing before one.
    const std::optional<double>& cellWidth() const { return cellWidth_; }
    std::shared_ptr<ProfileSelectorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ProfileSelectorDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<Theme>& theme() const { return theme_; }
    void setTheme(std::shared_ptr<Theme> theme) { theme_ = std::move(theme); }

  private:
    void handleConfiguration(const std::shared_ptr<KidsModeConfiguration>& configuration,
                             const fnd::ErrorPtr& error);

    std::vector<ProfileType> collectionViewItems_{ProfileType::Adult, ProfileType::Kids};
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<VLActivityIndicatorView> activityIndicator_;
    std::optional<double> cellWidth_;
    std::weak_ptr<ProfileSelectorDelegate> delegate_;
    std::shared_ptr<Theme> theme_;
    // While the Family settings are read for an adult choice.
    bool fetching_ = false;
};
