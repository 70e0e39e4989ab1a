/*
 * Builds a folder's page as a table whose items are grouped into a hero, recommended shelves and
 * other shelves. A finished load makes a new fetch and store changes report through it; either way
 * the cached groups are dropped and the next table callback sorts the fetched items again, so
 * clearing must come before reloading. Each strip's place is remembered by guid while its row is
 * away. Scrolling and rotation drive the hero, and drags, rotations and drawer pans stop and
 * restart the carousel's timer. The last methods lead out of the Family section through the PIN
 * screens.
 */
#include "Home/HorizontalScrollingShelvesTableViewController.h"

#include <algorithm>

#include "GoogleCast/VLCastManager.h"
#include "Home/FullImageHeaderView.h"
#include "Home/FullImageTableViewCell.h"
#include "Home/HeroContainerCell.h"
#include "Home/RecommendedShelfHeaderView.h"
#include "Home/ScrollingShelfCell.h"
#include "Home/VLHomeCarousel.h"
#include "KidsMode/KidsModeExitViewController.h"
#include "KidsMode/KidsModePrimerViewController.h"
#include "KidsMode/PINScreenNavigationController.h"
#include "KidsMode/UIAlertController+vantorlumeno.h"
#include "Model/ProfileManager.h"
#include "Model/VLAppNotifications.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "ScreenKit/VLFetchedListAdapter.h"
#include "Theme/KidsModeTheme.h"
#include "Theme/Theme.h"
#include "Utilities/NSLocale+VTLM.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/Dismissible.h"
#include "Views/SimpleTransitioningDelegate.h"
#include "Views/VLNavigationTitleView.h"
#include "foundation/Date.h"
#include "foundation/RunLoop.h"
#include "store/Predicate.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/CollectionView.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/Transitioning.h"

namespace {

using Page = HorizontalScrollingShelvesTableViewController;

// The table filling the page; shared by the nib and a page made without it.
std::shared_ptr<ui::TableView> addTable(ui::View& root) {
    // The mask lets the table follow the root's size, so these bounds need only fit at the moment
    // of creation.
    auto table = ui::TableView::create(root.bounds());
    table->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
    table->setAccessibilityIdentifier("shelvesTable");
    table->setShowsVerticalScrollIndicator(false);
    root.addSubview(table);
    return table;
}

// The gap under a hero row.
double heroFooterHeight() {
    return VLAppEnvironment::current().isPad() ? 40 : 20;
}

}  // namespace

const ui::IndexPath& HorizontalScrollingShelvesTableViewController::heroIndexPath() {
    static const ui::IndexPath path = ui::IndexPath::forRow(0, 0);
    return path;
}

void HorizontalScrollingShelvesTableViewController::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>& owner) {
        auto root = ui::View::createFromNib<ui::View>();
        root->setFrame({0, 0, 320, 568});
        root->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
        auto table = addTable(*root);
        // The owner is the page being loaded and receives its table here. setupTableView adds one
        // itself when this has not happened.
        if (auto page = std::dynamic_pointer_cast<HorizontalScrollingShelvesTableViewController>(owner))
            page->setTableView(table);
        root->awakeFromNib();
        return std::static_pointer_cast<ui::View>(root);
    });
    // The rows, the tiles, the hero header and the recommended header.
    FullImageHeaderView::registerNib();
    FullImageTableViewCell::registerNib();
    HorizontalScrollingShelfTableViewCell::registerNib();
    ScrollingShelfCell::registerNib();
    AgeRangeScrollingShelfCell::registerNib();
    RecommendedShelfHeaderView::registerNib();
}

void HorizontalScrollingShelvesTableViewController::initWithNibName(
    std::optional<std::string> nibName, const std::shared_ptr<fnd::Bundle>& bundle) {
    // The fields are set before the base initialiser runs, so that whatever it calls on the page
    // finds them ready.
    carouselViewController_ = VLHomeCarousel::create();
    fullImageHeaderView_.reset();
    heroContainerCell_.reset();
    popupSimpleTransitioningDelegate_ = std::make_shared<SimpleTransitioningDelegate>();
    newOrientation_.reset();
    kidsMode_ = false;
    shelfScrollOffsetDict_.clear();
    sections_.reset();
    VLBrowsingViewController::initWithNibName(std::move(nibName), bundle);
}

