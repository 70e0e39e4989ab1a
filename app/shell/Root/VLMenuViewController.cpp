/*
 * Loads the root menu channel, sorts its items into table rows and app-wide entry points, and
 * shows the chosen item's screen in the stack controller. A load replaces menuItems_,
 * registerMenuItems() filters it and the table reloads; a row picked by a tap or by code then ends
 * in didSelectRowAtIndexPath(), which leads to the new screen. The table has one row more than
 * menuItems_, Log Out, which asks for confirmation and posts a notification.
 * loadAndSelectInitialContentViewForStackController() comes first, because it supplies the stack
 * that receives the screens. Tablets get a fixed-width panel as tall as its rows, phones a
 * full-screen list with a footer.
 */
#include "Root/VLMenuViewController.h"

#include <algorithm>
#include <cctype>

#include "API/VLAnalytics.h"
#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/ProfileManager.h"
#include "Model/VLChannel.h"
#include "Model/VLDataManager.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLMainMenuFooterView.h"
#include "Root/VLNavigationCell.h"
#include "Root/VLStackViewController.h"
#include "ScreenKit/VLNavigationController.h"
#include "ScreenKit/VLRootViewController.h"
#include "Theme/Theme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIView+Borders.h"
#include "Utilities/NSString+Search.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/UIViewWithAlignmentRectInsets.h"
#include "Views/VLBlurView.h"
#include "Views/VLGradientView.h"
#include "foundation/Bundle.h"
#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Weak.h"
#include "ui/Label.h"

namespace {

constexpr const char* kCellIdentifier = "cell";

bool keywordsContainIgnoringCase(const VLItem& item, const char* word) {
    return Search::containsStringCaseInsensitive(item.keywords(), word);
}

// The Family section's marker is matched as written.
bool keywordsContainExactly(const VLItem& item, const char* word) {
    // The search is case-sensitive and finds substrings: "kids,lockable" matches, "Lockable" does
    // not.
    return item.keywords().find(word) != std::string::npos;
}

gfx::Color separatorColor() {
    return gfx::Color::white().withAlpha(0.05);
}

// A null error is sent as code 0, so a load that yields neither a channel nor an error still logs
// out.
void postLogOutWithError(const fnd::ErrorPtr& error) {
    fnd::NotificationCenter::defaultCenter().post(
        kVLNotificationLogOut, {},
        fnd::Dictionary{{"error", static_cast<std::int64_t>(error ? error->code() : 0)}});
}

}  // namespace

void VLMenuViewController::initWithNibName(std::optional<std::string> nibName,
                                           const std::shared_ptr<fnd::Bundle>& bundle) {
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
    // On the tablet the table starts one point below the top of the root view. loadView(),
    // setPosition() and updateMenuHeight() all add this point to the height, so it must be set
    // before the view loads.
    underNavBarOffset_ = isPad() ? 1.0 : 0.0;
    menuItems_.clear();
}

void VLMenuViewController::loadView() {
    using Mask = ui::AutoresizingMask;
    auto bounds = fnd::Device::current().mainScreenBounds();
    const gfx::Rect frame = isPad() ? gfx::Rect{{0, 0}, {kPadMenuWidth, kPadMenuHeight + underNavBarOffset_}}
                                    : gfx::Rect{{0, 0}, {bounds.width, bounds.height}};
    auto root = ui::View::create<UIViewWithAlignmentRectInsets>(frame);
    root->setAutoresizingMask(Mask::FlexibleWidth | Mask::FlexibleHeight);
    blurView_ = ui::View::create<VLBlurView>(root->bounds());
    blurView_->setAutoresizingMask(Mask::FlexibleWidth | Mask::FlexibleHeight);
    // The blur goes in before the table so that it lies behind the rows.
    root->addSubview(blurView_);
    tableView_ = ui::TableView::create(root->bounds());
    tableView_->setAutoresizingMask(Mask::FlexibleWidth | Mask::FlexibleHeight);
    tableView_->setAccessibilityIdentifier("menuTableView");
    root->addSubview(tableView_);
    setView(root);
}

void VLMenuViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto self = fnd::sharedSelf(this);
    tableView_->setScrollsToTop(false);
    tableView_->setBackgroundColor(gfx::Color::clear());
    tableView_->setRowHeight(kRowHeight);
    tableView_->setDelegate(self);
    tableView_->setDataSource(self);
    tableView_->registerClass<VLNavigationCell>(kCellIdentifier);
    tableView_->setSeparatorColor(separatorColor());
    auto root = view();
    if (isPad()) {
        root->setBackgroundColor(gfx::Color::clear());
        // The tablet frame is set by setPosition() and updateMenuHeight(); with no autoresizing, a
        // change in the superview's size does not alter it.
        root->setAutoresizingMask(ui::AutoresizingMask::None);
        blurView_->setBlurBarStyle(ui::BarStyle::Black);
        if (auto aligned = std::dynamic_pointer_cast<UIViewWithAlignmentRectInsets>(root))
            aligned->setAlignmentRectInsets({0, 3, 3, 3});
        root->setClipsToBounds(true);
        Borders::addBorder(*root);
        auto frame = tableView_->frame();
        frame.origin.y = underNavBarOffset_;
        tableView_->setFrame(frame);
    } else {
        blurView_->setHidden(true);
        root->setBackgroundColor(LumenoTheme::obsidianColor());
        // Only the phone has a footer, so footerView_ stays null on the tablet. The height here is
        // provisional; updateTableFooter() computes the real one from the row count.
        footerView_ = ui::View::create<VLMainMenuFooterView>(
            {{0, 0}, {tableView_->bounds().size.width, kMinimumFooterHeight}});
        tableView_->setTableFooterView(footerView_);
    }
}

void VLMenuViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // The selection is read before updateTableFooter(), whose reload clears it, and is then put
    // back without calling didSelectRowAtIndexPath(), so the current screen is not rebuilt each
    // time the menu appears.
    auto selected = tableView_->indexPathsForSelectedRows();
    updateTableFooter();
    if (!selected.empty())
        tableView_->selectRowAtIndexPath(selected.front(), false, ui::TableViewScrollPosition::None);
    updateMenuHeight();
    if (!isPad()) {
        auto insets = tableView_->contentInset();
        // With a status bar of 20 points the first row starts 25 points down, clear of the bar.
        insets.top = fnd::Device::current().statusBarHeight() + 5.0;
        tableView_->setContentInset(insets);
        // This method runs on each appearance, so an existing gradient is looked for first;
        // otherwise the layers would pile up. Index 0 puts it behind the table, whose background
        // is clear.
        bool hasGradient =
            std::any_of(view()->subviews().begin(), view()->subviews().end(),
                        [](const auto& v) { return std::dynamic_pointer_cast<VLGradientView>(v); });
        if (!hasGradient) {
            auto gradient = ui::View::create<VLGradientView>(view()->bounds());
            gradient->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                          ui::AutoresizingMask::FlexibleHeight);
            view()->insertSubview(gradient, 0);
        }
    }
}

// ---- Loading ----

void VLMenuViewController::loadAndSelectInitialContentViewForStackController(
    const std::shared_ptr<VLStackViewController>& stack) {
    stack_ = stack;
    std::weak_ptr<VLMenuViewController> weak = fnd::sharedSelf(this);
    VLDataManager::loadRootMenuItemsWithCompletion(
        [weak](fnd::ErrorPtr error, std::shared_ptr<VLChannel> channel) {
            // A menu that is already gone must not log the user out because of a late failure. The
            // weak pointer is locked again on the main queue, since the menu can also go away
            // between the two steps.
            if (weak.expired()) return;
            if (channel && !error) {
                fnd::dispatchMain([weak, channel] {
                    if (auto self = weak.lock()) self->updateMenuWithChannel(channel);
                });
            } else {
                postLogOutWithError(error);
            }
        });
}

