/*
 * Keeps a row of page containers in a paging scroll view in step with the tab bar above it. A
 * swipe reaches checkAndLoadPages, which derives the page from the offset and attaches or detaches
 * pages through lazyLoad; a tap goes through scrollToPage, and its pages are settled when the
 * scrolling animation ends. Both paths share currentPage_, the centre of the preload window, and
 * loadedPages_, the run of pages regarded as attached. While the size changes,
 * updatingCurrentPage_ holds scroll callbacks back. The page view exists only from viewDidLoad on,
 * so several methods test it for null first.
 */
#include "Views/ScrollTabBar/ScrollingTabController.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "Theme/UIColor+LumenoTheme.h"
#include "Views/ScrollTabBar/ScrollingTabCell.h"
#include "Views/ScrollTabBar/ScrollingTabViewFlowLayout.h"
#include "foundation/Log.h"
#include "ui/Transitioning.h"

namespace {

// Builds the constraint without activating it; callers first put the views into one hierarchy,
// then activate, because a constraint between views without a common ancestor can't be activated.
ui::LayoutConstraintPtr equal(const std::shared_ptr<ui::LayoutItem>& a, ui::LayoutAttribute attributeA,
                              const std::shared_ptr<ui::LayoutItem>& b, ui::LayoutAttribute attributeB) {
    return ui::LayoutConstraint::constraintWithItem(a, attributeA, ui::LayoutRelation::Equal, b, attributeB,
                                                    1, 0);
}

}  // namespace

ScrollingTabController::ScrollingTabController() = default;
ScrollingTabController::~ScrollingTabController() = default;

// Must run before anything else touches the object: setTabSizing, for one, uses tabView_ without a
// null test.
void ScrollingTabController::resetFields() {
    tabView_ = ui::View::create<ScrollingTabView>();
    viewControllers_.clear();
    tabSizing_ = TabSizing::fitViewFrameWidth();
    currentPage_ = 0;
    updatingCurrentPage_ = true;
    loadedPages_ = {};
    numToPreload_ = 1;
    largestTabSize_ = {};
    tabControllersViewRightConstraint_.reset();
    items_.clear();
    // Used for measuring only: titles are set on it one after another and its fitting size is
    // read, so a title left from an earlier call means nothing.
    sizingCell_ = ui::View::create<ScrollingTabCell>({0, 0, 9999, 30});
}

void ScrollingTabController::initWithNibName(std::optional<std::string> nibName,
                                             const std::shared_ptr<fnd::Bundle>& bundle) {
    resetFields();
    ViewController::initWithNibName(std::move(nibName), bundle);
}

void ScrollingTabController::initWithCoder() {
    resetFields();
    ViewController::initWithCoder();
}

// The last page doesn't reach 1: with three pages of 320 the content is 960 wide, so page 1 gives
// 0.33 and page 2 gives 0.67.
double ScrollingTabController::scrolledPercentage() const {
    if (!tabControllersView_) return 0;
    double width = tabControllersView_->contentSize().width;
    if (width == 0) return 0;
    return tabControllersView_->contentOffset().x / width;
}

// Before the view is loaded the list is only stored, and viewDidLoad builds the pages from it.
// Afterwards the rebuild can still detach the previous children, because items_ holds them until
// configureViewControllers clears it.
void ScrollingTabController::setViewControllers(ui::ViewControllers controllers) {
    viewControllers_ = std::move(controllers);
    if (tabControllersView_) configureViewControllers();
}

void ScrollingTabController::setTabSizing(const TabSizing& sizing) {
    tabSizing_ = sizing;
    tabView_->setTabSizing(sizing);
}