HorizontalScrollingShelvesTableViewController::~HorizontalScrollingShelvesTableViewController() {
    // Stops the timer so that it does not run on for a page that is gone.
    if (auto* hosted = carousel()) hosted->invalidateIdleTimer();
}

VLHomeCarousel* HorizontalScrollingShelvesTableViewController::carousel() const {
    // Null when no controller is held or it is of another class; the timer and rotation steps are
    // then skipped.
    return dynamic_cast<VLHomeCarousel*>(carouselViewController_.get());
}

// ---- Life cycle ----

void HorizontalScrollingShelvesTableViewController::viewDidLoad() {
    VLBrowsingViewController::viewDidLoad();
    setup();
}

void HorizontalScrollingShelvesTableViewController::setup() {
    setCanShowCastBar(true);
    if (auto* hosted = carousel()) hosted->setTheme(theme());
    setupFullImageHeaderView();
    setupTableView();
    if (navigationController()) showSearchButton();
}

void HorizontalScrollingShelvesTableViewController::setupFullImageHeaderView() {
    // One header serves the page for as long as it lives. The hero cell holds its hosted view
    // weakly, so this field keeps the header alive. If the nib yields another kind of view the
    // field is null, and cellForRowAtIndexPath falls back to a plain cell.
    fullImageHeaderView_ = std::dynamic_pointer_cast<FullImageHeaderView>(
        ui::Nib::instantiate(FullImageHeaderView::kNibName, shared_from_this()));
}

void HorizontalScrollingShelvesTableViewController::setupTableView() {
    if (!tableView_) tableView_ = addTable(*view());
    auto self = fnd::sharedSelf(this);
    tableView_->setDelegate(self);
    tableView_->setDataSource(self);
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // The row, header and footer callbacks dequeue by the identifiers registered here, so a new
    // kind of row has to be added here first.
    tableView_->registerNib(FullImageTableViewCell::kNibName, FullImageTableViewCell::kNibName);
    tableView_->registerClass<HeroContainerCell>(HeroContainerCell::kReuseIdentifier);
    tableView_->registerNib(HorizontalScrollingShelfTableViewCell::kNibName,
                            HorizontalScrollingShelfTableViewCell::kNibName);
    tableView_->registerNibForHeaderFooterView(RecommendedShelfHeaderView::kNibName,
                                               RecommendedShelfHeaderView::kNibName);
    tableView_->registerClassForHeaderFooterView<ui::TableViewHeaderFooterView>(kPlainFooterIdentifier);
}

void HorizontalScrollingShelvesTableViewController::viewWillAppear(bool animated) {
    VLBrowsingViewController::viewWillAppear(animated);
    if (theme() && tableView_) theme()->applyToView(*tableView_, ThemeViewType::Default);
    // The hero's fade depends on the orientation. It is read again at each appearance, and
    // willRotateToInterfaceOrientation keeps it current in between.
    newOrientation_ = ui::Application::shared().statusBarOrientation();
    clearSections();
    reloadTable();
    // One observation, however often the page appears: a sign-in reloads the folder once.
    std::weak_ptr<Page> weak = fnd::sharedSelf(this);
    loginObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationLogIn, nullptr, weak,
        [](Page& self, const fnd::Notification&) { self.onLoginSuccess(); });
}

void HorizontalScrollingShelvesTableViewController::viewDidAppear(bool animated) {
    VLBrowsingViewController::viewDidAppear(animated);
    if (auto* hosted = carousel(); hosted && theme()) hosted->apply(*theme());
}

void HorizontalScrollingShelvesTableViewController::applyTheming() {
    VLBrowsingViewController::applyTheming();
    if (!theme()) return;
    if (auto navigation = navigationController(); navigation && navigation->navigationBar())
        theme()->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Default);
    if (titleView()) theme()->applyToNavigationTitleView(*titleView(), ThemeNavigationBarType::Default);
}

bool HorizontalScrollingShelvesTableViewController::loadSuccess(const std::shared_ptr<fnd::Object>& result) {
    // The base class judges the answer and its verdict is returned unchanged. The fetch is rebuilt
    // either way, so the page shows what the store holds even after an unusable answer.
    bool usable = VLBrowsingViewController::loadSuccess(result);
    setupFetchedResultsController();
    return usable;
}

