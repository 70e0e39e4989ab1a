#pragma once
// The main menu: the back end's root-menu channel as rows in feed order, followed by "Log Out". The
// entry points that are not rows (search, settings, identity, recently watched, saved items) are
// taken out and the special items registered on the application delegate. Selecting a row installs
// the item's routed screen as the drawer container's content.
//
//   menu->loadAndSelectInitialContentViewForStackController(stack);  // rows, then home or Family
//   menu->navigateHome();                                             // the landing row again
//
// landingIndex is recomputed over the final rows on every load, and navigateHome does nothing when it
// is not an item row. A reload selects and installs the item chosen before it again, wherever its row
// moved. Main thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/VLAppNotifications.h"
#include "foundation/Error.h"
#include "ui/AlertView.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class VLChannel;
class VLItem;
class VLMainMenuFooterView;
class VLStackViewController;
class VLBlurView;

// "VLRecentlyWatchedUpdated" (VLAppNotifications.h) carries the item under this key.
inline constexpr const char* kVLRecentlyWatchedKey = "Recently Watched";
// The root menu posts "VLNotificationWatchlistChanged" (VLHTTPClient.h) for each watch-list item it
// registers, with the item under this key.
inline constexpr const char* kVLWatchlistKey = "Watchlist";

class VLMenuViewController : public ui::ViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public ui::AlertViewDelegate {
  public:
    static constexpr double kRowHeight = 44.0;
    static constexpr double kPadMenuWidth = 285.0;
    static constexpr double kPadMenuHeight = 300.0;
    static constexpr double kMinimumFooterHeight = 164.0;

    std::string className() const override { return "VLMenuViewController"; }
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // ---- Loading ----
    // Loads the root menu and shows the home screen (or the Family section). A failed load posts
    // "VLNotificationLogOut" with the error's code (0 without an error).
    void loadAndSelectInitialContentViewForStackController(
        const std::shared_ptr<VLStackViewController>& stack);
    void updateMenuWithChannel(const std::shared_ptr<VLChannel>& channel);
    void registerMenuItems();
    void updateTableFooter();
    void updateMenuHeight();

    // ---- Navigation ----
    void setContentViewForStackViewController(const std::shared_ptr<VLStackViewController>& stack,
                                              const std::shared_ptr<VLItem>& item);
    void navigateHome();
    void navigateToFamily();
    // Tablet: the drop-down panel's frame at the point.
    void setPosition(gfx::Point position);

    // ---- Log out ----
    void showLogOutConfirmation();
    void didDismissWithButtonIndex(ui::AlertView& alertView, int buttonIndex) override;

    // ---- Table ----
    std::size_t numberOfRowsInSection(ui::TableView& tableView, std::size_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForFooterInSection(ui::TableView& tableView, std::size_t section) override;
    std::shared_ptr<ui::View> viewForFooterInSection(ui::TableView& tableView, std::size_t section) override;
    std::optional<ui::IndexPath> willSelectRowAtIndexPath(ui::TableView& tableView,
                                                          const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // ---- State ----
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::vector<std::shared_ptr<VLItem>>& menuItems() const { return menuItems_; }
    std::size_t landingIndex() const { return landingIndex_; }
    double underNavBarOffset() const { return underNavBarOffset_; }
    const std::shared_ptr<VLItem>& lastSelectedItem() const { return lastSelectedItem_; }
    const std::optional<ui::IndexPath>& lastSelectedIndexPath() const { return lastSelectedIndexPath_; }
    const std::shared_ptr<VLMainMenuFooterView>& footerView() const { return footerView_; }
    const std::shared_ptr<VLBlurView>& blurView() const { return blurView_; }
    bool isShowingLogOutConfirmation() const { return showingAlert_; }
    std::shared_ptr<VLStackViewController> stackViewController() const { return stack_.lock(); }
    void setStackViewController(const std::shared_ptr<VLStackViewController>& stack) { stack_ = stack; }

  private:
    bool isLogOutRow(const ui::IndexPath& indexPath) const { return indexPath.row >= menuItems_.size(); }
    void selectItemRow(std::size_t row);
    // The first row whose keywords hold "lockable" in any case.
    std::optional<std::size_t> familyRow() const;
    bool hasFamilyRow() const { return familyRow().has_value(); }

    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<VLBlurView> blurView_;
    std::vector<std::shared_ptr<VLItem>> menuItems_;
    std::size_t landingIndex_ = 0;
    double underNavBarOffset_ = 0;
    std::shared_ptr<VLItem> lastSelectedItem_;
    std::optional<ui::IndexPath> lastSelectedIndexPath_;
    std::shared_ptr<VLMainMenuFooterView> footerView_;
    bool showingAlert_ = false;
    std::weak_ptr<VLStackViewController> stack_;
};
