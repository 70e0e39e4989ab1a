/*
 * Turns a catalogue item into a configured view controller in two steps. screenFor walks the rule
 * table and names a screen from the type, keywords, menu level and device;
 * viewControllerForCatalogItem then builds it, with two templates doing the common set-up of the
 * shelf and thumbnail pages. A result that is a browsing screen gets a last pass for its path,
 * parent item, sorting and empty-list text. Tabbed pages keep a function that calls back into the
 * router for their children.
 */
#include "Root/VLScreenRouter.h"

#include "Home/HorizontalScrollingShelvesTableViewController.h"
#include "Home/LandingPageViewController.h"
#include "Home/TabbedFeatureViewController.h"
#include "Home/VLPopoverViewController.h"
#include "Home/VLThumbnailCollectionViewController.h"
#include "Home/VLThumbnailTableViewController.h"
#include "Model/ProfileManager.h"
#include "Model/VLItem+Classification.h"
#include "Root/VLWebViewController.h"
#include "Search/VLSearchViewController.h"
#include "Series/VLEpisodeViewController.h"
#include "Series/VLSeriesViewController.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/Theme.h"
#include "Utilities/NSString+Search.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Bundle.h"
#include "foundation/URL.h"

namespace {

using Kind = VLRouteItemKind;
using Screen = VLRouteScreen;
using Condition = VLRouteCondition;

// Saved counts as a folder so that the saved list passes through the folder rules and can reach
// the thumbnail rule.
bool isFolder(VLItemType type) {
    return type == VLItemType::Folder || type == VLItemType::Leaf || type == VLItemType::Saved;
}

bool kindMatches(Kind kind, VLItemType type) {
    switch (kind) {
        case Kind::Folder:
            return isFolder(type);
        case Kind::Search:
            return type == VLItemType::Search;
        case Kind::External:
            return type == VLItemType::External;
        case Kind::Any:
            return true;
    }
    // Reached only with a value outside the enumeration; such a rule then matches nothing.
    return false;
}

// Narrower than isListLike: a "recentlywatched" folder is list-like but no watch-list, so it gets
// progress indicators without swipe-to-delete or the watch-list's empty text.
bool isWatchlistFolder(VLItemType type, std::string_view keywords) {
    return type == VLItemType::Saved || VLScreenRouter::keywordsContain(keywords, "watchlist");
}

// The fields every shelf-nib page takes: its own theme by the item's audience, not the profile's.
template <class Page>
std::shared_ptr<Page> makeShelfPage(const VLItem& item, const std::shared_ptr<VLItem>& shared) {
    // Both page classes load from the same shelf nib, so the name comes from the shelf class
    // whatever Page is.
    auto page = ui::ViewController::create<Page>(
        std::string(HorizontalScrollingShelvesTableViewController::kNibName));
    page->setTheme(VLItemClassification::isKidsItem(item) ? KidsModeTheme::singleton()
                                                          : AdultModeTheme::singleton());
    // The qualified name runs the shelf class's own setter, even if Page overrides it.
    page->HorizontalScrollingShelvesTableViewController::setNavigationParentItem(shared);
    // The title view reads the screen's title when the page loads: a page without the logo shows it.
    page->setTitle(item.title());
    page->setBrowsePath(item.link());
    page->setShowLogoInTitle(!VLScreenRouter::keywordsContain(item.keywords(), "Featured"));
    return page;
}

// Sets up the grid and the list alike. Being list-like adds reloading and progress indicators;
// being a watch-list adds its flag and swipe-to-delete on top, and that test is made only inside
// the list-like branches because each watch-list is also list-like.
template <class Thumbnails>
std::shared_ptr<Thumbnails> makeThumbnails(const VLItem& item, const std::shared_ptr<Theme>& theme) {
    auto screen = ui::ViewController::create<Thumbnails>();
    screen->setTheme(theme);
    const bool listLike = VLScreenRouter::isListLike(item.itemType(), item.keywords());
    const bool watchlist = isWatchlistFolder(item.itemType(), item.keywords());
    if (listLike) {
        screen->setAlwaysReload(true);
        if (watchlist) screen->setIsWatchlist(true);
    }
    // Both thumbnail classes convert to this interface, so title, path and flags are set the same
    // way for either one.
    VLThumbnailViewControllerConfigurationDelegate& configuration = *screen;
    configuration.setTitle(item.title());
    configuration.setBrowsePath(item.link());
    if (listLike) {
        configuration.setShowProgressIndicators(true);
        if (watchlist) configuration.setEnableSwipeToDelete(true);
    }
    return screen;
}

}  // namespace

