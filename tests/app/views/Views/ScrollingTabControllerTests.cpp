// The scrolling tab container as a person uses it: drags and flings of the page view through the
// automation driver, taps on tabs, new pages and a rotation, with the children attached within one page
// of the current one; and the pager that reads its pages from a data source.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Theme/UIColor+LumenoTheme.h"
#include "Views/ScrollTabBar/ScrollingTabCell.h"
#include "Views/ScrollTabBar/ScrollingTabController.h"
#include "Views/ScrollTabBar/ScrollingTabViewController.h"
#include "Views/ScrollTabBar/ScrollingTabViewFlowLayout.h"
#include "ui/Driver.h"
#include "ui/NavigationController.h"
#include "uitest/ControlTestSupport.h"

namespace {

class ScrollingTabControllerTest : public ctltest::ControlFixture {
  protected:
    static ui::ViewControllers makePages(std::size_t count) {
        ui::ViewControllers pages;
        for (std::size_t i = 0; i < count; ++i) {
            auto page = ui::ViewController::create();
            page->setTitle("P" + std::to_string(i));
            pages.push_back(page);
        }
        return pages;
    }
    void show(const std::shared_ptr<ScrollingTabController>& controller) {
        window()->setRootViewController(controller);
        window()->layoutIfNeeded();
    }
    std::shared_ptr<ScrollingTabController> showPager(std::size_t count) {
        auto controller = ui::ViewController::create<ScrollingTabController>();
        pages = makePages(count);
        controller->setViewControllers(pages);
        show(controller);
        return controller;
    }
    // The pages whose controller is a child and whose view is in its container.
    static std::vector<std::size_t> attached(const ScrollingTabController& pager) {
        std::vector<std::size_t> result;
        for (std::size_t i = 0; i < pager.items().size(); ++i) {
            const auto& item = pager.items()[i];
            bool child = item.controller->parentViewController().get() == &pager;
            bool inContainer = item.controller->isViewLoaded() &&
                               item.controller->viewIfLoaded()->superview() == item.container;
            EXPECT_EQ(child, inContainer) << "page " << i << " is half attached";
            if (child && inContainer) result.push_back(i);
        }
        return result;
    }
    static std::vector<std::size_t> selectedTabs(const ScrollingTabController& pager) {
        std::vector<std::size_t> result;
        for (const auto& path : pager.tabView()->collectionView()->indexPathsForSelectedItems()) {
            result.push_back(path.item());
        }
        return result;
    }
    using Pages = std::vector<std::size_t>;
    ui::ViewControllers pages;
};

TEST_F(ScrollingTabControllerTest, PagesStandSideBySideAndOnlyTheCurrentOneIsAttachedAfterConfiguration) {
    auto pager = showPager(4);
    auto pageView = pager->tabControllersView();
    ASSERT_NE(pageView, nullptr);
    EXPECT_TRUE(pageView->isPagingEnabled());
    EXPECT_EQ(pager->tabView()->frame().size.height, 44);
    EXPECT_EQ(pageView->frame().minY(), pager->tabView()->frame().maxY());
    EXPECT_EQ(pageView->frame().size.width, 375);
    // The containers' constraints to the page view's edges make its content size.
    EXPECT_EQ(pageView->contentSize().width, 4 * 375);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(pager->items()[i].container->frame().minX(), i * 375.0);
    EXPECT_EQ(attached(*pager), Pages{0});
    EXPECT_EQ(pages[0]->viewIfLoaded()->frame(), pager->items()[0].container->bounds());
    EXPECT_EQ(selectedTabs(*pager), Pages{0});
    EXPECT_EQ(pager->loadedPages(), (ScrollingTabController::PageRange{0, 1}));

    auto cell = std::dynamic_pointer_cast<ScrollingTabCell>(
        pager->tabView()->collectionView()->cellForItemAtIndexPath({0, 2}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->titleLabel()->text(), "P2");
    EXPECT_EQ(pager->scrolledPercentage(), 0);
}

TEST_F(ScrollingTabControllerTest, AttachingFollowsTheTruncatedPageWhileTheFingerIsDown) {
    auto pager = showPager(4);
    auto pageView = pager->tabControllersView();
    pageView->beginDragging();
    pageView->dragBy({-200, 0});
    EXPECT_EQ(attached(*pager), Pages{0});
    EXPECT_EQ(pager->currentPage(), 0);
    pageView->dragBy({-175, 0});  // exactly one page: page 1 and its neighbours
    EXPECT_EQ(pager->currentPage(), 1);
    EXPECT_EQ(attached(*pager), (Pages{0, 1, 2}));
    pageView->dragBy({-370, 0});  // 1.99 pages still reads page 1
    EXPECT_EQ(pager->currentPage(), 1);
    pageView->endDragging({0, 0});
    advance(1);
    EXPECT_EQ(pageView->contentOffset().x, 750);
    EXPECT_EQ(pager->currentPage(), 2);
    EXPECT_EQ(attached(*pager), (Pages{1, 2, 3}));
    EXPECT_EQ(selectedTabs(*pager), Pages{2});
}

TEST_F(ScrollingTabControllerTest, ADragAcrossTwoPagesEndsOnThePageWithItsTabAndNeighbours) {
    auto pager = showPager(5);
    ui::Driver driver;
    // 700 points in half a second: a throw that the paging ends on the next boundary, page 2.
    ASSERT_TRUE(driver.drag(pager->tabControllersView(), {-700, 0}, 0.5, 10)) << driver.lastError();
    driver.wait(1);
    EXPECT_EQ(pager->tabControllersView()->contentOffset().x, 750);
    EXPECT_EQ(pager->currentPage(), 2);
    EXPECT_EQ(selectedTabs(*pager), Pages{2});
    EXPECT_EQ(attached(*pager), (Pages{1, 2, 3}));
    EXPECT_EQ(pager->loadedPages(), (ScrollingTabController::PageRange{1, 4}));
    // The indicator sits under tab 2 (an even share of the bar each).
    EXPECT_DOUBLE_EQ(pager->tabView()->selectionIndicatorLeadingConstraint()->constant(), 2 * 75.0);

    // And back: page 4 leaves the window when the user returns to page 0.
    ASSERT_TRUE(driver.drag(pager->tabControllersView(), {700, 0}, 0.5, 10)) << driver.lastError();
    driver.wait(1);
    EXPECT_EQ(pager->currentPage(), 0);
    EXPECT_EQ(selectedTabs(*pager), Pages{0});
    EXPECT_EQ(attached(*pager), (Pages{0, 1}));
}

TEST_F(ScrollingTabControllerTest, ATapOnATabJumpsToItsPageAndDetachesThePagesOutsideItsWindow) {
    auto pager = showPager(8);
    ui::Driver driver;
    auto tab = pager->tabView()->collectionView()->cellForItemAtIndexPath({0, 5});
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(driver.tap(tab)) << driver.lastError();
    EXPECT_EQ(pager->currentPage(), 5);  // at once; the scroll is animated
    EXPECT_LT(pager->tabControllersView()->contentOffset().x, 5 * 375.0);
    driver.wait(1);
    EXPECT_EQ(pager->tabControllersView()->contentOffset().x, 5 * 375.0);
    EXPECT_EQ(selectedTabs(*pager), Pages{5});
    EXPECT_EQ(attached(*pager), Pages{5});
    EXPECT_EQ(pager->loadedPages(), (ScrollingTabController::PageRange{5, 6}));

    // The neighbours come with the next page change.
    ASSERT_TRUE(driver.drag(pager->tabControllersView(), {300, 0}, 0.5, 10));
    driver.wait(1);
    EXPECT_EQ(pager->currentPage(), 4);
    EXPECT_EQ(attached(*pager), (Pages{3, 4, 5}));
}

TEST_F(ScrollingTabControllerTest, NewPagesAndARotationKeepTheCurrentPageInView) {
    auto pager = showPager(4);
    ui::Driver driver;
    ASSERT_TRUE(driver.drag(pager->tabControllersView(), {-700, 0}, 0.5, 10));
    driver.wait(1);
    ASSERT_EQ(pager->currentPage(), 2);

    // A fifth page: the content grows and the offset stays on page 2, the only page attached.
    pages.push_back(makePages(5).back());
    pager->setViewControllers(pages);
    window()->layoutIfNeeded();
    auto pageView = pager->tabControllersView();
    EXPECT_EQ(pageView->contentSize().width, 5 * 375.0);
    EXPECT_EQ(pageView->contentOffset().x, 750);
    EXPECT_EQ(attached(*pager), Pages{2});

    // Turning the phone: while the transition runs no page is tracked; then the page fills the wider
    // view, still page 2, and the indicator is placed for the fraction.
    ASSERT_TRUE(driver.rotate(fnd::InterfaceOrientation::LandscapeLeft, true));
    EXPECT_FALSE(pager->updatingCurrentPage());
    driver.wait(1);
    window()->layoutIfNeeded();
    EXPECT_TRUE(pager->updatingCurrentPage());
    EXPECT_EQ(pageView->frame().size.width, 667);
    EXPECT_EQ(pageView->contentSize().width, 5 * 667.0);
    EXPECT_EQ(pageView->contentOffset().x, 2 * 667.0);
    EXPECT_EQ(pager->currentPage(), 2);
    EXPECT_EQ(selectedTabs(*pager), Pages{2});
    EXPECT_DOUBLE_EQ(pager->tabView()->scrollingLayout()->itemSize().width, 667 / 5.0);
    EXPECT_DOUBLE_EQ(pager->tabView()->selectionIndicatorLeadingConstraint()->constant(), 2 * 667 / 5.0);
}

TEST_F(ScrollingTabControllerTest, APageViewWithoutWidthChangesNoPage) {
    auto pager = showPager(3);
    auto pageView = pager->tabControllersView();
    pageView->setFrame({0, 64, 0, 100});
    pageView->setContentOffset({500, 0});
    pager->checkAndLoadPages();
    EXPECT_EQ(pager->currentPage(), 0);
    EXPECT_EQ(attached(*pager), Pages{0});
}

TEST_F(ScrollingTabControllerTest, WithoutPagesTheBarIsEmptyAndTheIndicatorStartsWithNoWidth) {
    auto pager = showPager(0);
    EXPECT_TRUE(pager->items().empty());
    EXPECT_EQ(pager->tabView()->collectionView()->numberOfItemsInSection(0), 0u);
    EXPECT_TRUE(selectedTabs(*pager).empty());
    EXPECT_EQ(pager->largestTabSize(), gfx::Size{});
    EXPECT_EQ(pager->tabView()->selectionIndicatorWidthConstraint()->constant(), 0);
    EXPECT_EQ(pager->scrolledPercentage(), 0);
}

TEST_F(ScrollingTabControllerTest, ATabCellOfAnotherClassStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto pager = ui::ViewController::create<ScrollingTabController>();
    pager->setViewControllers(makePages(2));
    pager->tabView()->setClassForCell<ui::CollectionViewCell>();
    EXPECT_DEATH(show(pager), "Class for tab cells must be a subclass of the scrolling tab cell");
}

// The bar's widths for the pager's sizing: an even share while the widest title fits that many times,
// else every tab as wide (and high) as the widest title; the indicator starts as wide as a tab.
TEST_F(ScrollingTabControllerTest, FlexibleTabsShareTheBarUntilTheWidestTitleNoLongerFits) {
    const std::string wide = "Wide documentaries";
    auto measure = ui::View::create<ScrollingTabCell>({0, 0, 9999, 30});
    measure->setTitle(wide);
    const gfx::Size widest =
        measure->contentView()->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize);
    // Two such tabs fit the 375-point bar, three do not.
    ASSERT_LT(2 * widest.width, 375);
    ASSERT_GT(3 * widest.width, 375);
    for (std::size_t count : {2u, 3u}) {
        SCOPED_TRACE(std::to_string(count) + " tabs");
        auto pager = ui::ViewController::create<ScrollingTabController>();
        pages = makePages(count);
        pages[1]->setTitle(wide);
        pager->setViewControllers(pages);
        pager->setTabSizing(ScrollingTabView::TabSizing::flexibleWidth());
        show(pager);
        pager->view()->setNeedsLayout();
        window()->layoutIfNeeded();
        EXPECT_EQ(pager->largestTabSize(), widest);
        const bool shared = count * widest.width <= 375;
        const gfx::Size tab = shared ? gfx::Size{375.0 / count, 44} : widest;
        auto strip = pager->tabView()->collectionView();
        for (std::size_t i = 0; i < count; ++i) {
            auto attributes = strip->layoutAttributesForItemAtIndexPath({0, i});
            ASSERT_NE(attributes, nullptr);
            EXPECT_DOUBLE_EQ(attributes->frame().size.width, tab.width) << "tab " << i;
            EXPECT_DOUBLE_EQ(attributes->frame().size.height, tab.height) << "tab " << i;
        }
        EXPECT_DOUBLE_EQ(pager->tabView()->selectionIndicatorWidthConstraint()->constant(), tab.width);

        // Without a data source on the strip the largest size is still kept, the indicator keeps its
        // width and a flexible tab is 100 points wide and as high as the bar.
        strip->setDataSource(nullptr);
        pager->tabView()->setStartingIndicatorWidth(7);
        pager->setLargestTabSize();
        EXPECT_EQ(pager->largestTabSize(), widest);
        EXPECT_EQ(pager->tabView()->selectionIndicatorWidthConstraint()->constant(), 7);
        EXPECT_EQ(pager->sizeForItemAtIndexPath(*strip, *strip->collectionViewLayout(), {0, 0}),
                  (gfx::Size{100, 44}));
        window()->setRootViewController(nullptr);
    }
}

// Answers a fixed list of titles; each page is a new controller.
class TitleSource : public ScrollingTabViewControllerDataSource {
  public:
    std::vector<std::string> titles;
    int asked = 0;
    std::int64_t numberOfTabs() override { return static_cast<std::int64_t>(titles.size()); }
    ui::ViewControllerPtr viewControllerForTabAtIndex(std::int64_t) override {
        ++asked;
        return ui::ViewController::create();
    }
    std::string titleForTabAtIndex(std::int64_t index) override {
        return titles.at(static_cast<std::size_t>(index));
    }
};

TEST_F(ScrollingTabControllerTest, ThePagerReadsItsPagesFromItsDataSourceOnce) {
    auto source = std::make_shared<TitleSource>();
    source->titles = {"0-3", "4-6", "7-9"};
    auto pager = ScrollingTabViewController::createWithSource(source);
    EXPECT_EQ(pager->dataSource(), source);
    show(pager);

    ASSERT_EQ(pager->viewControllers().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pager->viewControllers()[i]->tabBarItem()->title(), source->titles[i]);
    }
    EXPECT_EQ(pager->tabSizing(), ScrollingTabView::TabSizing::flexibleWidth());
    EXPECT_EQ(pager->tabView()->tabSizing(), ScrollingTabView::TabSizing::flexibleWidth());
    EXPECT_FALSE(pager->tabView()->centerSelectTabs());
    EXPECT_EQ(pager->tabView()->backgroundColor(), LumenoTheme::obsidianColor());
    EXPECT_EQ(attached(*pager), Pages{0});
    // Short titles in a 375-point bar: an even share each, and the indicator starts that wide.
    auto first = pager->tabView()->collectionView()->layoutAttributesForItemAtIndexPath({0, 0});
    ASSERT_NE(first, nullptr);
    EXPECT_DOUBLE_EQ(first->frame().size.width, 125);
    // The bar's strip has its width from the root view's second layout pass on.
    pager->view()->setNeedsLayout();
    window()->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(pager->tabView()->selectionIndicatorWidthConstraint()->constant(), 125);

