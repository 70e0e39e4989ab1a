// The popover list against the local back end: the tablet's panel sized from its rows, bordered and
// blurred, with the selected item's row selected; the phone's full-screen list with disclosure
// indicators; a chosen row opening its item, or going to the delegate.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BrowsingTestSupport.h"
#include "Home/VLPopoverViewController.h"
#include "Theme/AdultModeTheme.h"
#include "Views/VLBlurView.h"
#include "Views/VLPopoverTableViewCell.h"
#include "app/FunctionNavigator.h"
#include "foundation/Queues.h"
#include "net/Session.h"
#include "ui/Driver.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/NavigationController.h"

namespace {

using namespace browsetest;

// This path and the guid below name the same channel from two sides: the path is what the page is
// stored and browsed under, the guid is what its items are fetched by. They have to change
// together.
constexpr const char* kSeriesPath = "browse/series";  // three child folders
constexpr const char* kSeriesGuid = "series";

// Each test builds a popover with makePopover, hosts it in window_ in its own way and waits with
// settled before it reads any row. The way it is hosted matters: under a plain parent the panel
// sets its own height, under a navigation controller it fills the container.
class PopoverListTest : public BrowsingFixture {
  protected:
    // The popover comes back without a host, so a test can still give it a selected item, a
    // delegate or a navigation handler before its view enters the window.
    std::shared_ptr<VLPopoverViewController> makePopover() {
        auto popover = ui::ViewController::create<VLPopoverViewController>();
        popover->setTheme(AdultModeTheme::singleton());
        popover->setBrowsePath(kSeriesPath);
        popover->setNavigationGuid(kSeriesGuid);
        popover->setNavigationSource("Menu_Series");
        return popover;
    }
    // The status alone is not enough: the request, the background work and the tasks waiting on
    // the loop must have ended too, or rows could still change after the wait. Callers assert the
    // result, since what they read next depends on it.
    bool settled(const std::shared_ptr<VLPopoverViewController>& popover) {
        return until([&] {
            auto s = popover->loadingStatus();
            auto task = popover->currentOperation();
            // No task at all counts as finished. A status outside the three busy ones also passes,
            // a failed load included, so the tests check the rows themselves afterwards.
            return s != S::Loading && s != S::Reloading && s != S::Paging &&
                   (!task || task->state() == net::DataTask::State::Completed) &&
                   fnd::backgroundTaskCount() == 0 && loop().pendingTaskCount() == 0;
        });
    }
    // Reads the titles from the cells on screen, not from the model, so a row that is scrolled out
    // or not yet laid out is missing from the result. With three short rows the list is complete.
    std::vector<std::string> rowTitles(const std::shared_ptr<VLPopoverViewController>& popover) {
        std::vector<std::string> out;
        const auto& table = popover->tableView();
        for (const auto& path : table->indexPathsForVisibleRows())
            out.push_back(table->cellForRowAtIndexPath(path)->textLabel()->text());
        return out;
    }
};

TEST_F(PopoverListTest, OnATabletThePanelIsAsHighAsItsRowsAndShowsTheSelectedItem) {
    fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Pad);
    // The page is stored just long enough to fetch its items for the selection. The store is
    // emptied again below, so the popover starts without rows and its first height is 0.
    storePage(kSeriesPath);
    // Sorting by indexInChannel makes the positions meaningful: stored[1] is the second child,
    // Drama, which is why row 1 is expected as the selection at the end.
    auto stored =
        vtest::okValue(VLItem::fetch(*VLCoreDataService::registeredService()->mainContext(),
                                     store::Key("channel.guid") == kSeriesGuid, {{"indexInChannel"}}));
    ASSERT_EQ(stored.size(), 3u);
    emptyStore();

    auto popover = makePopover();
    popover->setSelectedItem(stored[1]);
    EXPECT_FALSE(popover->willShowFailView());
    EXPECT_FALSE(popover->canShowCastBar());
    // Hosted as a panel: its container keeps the height the panel gives itself.
    auto host = ui::ViewController::create();
    host->addChildViewController(popover);
    host->view()->addSubview(popover->view());
    // Containment is completed by hand in the platform's order: child added, view added, then the
    // child told that it has moved.
    popover->didMoveToParentViewController(host);
    window_->setRootViewController(host);
    window_->layoutIfNeeded();
    EXPECT_EQ(popover->view()->frame().size.height, 0) << "no rows yet";
    ASSERT_TRUE(settled(popover));
    // A second layout pass is needed here, because the rows arrived after the first one and the
    // panel's new height reaches its frame through layout.
    window_->layoutIfNeeded();

