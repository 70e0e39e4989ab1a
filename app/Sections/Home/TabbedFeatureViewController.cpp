/*
 * Turns a list of fetched objects into a tabbed pager and replaces the pager whenever the fetch
 * reports a change. The page is the pager's data source: count, title and screen for a tab are
 * read from the fetched objects by index. A content change builds a new pager, and the swap then
 * removes the old one and pins the new one to the page's edges.
 */
#include "Sections/Home/TabbedFeatureViewController.h"

#include "Model/VLItem.h"
#include "ui/LayoutConstraint.h"

std::shared_ptr<VLItem> TabbedFeatureViewController::childItem(std::int64_t index) const {
    if (!fetchedResultsController_ || index < 0) return nullptr;
    const auto& objects = fetchedResultsController_->fetchedObjects();
    // The sign was checked first, because -1 cast to unsigned would be a huge number. With 3
    // objects, index 2 is the last valid one and 3 gives null.
    if (static_cast<std::uint64_t>(index) >= objects.size()) return nullptr;
    return std::dynamic_pointer_cast<VLItem>(objects[static_cast<std::size_t>(index)]);
}

std::int64_t TabbedFeatureViewController::numberOfTabs() {
    if (!fetchedResultsController_) return 0;
    return static_cast<std::int64_t>(fetchedResultsController_->fetchedObjects().size());
}

ui::ViewControllerPtr TabbedFeatureViewController::viewControllerForTabAtIndex(std::int64_t index) {
    auto item = childItem(index);
    ui::ViewControllerPtr screen = item && screenForItem_ ? screenForItem_(item) : nullptr;
    // An object that is not a VLItem still counts as a tab, so it gets a blank screen here and an
    // empty title.
    if (!screen) return ui::ViewController::create();
    return screen;
}

std::string TabbedFeatureViewController::titleForTabAtIndex(std::int64_t index) {
    auto item = childItem(index);
    return item ? item->title() : std::string();
}

void TabbedFeatureViewController::controllerDidChangeContent(store::FetchedResultsController&) {
    // When the fetch becomes empty, the pager already on screen stays.
    if (numberOfTabs() < 1) return;
    auto self = std::dynamic_pointer_cast<TabbedFeatureViewController>(shared_from_this());
    auto pager = ScrollingTabViewController::createWithSource(self);
    pager->setDataSource(self);
    transitionViewControllers(currentContentViewController_, pager);
}

void TabbedFeatureViewController::transitionViewControllers(
    const std::shared_ptr<ScrollingTabViewController>& from,
    const std::shared_ptr<ScrollingTabViewController>& to) {
    // Null on the first content change, when there is nothing to remove.
    if (from) {
        from->willMoveToParentViewController(nullptr);
        from->view()->removeFromSuperview();
        from->removeFromParentViewController();
    }
    addChildViewController(to);
    auto content = to->view();
    // Otherwise the view's autoresizing mask would be turned into constraints that compete with
    // the edge constraints below.
    content->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(content);
    ui::VisualFormatViews views{{"content", content}};
    view()->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(
        "|[content]|", ui::LayoutFormatOptions::None, {}, views));
    view()->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(
        "V:|[content]|", ui::LayoutFormatOptions::None, {}, views));
    to->didMoveToParentViewController(shared_from_this());
    // Recorded so that the next content change passes this pager as the one to remove.
    currentContentViewController_ = to;
}
