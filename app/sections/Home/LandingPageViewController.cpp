/*
 * Builds the landing page's table sections from the inherited folder fetch plus two fetches of its
 * own, and decides when the table must be rebuilt. A special row goes through refresh(), which
 * asks the back end and then runs setupSpecialFetch() whatever the answer, so the row is fed from
 * the store. sections() caches its result and notes in the two empty flags which special rows it
 * left out. setupSpecialFetch() and controllerDidChangeContent() compare those flags with the
 * current fetch, since a row that appears or vanishes changes the sections. Notifications swap the
 * menu item, drop the fetch and take the same path.
 */
#include "Home/LandingPageViewController.h"

#include "API/VLHTTPClient.h"
#include "Home/ContinueWatchingDataSource.h"
#include "Model/ProfileManager.h"
#include "Model/VLAppNotifications.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "ScreenKit/VLFetchedListAdapter.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLNavigationTitleView.h"
#include "foundation/Date.h"
#include "foundation/Locale.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "store/Predicate.h"
#include "ui/BarButtonItem.h"
#include "ui/Transitioning.h"

namespace {

using Landing = LandingPageViewController;

// A fetch that was not made yet counts as 0, the same as one that found nothing, so callers need
// no null check.
std::size_t countOf(const std::shared_ptr<store::FetchedResultsController>& fetch) {
    return fetch ? fetch->fetchedObjects().size() : 0;
}

}  // namespace

// The flags start as true to agree with the null fetches, which count as 0. The state is set
// before the base initialiser runs, so whatever that calls finds no special rows.
void LandingPageViewController::initWithNibName(std::optional<std::string> nibName,
                                                const std::shared_ptr<fnd::Bundle>& bundle) {
    continueWatchingEmpty_ = true;
    watchlistEmpty_ = true;
    continueWatchingFetchedResultsController_.reset();
    continueWatchingItem_.reset();
    watchlistFetchedResultsController_.reset();
    watchlistItem_.reset();
    HorizontalScrollingShelvesTableViewController::initWithNibName(std::move(nibName), bundle);
}

// The getters hand out the fetches as shared pointers, so one may outlive the page. Clearing the
// delegates keeps it from reporting to a destroyed object.
LandingPageViewController::~LandingPageViewController() {
    for (const auto& fetch :
         {continueWatchingFetchedResultsController_, watchlistFetchedResultsController_}) {
        if (fetch) fetch->setDelegate({});
    }
}

// ---- Life cycle ----

void LandingPageViewController::viewDidLoad() {
    std::weak_ptr<Landing> weak = fnd::sharedSelf(this);
    auto& center = fnd::NotificationCenter::defaultCenter();
    keepUntilTearDown(
        center.addObserver(kVLNotificationWatchlistChanged, nullptr, weak,
                           [](Landing& self, const fnd::Notification&) { self.watchlistChanged(); }));
    keepUntilTearDown(
        center.addObserver(kVLRecentlyWatchedUpdated, nullptr, weak,
                           [](Landing& self, const fnd::Notification&) { self.continueWatchingChanged(); }));

    // The menu item is taken over when the page holds none, and any fetch made for another item
    // goes. If the page already holds an item, its existing fetch is run again instead. Either way
    // the refresh that follows asks the back end.
    auto shellWatchlist = VLAppEnvironment::current().watchlistItem();
    if (!watchlistItem_ && shellWatchlist) {
        watchlistItem_ = shellWatchlist;
        watchlistFetchedResultsController_.reset();
    } else if (watchlistFetchedResultsController_) {
        (void)VLFetchedListAdapter::refetch(*watchlistFetchedResultsController_);  // logged
    }
    refreshWatchlist();

    auto shellRecent = VLAppEnvironment::current().recentlyWatchedItem();
    if (!continueWatchingItem_ && shellRecent) {
        continueWatchingItem_ = shellRecent;
        continueWatchingFetchedResultsController_.reset();
    } else if (continueWatchingFetchedResultsController_) {
        (void)VLFetchedListAdapter::refetch(*continueWatchingFetchedResultsController_);  // logged
    }
    refreshContinueWatching();

    HorizontalScrollingShelvesTableViewController::viewDidLoad();
}

// The profile, theme and left button are set after the base setup, so they override what it may
// have set.
void LandingPageViewController::setup() {
    HorizontalScrollingShelvesTableViewController::setup();
    configureForKidsModeIfNeeded();
}