void ScrollingTabController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto root = view();
    auto self = fnd::sharedSelf(this);

    tabControllersView_ = ui::View::create<ui::ScrollView>();
    tabControllersView_->setShowsHorizontalScrollIndicator(false);
    tabControllersView_->setShowsVerticalScrollIndicator(false);
    // The page view already starts below the bar, so automatic insets would push its content down
    // a second time.
    setAutomaticallyAdjustsScrollViewInsets(false);
    tabControllersView_->setDelegate(self);
    tabControllersView_->setPagingEnabled(true);
    tabControllersView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(tabControllersView_);
    tabView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(tabView_);

    ui::VisualFormatViews views{
        {"tabBar", tabView_}, {"topGuide", topLayoutGuide()}, {"tabControllersView", tabControllersView_}};
    auto format = [&views](const char* text) {
        return ui::LayoutConstraint::constraintsWithVisualFormat(text, ui::LayoutFormatOptions::None, {},
                                                                 views);
    };
    root->addConstraints(format("|[tabBar]|"));
    root->addConstraints(format("V:[topGuide][tabBar]"));
    tabView_->addConstraint(ui::LayoutConstraint::constraintWithItem(
        tabView_, ui::LayoutAttribute::Height, ui::LayoutRelation::Equal, nullptr,
        ui::LayoutAttribute::NotAnAttribute, 1, kTabBarHeight));
    root->addConstraints(format("|[tabControllersView]|"));
    root->addConstraints(format("V:[tabBar][tabControllersView]|"));

    // The subscription is a member of this controller, so a strong capture would form a cycle and
    // keep the controller alive.
    std::weak_ptr<ScrollingTabController> weak = self;
    contentSizeObservation_ = tabControllersView_->observeContentSize([weak](ui::ScrollView&, gfx::Size) {
        if (auto controller = weak.lock()) controller->observeValueForKeyPath(kContentSizeKeyPath);
    });

    // Delegate and data source are set before configureViewControllers, whose reload asks them for
    // the tabs and whose containers are pinned to the page view made above.
    tabView_->collectionView()->setDelegate(self);
    tabView_->collectionView()->setDataSource(self);
    configureViewControllers();
}

void ScrollingTabController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // With a transition running, the layout is invalidated inside its animation so that the tabs
    // change along with it; otherwise it happens at once.
    if (auto coordinator = transitionCoordinator()) {
        std::weak_ptr<ScrollingTabView> bar = tabView_;
        coordinator->animateAlongsideTransition(
            [bar](const auto&) {
                if (auto tabs = bar.lock())
                    tabs->collectionView()->collectionViewLayout()->invalidateLayout();
            },
            nullptr);
    } else {
        tabView_->collectionView()->collectionViewLayout()->invalidateLayout();
    }
}

void ScrollingTabController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    setLargestTabSize();
}

// Gives an empty title for an index past the end or a null controller, so the measuring loop and
// the cells need no checks of their own.
std::string ScrollingTabController::tabTitle(std::size_t index) const {
    if (index >= viewControllers_.size() || !viewControllers_[index]) return {};
    return viewControllers_[index]->tabBarItem()->title();
}

// Runs after each layout pass, since both the bar's width and the titles can have changed. It
// stores the size of the widest tab for flexibleWidth and gives the bar its starting indicator
// width.
void ScrollingTabController::setLargestTabSize() {
    gfx::Size largest;
    for (std::size_t i = 0; i < viewControllers_.size(); ++i) {
        sizingCell_->setTitle(tabTitle(i));
        gfx::Size size =
            sizingCell_->contentView()->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize);
        if (i == 0) {
            largest = size.width > 0 ? size : gfx::Size{};
        } else if (size.width > largest.width) {
            // The whole size is taken, so the height belongs to the widest tab and isn't a maximum
            // of its own. On equal widths the earlier tab stays.
            largest = size;
        }
    }
    largestTabSize_ = largest;

    auto collection = tabView_->collectionView();
    auto source = collection->dataSource();
    if (!source) return;
    std::size_t n = source->numberOfItemsInSection(*collection, 0);
    double barWidth = collection->frame().size.width;
    // Without tabs there is no share to give: the indicator starts with no width.
    double width = 0;
    if (n > 0) {
        double count = static_cast<double>(n);
        // Equal shares are used only if the widest title fits in one. On a 320-point bar with a
        // widest tab of 130, two tabs need 260 and get 160 each; three need 390, so the width
        // stays 130 and the bar scrolls.
        width = barWidth < count * largestTabSize_.width ? largestTabSize_.width : barWidth / count;
    }
    tabView_->setStartingIndicatorWidth(width);
    // Makes the layout ask for item sizes again, now that largestTabSize_ has changed.
    collection->collectionViewLayout()->invalidateLayout();
}