    source->titles.push_back("10-12");
    window()->layoutIfNeeded();
    EXPECT_EQ(pager->viewControllers().size(), 3u);
    EXPECT_EQ(source->asked, 3);
}

TEST_F(ScrollingTabControllerTest, APagerWhoseSourceIsGoneOrEmptyShowsNoPages) {
    auto empty = std::make_shared<TitleSource>();
    auto pager = ScrollingTabViewController::createWithSource(empty);
    show(pager);
    EXPECT_TRUE(pager->viewControllers().empty());
    EXPECT_TRUE(selectedTabs(*pager).empty());

    auto gone = ScrollingTabViewController::createWithSource(std::make_shared<TitleSource>());
    EXPECT_EQ(gone->dataSource(), nullptr);
    show(gone);
    EXPECT_TRUE(gone->viewControllers().empty());
}

}  // namespace

namespace {

struct TurnedAway {
    const char* name;
    std::size_t tab;                 // selected before the pager goes away
    fnd::InterfaceOrientation from;  // how the tablet is held at first; then turned the other way
    bool underThePlayer;             // a player over the pushed page, else the pushed page alone
};
void PrintTo(const TurnedAway& c, std::ostream* os) {
    *os << c.name;
}

// A tablet held one way, a pager of two tabs that share its bar.
class TurnedAwayTest : public wintest::UiFixture, public ::testing::WithParamInterface<TurnedAway> {
  protected:
    void TearDown() override {
        window_.reset();
        UiFixture::TearDown();
    }
    void holdAndShow(fnd::InterfaceOrientation orientation, const ui::ViewControllerPtr& root) {
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024(orientation));
        window_ = ui::Window::create();
        window_->makeKeyAndVisible();
        window_->setRootViewController(root);
        settle();
    }
    std::shared_ptr<ui::Window> window_;
};