void HorizontalScrollingShelvesTableViewController::setupFetchedResultsController() {
    // The cached groups hold items of the fetch about to be replaced.
    clearSections();
    auto service = VLCoreDataService::registeredService();
    auto folder = navigationParentItem();
    // Without a store context the previous fetch stays in place, and the reload at the end builds
    // the groups from it.
    if (service && service->mainContext()) {
        using store::Key;
        // The folder's own guid: its children are the items of the channel it names.
        auto predicate = Key("channel.guid") == (folder ? folder->guid() : std::string()) &&
                         Key("channel.ttlExpiration") > fnd::Date::now() &&
                         Key("channel.userLanguage") == VTLM::system_preferredLanguageString();
        // The sort keys are the carousel flag, then the index, then the category, and sections()
        // keeps that order inside each group. The fetch's own grouping by category plays no part
        // in the table's sections.
        auto fetch =
            VLItem::fetchedResultsController(service->mainContext(), VLItemAttributes::category, predicate,
                                             {{VLItemAttributes::isNotCarouselItem, true},
                                              {VLItemAttributes::indexInChannel, true},
                                              {VLItemAttributes::category, true}});
        // controllerDidChangeContent acts for whichever controller calls it, without comparing, so
        // the old fetch has to be silenced here.
        if (auto old = fetchedResultsController()) old->setDelegate({});
        fetch->setDelegate(fnd::sharedSelf(this));
        // A failed fetch is logged and shows what the controller holds; nothing is reported to the user.
        (void)VLFetchedListAdapter::refetch(*fetch);
        setFetchedResultsController(fetch);
    }
    reloadTable();
}

void HorizontalScrollingShelvesTableViewController::controllerDidChangeContent(
    store::FetchedResultsController&) {
    // The reload reads sections() again. With the cache still filled the table would show the
    // items from before the change.
    clearSections();
    reloadTable();
}

void HorizontalScrollingShelvesTableViewController::onLoginSuccess() {
    clearSections();
    reloadContent(true);
}

// ---- Sections ----

void HorizontalScrollingShelvesTableViewController::addItemToSections(const std::shared_ptr<VLItem>& item,
                                                                      Sections& sections) {
    using namespace VLItemClassification;
    // The first match wins, so the order matters: an item that is both recommended and a shelf
    // goes to the recommended group. An item that matches none of the tests gets no row.
    if (item->isCarousel())
        sections[Hero].push_back(item);
    else if (isRecommendedShelf(*item))
        sections[Recommended].push_back(item);
    else if (isShelf(*item))
        sections[Other].push_back(item);
}

const HorizontalScrollingShelvesTableViewController::Sections&
HorizontalScrollingShelvesTableViewController::sections() {
    // Built on first use and kept until clearSections, so the table callbacks of one reload all
    // count and look up in the same groups. The returned reference must not be held across a
    // clear.
    if (sections_) return *sections_;
    // Each section has its slot even when it is empty, so the section constants can serve as
    // indexes and the section numbers do not shift.
    Sections built(Count);
    if (auto fetch = fetchedResultsController()) {
        for (const auto& object : fetch->fetchedObjects()) {
            if (auto item = std::dynamic_pointer_cast<VLItem>(object)) addItemToSections(item, built);
        }
    }
    // A folder without a carousel item is its own hero. Other methods recognise this row by
    // comparing its item with navigationParentItem(), so the same object has to be stored here,
    // not a copy.
    if (built[Hero].empty() && navigationParentItem()) built[Hero].push_back(navigationParentItem());
    sections_ = std::move(built);
    return *sections_;
}

std::shared_ptr<ui::ScrollView> HorizontalScrollingShelvesTableViewController::castAdjustScrollView() {
    return tableView_;
}

std::shared_ptr<VLItem> HorizontalScrollingShelvesTableViewController::itemAtIndexPath(
    const ui::IndexPath& indexPath) {
    const auto& all = sections();
    // A path outside the groups gives null rather than failing. The header and footer callbacks
    // rely on this when they ask for row 0 of a section that may be empty.
    if (indexPath.section >= all.size() || indexPath.row >= all[indexPath.section].size()) return nullptr;
    return all[indexPath.section][indexPath.row];
}

// ---- Rows ----