// Offsets are in points, so a new page width moves the current page: page 2 sits at 640 with
// 320-point pages and at 1136 with 568-point ones. The jump isn't animated.
void ScrollingTabController::observeValueForKeyPath(const std::string&) {
    if (!tabControllersView_) return;
    tabControllersView_->setContentOffset(
        {static_cast<double>(currentPage_) * tabControllersView_->bounds().size.width, 0});
}

// Detaches by items_ rather than viewControllers_, which may already hold the new list. Only the
// current page is attached here; its neighbours wait for a page change.
void ScrollingTabController::configureViewControllers() {
    for (auto& item : items_) {
        item.controller->willMoveToParentViewController(nullptr);
        item.controller->view()->removeFromSuperview();
        item.controller->removeFromParentViewController();
        item.container->removeFromSuperview();
    }
    items_.clear();
    loadedPages_ = {0, 0};
    for (const auto& controller : viewControllers_) {
        // Each item is stored before the next container is made, because addTabContainer pins the
        // new container to the last one in items_.
        auto container = addTabContainer();
        items_.push_back({container, controller});
    }
    reloadData();
    loadTab(currentPage_);
}

void ScrollingTabController::reloadData() {
    auto collection = tabView_->collectionView();
    collection->reloadData();
    // Without items there is no first index path to select.
    if (!items_.empty()) {
        collection->selectItemAtIndexPath(ui::IndexPath{0, 0}, false, ui::CollectionViewScrollPosition::None);
    }
}

// Chains a container to the right of the last one. Widths come from the root view and the outer
// edges from the page view, so three 320-point pages give a content width of 960. The caller must
// append the result to items_ before calling again.
std::shared_ptr<ui::View> ScrollingTabController::addTabContainer() {
    std::size_t existing = items_.size();
    auto container = ui::View::create();
    container->setTranslatesAutoresizingMaskIntoConstraints(false);

    using A = ui::LayoutAttribute;
    auto width = equal(container, A::Width, view(), A::Width);
    auto height = equal(container, A::Height, tabControllersView_, A::Height);
    auto top = equal(container, A::Top, tabControllersView_, A::Top);
    auto left = existing > 0 ? equal(container, A::Left, items_[existing - 1].container, A::Right)
                             : equal(container, A::Left, tabControllersView_, A::Left);
    auto right = equal(container, A::Right, tabControllersView_, A::Right);

    // Only the last container may hold the right edge. Leaving the previous one pinned there too
    // would contradict the new container standing to its right.
    if (tabControllersViewRightConstraint_) tabControllersViewRightConstraint_->setActive(false);
    tabControllersViewRightConstraint_ = right;

    tabControllersView_->addSubview(container);
    ui::LayoutConstraint::activateConstraints({width, height, top, left, right});
    return container;
}

bool ScrollingTabController::inRange(std::int64_t index) {
    return index >= 0 && index < static_cast<std::int64_t>(items_.size());
}

// The window includes both ends: with page 3 current and one page to preload, pages 2 to 4 belong
// to it. It isn't clipped to existing pages; inRange does that.
bool ScrollingTabController::shouldLoadTab(std::int64_t index) {
    return currentPage_ - numToPreload_ <= index && index <= currentPage_ + numToPreload_;
}

// Indices outside the row are ignored, so callers can step past either end without checking.
void ScrollingTabController::lazyLoad(std::int64_t index) {
    if (!inRange(index)) return;
    if (shouldLoadTab(index)) {
        loadTab(index);
    } else {
        unloadTab(index);
    }
}

// Does nothing for a page already in loadedPages_. A page touching either end extends the run; any
// other starts a new run of one, since a range can't express a gap. From {1, 4}, page 4 gives {1,
// 5}, while page 7 gives {7, 8}.
void ScrollingTabController::loadTab(std::int64_t index) {
    if (!inRange(index) || !shouldLoadTab(index)) return;
    if (loadedPages_.contains(index)) return;
    if (index == loadedPages_.lower - 1) {
        loadedPages_.lower = index;
    } else if (index == loadedPages_.upper) {
        loadedPages_.upper = index + 1;
    } else {
        loadedPages_ = {index, index + 1};
    }

    const auto& item = items_[static_cast<std::size_t>(index)];
    auto page = item.controller->view();
    page->setTranslatesAutoresizingMaskIntoConstraints(false);
    using A = ui::LayoutAttribute;
    ui::LayoutConstraints pins{
        equal(page, A::Width, item.container, A::Width), equal(page, A::Height, item.container, A::Height),
        equal(page, A::Top, item.container, A::Top), equal(page, A::Left, item.container, A::Left)};
    // Containment order matters: the child is added before its view enters the container, and it
    // is told that the move is done only once the view is in place.
    addChildViewController(item.controller);
    item.container->addSubview(page);
    ui::LayoutConstraint::activateConstraints(pins);
    item.controller->didMoveToParentViewController(shared_from_this());
}

