#pragma once
// The screen router's table: which screen a catalogue item opens, by its type, its keywords, whether
// the main menu opens it and the device idiom. The rules are data, tried in order; the first that
// matches decides. The content-screen base asks through viewControllerForCatalogItem, which the launch
// points at VLScreenRouter::viewControllerForCatalogItem.
//
//   auto kind = VLScreenRouter::screenFor(VLItemType::Folder, "featured_shelf", true, idiom);  // Shelf
//   auto screen = VLScreenRouter::viewControllerForCatalogItem(item, false);                   // configured
//
// Keyword tests are substring tests that ignore case: "Featured" matches "featured_shelf". Main thread
// only; the router keeps no state.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Model/VLItem.h"
#include "foundation/Device.h"
#include "ui/ViewController.h"

enum class VLRouteScreen : int {
    Series,         // VLSeriesViewController
    Popover,        // VLPopoverViewController
    Landing,        // LandingPageViewController (shelf nib)
    Shelf,          // HorizontalScrollingShelvesTableViewController
    ThumbnailGrid,  // VLThumbnailCollectionViewController (tablet)
    ThumbnailList,  // VLThumbnailTableViewController (phone)
    Tabbed,         // TabbedFeatureViewController
    Search,         // VLSearchViewController
    Web,            // VLWebViewController
    Episode,        // VLEpisodeViewController
};

// Which items a rule applies to.
enum class VLRouteItemKind : int {
    Folder,    // item type 1, 2 or 7
    Search,    // item type 4
    External,  // item type 8
    Any,
};

// A condition beyond the keywords.
enum class VLRouteCondition : int {
    None,
    // List-like (keywords "recentlywatched" or "watchlist", or type 7) or not opened from the menu, and
    // no "age_range" keyword.
    ListLikeOrBelowTopLevelWithoutAgeRange,
};

struct VLRouteRule {
    VLRouteItemKind kind;
    std::vector<std::string_view> keywordsAny;  // any of them; empty: no keyword test
    VLRouteCondition condition;
    VLRouteScreen phone;
    VLRouteScreen pad;
};

class VLScreenRouter {
  public:
    // The rules, in the order they are tried.
    static const std::vector<VLRouteRule>& table();
    static bool keywordsContain(std::string_view keywords, std::string_view word);
    // List-like: keywords "recentlywatched" or "watchlist", or the saved type.
    static bool isListLike(VLItemType type, std::string_view keywords);
    static VLRouteScreen screenFor(VLItemType type, std::string_view keywords, bool atTopLevel,
                                   fnd::UserInterfaceIdiom idiom);
    // The configured screen of the item; nothing for no item.
    static ui::ViewControllerPtr viewControllerForCatalogItem(const std::shared_ptr<VLItem>& item,
                                                              bool atTopLevel);
};