// A page with no parent item counts as not Family. The Family branch returns early, so the profile
// check below runs for other pages alone; those take the adult theme even when the Family profile
// stays active.
void LandingPageViewController::configureForKidsModeIfNeeded() {
    auto folder = navigationParentItem();
    setKidsMode(folder && VLItemClassification::isKidsItem(*folder));
    if (kidsMode()) {
        ProfileManager::setActiveProfile(ProfileType::Kids);
        setTheme(KidsModeTheme::singleton());
        auto image = gfx::Image::named(kHomeButtonImage);
        // Template rendering draws the image's shape in the tint colour, so the icon follows the
        // bar's colours and not its own.
        if (image) image = image->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate);
        auto home = ui::BarButtonItem::createWithImage(image, ui::BarButtonItemStyle::Plain);
        // The page owns the button through its navigation item, so the button gets a weak target;
        // a strong one would keep the page alive in a cycle.
        home->setTarget(fnd::weakSelf(this), &Landing::handleHomeButtonPressed);
        home->setAccessibilityIdentifier("familyHomeButton");
        navigationItem()->setLeftBarButtonItems({home});
        return;
    }
    // Only the way out of the Family section switches a Family profile to the adult one.
    if (ProfileManager::activeProfile() != ProfileType::Kids)
        ProfileManager::setActiveProfile(ProfileType::Adult);
    setTheme(AdultModeTheme::singleton());
}

bool LandingPageViewController::shouldAllowPanning() {
    return !kidsMode();
}

// During a transition the title is measured in the completion block, once the bar has its final
// size. Without a coordinator there is nothing to wait for and it is measured at once.
void LandingPageViewController::viewWillAppear(bool animated) {
    if (auto coordinator = transitionCoordinator()) {
        std::weak_ptr<Landing> weak = fnd::sharedSelf(this);
        coordinator->animateAlongsideTransition(
            nullptr, [weak](const ui::ViewControllerTransitionCoordinatorContext&) {
                if (auto self = weak.lock(); self && self->titleView()) self->titleView()->sizeToFit();
            });
    } else if (titleView()) {
        titleView()->sizeToFit();
    }
    HorizontalScrollingShelvesTableViewController::viewWillAppear(animated);
}

// ---- Sections ----

void LandingPageViewController::addItemToLandingSections(const std::shared_ptr<VLItem>& item,
                                                         Sections& sections) {
    using namespace VLItemClassification;
    // The first matching test wins, so the special kinds are asked before the general isShelf().
    // An item that matches none of them is left off the page.
    if (item->isCarousel())
        sections[Carousel].push_back(item);
    else if (isRecommendedShelf(*item))
        sections[LandingRecommended].push_back(item);
    else if (isAgeRangeShelf(*item))
        sections[AgeRange].push_back(item);
    else if (isShelf(*item))
        sections[LandingOther].push_back(item);
}

// Returns the cached sections, or builds them once and caches them. A build also sets both empty
// flags, which therefore describe the sections last built and not the state of the fetches.
const LandingPageViewController::Sections& LandingPageViewController::sections() {
    if (hasCachedSections()) return HorizontalScrollingShelvesTableViewController::sections();
    // All six sections exist from the start, some perhaps empty, so a LandingSection value is a
    // valid index and section numbers don't shift when a row is missing.
    Sections built(LandingCount);
    if (auto fetch = fetchedResultsController()) {
        for (const auto& object : fetch->fetchedObjects()) {
            if (auto item = std::dynamic_pointer_cast<VLItem>(object)) addItemToLandingSections(item, built);
        }
    }
    // The row needs the menu item, the adult profile and at least one stored item. The flag means
    // "row not shown": with 4 stored items under the Family profile it still stays true.
    watchlistEmpty_ = true;
    if (watchlistItem_ && ProfileManager::activeProfile() == ProfileType::Adult &&
        countOf(watchlistFetchedResultsController_) > 0) {
        watchlistEmpty_ = false;
        built[Watchlist].push_back(watchlistItem_);
    }
    continueWatchingEmpty_ = true;
    // The data source decides what the row can show, so its item list is tested here and not the
    // raw fetch count. A missing fetch is passed as an empty list.
    ContinueWatchingDataSource recent(continueWatchingFetchedResultsController_
                                          ? continueWatchingFetchedResultsController_->fetchedObjects()
                                          : std::vector<std::shared_ptr<store::Object>>{});
    if (continueWatchingItem_ && !recent.items().empty()) {
        continueWatchingEmpty_ = false;
        built[ContinueWatching].push_back(continueWatchingItem_);
    }
    // The return value is a reference, so the local result is moved into the cache first and the
    // base hands out the cached copy.
    setCachedSections(std::move(built));
    return HorizontalScrollingShelvesTableViewController::sections();
}