std::size_t HorizontalScrollingShelvesTableViewController::numberOfSectionsInTableView(ui::TableView&) {
    return sections().size();
}

std::size_t HorizontalScrollingShelvesTableViewController::numberOfRowsInSection(ui::TableView&,
                                                                                 std::size_t section) {
    const auto& all = sections();
    return section < all.size() ? all[section].size() : 0;
}

void HorizontalScrollingShelvesTableViewController::hostCarouselWithItem(
    const std::shared_ptr<VLItem>& item) {
    auto* hosted = carousel();
    // Takes effect once: when the carousel has its item, a hero cell made later only hosts the
    // view again and the parent link is left alone.
    if (!hosted || hosted->carouselItem() || !item) return;
    hosted->setCarouselItem(item);
    hosted->setHorizontalScrollingShelvesTableViewController(fnd::sharedSelf(this));
    addChildViewController(carouselViewController_);
    carouselViewController_->didMoveToParentViewController(shared_from_this());
    // The carousel's view reaches the window inside a hero cell, after the page has appeared: it
    // appears with it then (its feed loads and its timer starts on appearance).
    std::weak_ptr<Page> weak = fnd::sharedSelf(this);
    fnd::dispatchMain([weak] {
        auto self = weak.lock();
        if (!self || !self->isVisible() || !self->carouselViewController_) return;
        auto& hosted = self->carouselViewController_;
        // Tested when the block runs, not when it is posted. By then the carousel may have left
        // this page or have appeared in some other way, and its appearance must not be reported a
        // second time.
        if (hosted->parentViewController().get() != self.get() || hosted->isVisible()) return;
        if (!hosted->isViewLoaded() || !hosted->view()->window()) return;
        hosted->beginAppearanceTransition(true, false);
        hosted->endAppearanceTransition();
    });
}

std::shared_ptr<ui::TableViewCell> HorizontalScrollingShelvesTableViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto item = itemAtIndexPath(indexPath);
    // The table needs a cell even for a row the groups do not have, so it gets a hero cell that
    // has not been configured; heightForRowAtIndexPath gives such a row no height.
    if (!item)
        return tableView.dequeueReusableCellWithIdentifier(HeroContainerCell::kReuseIdentifier, indexPath);
    if (indexPath.section != Hero) {
        if (VLItemClassification::isShelf(*item)) {
            auto row = tableView.dequeueReusableCell<HorizontalScrollingShelfTableViewCell>(
                HorizontalScrollingShelfTableViewCell::kNibName, indexPath);
            // The theme goes in before the item, because configuring can reload the strip at once
            // and its tiles are styled with the theme the row holds at that point.
            row->apply(theme());
            // There are two ways to have no place: the shelf has not been seen yet, or its strip
            // was finite and an empty value was stored. Both start at rest.
            auto remembered = shelfScrollOffsetDict_.find(item->guid());
            row->configureWithShelfItem(
                item, remembered == shelfScrollOffsetDict_.end() ? std::nullopt : remembered->second);
            row->setDelegate(fnd::sharedSelf(this));
            return row;
        }
        auto row = tableView.dequeueReusableCell<FullImageTableViewCell>(FullImageTableViewCell::kNibName,
                                                                         indexPath);
        if (theme()) row->apply(*theme());
        row->configureWithItem(item);
        return row;
    }

    auto hero =
        tableView.dequeueReusableCell<HeroContainerCell>(HeroContainerCell::kReuseIdentifier, indexPath);
    if (item->isCarousel() && carouselViewController_) {
        hostCarouselWithItem(item);
        hero->configureWithView(carouselViewController_->view());
        // The pager may have been laid out for a different size, so its layout and tiles are made
        // again once its view sits in the cell.
        if (auto pager = carousel()->collectionView()) {
            pager->collectionViewLayout()->invalidateLayout();
            pager->reloadData();
        }
    } else {
        if (!fullImageHeaderView_)
            return ui::TableViewCell::create(ui::TableViewCellStyle::Default, "UITableViewCell");
        if (theme()) fullImageHeaderView_->apply(*theme());
        fullImageHeaderView_->bind(item);
        hero->configureWithView(fullImageHeaderView_);
    }
    // Kept so that scrollViewDidScroll can reach the hero without asking the table for the cell.
    heroContainerCell_ = hero;
    hero->setBackgroundColor(gfx::Color::clear());
    // The hero can come back while the table is already scrolled, so its shift and fade are set
    // now instead of at the next scroll event.
    hero->updateForOffset(tableView.contentOffset().y + tableView.contentInset().top, newOrientation_);
    return hero;
}