// The order is part of the meaning. Keyword rules precede the general folder rules, so a folder
// marked both "Series" and "Featured" opens as a series, and Tabbed must stay behind the thumbnail
// rule because it accepts whatever folder is left. The views in keywordsAny point at string
// literals, so they stay valid for as long as the static table does.
const std::vector<VLRouteRule>& VLScreenRouter::table() {
    static const std::vector<VLRouteRule> rules = {
        {Kind::Folder, {"Series", "Season"}, Condition::None, Screen::Series, Screen::Series},
        {Kind::Folder, {"Popover"}, Condition::None, Screen::Popover, Screen::Popover},
        {Kind::Folder, {"Landing", "lockable"}, Condition::None, Screen::Landing, Screen::Landing},
        {Kind::Folder, {"Featured"}, Condition::None, Screen::Shelf, Screen::Shelf},
        {Kind::Folder,
         {},
         Condition::ListLikeOrBelowTopLevelWithoutAgeRange,
         Screen::ThumbnailList,
         Screen::ThumbnailGrid},
        {Kind::Folder, {}, Condition::None, Screen::Tabbed, Screen::Tabbed},
        {Kind::Search, {}, Condition::None, Screen::Search, Screen::Search},
        {Kind::External, {}, Condition::None, Screen::Web, Screen::Web},
        {Kind::Any, {}, Condition::None, Screen::Episode, Screen::Episode},
    };
    return rules;
}

bool VLScreenRouter::keywordsContain(std::string_view keywords, std::string_view word) {
    return Search::containsStringCaseInsensitive(keywords, word);
}

bool VLScreenRouter::isListLike(VLItemType type, std::string_view keywords) {
    return type == VLItemType::Saved || keywordsContain(keywords, "recentlywatched") ||
           keywordsContain(keywords, "watchlist");
}

// Example: a "recentlywatched" folder opened from the menu fails the keyword rules, passes the
// thumbnail rule as list-like, and gives the list on a phone and the grid on a tablet. A folder
// without keywords opened from the menu fails that rule too and becomes Tabbed; the same folder
// opened from inside a screen gives thumbnails.
VLRouteScreen VLScreenRouter::screenFor(VLItemType type, std::string_view keywords, bool atTopLevel,
                                        fnd::UserInterfaceIdiom idiom) {
    for (const auto& rule : table()) {
        if (!kindMatches(rule.kind, type)) continue;
        if (!rule.keywordsAny.empty()) {
            bool any = false;
            for (auto word : rule.keywordsAny) any = any || keywordsContain(keywords, word);
            if (!any) continue;
        }
        // This is the negated condition, so true means skip the rule. "age_range" outweighs the
        // rest: even a saved list carrying it moves on to Tabbed.
        if (rule.condition == Condition::ListLikeOrBelowTopLevelWithoutAgeRange &&
            (!(isListLike(type, keywords) || !atTopLevel) || keywordsContain(keywords, "age_range")))
            continue;
        return idiom == fnd::UserInterfaceIdiom::Pad ? rule.pad : rule.phone;
    }
    return Screen::Episode;  // the last rule takes any item
}