// ---- The special rows ----

void LandingPageViewController::refreshContinueWatching() {
    refresh(SpecialRow::ContinueWatching);
}

void LandingPageViewController::refreshWatchlist() {
    refresh(SpecialRow::Watchlist);
}

// Does nothing without a menu item. The row and item are captured by value, so the answer sets up
// the row it was asked for, while the weak page pointer lets the page go during the request.
void LandingPageViewController::refresh(SpecialRow row) {
    auto item = row == SpecialRow::Watchlist ? watchlistItem_ : continueWatchingItem_;
    if (!item) return;
    std::weak_ptr<Landing> weak = fnd::sharedSelf(this);
    auto client = VLHTTPClient::sharedClient();
    if (!client) {
        // No back end to ask (before the first discriminator answer): what the store holds shows,
        // as after a failed refresh.
        fnd::dispatchMain([weak, item, row] {
            if (auto self = weak.lock()) self->setupSpecialFetch(row, item);
        });
        return;
    }
    const auto link = item->link();
    // An empty link is sent as no path at all, not as an empty string.
    client->browseToPath(link.empty() ? std::nullopt : std::optional<std::string>(link), std::uint64_t{0},
                         std::uint64_t{30}, std::nullopt, true, true, true,
                         [weak, item, row](fnd::ErrorPtr, std::shared_ptr<fnd::Object>) {
                             // A failed refresh still shows what the store holds for the row.
                             if (auto self = weak.lock()) self->setupSpecialFetch(row, item);
                         });
}

// This and its watch-list twin are entry points for callers. refresh() calls setupSpecialFetch()
// directly, so overriding them does not change what happens after a refresh.
void LandingPageViewController::setupContinueWatchingFetchedResultsControllerWithItem(
    const std::shared_ptr<VLItem>& item) {
    setupSpecialFetch(SpecialRow::ContinueWatching, item);
}

void LandingPageViewController::setupWatchlistFetchedResultsControllerWithItem(
    const std::shared_ptr<VLItem>& item) {
    setupSpecialFetch(SpecialRow::Watchlist, item);
}

// Replaces the row's fetch with one for the given item, then updates the table as little as
// possible. Without an item, a store service or a main context it returns early and the previous
// fetch stays in place.
void LandingPageViewController::setupSpecialFetch(SpecialRow row, const std::shared_ptr<VLItem>& item) {
    if (!item) return;
    using store::Key;
    auto languages = fnd::Locale::preferredLanguages();
    const std::string language = languages.empty() ? std::string(kFallbackLanguage) : languages.front();
    // The current time is read once, when the predicate is built. Running the same fetch again
    // keeps that old cut-off; a new fetch is needed to move it.
    auto predicate = Key("channel.guid") == item->guid() && Key("channel.ttlExpiration") > fnd::Date::now() &&
                     Key("channel.userLanguage") == language;
    if (row == SpecialRow::Watchlist) predicate = predicate && Key(VLItemAttributes::isInWatchlist) > 0;
    predicate = predicate && VLItemClassification::filterPredicate();

    auto service = VLCoreDataService::registeredService();
    if (!service || !service->mainContext()) return;
    auto fetch = VLItem::fetchedResultsController(service->mainContext(), "", predicate,
                                                  {{VLItemAttributes::isNotCarouselItem, true},
                                                   {VLItemAttributes::indexInChannel, true},
                                                   {VLItemAttributes::category, true}});
    auto& slot = row == SpecialRow::Watchlist ? watchlistFetchedResultsController_
                                              : continueWatchingFetchedResultsController_;
    // The old fetch is detached before it is replaced. controllerDidChangeContent() knows the
    // special fetches by address, so a late change from a replaced one would pass for a change of
    // the page's main fetch.
    if (slot) slot->setDelegate({});
    fetch->setDelegate(fnd::sharedSelf(this));
    (void)VLFetchedListAdapter::refetch(*fetch);  // logged; the row shows what the fetch holds
    slot = fetch;

    auto table = tableView();
    const std::size_t count = countOf(slot);
    const bool empty = row == SpecialRow::Watchlist ? watchlistEmpty_ : continueWatchingEmpty_;
    // A mismatch means the row must appear or vanish. With 3 items and the flag true, false !=
    // true clears the cache and reloads the table; with 3 items and the flag false, the existing
    // row alone is reloaded. With 0 items and the flag true nothing happens.
    if ((count == 0) != empty) {
        clearSections();
        reloadTable();
    } else if (count > 0 && table) {
        const std::size_t section = row == SpecialRow::Watchlist ? Watchlist : ContinueWatching;
        // The table may not have loaded this row yet, so it is asked first. For Watchlist, section
        // 5, it must report at least six sections and a row in that one.
        if (table->numberOfSections() > section && table->numberOfRowsInSection(section) > 0)
            table->reloadRowsAtIndexPaths({ui::IndexPath::forRow(0, section)},
                                          ui::TableViewRowAnimation::Automatic);
    }
}