// The screen turned while the pager was away (below a pushed page, maybe under a player): when it comes
// back, its tabs share the turned bar, all in view, the indicator lies under the selected one whichever
// it is, and the dividers stand at the tabs' new edges.
TEST_P(TurnedAwayTest, APagerAwayDuringATurnSharesTheTurnedBarWhenItComesBack) {
    const TurnedAway& c = GetParam();
    const bool toLandscape = !fnd::isLandscape(c.from);
    const double width = toLandscape ? 1024 : 768;
    auto source = std::make_shared<TitleSource>();
    source->titles = {"New Releases", "Film Archive"};
    auto pager = ScrollingTabViewController::createWithSource(source);
    auto navigation = ui::NavigationController::create(pager);
    holdAndShow(c.from, navigation);
    ui::Driver driver;
    if (c.tab == 1) {
        ASSERT_TRUE(driver.tap(ui::Query::text("Film Archive"))) << driver.lastError();
        driver.wait(1);
    }
    ASSERT_EQ(pager->currentPage(), static_cast<std::int64_t>(c.tab));
    auto title = ui::ViewController::create();
    navigation->pushViewController(title, false);
    settle();
    if (c.underThePlayer) {
        title->presentViewController(ui::ViewController::create(), false);
        settle();
    }

    const auto turned =
        toLandscape ? fnd::InterfaceOrientation::LandscapeLeft : fnd::InterfaceOrientation::Portrait;
    ASSERT_TRUE(driver.rotate(turned, true)) << driver.lastError();
    driver.wait(1);
    if (c.underThePlayer) {
        navigation->dismissViewControllerAnimated(false);
        settle();
    }
    navigation->popViewControllerAnimated(false);
    settle();

    auto bar = pager->tabView();
    auto strip = bar->collectionView();
    ASSERT_EQ(strip->bounds().width(), width);
    const double share = width / 2;
    for (std::size_t i = 0; i < 2; ++i) {
        auto tab = strip->cellForItemAtIndexPath({0, i});
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->frame(), (gfx::Rect{share * static_cast<double>(i), 0, share, 44})) << "tab " << i;
    }
    EXPECT_EQ(strip->contentOffset().x, 0) << "both tabs in view";
    EXPECT_EQ(bar->selectionIndicator()->frame(),
              (gfx::Rect{share * static_cast<double>(c.tab), 39, share, 5}));
    std::vector<double> dividers;
    for (const auto& divider : strip->visibleDecorationViewsOfKind(kScrollingTabDividerKind))
        dividers.push_back(divider->frame().minX());
    std::sort(dividers.begin(), dividers.end());
    EXPECT_EQ(dividers, (std::vector<double>{share, width}));
    EXPECT_EQ(pager->tabControllersView()->contentOffset().x, width * static_cast<double>(c.tab))
        << "still the selected page";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TurnedAwayTest,
    ::testing::Values(
        TurnedAway{"FirstTabToLandscapeUnderThePlayer", 0, fnd::InterfaceOrientation::Portrait, true},
        TurnedAway{"FirstTabToLandscapeBelowThePushedPage", 0, fnd::InterfaceOrientation::Portrait, false},
        TurnedAway{"FirstTabToPortraitUnderThePlayer", 0, fnd::InterfaceOrientation::LandscapeLeft, true},
        TurnedAway{"FirstTabToPortraitBelowThePushedPage", 0, fnd::InterfaceOrientation::LandscapeLeft,
                   false},
        TurnedAway{"SecondTabToLandscapeUnderThePlayer", 1, fnd::InterfaceOrientation::Portrait, true},
        TurnedAway{"SecondTabToLandscapeBelowThePushedPage", 1, fnd::InterfaceOrientation::Portrait, false},
        TurnedAway{"SecondTabToPortraitUnderThePlayer", 1, fnd::InterfaceOrientation::LandscapeLeft, true},
        TurnedAway{"SecondTabToPortraitBelowThePushedPage", 1, fnd::InterfaceOrientation::LandscapeLeft,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
