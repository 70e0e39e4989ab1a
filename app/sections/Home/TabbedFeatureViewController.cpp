#include "Home/TabbedFeatureViewController.h"

#include "Model/VLItem.h"
#include "ScreenKit/VLRootViewController.h"
#include "Theme/Theme.h"
#include "Views/VLFailedView.h"
#include "Views/VLLoadingView.h"
#include "graphics/Color.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"

namespace {

// The top view (no height of its own in this layout) over the container filling the rest.
void addTopAndContainer(ui::View& root, TabbedFeatureViewController* page) {
    auto bounds = root.bounds();
    auto top = ui::View::create({{0, 0}, {bounds.size.width, 0}});
    top->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth);
    auto container = ui::View::create(bounds);
    container->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                   ui::AutoresizingMask::FlexibleHeight);
    container->setAccessibilityIdentifier("tabContainer");
    root.addSubview(container);
    root.addSubview(top);
    if (page) {
        page->setTopView(top);
        page->setContainerView(container);
    }
}

}  // namespace

void TabbedFeatureViewController::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>& owner) {
        auto root = ui::View::createFromNib<ui::View>();
        root->setFrame({0, 0, 320, 568});
        root->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
        addTopAndContainer(*root, dynamic_cast<TabbedFeatureViewController*>(owner.get()));
        root->awakeFromNib();
        return std::static_pointer_cast<ui::View>(root);
    });
}

void TabbedFeatureViewController::initWithNibName(std::optional<std::string> nibName,
                                                  const std::shared_ptr<fnd::Bundle>& bundle) {
    topView_.reset();
    containerView_.reset();
    currentContentViewController_.reset();
    VLBrowsingViewController::initWithNibName(std::move(nibName), bundle);
    setEdgesForExtendedLayout(ui::RectEdge::None);
}

void TabbedFeatureViewController::viewDidLoad() {
    VLBrowsingViewController::viewDidLoad();
    if (!containerView_) addTopAndContainer(*view(), this);
    // The failure message and its retry begin below the top view.
    if (auto failed = std::dynamic_pointer_cast<VLFailedView>(failedView())) {
        if (auto top = failed->verticalTopConstraint()) top->setConstant(topView_->frame().size.height);
    }
    setTitle(navigationParentItem() ? navigationParentItem()->title() : std::string());
    if (auto loading = loadingView()) loading->setBackgroundColor(gfx::Color::clear());
    containerView_->setBackgroundColor(gfx::Color::clear());
    showSearchButton();
}

void TabbedFeatureViewController::viewWillAppear(bool animated) {
    VLBrowsingViewController::viewWillAppear(animated);
    auto navigation = navigationController();
    if (navigation && navigation->navigationBar() && theme())
        theme()->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Default);
}

void TabbedFeatureViewController::setupFetchedResultsController() {
    if (!fetchedResultsController()) VLBrowsingViewController::setupFetchedResultsController();
    const auto& fetch = fetchedResultsController();
    if (!fetch) return;
    fetch->setDelegate(fnd::sharedSelf(this));
    if (!fetch->fetchedObjects().empty()) controllerDidChangeContent(*fetch);
}

std::shared_ptr<VLItem> TabbedFeatureViewController::childItem(std::int64_t index) const {
    const auto& fetch = fetchedResultsController();
    if (!fetch || index < 0) return nullptr;
    const auto& objects = fetch->fetchedObjects();
    if (static_cast<std::uint64_t>(index) >= objects.size()) return nullptr;
    return std::dynamic_pointer_cast<VLItem>(objects[static_cast<std::size_t>(index)]);
}

std::int64_t TabbedFeatureViewController::numberOfTabs() {
    const auto& fetch = fetchedResultsController();
    return fetch ? static_cast<std::int64_t>(fetch->fetchedObjects().size()) : 0;
}

ui::ViewControllerPtr TabbedFeatureViewController::viewControllerForTabAtIndex(std::int64_t index) {
    auto item = childItem(index);
    ui::ViewControllerPtr screen = item && screenForItem_ ? screenForItem_(item) : nullptr;
    if (!screen) return ui::ViewController::create();
    // List and grid pages hide their pull-down logo inside a tab view.
    if (auto content = std::dynamic_pointer_cast<VLRootViewController>(screen)) content->setIsInTabView(true);
    return screen;
}

std::string TabbedFeatureViewController::titleForTabAtIndex(std::int64_t index) {
    auto item = childItem(index);
    return item ? item->title() : std::string();
}

void TabbedFeatureViewController::controllerDidChangeContent(store::FetchedResultsController&) {
    if (numberOfTabs() < 1) return;
    auto self = fnd::sharedSelf(this);
    auto pager = ScrollingTabViewController::createWithSource(self);
    pager->setDataSource(self);
    transitionViewControllers(currentContentViewController_, pager);
}

void TabbedFeatureViewController::transitionViewControllers(
    const std::shared_ptr<ScrollingTabViewController>& from,
    const std::shared_ptr<ScrollingTabViewController>& to) {
    auto self = shared_from_this();
    auto container = containerView_ ? containerView_ : view();
    if (!from) {
        currentContentViewController_ = to;
        to->view()->setFrame(container->bounds());
        container->addSubview(to->view());
        addChildViewController(to);
        to->didMoveToParentViewController(self);
        return;
    }
    // The user stays on the same tab across a rebuild; a tab that went away leaves the last one.
    auto page = from->currentPage();
    auto tabs = numberOfTabs();
    if (page >= tabs) page = tabs - 1;
    to->scrollToPage(page < 0 ? 0 : page, false);
    addChildViewController(to);
    to->didMoveToParentViewController(self);
    from->willMoveToParentViewController(nullptr);
    to->view()->setFrame(container->bounds());
    // The kit's swap: the new pager's view takes the old one's place, appearance calls go to both while
    // the page is on screen, and the old pager leaves when the swap completes (the next turn).
    transitionFromViewController(from, to, 0, 0, nullptr,
                                 [old = std::weak_ptr<ScrollingTabViewController>(from)](bool) {
                                     if (auto pager = old.lock()) pager->removeFromParentViewController();
                                 });
    currentContentViewController_ = to;
}