    EXPECT_EQ(popover->view()->frame().size.height, 3 * VLPopoverViewController::kTabletRowHeight);
    EXPECT_EQ(popover->calculatedHeight(), 3 * VLPopoverViewController::kTabletRowHeight);
    EXPECT_EQ(rowTitles(popover), (std::vector<std::string>{"All Series", "Drama", "Mystery"}));
    const auto& table = popover->tableView();
    // A panel as high as its three rows has nothing left to scroll, so scrolling is off and no
    // overscroll delegate is set.
    EXPECT_FALSE(table->isScrollEnabled());
    EXPECT_FALSE(popover->overscrollDelegate());
    EXPECT_FALSE(popover->loadingView()->superview()) << "the panel has no loading overlay";
    EXPECT_FALSE(popover->blurView()->isHidden());
    EXPECT_EQ(popover->view()->layer()->borderWidth(), 2.0);
    EXPECT_EQ(popover->view()->alignmentRectInsets(), (gfx::EdgeInsets{0, 3, 3, 3}));
    EXPECT_EQ(table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0))->accessoryType(),
              ui::TableViewCellAccessoryType::None);

    // Shown again: the selected item's row is the table's selection.
    window_->setRootViewController(nullptr);
    window_->setRootViewController(host);
    ASSERT_TRUE(settled(popover));
    EXPECT_EQ(table->indexPathForSelectedRow(), ui::IndexPath::forRow(1, 0));
}

// No idiom is set here, so the test relies on the fixture starting as a phone.
TEST_F(PopoverListTest, OnAPhoneItIsAFullListWithDisclosureRowsThatOpenTheirItem) {
    auto popover = makePopover();
    std::vector<std::string> opened;
    // The handler stands in for real navigation and writes down what would be opened. A dash marks
    // a source or title that was not passed, so a missing value shows in the comparison.
    vtest::FunctionNavigator::of(*popover).onNavigate =
        [&opened](const std::shared_ptr<VLItem>& item, const std::optional<std::string>& source,
                  const std::optional<std::string>& title, VLRootViewController::NavigateCompletion) {
            opened.push_back(item->guid() + " " + source.value_or("-") + " " + title.value_or("-"));
        };
    auto navigation = ui::NavigationController::create(popover);
    window_->setRootViewController(navigation);
    ASSERT_TRUE(settled(popover));
    advance(0.3);
    window_->layoutIfNeeded();

    const auto& table = popover->tableView();
    EXPECT_EQ(table->rowHeight(), VLPopoverViewController::kPhoneRowHeight);
    EXPECT_TRUE(table->isScrollEnabled());
    EXPECT_TRUE(popover->blurView()->isHidden());
    EXPECT_EQ(popover->loadingView()->superview(), popover->view()) << "a phone keeps its loading overlay";
    EXPECT_EQ(popover->overscrollDelegate().get(), popover.get());
    EXPECT_GT(popover->view()->frame().size.height, 3 * VLPopoverViewController::kPhoneRowHeight)
        << "the container sizes the phone's list";
    // The count is checked before the loop, which would pass without testing anything if no row
    // were visible.
    ASSERT_EQ(rowTitles(popover).size(), 3u);
    for (const auto& path : table->indexPathsForVisibleRows()) {
        EXPECT_EQ(table->cellForRowAtIndexPath(path)->accessoryType(),
                  ui::TableViewCellAccessoryType::DisclosureIndicator);
    }

    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::text("Drama"))) << driver.lastError();
    ASSERT_EQ(opened.size(), 1u);
    // The three parts are the child's guid, the source set in makePopover and the row's title.
    EXPECT_EQ(opened[0], "series-drama Menu_Series Drama");
}

TEST_F(PopoverListTest, AChosenRowGoesToTheDelegateInsteadWhenThereIsOne) {
    struct Recorder : VLPopoverViewControllerDelegate {
        std::vector<std::string> chosen;
        void itemSelected(const std::shared_ptr<VLItem>& item) override { chosen.push_back(item->title()); }
    };
    // The test keeps its own reference, so the recorder is alive when the tap comes, however the
    // popover holds its delegate.
    auto recorder = std::make_shared<Recorder>();
    auto popover = makePopover();
    popover->setDelegate(recorder);
    int opened = 0;
    // Navigation is counted as well as the delegate's calls: one recorded title together with a
    // count of 0 shows that the delegate replaces the opening rather than adding to it.
    vtest::FunctionNavigator::of(*popover).onNavigate = [&opened](const auto&, const auto&, const auto&,
                                                                  const auto&) { ++opened; };
    window_->setRootViewController(ui::NavigationController::create(popover));
    ASSERT_TRUE(settled(popover));
    advance(0.3);
    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::text("Mystery"))) << driver.lastError();
    EXPECT_EQ(recorder->chosen, std::vector<std::string>{"Mystery"});
    EXPECT_EQ(opened, 0);
}

}  // namespace