ui::ViewControllerPtr VLScreenRouter::viewControllerForCatalogItem(const std::shared_ptr<VLItem>& item,
                                                                   bool atTopLevel) {
    // Everything below dereferences the item, so this check has to stay first.
    if (!item) return nullptr;
    // The active profile's theme goes to the series, thumbnail, tabbed and episode screens; shelf
    // pages choose theirs from the item instead.
    const auto theme = Theme::forActiveProfile();
    const std::string keywords = item->keywords();
    ui::ViewControllerPtr result;
    switch (screenFor(item->itemType(), keywords, atTopLevel,
                      VLAppEnvironment::current().device().userInterfaceIdiom())) {
        case Screen::Series: {
            auto series = ui::ViewController::create<VLSeriesViewController>();
            series->setTheme(theme);
            // An item without such an image leaves the series screen with no thumbnail URL set.
            if (auto url = VLItemClassification::imageURLForType(*item, 4u))
                series->setThumbnailURL(url->absoluteString());
            result = series;
            break;
        }
        case Screen::Popover:
            result = ui::ViewController::create<VLPopoverViewController>();
            break;
        case Screen::Landing:
            result = makeShelfPage<LandingPageViewController>(*item, item);
            break;
        case Screen::Shelf:
            result = makeShelfPage<HorizontalScrollingShelvesTableViewController>(*item, item);
            break;
        case Screen::ThumbnailGrid:
            result = makeThumbnails<VLThumbnailCollectionViewController>(*item, theme);
            break;
        case Screen::ThumbnailList:
            result = makeThumbnails<VLThumbnailTableViewController>(*item, theme);
            break;
        case Screen::Tabbed: {
            auto page = ui::ViewController::create<TabbedFeatureViewController>(
                std::string(TabbedFeatureViewController::kNibName));
            page->setTheme(theme);
            page->navigationItem()->setTitle(item->title());
            page->setTitle(item->title());
            page->setBrowsePath(item->link());
            page->TabbedFeatureViewController::setNavigationParentItem(item);
            // Each tab's page is the screen of its child, as opened from inside a screen.
            page->setScreenForItem([](const std::shared_ptr<VLItem>& child) {
                // Passing false makes a plain folder child match the thumbnail rule, where true
                // would nest another tabbed page inside the tab. The function captures nothing, so
                // the page can keep it for as long as it lives.
                return viewControllerForCatalogItem(child, false);
            });
            result = page;
            break;
        }
        case Screen::Search: {
            auto search = ui::ViewController::create<VLSearchViewController>();
            search->navigationItem()->setTitle(item->title());
            search->setItem(item);
            result = search;
            break;
        }
        case Screen::Web: {
            auto web = ui::ViewController::create<VLWebViewController>();
            web->loadItemAtPath(item->link());
            web->navigationItem()->setTitle(item->title());
            result = web;
            break;
        }
        case Screen::Episode: {
            auto episode = ui::ViewController::create<VLEpisodeViewController>();
            episode->setTheme(theme);
            episode->setAssetItem(item);
            result = episode;
            break;
        }
    }

    // The cast is null for a screen that is not a browsing one, and such a screen is returned as
    // the switch left it. The browse path set here repeats what the shelf, thumbnail and tabbed
    // branches may have set, with the same link.
    if (auto browsing = std::dynamic_pointer_cast<VLBrowsingViewController>(result)) {
        browsing->setBrowsePath(item->link());
        browsing->VLBrowsingViewController::setNavigationParentItem(item);
        if (keywordsContain(keywords, "Alphabetic")) {
            browsing->setShowAlphabeticSectionHeaders(true);
            browsing->setSortKey(std::string("name"));
            browsing->setSortAscending(false);
        }
        // An item can match this test and the next one, so their order decides which text stays.
        if (keywordsContain(keywords, "recentlywatched"))
            browsing->setNoDataText(localized("You haven't watched any videos yet."));
        // The watch-list text wins when both apply.
        if (isWatchlistFolder(item->itemType(), keywords))
            browsing->setNoDataText(
                localized("Create your Watchlist by adding videos you want to watch later on."));
    }
    return result;
}