std::optional<double> HorizontalScrollingShelvesTableViewController::heightForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto item = itemAtIndexPath(indexPath);
    const double width = tableView.bounds().width();
    if (!item) return 0.0;
    // The parent item is tested before the shelf test, because a folder shown as its own hero
    // needs the hero's height even if it is classed as a shelf.
    if (item->isCarousel() || item == navigationParentItem()) return width * kHeroAspect;
    if (VLItemClassification::isShelf(*item))
        return HorizontalScrollingShelfTableViewCell::heightForShelfItem(*item);
    return fullImageRowHeight(width);
}

std::shared_ptr<ui::View> HorizontalScrollingShelvesTableViewController::viewForHeaderInSection(
    ui::TableView& tableView, std::size_t section) {
    auto first = itemAtIndexPath(ui::IndexPath::forRow(0, section));
    // The first row decides for the whole section. Only a recommended section has a header, and
    // that header carries the title which the shelf row itself leaves blank.
    if (!first || !VLItemClassification::isRecommendedShelf(*first)) return nullptr;
    auto header = std::dynamic_pointer_cast<RecommendedShelfHeaderView>(
        tableView.dequeueReusableHeaderFooterViewWithIdentifier(RecommendedShelfHeaderView::kNibName));
    if (!header) return nullptr;
    if (theme()) header->apply(*theme());
    header->bind(first);
    return header;
}

std::optional<double> HorizontalScrollingShelvesTableViewController::heightForHeaderInSection(
    ui::TableView& tableView, std::size_t section) {
    auto first = itemAtIndexPath(ui::IndexPath::forRow(0, section));
    if (!first || !VLItemClassification::isRecommendedShelf(*first)) return 0.0;
    // Measured on a header from the table's reuse pool, bound and styled as it will show.
    auto header = std::dynamic_pointer_cast<RecommendedShelfHeaderView>(
        tableView.dequeueReusableHeaderFooterViewWithIdentifier(RecommendedShelfHeaderView::kNibName));
    if (!header) return 0.0;
    header->bind(first);
    if (theme()) header->apply(*theme());
    // The labels wrap at the page's width less 16, which is 304 on a page 320 wide. Without a
    // wrapping width, long text would be measured as one line and the header would come out too
    // low.
    const double wrap = view()->bounds().width() - 16;
    header->titleLabel()->setPreferredMaxLayoutWidth(wrap);
    header->subtitleLabel()->setPreferredMaxLayoutWidth(wrap);
    return header->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize).height;
}

std::shared_ptr<ui::View> HorizontalScrollingShelvesTableViewController::viewForFooterInSection(
    ui::TableView& tableView, std::size_t section) {
    auto first = itemAtIndexPath(ui::IndexPath::forRow(0, section));
    // Only the hero's section has a footer, an empty band that makes the gap below it.
    // heightForFooterInSection repeats this test, and the two have to agree.
    if (!first || !(first->isCarousel() || first == navigationParentItem())) return nullptr;
    auto footer = tableView.dequeueReusableHeaderFooterViewWithIdentifier(kPlainFooterIdentifier);
    if (!footer) return nullptr;
    footer->contentView()->setBackgroundColor(gfx::Color::clear());
    if (theme()) theme()->applyToView(*footer->contentView(), ThemeViewType::Default);
    return footer;
}

std::optional<double> HorizontalScrollingShelvesTableViewController::heightForFooterInSection(
    ui::TableView&, std::size_t section) {
    auto first = itemAtIndexPath(ui::IndexPath::forRow(0, section));
    if (!first || !(first->isCarousel() || first == navigationParentItem())) return 0.0;
    return heroFooterHeight();
}

// ---- Selection ----

void HorizontalScrollingShelvesTableViewController::itemSelected(const std::shared_ptr<VLItem>& item) {
    // An empty source is treated like an absent one, so the navigation is given a usable name in
    // both cases.
    const auto& source = navigationSource();
    navigateToCatalogItem(item, source && !source->empty() ? *source : std::string("Home"), nullptr);
}

void HorizontalScrollingShelvesTableViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                            const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto item = itemAtIndexPath(indexPath);
    // The folder's own hero leads nowhere, since the page it would open is the one already
    // showing.
    if (!item || (indexPath == heroIndexPath() && item == navigationParentItem())) return;
    itemSelected(item);
}

bool HorizontalScrollingShelvesTableViewController::shouldHighlightRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    auto item = itemAtIndexPath(indexPath);
    if (indexPath == heroIndexPath() && item && item == navigationParentItem()) return false;
    if (!item) return false;
    if (item->isCarousel() || item == navigationParentItem()) return true;
    // A shelf row gives no feedback as a whole because its tiles take the taps one by one. A
    // full-image row is a single target and does highlight.
    return !VLItemClassification::isShelf(*item);
}

void HorizontalScrollingShelvesTableViewController::didEndDisplayingCell(
    ui::TableView&, const std::shared_ptr<ui::TableViewCell>& cell, const ui::IndexPath& indexPath) {
    auto row = std::dynamic_pointer_cast<HorizontalScrollingShelfTableViewCell>(cell);
    // The row still holds the shelf it was showing, so the place is filed under the right guid;
    // this has to happen before the cell is configured for another shelf. A finite strip stores an
    // empty value, which also replaces an older place.
    if (row && row->shelfItem())
        shelfScrollOffsetDict_[row->shelfItem()->guid()] = row->currentScrollOffset();
    if (row) row->stopPictureDownloads();
}

void HorizontalScrollingShelvesTableViewController::reloadTable() {
    if (!tableView_) return;
    // A reload lets every row go without saying so: the strips' places are kept first. The rows on
    // screen are read as they are (asking the table for them would fill them from the new sections).
    for (const auto& view : tableView_->subviews()) {
        auto row = std::dynamic_pointer_cast<HorizontalScrollingShelfTableViewCell>(view);
        if (row && row->shelfItem())
            shelfScrollOffsetDict_[row->shelfItem()->guid()] = row->currentScrollOffset();
    }
    tableView_->reloadData();
}

// ---- Scrolling ----

void HorizontalScrollingShelvesTableViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (!tableView_ || &scrollView != tableView_.get()) return;
    auto visible = tableView_->indexPathsForVisibleRows();
    // Nothing needs moving once the hero row has left the screen, as cellForRowAtIndexPath sets it
    // up for the current offset when it returns.
    if (std::find(visible.begin(), visible.end(), heroIndexPath()) == visible.end()) return;
    // With a top inset of 64 the content offset at rest is -64 and the sum is 0. Pulled down by 30
    // more, the sum is -30: the hero cell is given 0, while the carousel or the header gets the
    // -30 as it is.
    const double offset = scrollView.contentOffset().y + scrollView.contentInset().top;
    if (auto hero = heroContainerCell()) hero->updateForOffset(offset > 0 ? offset : 0, newOrientation_);
    auto first = itemAtIndexPath(heroIndexPath());
    if (first && first->isCarousel()) {
        if (auto* hosted = carousel()) hosted->updateVisibleCellsForOffset(offset);
    } else if (fullImageHeaderView_) {
        fullImageHeaderView_->updateForOffset(offset);
    }
}

void HorizontalScrollingShelvesTableViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    // The timer stays off from the start of a drag until the table comes to rest, so the carousel
    // does not move on during the gesture.
    if (auto* hosted = carousel()) hosted->invalidateIdleTimer();
}

void HorizontalScrollingShelvesTableViewController::scrollViewDidEndDragging(ui::ScrollView&,
                                                                             bool willDecelerate) {
    // A table that is still gliding is left to scrollViewDidEndDecelerating, so the timer starts
    // only after the movement.
    if (!willDecelerate) restartCarouselUnlessPulledDown();
}

void HorizontalScrollingShelvesTableViewController::scrollViewDidEndDecelerating(ui::ScrollView&) {
    restartCarouselUnlessPulledDown();
}

void HorizontalScrollingShelvesTableViewController::restartCarouselUnlessPulledDown() {
    auto* hosted = carousel();
    if (!hosted) return;
    // The offset without the inset: a deep pull-down leaves the carousel still until the next drag ends.
    if (tableView_ && tableView_->contentOffset().y < kCarouselRestartOffsetLimit) return;
    hosted->startIdleTimer();
}