// Refuses pages inside the window. Only an end page shortens the run, but the view is detached
// even if the run doesn't list the page, which the sweep after a jump relies on.
void ScrollingTabController::unloadTab(std::int64_t index) {
    if (!inRange(index) || shouldLoadTab(index)) return;
    if (index == loadedPages_.lower) {
        loadedPages_.lower = index + 1;
    } else if (index == loadedPages_.upper - 1) {
        loadedPages_.upper = index;
    }
    const auto& item = items_[static_cast<std::size_t>(index)];
    item.controller->willMoveToParentViewController(nullptr);
    item.controller->view()->removeFromSuperview();
    item.controller->removeFromParentViewController();
}

// Counts built pages, not viewControllers_, so the bar shows no tabs until
// configureViewControllers has run.
std::size_t ScrollingTabController::numberOfItemsInSection(ui::CollectionView&, std::size_t) {
    return items_.size();
}

std::shared_ptr<ui::CollectionViewCell> ScrollingTabController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(kScrollingTabCellIdentifier, indexPath);
    auto tab = std::dynamic_pointer_cast<ScrollingTabCell>(cell);
    if (!tab) {
        VLOG_ERROR("Class for tab cells must be a subclass of the scrolling tab cell");
        // Flushed first, as abort ends the process without writing out buffered messages.
        fnd::flushLog();
        std::abort();
    }
    tab->setTitle(tabTitle(indexPath.item()));
    return tab;
}

// Fixed and fitted tabs share the flow layout's single item size, sizeToContent measures each
// title, and flexibleWidth follows the same share-or-widest rule as setLargestTabSize.
std::optional<gfx::Size> ScrollingTabController::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                        ui::CollectionViewLayout& layout,
                                                                        const ui::IndexPath& indexPath) {
    double barHeight = tabView_->frame().size.height;
    switch (tabSizing_.kind) {
        case TabSizing::Kind::fixedSize:
        case TabSizing::Kind::fitViewFrameWidth:
            if (auto flow = dynamic_cast<ui::CollectionViewFlowLayout*>(&layout)) return flow->itemSize();
            return gfx::Size{100, barHeight};
        case TabSizing::Kind::sizeToContent:
            sizingCell_->setTitle(tabTitle(indexPath.item()));
            return sizingCell_->contentView()->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize);
        case TabSizing::Kind::flexibleWidth: {
            auto source = collectionView.dataSource();
            if (!source) return gfx::Size{100, barHeight};
            std::size_t n = source->numberOfItemsInSection(collectionView, 0);
            double width = collectionView.frame().size.width;
            double count = static_cast<double>(n);
            if (width < count * largestTabSize_.width) return largestTabSize_;
            // No tabs asks for no size; the guard only keeps the division defined.
            return gfx::Size{n > 0 ? width / count : 0, barHeight};
        }
    }
    return std::nullopt;
}

std::shared_ptr<ui::CollectionReusableView> ScrollingTabController::viewForSupplementaryElementOfKind(
    ui::CollectionView& collectionView, const std::string& kind, const ui::IndexPath& indexPath) {
    if (kind == kScrollingTabDividerKind) {
        // The divider kind doubles as its reuse identifier. Other kinds get a new, empty view
        // instead of null.
        return collectionView.dequeueReusableSupplementaryViewOfKind(kind, kScrollingTabDividerKind,
                                                                     indexPath);
    }
    return ui::View::create<ui::CollectionReusableView>();
}

void ScrollingTabController::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& indexPath) {
    scrollToPage(static_cast<std::int64_t>(indexPath.item()), true);
}

// The page is recorded before scrolling, because the end of the animation reads currentPage_ to
// decide what to attach. Before the view is loaded only the number is kept, and viewDidLoad
// attaches that page.
void ScrollingTabController::scrollToPage(std::int64_t page, bool animate) {
    currentPage_ = page;
    if (!tabControllersView_) return;
    tabControllersView_->setContentOffset(
        {static_cast<double>(page) * tabControllersView_->bounds().size.width, 0}, animate);
}

