/*
 * Runs a page whose table scrolls under a hosted carousel, and keeps the carousel's idle timer in
 * step with what the user is doing. A loaded channel supplies the carousel's item; from then on
 * table scrolling is passed on to the carousel. Drags, drawer pans, rotations and size changes
 * stop the timer when they begin, and their end callbacks start it again, in most cases only if
 * the table is not pulled down too far. The carousel may be absent, so the methods that use it
 * check for null first.
 */
#include "Sections/Home/HorizontalScrollingShelvesTableViewController.h"

#include "Model/VLChannel.h"
#include "Model/VLItem.h"
#include "Sections/Home/VLHomeCarousel.h"
#include "ui/Nib.h"
#include "ui/Transitioning.h"

namespace {

// The table filling the page; shared by the nib and a page made without it.
std::shared_ptr<ui::TableView> addTable(ui::View& root) {
    auto table = ui::TableView::create(root.bounds());
    table->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
    table->setAccessibilityIdentifier("shelvesTable");
    root.addSubview(table);
    return table;
}

}  // namespace

void HorizontalScrollingShelvesTableViewController::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>& owner) {
        auto root = ui::View::createFromNib<ui::ControllerHostedView<ui::View>>();
        // A provisional size: the flexible masks on the root and the table let both follow
        // whatever frame the page is given later.
        root->setFrame({0, 0, 320, 568});
        root->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
        auto table = addTable(*root);
        // An owner of another class still gets the view with its table, but no outlet is set.
        if (auto page = std::dynamic_pointer_cast<HorizontalScrollingShelvesTableViewController>(owner))
            page->setTableView(table);
        root->awakeFromNib();
        return std::static_pointer_cast<ui::View>(root);
    });
}

void HorizontalScrollingShelvesTableViewController::initWithNibName(
    std::optional<std::string> nibName, const std::shared_ptr<fnd::Bundle>& bundle) {
    // The carousel exists from init on, while its item arrives only with a loaded channel. Code
    // that runs in between has to test carouselItem, not just the pointer.
    carouselViewController_ = VLHomeCarousel::create();
    VLBrowsingViewController::initWithNibName(std::move(nibName), bundle);
}

HorizontalScrollingShelvesTableViewController::~HorizontalScrollingShelvesTableViewController() {
    // Covers a page released without tearDown. The member is still alive here, because members are
    // destroyed after the destructor's body.
    if (auto* hosted = carousel()) hosted->invalidateIdleTimer();
}

VLHomeCarousel* HorizontalScrollingShelvesTableViewController::carousel() const {
    // Null both when no carousel was created and when the controller is of another class, so one
    // check at the caller covers both.
    return dynamic_cast<VLHomeCarousel*>(carouselViewController_.get());
}

void HorizontalScrollingShelvesTableViewController::viewDidLoad() {
    VLBrowsingViewController::viewDidLoad();
    // A table set by the nib is kept; one is built here only for a page made without the nib, so
    // there are never two.
    if (!tableView_) tableView_ = addTable(*view());
    tableView_->setDelegate(fnd::sharedSelf(this));
}

// The base decides whether the result is usable and that answer is returned unchanged; hosting the
// carousel does not influence it. A result that is not a channel leaves the carousel as it was.
bool HorizontalScrollingShelvesTableViewController::loadSuccess(const std::shared_ptr<fnd::Object>& result) {
    bool usable = VLBrowsingViewController::loadSuccess(result);
    if (auto channel = std::dynamic_pointer_cast<VLChannel>(result)) {
        for (const auto& item : channel->items()) {
            if (item && item->isCarousel()) {
                hostCarouselWithItem(item);
                // The first carousel item wins. On a reload the loop runs again, but
                // hostCarouselWithItem ignores the call once an item is bound.
                break;
            }
        }
    }
    return usable;
}

void HorizontalScrollingShelvesTableViewController::itemSelected(const std::shared_ptr<VLItem>& item) {
    const auto& source = navigationSource();
    // An unset and an empty source are treated alike: "Home_Movies" is passed on as it is, while
    // "" becomes "Home". No completion is given, so the page does not learn whether a screen was
    // pushed.
    navigateToCatalogItem(item, source && !source->empty() ? *source : std::string("Home"), nullptr);
}