// ---- Drawer and rotations ----

void HorizontalScrollingShelvesTableViewController::stackViewControllerWillBeginPanning(
    ui::DrawerController&) {
    if (auto* hosted = carousel()) hosted->invalidateIdleTimer();
}

void HorizontalScrollingShelvesTableViewController::stackViewControllerDidEndPanning(ui::DrawerController&) {
    if (auto* hosted = carousel()) hosted->startIdleTimer();
}

void HorizontalScrollingShelvesTableViewController::willRotateToInterfaceOrientation(
    fnd::InterfaceOrientation orientation, double duration) {
    VLBrowsingViewController::willRotateToInterfaceOrientation(orientation, duration);
    // Recorded before the turn is made, so hero updates that arrive during it already use the new
    // orientation's fade threshold.
    newOrientation_ = orientation;
    if (auto* hosted = carousel()) {
        // The pager's layout depends on the width, so it is invalidated here and the timer waits
        // for finishRotation.
        hosted->invalidateIdleTimer();
        if (auto pager = hosted->collectionView()) pager->collectionViewLayout()->invalidateLayout();
    }
}

void HorizontalScrollingShelvesTableViewController::didRotateFromInterfaceOrientation(
    fnd::InterfaceOrientation fromOrientation) {
    VLBrowsingViewController::didRotateFromInterfaceOrientation(fromOrientation);
    finishRotation();
}

void HorizontalScrollingShelvesTableViewController::finishRotation() {
    // Both the orientation callbacks and the size transition end here, so it may run more than
    // once for a single turn. A step that must happen exactly once does not belong in it.
    restartCarouselUnlessPulledDown();
    if (auto* hosted = carousel()) {
        if (auto pager = hosted->collectionView()) pager->reloadData();
    }
    // Takes the place of a scroll event: the width and orientation may have changed the hero's
    // shift and fade although the table's offset has not moved.
    if (tableView_) scrollViewDidScroll(*tableView_);
}

void HorizontalScrollingShelvesTableViewController::viewWillTransitionToSize(
    gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) {
    VLBrowsingViewController::viewWillTransitionToSize(size, coordinator);
    if (auto* hosted = carousel()) {
        hosted->invalidateIdleTimer();
        if (auto pager = hosted->collectionView()) pager->collectionViewLayout()->invalidateLayout();
    }
    if (!coordinator) return;
    std::weak_ptr<Page> weak = fnd::sharedSelf(this);
    // finishRotation is passed as the completion and not as the animation, so the pager reloads at
    // its final size. The page is held weakly because it may go before the transition ends.
    coordinator->animateAlongsideTransition(nullptr,
                                            [weak](const ui::ViewControllerTransitionCoordinatorContext&) {
                                                if (auto self = weak.lock()) self->finishRotation();
                                            });
}

void HorizontalScrollingShelvesTableViewController::tearDown() {
    if (auto* hosted = carousel()) {
        hosted->invalidateIdleTimer();
        // The carousel becomes a child only in hostCarouselWithItem, so a page that has not shown
        // one has no parent link to undo.
        if (carouselViewController_->parentViewController().get() == this) {
            carouselViewController_->willMoveToParentViewController(nullptr);
            carouselViewController_->removeFromParentViewController();
        }
    }
    // The observation ends before the base class tears down, so that a sign-in cannot reload a
    // page being taken apart.
    loginObserver_ = {};
    VLBrowsingViewController::tearDown();
}

// ---- Leaving the Family section ----

void HorizontalScrollingShelvesTableViewController::endCasting() {
    if (auto cast = VLAppEnvironment::current().castManager()) cast->disconnectFromDevice(true);
}

void HorizontalScrollingShelvesTableViewController::handleGetKidsModeConfiguration(
    const KidsModeConfiguration& configuration) {
    // There are three ways on: a configuration that ignores the PIN leaves at once, a stored PIN
    // has to be entered, and a missing or empty PIN leads to the screens for setting one. An
    // absent ignore value counts as false.
    if (configuration.kidsModeIgnore().value_or(false)) {
        endCasting();
        // Leaving without a PIN is leaving all the same: the home page opens in the adult profile.
        ProfileManager::setActiveProfile(ProfileType::Adult);
        std::weak_ptr<Page> weak = fnd::sharedSelf(this);
        // The profile is already switched when this block runs, so home opens for the adult. If
        // the page has gone by then, nothing is opened.
        fnd::dispatchMain([weak] {
            if (auto self = weak.lock()) self->navigateHome();
        });
        return;
    }
    if (configuration.kidsModePIN() && !configuration.kidsModePIN()->empty())
        presentPINExitViewController();
    else
        presentSetPINViewController();
}