void ScrollingTabController::checkAndLoadPages() {
    if (!tabControllersView_) return;
    double width = tabControllersView_->frame().size.width;
    double position = tabControllersView_->contentOffset().x / width;
    // A page view without width (or an offset beyond any page) has no page index: keep the current one.
    constexpr double kLimit = 9.0e15;
    if (width == 0 || !std::isfinite(position) || std::fabs(position) > kLimit) return;
    // Truncation keeps a page current until the next one is fully reached: offset 500 at width 320
    // is 1.56, so page 1. A small pull past the left edge, such as -30, still gives page 0.
    auto page = static_cast<std::int64_t>(std::trunc(position));
    if (page == currentPage_) return;
    currentPage_ = page;
    // Working outwards from the centre keeps the run contiguous, and the extra step reaches the
    // pages that just left the window. Moving from page 2 to 3 with one preloaded page, {1, 4}
    // grows to {1, 5} by page 4, then shrinks to {2, 5} as page 1 goes.
    for (std::int64_t d = 0; d <= numToPreload_ + 1; ++d) {
        lazyLoad(page - d);
        if (d > 0) lazyLoad(page + d);
    }
}

void ScrollingTabController::viewWillTransitionToSize(
    gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) {
    ViewController::viewWillTransitionToSize(size, coordinator);
    // Offsets seen while the width is changing don't match a settled page, so scroll callbacks are
    // ignored until the completion sets this back and places the indicator again.
    updatingCurrentPage_ = false;
    std::weak_ptr<ScrollingTabController> weak = fnd::sharedSelf(this);
    auto alongside = [weak, size](const ui::ViewControllerTransitionCoordinatorContext&) {
        auto self = weak.lock();
        if (!self) return;
        if (self->tabSizing_.kind == TabSizing::Kind::fitViewFrameWidth) {
            self->tabView_->calculateItemSizeToFitWidth(size.width);
        }
        self->tabView_->collectionView()->collectionViewLayout()->invalidateLayout();
    };
    auto completion = [weak](const ui::ViewControllerTransitionCoordinatorContext&) {
        auto self = weak.lock();
        if (!self) return;
        self->updatingCurrentPage_ = true;
        self->tabView_->panToPercentage(self->scrolledPercentage());
    };
    if (!coordinator || !coordinator->animateAlongsideTransition(alongside, completion)) {
        // No running transition to ride along: the size is final now.
        updatingCurrentPage_ = true;
        if (tabSizing_.kind == TabSizing::Kind::fitViewFrameWidth)
            tabView_->calculateItemSizeToFitWidth(size.width);
        tabView_->collectionView()->collectionViewLayout()->invalidateLayout();
        tabView_->panToPercentage(scrolledPercentage());
    }
}

void ScrollingTabController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // The bar's collection view reports to the same delegate, so its own scrolling is filtered out
    // here by address.
    if (!updatingCurrentPage_ || &scrollView != tabControllersView_.get()) return;
    auto self = shared_from_this();
    // Pages change here only under a finger. During a tap's animation just the indicator moves, so
    // the pages passed on the way aren't attached.
    if (scrollView.isTracking()) checkAndLoadPages();
    tabView_->panToPercentage(scrolledPercentage());
}

// If the pages keep gliding, the final offset isn't known yet and scrollViewDidEndDecelerating
// does the check instead.
void ScrollingTabController::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) {
    if (!willDecelerate) checkAndLoadPages();
}

void ScrollingTabController::scrollViewDidEndDecelerating(ui::ScrollView&) {
    checkAndLoadPages();
}

void ScrollingTabController::scrollViewDidEndScrollingAnimation(ui::ScrollView&) {
    // The end of a jump: the new page is attached (again) and every page outside its window detached;
    // its neighbours follow at the next page change.
    loadedPages_ = {currentPage_, currentPage_};
    // The emptied run makes loadTab go through even if the page was listed before: for page 3, {3,
    // 3} becomes {3, 4}. The sweep below then skips pages 2 and 4, which lie inside a window of
    // one.
    lazyLoad(currentPage_);
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(items_.size()); ++i) unloadTab(i);
}
