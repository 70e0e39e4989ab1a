/*
 * Fills the tab container with pages from a weakly held data source. The pages are collected in
 * viewDidLoad, so the source has to be set before the view loads; without one the container has no
 * pages.
 */
#include "Views/ScrollTabBar/ScrollingTabViewController.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "Views/ScrollTabBar/ScrollingTabCell.h"

std::shared_ptr<ScrollingTabViewController> ScrollingTabViewController::createWithSource(
    const std::shared_ptr<ScrollingTabViewControllerDataSource>& source) {
    auto controller = std::make_shared<ScrollingTabViewController>();
    controller->initWithSource(source);
    return controller;
}

void ScrollingTabViewController::initWithSource(
    const std::shared_ptr<ScrollingTabViewControllerDataSource>& source) {
    ScrollingTabController::initWithNibName(std::nullopt, nullptr);
    dataSource_ = source;
}

void ScrollingTabViewController::initWithCoder() {
    dataSource_.reset();
    ScrollingTabController::initWithCoder();
}

void ScrollingTabViewController::viewDidLoad() {
    // The base class goes first, as the tab view is used right after it.
    ScrollingTabController::viewDidLoad();
    tabView()->setClassForCell<ScrollingTabCell>();

    setViewControllers({});
    if (auto source = dataSource()) {
        std::int64_t count = source->numberOfTabs();
        for (std::int64_t i = 0; i < count; ++i) {
            // The source is locked again for each use, since it is held weakly and may go away
            // during the calls made here.
            auto current = dataSource();
            if (!current) continue;
            auto controller = current->viewControllerForTabAtIndex(i);
            // A null page is skipped and later ones move up: if index 1 of 3 is null, the source's
            // index 2 becomes page 1.
            if (!controller) continue;
            auto again = dataSource();
            // Setting the title also titles the tab-bar item, which the tab shows.
            controller->setTitle(again ? again->titleForTabAtIndex(i) : std::string());
            auto pages = viewControllers();
            pages.push_back(controller);
            setViewControllers(std::move(pages));
        }
    }
    tabView()->setCenterSelectTabs(false);
    tabView()->setBackgroundColor(LumenoTheme::obsidianColor());
    setTabSizing(TabSizing::flexibleWidth());
}