void HorizontalScrollingShelvesTableViewController::handleGetKidsModeConfigurationError(
    const fnd::ErrorPtr& error) {
    auto alert = VantorLumeno::alertControllerWithPINConfigurationError(error);
    std::weak_ptr<Page> weak = fnd::sharedSelf(this);
    fnd::dispatchMain([weak, alert] {
        if (auto self = weak.lock()) self->presentViewController(alert, true);
    });
}

void HorizontalScrollingShelvesTableViewController::presentPINExitViewController() {
    // The page is passed as the delegate, so the outcome comes back through
    // didSucceedWithViewController or didCancelWithViewController.
    auto exit = KidsModeExitViewController::buildWithTheme(KidsModeTheme::singleton(), fnd::sharedSelf(this));
    presentFamilyScreen(ui::NavigationController::create<PINScreenNavigationController>(exit));
}

void HorizontalScrollingShelvesTableViewController::presentSetPINViewController() {
    auto primer =
        KidsModePrimerViewController::buildWithTheme(KidsModeTheme::singleton(), fnd::sharedSelf(this));
    presentFamilyScreen(ui::NavigationController::create(primer));
}

void HorizontalScrollingShelvesTableViewController::presentFamilyScreen(
    const std::shared_ptr<ui::NavigationController>& navigation) {
    if (VLAppEnvironment::current().isPad()) {
        // On a tablet the screen is a pop-up, and its style, delegates and presentation controller
        // have to be in place before it is presented below. The page has one transitioning
        // delegate for all its pop-ups, so each new one replaces the last presentation controller
        // in it. On a phone the screen is presented without any of this.
        auto popUp =
            PopUpPresentationController::create(navigation, shared_from_this(), ObscuringEffect::Dim);
        popUp->setDismissDelegate(fnd::sharedSelf(this));
        navigation->setDelegate(popUp);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
        navigation->setTransitioningDelegate(popupSimpleTransitioningDelegate_);
        popupSimpleTransitioningDelegate_->setPresentationController(popUp);
    }
    std::weak_ptr<Page> weak = fnd::sharedSelf(this);
    // The block keeps the navigation controller alive until it is presented, but not the page.
    fnd::dispatchMain([weak, navigation] {
        if (auto self = weak.lock()) self->presentViewController(navigation, true);
    });
}

void HorizontalScrollingShelvesTableViewController::didSucceedWithViewController(
    const std::shared_ptr<ui::ViewController>&) {
    // The profile changes before anything else, so the home page opened at the end is the adult
    // one. The PIN screen is dismissed before that navigation starts.
    ProfileManager::setActiveProfile(ProfileType::Adult);
    dismissViewControllerAnimated(true);
    endCasting();
    navigateHome();
}

void HorizontalScrollingShelvesTableViewController::didCancelWithViewController(
    const std::shared_ptr<ui::ViewController>&) {
    // The pop-up's dismiss button also comes through here and passes no controller, so the
    // argument has to be checked for null if it is ever used.
    setLoadingStatus(MTLoadingStatus::Loaded);
    dismissViewControllerAnimated(true);
}

void HorizontalScrollingShelvesTableViewController::popUpPresentationControllerDismissButtonPressed(
    PopUpPresentationController&) {
    // The screen on top may be in the middle of a request (the forgot-PIN screen signing in): it says
    // whether it may go, or its outcome would be lost with it.
    auto shown = presentedViewController();
    // The PIN screens are presented inside a navigation controller, so it is the screen on top of
    // it that can say whether it may go. A screen that is not Dismissible has no say, and the
    // button closes it.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(shown))
        shown = navigation->topViewController();
    if (auto dismissible = std::dynamic_pointer_cast<Dismissible>(shown);
        dismissible && !dismissible->ableToDismiss())
        return;
    didCancelWithViewController(nullptr);
}