// A special fetch is passed to the base when its row must appear or vanish. If the flag is true
// and items now exist, true == true forwards the change; if the flag is false and items remain, it
// is dropped. Changes from other fetches go straight to the base.
void LandingPageViewController::controllerDidChangeContent(store::FetchedResultsController& controller) {
    if (&controller == continueWatchingFetchedResultsController_.get()) {
        const bool has = countOf(continueWatchingFetchedResultsController_) > 0;
        if (continueWatchingEmpty_ == has)
            HorizontalScrollingShelvesTableViewController::controllerDidChangeContent(controller);
        return;
    }
    if (&controller == watchlistFetchedResultsController_.get()) {
        const bool has = countOf(watchlistFetchedResultsController_) > 0;
        if (watchlistEmpty_ == has)
            HorizontalScrollingShelvesTableViewController::controllerDidChangeContent(controller);
        return;
    }
    HorizontalScrollingShelvesTableViewController::controllerDidChangeContent(controller);
}

// The old fetch filters on the old item's guid, so it is detached and dropped before the refresh
// builds one for the new item.
void LandingPageViewController::watchlistChanged() {
    watchlistItem_ = VLAppEnvironment::current().watchlistItem();
    if (watchlistFetchedResultsController_) watchlistFetchedResultsController_->setDelegate({});
    watchlistFetchedResultsController_.reset();
    refreshWatchlist();
}

void LandingPageViewController::continueWatchingChanged() {
    continueWatchingItem_ = VLAppEnvironment::current().recentlyWatchedItem();
    if (continueWatchingFetchedResultsController_) continueWatchingFetchedResultsController_->setDelegate({});
    continueWatchingFetchedResultsController_.reset();
    refreshContinueWatching();
}

void LandingPageViewController::viewWillTransitionToSize(
    gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) {
    HorizontalScrollingShelvesTableViewController::viewWillTransitionToSize(size, coordinator);
    if (!coordinator) return;
    std::weak_ptr<Landing> weak = fnd::sharedSelf(this);
    // The two special rows are reloaded after the size change, so that their cells are made for
    // the new width. The flags are read at that point, because a row may have come or gone during
    // the animation.
    coordinator->animateAlongsideTransition(
        nullptr, [weak](const ui::ViewControllerTransitionCoordinatorContext&) {
            auto self = weak.lock();
            if (!self || !self->tableView()) return;
            std::vector<ui::IndexPath> rows;
            if (!self->watchlistEmpty_) rows.push_back(ui::IndexPath::forRow(0, Watchlist));
            if (!self->continueWatchingEmpty_) rows.push_back(ui::IndexPath::forRow(0, ContinueWatching));
            if (!rows.empty())
                self->tableView()->reloadRowsAtIndexPaths(rows, ui::TableViewRowAnimation::Automatic);
        });
}

// ---- The way out of the Family section ----

void LandingPageViewController::handleHomeButtonPressed() {
    // The loading state lasts until the settings arrive and is ended before either handler runs.
    // An error takes precedence over a configuration; if both are missing, the page just leaves
    // the loading state.
    setLoadingStatus(MTLoadingStatus::Loading);
    std::weak_ptr<Landing> weak = fnd::sharedSelf(this);
    ProfileManager::getKidsModeConfiguration(
        [weak](std::shared_ptr<KidsModeConfiguration> configuration, fnd::ErrorPtr error) {
            // The settings may be read on a background queue; the page acts on the main one.
            fnd::dispatchMain([weak, configuration, error] {
                auto self = weak.lock();
                if (!self) return;
                self->setLoadingStatus(MTLoadingStatus::Loaded);
                if (error)
                    self->handleGetKidsModeConfigurationError(error);
                else if (configuration)
                    self->handleGetKidsModeConfiguration(*configuration);
            });
        });
}