void VLMenuViewController::updateMenuWithChannel(const std::shared_ptr<VLChannel>& channel) {
    // The table is created in loadView(), and this can run before the menu has been shown, so the
    // view is loaded before tableView_ is used.
    loadViewIfNeeded();
    // The item chosen before this load; the reload below clears the table's selection, and the rows
    // may have moved.
    std::optional<std::string> chosen;
    // The bound check leaves out the Log Out row, which has no item: with 5 items, row 5 is Log
    // Out and there is no menuItems_[5]. The guid is kept instead of the row number because it
    // still identifies the item after the list changes.
    if (auto selected = tableView_->indexPathForSelectedRow(); selected && selected->row < menuItems_.size())
        chosen = menuItems_[selected->row]->guid();
    menuItems_ = channel ? channel->items() : std::vector<std::shared_ptr<VLItem>>{};
    registerMenuItems();
    // Over the final rows, on every load: the index met during the pass may count items taken out later.
    landingIndex_ = 0;
    for (std::size_t i = 0; i < menuItems_.size(); ++i) {
        if (keywordsContainIgnoringCase(*menuItems_[i], "landing")) {
            landingIndex_ = i;
            break;
        }
    }
    updateTableFooter();
    updateMenuHeight();

    if (chosen) {
        for (std::size_t i = 0; i < menuItems_.size(); ++i) {
            if (menuItems_[i]->guid() != *chosen) continue;
            const auto row = ui::IndexPath::forRow(i, 0);
            tableView_->selectRowAtIndexPath(row, false, ui::TableViewScrollPosition::None);
            // Selecting a row in code does not run the delegate, so it is called by hand. This
            // builds the item's screen again from the newly loaded data, and the return keeps the
            // landing screen from replacing it. If the item is no longer in the menu, the code
            // goes on to choose a start screen as on a first load.
            didSelectRowAtIndexPath(*tableView_, row);
            return;
        }
    }

    auto discriminator = VLDiscriminator::sharedDiscriminator();
    // Without a discriminator nothing can tell whether kids mode is allowed, so the landing row is
    // opened.
    if (!discriminator) {
        navigateHome();
        return;
    }
    std::weak_ptr<VLMenuViewController> weak = fnd::sharedSelf(this);
    discriminator->allowsKidsMode([weak](bool allowed, fnd::ErrorPtr error) {
        if (error) {
            postLogOutWithError(error);
            return;
        }
        fnd::dispatchMain([weak, allowed] {
            auto self = weak.lock();
            if (!self) return;
            // A Family profile whose menu has no Family row still gets a screen, or the loading
            // cover would stay for good.
            if (ProfileManager::activeProfile() == ProfileType::Kids && allowed && self->hasFamilyRow())
                self->navigateToFamily();
            else
                self->navigateHome();
        });
    });
}

// Splits the loaded items into visible rows and entry points held by the application delegate. For
// search, watchlist and recently watched a later match replaces an earlier one, while the first
// lockable item is kept. Recently watched folders and Saved items never become rows; a watchlist
// item stays one unless another rule removes it.
void VLMenuViewController::registerMenuItems() {
    using namespace VLItemClassification;
    auto app = VLAppDelegate::sharedAppDelegate();
    // The old entry points are cleared first, so that an item absent from the new menu does not
    // linger from the previous load. Clearing the lockable item also matters for the first-match
    // test in the loop.
    app->setSearchItem(nullptr);
    app->setWatchlistItem(nullptr);
    app->setRecentlyWatched(nullptr);
    app->setLockableItem(nullptr);
    std::shared_ptr<VLItem> searchItem;
    std::shared_ptr<VLItem> settingsItem;
    std::shared_ptr<VLItem> identityItem;
    auto& center = fnd::NotificationCenter::defaultCenter();

    std::vector<std::shared_ptr<VLItem>> rows;
    for (const auto& item : menuItems_) {
        bool takeOut = false;
        const auto type = item->itemType();
        if (type == VLItemType::Search) {
            searchItem = item;
            app->setSearchItem(item);
        } else if (type == VLItemType::Settings) {
            settingsItem = item;
        } else if (type == VLItemType::Identity) {
            identityItem = item;
        } else if (isRecentlyWatched(*item) && isFolderType(*item)) {
            app->setRecentlyWatched(item);
            // The delegate is updated before the notification goes out, so an observer that reads
            // the item from there finds the same one as in the payload.
            center.post(kVLRecentlyWatchedUpdated, {},
                        fnd::Dictionary{{kVLRecentlyWatchedKey, fnd::Value(item)}});
            takeOut = true;
        }
        if (keywordsContainIgnoringCase(*item, "landing")) landingIndex_ = rows.size();
        if (isWatchlist(*item)) {
            app->setWatchlistItem(item);
            center.post(kVLNotificationWatchlistChanged, {},
                        fnd::Dictionary{{kVLWatchlistKey, fnd::Value(item)}});
        }
        if (!app->lockableItem() && keywordsContainExactly(*item, "lockable")) app->setLockableItem(item);
        if (type == VLItemType::Saved) takeOut = true;
        if (!takeOut) rows.push_back(item);
    }
    // Only the last search, settings and identity items are entry points; earlier ones stay rows.
    for (const auto& entry : {searchItem, settingsItem, identityItem}) {
        // An entry is null when the menu has no item of that type. With two Search items A and B,
        // A stays a row and B is removed, which is also the one the delegate holds.
        if (!entry) continue;
        auto at = std::find(rows.begin(), rows.end(), entry);
        if (at != rows.end()) rows.erase(at);
    }
    menuItems_ = std::move(rows);
}

