// The age-range tab page as its tab container's data source: tabs from the fetched child items, the
// router's screens as pages, and a new container at every content change.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Home/TabbedFeatureViewController.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Utilities/JInjector.h"
#include "Views/ScrollTabBar/ScrollingTabViewController.h"
#include "foundation/Locale.h"
#include "store/Context.h"
#include "store/FetchedResultsController.h"
#include "uitest/ControlTestSupport.h"

namespace {

// Runs the page against a real store of its own, made afresh for each test in a fixed language
// with an emptied injector. Child items go into the store's main context, a fetched results
// controller reads them back, and the page is handed that controller and a closure that picks
// screens. What the page answers is checked first by direct calls, then through the container it
// installs once it is the window's root.
class TabbedFeatureTest : public ctltest::ControlFixture {
  protected:
    void SetUp() override {
        ctltest::ControlFixture::SetUp();
        fnd::Locale::setPreferredLanguagesForTesting({"sv-SE"});
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        auto made = VLCoreDataService::create(VLCoreDataService::defaultConfiguration());
        ASSERT_TRUE(made.ok()) << made.error()->description();
        service = *made;
    }
    void TearDown() override {
        // The fixture lets go from the user down to the used: the page was given the fetched
        // controller, which was made on the store's main context, so the store is invalidated
        // last.
        page.reset();
        children.reset();
        // Null when the assertion in SetUp failed, because TearDown still runs then.
        if (service) service->invalidate();
        service.reset();
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        fnd::Locale::setPreferredLanguagesForTesting({});
        ctltest::ControlFixture::TearDown();
    }
    // Child folders with these titles, fetched in title order.
    void makeChildren(const std::vector<std::string>& titles) {
        auto& context = *service->mainContext();
        for (std::size_t i = 0; i < titles.size(); ++i) {
            auto item = VLItem::insertInManagedObjectContext(context);
            // The guid follows the position in the list, while the title alone decides the tab
            // order.
            item->setGuid("child" + std::to_string(i));
            item->setTitle(titles[i]);
        }
        children = store::FetchedResultsController::create(
            {.entityName = "Item", .sortDescriptors = {{.keyPath = VLItemAttributes::title}}},
            service->mainContext());
        ASSERT_TRUE(children->performFetch().ok());
    }
    std::shared_ptr<VLCoreDataService> service;
    std::shared_ptr<store::FetchedResultsController> children;
    // Created with the fixture object, so before SetUp sets the language or makes the store.
    std::shared_ptr<TabbedFeatureViewController> page =
        ui::ViewController::create<TabbedFeatureViewController>();
};

TEST_F(TabbedFeatureTest, WithoutAFetchThereAreNoTabsAndPlainPages) {
    EXPECT_EQ(page->numberOfTabs(), 0);
    EXPECT_EQ(page->titleForTabAtIndex(0), "");
    auto screen = page->viewControllerForTabAtIndex(0);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->className(), "ViewController");
    // This notice comes from a controller the page was never given, and it must not produce a
    // container.
    page->controllerDidChangeContent(
        *store::FetchedResultsController::create({.entityName = "Item"}, service->mainContext()));
    EXPECT_EQ(page->currentContentViewController(), nullptr);
}

TEST_F(TabbedFeatureTest, EachContentChangeShowsANewContainerWithOneTabPerChild) {
    makeChildren({"0-3", "4-6", "7-9"});
    // Shared with the closure, which the page keeps, so the log lives as long as either holder.
    auto routed = std::make_shared<std::vector<std::string>>();
    page->setScreenForItem([routed](const std::shared_ptr<VLItem>& item) -> ui::ViewControllerPtr {
        routed->push_back(item->title());
        if (item->title() == "7-9") return nullptr;  // no screen for it: a plain one
        auto screen = ui::ViewController::create();
        screen->setTitle("screen " + item->title());
        return screen;
    });
    page->setFetchedResultsController(children);
    EXPECT_EQ(page->numberOfTabs(), 3);
    EXPECT_EQ(page->titleForTabAtIndex(1), "4-6");
    // With three tabs the last valid index is 2; one past the end and a negative index both give
    // an empty title.
    EXPECT_EQ(page->titleForTabAtIndex(3), "");
    EXPECT_EQ(page->titleForTabAtIndex(-1), "");

    // The stored children show as tabs as soon as the view loads, before any request.
    window()->setRootViewController(page);
    EXPECT_EQ(children->delegate(), std::static_pointer_cast<store::FetchedResultsControllerDelegate>(page));
    auto first = page->currentContentViewController();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentViewController(), page);
    EXPECT_EQ(first->dataSource(), page);
    window()->layoutIfNeeded();
    // Asserted because the loop below indexes these three pages.
    ASSERT_EQ(first->viewControllers().size(), 3u);
    // One call for each child, in title order: no page has been requested twice so far.
    EXPECT_EQ(*routed, (std::vector<std::string>{"0-3", "4-6", "7-9"}));
    // The pager titles each page with the tab's title.
    for (std::size_t i = 0; i < 3; ++i) {
        // The first routed screen calls itself "screen 0-3", yet its tab item must read "0-3"; the
        // plain third page gets "7-9" the same way.
        EXPECT_EQ(first->viewControllers()[i]->tabBarItem()->title(), page->titleForTabAtIndex(i));
    }
    EXPECT_EQ(first->view()->frame(), page->view()->bounds());

    // Sent by hand with the children unchanged: the notice alone is enough to replace the
    // container.
    page->controllerDidChangeContent(*children);
    auto second = page->currentContentViewController();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->parentViewController(), page);
    runUntilIdle();  // the swap completes on the next turn
    // The local pointer keeps the old container alive, so its detachment can be checked.
    EXPECT_EQ(first->parentViewController(), nullptr);
    EXPECT_EQ(first->view()->superview(), nullptr);
    // Checked again because removing the old container must not detach the new one.
    EXPECT_EQ(second->parentViewController(), page);
}

}  // namespace
