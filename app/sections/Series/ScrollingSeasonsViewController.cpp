/*
 * Builds the page list of a tabbed container from a data source. createWithSource makes the object
 * and hands it to initWithSource, which has to store the source before it calls
 * buildViewControllers, since that reads it back through the weak reference. The finished list
 * goes to setViewControllers in a single call.
 */
#include "Series/ScrollingSeasonsViewController.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/ScrollTabBar/ScrollingTabCell.h"

std::shared_ptr<ScrollingSeasonsViewController> ScrollingSeasonsViewController::createWithSource(
    const std::shared_ptr<ScrollingSeasonsViewControllerDataSource>& source) {
    auto controller = std::make_shared<ScrollingSeasonsViewController>();
    controller->initWithSource(source);
    return controller;
}

void ScrollingSeasonsViewController::initWithSource(
    const std::shared_ptr<ScrollingSeasonsViewControllerDataSource>& source) {
    seasonDataSource_.reset();
    ScrollingTabController::initWithNibName(std::nullopt, nullptr);
    tabView()->setClassForCell<ScrollingTabCell>();
    seasonDataSource_ = source;
    buildViewControllers();
    tabView()->setCenterSelectTabs(false);
    tabView()->setBackgroundColor(LumenoTheme::obsidianColor());
    setTabSizing(TabSizing::flexibleWidth());
}

void ScrollingSeasonsViewController::buildViewControllers() {
    auto source = seasonDataSource();
    if (!source) return;
    ui::ViewControllers pages;
    if (auto overview = source->seriesOverview()) {
        overview->setTitle(localized("Overview"));
        pages.push_back(overview);
    }
    const std::int64_t count = source->numberOfSeasons();
    for (std::int64_t i = 0; i < count; ++i) {
        auto page = source->seasonViewControllerForSeason(i);
        // A season without a page is skipped, so later pages move up: with an overview and no page
        // for season 0, season 1 sits at page 1.
        if (!page) continue;
        page->setTitle(source->titleForSeason(i).value_or(""));
        pages.push_back(page);
    }
    setViewControllers(std::move(pages));
}

ui::ViewControllerPtr ScrollingSeasonsViewController::currentPageController() const {
    const auto& pages = viewControllers();
    const auto page = currentPage();
    // The sign is tested before the cast, because a negative page would turn into a huge index.
    if (page < 0 || static_cast<std::size_t>(page) >= pages.size()) return nullptr;
    return pages[static_cast<std::size_t>(page)];
}