void VLMenuViewController::updateTableFooter() {
    if (!tableView_) return;
    if (!isPad() && footerView_) {
        const auto screen = fnd::Device::current().mainScreenBounds();
        const double rows = static_cast<double>(menuItems_.size() + 1);
        // The footer fills what the rows leave free, which keeps the logo near the bottom of the
        // screen. Five items count as six rows because of Log Out; on a 667-point screen with a
        // 20-point status bar the footer gets 647 minus six row heights, but never less than the
        // minimum.
        const double height =
            std::max(kMinimumFooterHeight,
                     screen.height - fnd::Device::current().statusBarHeight() - kRowHeight * rows);
        footerView_->setFrame({{0, 0}, {tableView_->bounds().size.width, height}});
        footerView_->setup();
        // The footer is assigned again after its frame changes so that the table lays itself out
        // with the new height.
        tableView_->setTableFooterView(footerView_);
    }
    // The reload drops the table's selection; callers that need it must save it beforehand and
    // restore it afterwards.
    tableView_->reloadData();
}

// Fits the tablet panel to its rows and lets it scroll only when they don't fit. If 450 points are
// needed and the superview has 400 below the panel's top, the panel becomes 400 high and scrolls;
// with 500 it stays at 450 and does not. Without a superview there is no limit.
void VLMenuViewController::updateMenuHeight() {
    if (!isPad() || !isViewLoaded()) return;
    auto root = view();
    const double needed = static_cast<double>(menuItems_.size() + 1) * kRowHeight + underNavBarOffset_;
    double available = needed;
    if (auto superview = root->superview())
        available = superview->bounds().size.height - root->frame().origin.y;
    auto frame = root->frame();
    if (needed > available) {
        frame.size.height = available;
        tableView_->setScrollEnabled(true);
    } else {
        frame.size.height = needed;
        tableView_->setScrollEnabled(false);
    }
    root->setFrame(frame);
}

void VLMenuViewController::setPosition(gfx::Point position) {
    // The view is raised by the offset so that the table, which starts that far down inside it,
    // lands on the requested point: for y 64 on a tablet the view starts at 63 and the table at
    // 64. The height returns to the full panel height until updateMenuHeight() runs again.
    view()->setFrame({{position.x, position.y - underNavBarOffset_},
                      {kPadMenuWidth, underNavBarOffset_ + kPadMenuHeight}});
}

// ---- Table ----

std::size_t VLMenuViewController::numberOfRowsInSection(ui::TableView&, std::size_t) {
    // The extra row is Log Out, after the items. Code that indexes menuItems_ by row has to rule
    // it out first.
    return menuItems_.size() + 1;
}

std::shared_ptr<ui::TableViewCell> VLMenuViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCell<VLNavigationCell>(kCellIdentifier, indexPath);
    if (!cell) return tableView.dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath);
    Theme::forActiveProfile()->applyToCell(*cell);
    cell->navigationTitleLabel()->setText(isLogOutRow(indexPath) ? localized("Log Out")
                                                                 : menuItems_[indexPath.row]->title());
    cell->setBackgroundColor(gfx::Color::clear());
    cell->contentView()->setBackgroundColor(gfx::Color::clear());
    return cell;
}

std::optional<double> VLMenuViewController::heightForFooterInSection(ui::TableView&, std::size_t) {
    return 1.0;
}

std::shared_ptr<ui::View> VLMenuViewController::viewForFooterInSection(ui::TableView& tableView,
                                                                       std::size_t) {
    auto line = ui::View::create({{0, 0}, {tableView.bounds().size.width, 1.0}});
    line->setBackgroundColor(separatorColor());
    return line;
}

std::optional<ui::IndexPath> VLMenuViewController::willSelectRowAtIndexPath(ui::TableView& tableView,
                                                                            const ui::IndexPath& indexPath) {
    // While a confirmation is up the row it replaced stays the one to go back to.
    if (!showingAlert_) {
        // This runs before the table changes its selection, so the row read here is the one being
        // left.
        auto selected = tableView.indexPathsForSelectedRows();
        if (!selected.empty()) lastSelectedIndexPath_ = selected.front();
    }
    if (isLogOutRow(indexPath)) showLogOutConfirmation();
    // Log Out is allowed to become selected as well; didSelectRowAtIndexPath() ignores it, and
    // cancelling the alert moves the selection back.
    return indexPath;
}

void VLMenuViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (isLogOutRow(indexPath)) return;
    auto item = menuItems_[indexPath.row];
    if (keywordsContainExactly(*item, "lockable")) {
        // The Family section never plays on a receiver the adult profile started.
        if (auto& cast = VLAppDelegate::sharedAppDelegate()->castManager()) cast->disconnectFromDevice(true);
    }
    setContentViewForStackViewController(stack_.lock(), item);
}

void VLMenuViewController::setContentViewForStackViewController(
    const std::shared_ptr<VLStackViewController>& stack, const std::shared_ptr<VLItem>& item) {
    lastSelectedItem_ = item;
    std::string label = item->analyticsLabel();
    // The label "My Shows" is tracked as "Menu_MyShows". The unsigned char parameter matters
    // because std::isspace is undefined for negative values, which bytes of non-ASCII text can
    // have where char is signed.
    std::erase_if(label, [](unsigned char c) { return std::isspace(c) != 0; });
    if (!label.empty()) VLAnalyticsTrackEvent("Menu", "Menu_" + label, std::nullopt, std::nullopt);

    auto screen = VLRootViewController::viewControllerForCatalogItem(item, true);
    if (!screen) {
        VLOG_WARNING("no screen for the menu item ", item->guid());
        return;
    }
    if (auto root = std::dynamic_pointer_cast<VLRootViewController>(screen))
        root->setNavigationSource(item->analyticsLabel());
    // The stack is held weakly, so it may be gone by now; the selection and the analytics event
    // have been recorded by then, but no screen is shown.
    if (!stack) return;
    auto navigation = ui::NavigationController::create<VLNavigationController>(screen);
    stack->setContentController(navigation, true, true);
}

// ---- Navigation ----

void VLMenuViewController::selectItemRow(std::size_t row) {
    loadViewIfNeeded();
    if (auto selected = tableView_->indexPathForSelectedRow())
        tableView_->deselectRowAtIndexPath(*selected, true);
    auto indexPath = ui::IndexPath::forRow(row, 0);
    tableView_->selectRowAtIndexPath(indexPath, true, ui::TableViewScrollPosition::Top);
    // The table does not report selections made in code, so the delegate method is called directly
    // to open the screen. willSelectRowAtIndexPath() is skipped, but the next tap reads the
    // selected row from the table itself.
    didSelectRowAtIndexPath(*tableView_, indexPath);
}

void VLMenuViewController::navigateHome() {
    // No item row to go to (an empty menu): the Log Out row is never selected from code.
    if (landingIndex_ >= menuItems_.size()) return;
    selectItemRow(landingIndex_);
}

std::optional<std::size_t> VLMenuViewController::familyRow() const {
    for (std::size_t i = 0; i < menuItems_.size(); ++i)
        if (keywordsContainIgnoringCase(*menuItems_[i], "lockable")) return i;
    return std::nullopt;
}

void VLMenuViewController::navigateToFamily() {
    if (auto row = familyRow()) selectItemRow(*row);
}

// ---- Log out ----

void VLMenuViewController::showLogOutConfirmation() {
    // A second tap on Log Out while the alert is up must not open another one. The flag is cleared
    // in didDismissWithButtonIndex(), whichever button was pressed.
    if (showingAlert_) return;
    showingAlert_ = true;
    auto alert = ui::AlertView::create(localized("Log Out"), localized("Are you sure you want to log out?"),
                                       fnd::sharedSelf(this), localized("Cancel"), {localized("OK")});
    alert->show();
}

void VLMenuViewController::didDismissWithButtonIndex(ui::AlertView&, int buttonIndex) {
    showingAlert_ = false;
    // Index 0 is Cancel and index 1 is OK, the only other button.
    if (buttonIndex == 1) {
        VLAnalyticsTrackEvent("Menu", "Menu_Logout", std::nullopt, std::nullopt);
        fnd::NotificationCenter::defaultCenter().post(kVLNotificationLogOut);
        return;
    }
    // After Cancel only the highlight moves back. Log Out never replaced the content, so the
    // delegate method is not called and the current screen stays as it was.
    if (lastSelectedIndexPath_ && tableView_)
        tableView_->selectRowAtIndexPath(*lastSelectedIndexPath_, true, ui::TableViewScrollPosition::None);
}