void HorizontalScrollingShelvesTableViewController::hostCarouselWithItem(
    const std::shared_ptr<VLItem>& item) {
    auto* hosted = carousel();
    // The bound item doubles as the "already hosted" mark, which keeps the carousel from being
    // added as a child twice.
    if (!hosted || hosted->carouselItem() || !item) return;
    hosted->setCarouselItem(item);
    hosted->setHorizontalScrollingShelvesTableViewController(fnd::sharedSelf(this));
    addChildViewController(carouselViewController_);
    // Only the controller relation is made here; the carousel's view is not added to any view.
    carouselViewController_->didMoveToParentViewController(shared_from_this());
}

// ---- Scrolling ----

void HorizontalScrollingShelvesTableViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    auto* hosted = carousel();
    if (!hosted || !hosted->carouselItem()) return;
    // Adding the top inset makes the resting position zero. With an inset of 64, the table at rest
    // has offset -64 and passes 0; scrolled up by 100 it has offset 36 and passes 100; pulled down
    // by 30 it has -94 and passes -30.
    hosted->updateVisibleCellsForOffset(scrollView.contentOffset().y + scrollView.contentInset().top);
}

void HorizontalScrollingShelvesTableViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    if (auto* hosted = carousel()) hosted->invalidateIdleTimer();
}

void HorizontalScrollingShelvesTableViewController::scrollViewDidEndDragging(ui::ScrollView&,
                                                                             bool willDecelerate) {
    // When the table will coast on, the restart is left to scrollViewDidEndDecelerating, so the
    // carousel does not advance while the table is still moving.
    if (!willDecelerate) restartCarouselUnlessPulledDown();
}

void HorizontalScrollingShelvesTableViewController::scrollViewDidEndDecelerating(ui::ScrollView&) {
    restartCarouselUnlessPulledDown();
}

// The limit itself still restarts: an offset of -64 starts the timer, -65 does not. Without a
// table there is no offset to judge and the timer starts.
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
    // Unlike the end of a drag, this starts the timer whatever the table's offset is.
    if (auto* hosted = carousel()) hosted->startIdleTimer();
}

void HorizontalScrollingShelvesTableViewController::willRotateToInterfaceOrientation(
    fnd::InterfaceOrientation orientation, double duration) {
    VLBrowsingViewController::willRotateToInterfaceOrientation(orientation, duration);
    if (auto* hosted = carousel()) hosted->invalidateIdleTimer();
}

void HorizontalScrollingShelvesTableViewController::didRotateFromInterfaceOrientation(
    fnd::InterfaceOrientation fromOrientation) {
    VLBrowsingViewController::didRotateFromInterfaceOrientation(fromOrientation);
    restartCarouselUnlessPulledDown();
    // The rotation can change the offset without a drag, so the carousel is told the current
    // position again.
    if (tableView_) scrollViewDidScroll(*tableView_);
}

void HorizontalScrollingShelvesTableViewController::viewWillTransitionToSize(
    gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) {
    VLBrowsingViewController::viewWillTransitionToSize(size, coordinator);
    if (auto* hosted = carousel()) hosted->invalidateIdleTimer();
    if (!coordinator) return;
    // The completion holds the page weakly, so a pending transition does not keep it alive; if the
    // page has gone by then, nothing is done.
    std::weak_ptr<HorizontalScrollingShelvesTableViewController> weak = fnd::sharedSelf(this);
    // The first argument, the animation alongside, is left empty. The restart sits in the
    // completion, so the offset is read after the size change has ended.
    coordinator->animateAlongsideTransition(nullptr,
                                            [weak](const ui::ViewControllerTransitionCoordinatorContext&) {
                                                auto self = weak.lock();
                                                if (!self) return;
                                                self->restartCarouselUnlessPulledDown();
                                                if (self->tableView_)
                                                    self->scrollViewDidScroll(*self->tableView_);
                                            });
}

void HorizontalScrollingShelvesTableViewController::tearDown() {
    if (auto* hosted = carousel()) {
        hosted->invalidateIdleTimer();
        // The carousel is detached only if this page is its parent. It has none when no carousel
        // item was ever loaded, and a second tearDown skips the removal too.
        if (carouselViewController_->parentViewController().get() == this) {
            carouselViewController_->willMoveToParentViewController(nullptr);
            carouselViewController_->removeFromParentViewController();
        }
    }
    // The base goes last, once the timer is stopped and the child released.
    VLBrowsingViewController::tearDown();
}
