// The shelf, landing and age-range tab pages as the router makes them: their nibs and fields, the plain
// push without an edge-pan pop, the source of an opened tile, the hosting of the home carousel and the
// tab pages marked as shown in a tab view.
#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "GoogleCast/VLCastBar.h"
#include "GoogleCast/VLCastManager.h"
#include "Home/FullImageHeaderView.h"
#include "Home/FullImageTableViewCell.h"
#include "Home/HeroContainerCell.h"
#include "Home/HorizontalScrollingShelfTableViewCell.h"
#include "Home/HorizontalScrollingShelvesTableViewController.h"
#include "Home/LandingPageViewController.h"
#include "Home/RecommendedShelfHeaderView.h"
#include "Home/TabbedFeatureViewController.h"
#include "Home/VLCarouselViewController.h"
#include "Home/VLHomeCarousel.h"
#include "KidsMode/KidsModeExitViewController.h"
#include "KidsMode/KidsModePrimerViewController.h"
#include "KidsMode/PINScreenNavigationController.h"
#include "Model/ProfileManager.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Model/VLTagline.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLStackViewController.h"
#include "ScreenKit/VLNavigationController.h"
#include "Series/VLEpisodeViewController.h"
#include "ShelfTestSupport.h"
#include "TestSupport.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "Utilities/JInjector.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/Dismissible.h"
#include "Views/PopUpPresentationController.h"
#include "Views/SimpleTransitioningDelegate.h"
#include "Views/VLFailedView.h"
#include "app/FunctionNavigator.h"
#include "app/RealScreens.h"
#include "app/views/Views/PopUpTestSupport.h"
#include "foundation/Device.h"
#include "foundation/Locale.h"
#include "graphics/Image.h"
#include "store/Context.h"
#include "store/FetchedResultsController.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Driver.h"
#include "ui/InputRouter.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/Window.h"

namespace {

// The home carousel as the page sees it, recording what the page asks of it.
class RecordingCarousel : public ui::ViewController, public VLHomeCarousel {
  public:
    std::string className() const override { return "RecordingCarousel"; }
    // Holds the timer requests in the order they came, "start" or "stop", so a test can compare
    // the whole sequence and notice a call too many.
    std::vector<std::string> calls;
    std::vector<double> offsets;
    std::shared_ptr<VLItem> item;
    // The page holds its carousel, so the way back is weak; two strong references would keep both
    // alive for good.
    std::weak_ptr<VLRootViewController> page;

    std::shared_ptr<VLItem> carouselItem() const override { return item; }
    void setCarouselItem(std::shared_ptr<VLItem> value) override { item = std::move(value); }
    void setHorizontalScrollingShelvesTableViewController(
        const std::weak_ptr<VLRootViewController>& value) override {
        page = value;
    }
    void startIdleTimer() override { calls.push_back("start"); }
    void invalidateIdleTimer() override { calls.push_back("stop"); }
    void updateVisibleCellsForOffset(double offset) override { offsets.push_back(offset); }
};

// Pages are made with makePage, given their folder, and put on screen with show. The carousel
// factory is replaced before any page exists, so each page gets a recording carousel in place of
// the real one, and the test finds it in carousels_.
class ShelfPagesTest : public shelftest::ShelfStoreFixture {
  protected:
    void SetUp() override {
        ShelfStoreFixture::SetUp();
        // The factory captures the fixture, so it has to be taken out again before the fixture
        // goes; TearDown does that first.
        VLAppEnvironment::current().factories().homeCarousel = [this] {
            auto carousel = ui::ViewController::create<RecordingCarousel>();
            // Kept weakly, so that the list does not prolong a carousel's life and a test can see
            // it go with its page.
            carousels_.push_back(carousel);
            return std::static_pointer_cast<ui::ViewController>(carousel);
        };
    }
    void TearDown() override {
        VLAppEnvironment::current().factories().homeCarousel = nullptr;
        // The window and the navigation controller hold the page. They are let go while the store
        // of the base fixture still exists, since a page and its items depend on it.
        window_.reset();
        navigation_.reset();
        ShelfStoreFixture::TearDown();
    }

    // The page is created with its nib name and theme but not yet shown. What depends on the
    // folder, such as parent item and browse path, is set by the caller before show.
    template <class Page>
    std::shared_ptr<Page> makePage(const char* nib) {
        auto page = ui::ViewController::create<Page>(std::string(nib));
        page->setTheme(AdultModeTheme::singleton());
        return page;
    }

    // A new window and navigation controller are made on each call, and assigning them lets go of
    // the ones before. After settle the page has appeared and its first work is done.
    void show(const ui::ViewControllerPtr& root) {
        navigation_ = ui::NavigationController::create<VLNavigationController>(root);
        window_ = ui::Window::create();
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        settle();
    }

    // In order of creation, so index 0 is the carousel of the first page a test makes.
    std::vector<std::weak_ptr<RecordingCarousel>> carousels_;
    std::shared_ptr<VLNavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(ShelfPagesTest, ShelfAndLandingPagesComeFromTheSharedNibAndPushPlainlyWithoutAnEdgePanPop) {
    using Shelf = HorizontalScrollingShelvesTableViewController;
    // The two page classes share one nib and differ in behaviour alone, so the same checks run for
    // both. The pointer has the base type, which the landing page derives from.
    for (bool landing : {false, true}) {
        SCOPED_TRACE(landing ? "landing" : "shelf");
        std::shared_ptr<Shelf> page =
            landing ? makePage<LandingPageViewController>(Shelf::kNibName) : makePage<Shelf>(Shelf::kNibName);
        auto folder = item("home", landing ? "Landing" : "Featured");
        page->setNavigationParentItem(folder);
        page->setBrowsePath(folder->link());
        page->setShowLogoInTitle(landing);
        page->navigationItem()->setTitle(folder->title());
        EXPECT_EQ(page->className(),
                  landing ? "LandingPageViewController" : "HorizontalScrollingShelvesTableViewController");
        EXPECT_EQ(page->nibName(), Shelf::kNibName);
        EXPECT_EQ(page->transitionType(), VLTransitionType::PlatformSlide);
        EXPECT_FALSE(page->customTransitionIsInteractive());
        EXPECT_TRUE(page->shouldAllowPanning());

        show(page);
        ASSERT_TRUE(page->tableView()) << "the nib's outlet";
        EXPECT_EQ(page->tableView()->superview(), page->view());
        // The delegate is one of the page's base classes, and its address may differ from that of
        // the page object. The pointer is converted first so that like is compared with like.
        EXPECT_EQ(page->tableView()->delegate().get(), static_cast<ui::TableViewDelegate*>(page.get()));
        EXPECT_EQ(page->navigationParentItem(), folder);
        EXPECT_EQ(page->browsePath(), "browse/home");

        // An episode opened from the page slides in the platform's way; the back swipe pops it.
        navigation_->pushViewController(ui::ViewController::create<VLEpisodeViewController>(), true);
        settle();
        ASSERT_EQ(navigation_->viewControllers().size(), 2u);
        // Without a transition delegate the push is the platform's plain slide.
        EXPECT_FALSE(navigation_->currentAnimatedTransitionDelegate());
        // The touch is 4 points from the left edge, where a back swipe begins. The custom
        // recognizer has to refuse it and the platform's has to accept it; were both to take it,
        // two pops would compete for one swipe.
        auto touch = ui::Touch::create(window_, {4, 300}, 0);
        EXPECT_FALSE(
            navigation_->shouldReceiveTouch(*navigation_->customInteractivePopGestureRecognizer(), *touch));
        EXPECT_TRUE(navigation_->shouldReceiveTouch(*navigation_->interactivePopGestureRecognizer(), *touch));
    }
}

TEST_F(ShelfPagesTest, AChosenTileOpensWithThePagesSourceOrHome) {
    struct Case {
        std::optional<std::string> navigationSource;
        std::string expected;
    };
    // A missing source and an empty one are treated alike, both giving "Home"; a source that is
    // set is passed on unchanged.
    for (const auto& c : {Case{std::nullopt, "Home"}, Case{std::string(), "Home"},
                          Case{std::string("Home_Movies"), "Home_Movies"}}) {
        auto page = makePage<HorizontalScrollingShelvesTableViewController>(
            HorizontalScrollingShelvesTableViewController::kNibName);
        page->setNavigationSource(c.navigationSource);
        std::vector<std::pair<std::shared_ptr<VLItem>, std::optional<std::string>>> opened;
        vtest::FunctionNavigator::of(*page).onNavigate =
            [&opened](const std::shared_ptr<VLItem>& chosen, const std::optional<std::string>& source,
                      const std::optional<std::string>&,
                      VLRootViewController::NavigateCompletion completion) {
                // A tile is opened without anything to run afterwards.
                EXPECT_FALSE(completion);
                opened.emplace_back(chosen, source);
            };
        auto tile = item("movie", "");
        // The selection is reported to the page directly. The route depends on the page's source
        // alone, so no window or table is needed.
        page->itemSelected(tile);
        ASSERT_EQ(opened.size(), 1u) << c.expected;
        EXPECT_EQ(opened[0].first, tile);
        EXPECT_EQ(opened[0].second, c.expected);
    }
}

TEST_F(ShelfPagesTest, ALeftPageStopsTheCarousel) {
    using Shelf = HorizontalScrollingShelvesTableViewController;
    auto page = makePage<Shelf>(Shelf::kNibName);
    // The strong reference taken here lets the carousel outlive the page, so its record can still
    // be read.
    auto carousel = carousels_.at(0).lock();
    // This is the last reference to the page, so the page is destroyed at once. It was never
    // shown, hence a single "stop" and no "start".
    page.reset();
    EXPECT_EQ(carousel->calls, (std::vector<std::string>{"stop"}));
}

TEST_F(ShelfPagesTest, TheLaunchsCarouselIsTheRealOneAndHoldsItsPageWeakly) {
    using Shelf = HorizontalScrollingShelvesTableViewController;
    // Replaces the recording factory from SetUp, and has to come before makePage, because the page
    // asks for its carousel while it is being made.
    vtest::useRealScreens();
    auto page = makePage<Shelf>(Shelf::kNibName);
    auto carousel = std::dynamic_pointer_cast<VLCarouselViewController>(page->carouselViewController());
    ASSERT_TRUE(carousel);
    show(page);
    auto hero = item("hero", "carousel");
    // Hosting does three things, checked in turn: the item is handed over, the carousel learns its
    // page, and it becomes the page's child controller.
    page->hostCarouselWithItem(hero);
    EXPECT_EQ(carousel->carouselItem(), hero);
    EXPECT_EQ(carousel->horizontalScrollingShelvesTableViewController(), page);
    EXPECT_EQ(carousel->parentViewController(), page);

    // The page goes with its window: the carousel it hosted does not keep it.
    std::weak_ptr<Shelf> weakPage = page;
    // Window, navigation controller and local pointer all have to go before the page can. The
    // carousel is still held by the test, so an expired page proves that the carousel does not own
    // it.
    window_.reset();
    navigation_.reset();
    page.reset();
    runUntilIdle();
    EXPECT_TRUE(weakPage.expired());
    EXPECT_FALSE(carousel->horizontalScrollingShelvesTableViewController());
}

TEST_F(ShelfPagesTest, TheTabPageComesFromItsNibAndMarksItsPagesAsShownInATabView) {
    // The tablet screen is set before the page is made, as the search box offset below is a tablet
    // value.
    fnd::Device::current().setScreen({fnd::UserInterfaceIdiom::Pad, 768, 1024, 2, 20});
    auto page = makePage<TabbedFeatureViewController>(TabbedFeatureViewController::kNibName);
    auto folder = item("ages", "age_range");
    page->setNavigationParentItem(folder);
    page->setBrowsePath(folder->link());
    // This title is there to be replaced: once the page is shown, it carries its folder item's
    // title.
    page->setTitle("set by the router");
    EXPECT_EQ(page->edgesForExtendedLayout(), ui::RectEdge::None);
    EXPECT_DOUBLE_EQ(page->searchBoxVerticalOffsetForIpad(), 0.0);
    show(page);
    ASSERT_TRUE(page->topView());
    ASSERT_TRUE(page->containerView());
    EXPECT_EQ(page->title(), "Title ages") << "the folder item's title";

    // Each child's screen is a page of the tab container, marked; a plain screen is left as it is.
    auto routed = std::make_shared<std::vector<std::shared_ptr<VLRootViewController>>>();
    page->setScreenForItem([routed](const std::shared_ptr<VLItem>& child) -> ui::ViewControllerPtr {
        // The plain screen is not put in the list, so three recorded screens are expected for four
        // children. It stands for a screen that is not one of the app's root controllers and
        // cannot be marked.
        if (child->title() == "Title plain") return ui::ViewController::create();
        auto screen = ui::ViewController::create<TabbedFeatureViewController>();
        routed->push_back(screen);
        return screen;
    });
    auto service = service_;
    // The keyword given to the four children is what the fetch below selects them by. Sorted by
    // title, the three ranges come first and "Title plain" last, so page 2 is "Title 7-9".
    for (const char* title : {"Title 0-3", "Title 4-6", "Title 7-9", "Title plain"}) {
        auto child = VLItem::insertInManagedObjectContext(*service->mainContext());
        child->setGuid(title);
        child->setTitle(title);
        child->setKeywords(std::string("age_child"));
    }
    auto children = store::FetchedResultsController::create(
        {.entityName = "Item",
         .predicate = store::Key(VLItemAttributes::keywords) == std::string("age_child"),
         .sortDescriptors = {{.keyPath = VLItemAttributes::title}}},
        service->mainContext());
    ASSERT_TRUE(children->performFetch().ok());
    page->setFetchedResultsController(children);
    // The page is told of the change by hand, as the results controller would do it; this is the
    // step that builds the tabs.
    page->controllerDidChangeContent(*children);
    settle();
    auto first = page->currentContentViewController();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->view()->superview(), page->containerView());
    ASSERT_EQ(routed->size(), 3u);
    for (const auto& screen : *routed) EXPECT_TRUE(screen->isInTabView());

    // A rebuild keeps the user on the tab they chose.
    first->scrollToPage(2, false);
    settle();
    page->controllerDidChangeContent(*children);
    settle();
    auto second = page->currentContentViewController();
    // The rebuild makes a new tab container rather than changing the old. The old one, still held
    // here, must have left both the controller and the view hierarchy, or two sets of tabs would
    // lie on each other.
    ASSERT_NE(second, first);
    EXPECT_EQ(second->currentPage(), 2);
    EXPECT_EQ(second->view()->superview(), page->containerView());
    EXPECT_FALSE(first->parentViewController());
    EXPECT_FALSE(first->view()->superview());
}

// ---- The shelf page's table ----

class ShelfTableTest : public ShelfPagesTest {
  protected:
    // Whatever a test stores before this call is what the page finds on its first fetch. The
    // loading status is set by hand after the page has appeared, because nothing else would end
    // the loading state here.
    template <class Page>
    std::shared_ptr<Page> showFolder(const std::shared_ptr<VLItem>& folder) {
        auto page = makePage<Page>(HorizontalScrollingShelvesTableViewController::kNibName);
        page->setNavigationParentItem(folder);
        page->setBrowsePath(folder->link());
        show(page);
        page->setLoadingStatus(MTLoadingStatus::Loaded);  // no back end here: the overlays go
        settle();
        return page;
    }
    // One number for each section, so a single comparison checks the number of sections as well as
    // their rows.
    static std::vector<std::size_t> rowCounts(ui::TableView& table) {
        std::vector<std::size_t> counts;
        for (std::size_t s = 0; s < table.numberOfSections(); ++s)
            counts.push_back(table.numberOfRowsInSection(s));
        return counts;
    }
    std::vector<std::pair<std::shared_ptr<VLItem>, std::optional<std::string>>> opened_;
    // Takes the place of real navigation and notes each chosen item with its source. The list
    // belongs to the fixture, so it collects over a whole test, across pages if there are several.
    void watchNavigation(VLRootViewController& page) {
        vtest::FunctionNavigator::of(page).onNavigate =
            [this](const std::shared_ptr<VLItem>& chosen, const std::optional<std::string>& source,
                   const std::optional<std::string>&,
                   VLRootViewController::NavigateCompletion) { opened_.emplace_back(chosen, source); };
    }
};

TEST_F(ShelfTableTest, AFolderWithoutStoredItemsShowsItsOwnPictureAsTheOnlyRowThatNeverHighlights) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        if (pad) fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
        // Both passes use the same store, so each has a folder guid of its own.
        auto folder = item(pad ? "featured-pad" : "featured", "Featured");
        auto page = showFolder<HorizontalScrollingShelvesTableViewController>(folder);
        watchNavigation(*page);
        auto& table = *page->tableView();
        // With nothing stored for the folder, the hero section still gets one row, for the
        // folder's own picture; the two shelf sections stay empty.
        EXPECT_EQ(rowCounts(table), (std::vector<std::size_t>{1, 0, 0}));
        const double width = table.bounds().width();
        // The picture's row follows the table's width: at 375 points it is 375 * 0.41 = 153.75
        // high.
        EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath({0, 0}).height(), width * 0.41);
        EXPECT_DOUBLE_EQ(table.rectForFooterInSection(0).height(), pad ? 40 : 20);
        EXPECT_DOUBLE_EQ(table.rectForHeaderInSection(1).height(), 0);
        auto hero = std::dynamic_pointer_cast<HeroContainerCell>(table.cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(hero);
        EXPECT_EQ(hero->heroView(), page->fullImageHeaderView()) << "the folder's own picture";
        EXPECT_FALSE(page->shouldHighlightRowAtIndexPath(table, {0, 0}));
        // The tap is tried as well as the highlight question, since a row could refuse to light up
        // and still open something.
        table.tapRowAtIndexPath({0, 0});
        EXPECT_TRUE(opened_.empty());

        // Pulled down, the picture grows upwards and sideways; back at rest it is as laid out.
        table.setContentOffset({0, -30});
        auto header = page->fullImageHeaderView();
        const double factor = pad ? 2.0317460317460316 : 1.7361111111111112;
        EXPECT_DOUBLE_EQ(header->imageViewTopLayoutConstraint()->constant(), -30);
        EXPECT_DOUBLE_EQ(header->imageViewLeftLayoutConstraint()->constant(), -30 * factor);
        EXPECT_DOUBLE_EQ(header->imageViewRightLayoutConstraint()->constant(), -30 * factor);
        table.setContentOffset({0, 0});
        EXPECT_DOUBLE_EQ(header->imageViewTopLayoutConstraint()->constant(), 0);
        // The page of this pass is let go before the next, which starts with another screen.
        window_.reset();
        navigation_.reset();
    }
}

// The folder's own picture stands in until its channel arrives; the carousel then takes the hero row,
// so the carousel that scrolls is the one on screen.
TEST_F(ShelfTableTest, ACarouselArrivingAfterTheFoldersPictureTakesTheHeroRow) {
    auto folder = item("featured", "Featured");
    auto page = showFolder<HorizontalScrollingShelvesTableViewController>(folder);
    auto& table = *page->tableView();
    // The cell is looked up anew each time, after a layout pass, because the table may have
    // replaced it. Null means that the first row is not a hero row.
    auto hosted = [&] {
        table.layoutIfNeeded();
        auto hero = std::dynamic_pointer_cast<HeroContainerCell>(table.cellForRowAtIndexPath({0, 0}));
        return hero ? hero->heroView() : nullptr;
    };
    ASSERT_EQ(hosted(), page->fullImageHeaderView());

    // The channel is stored while the page is already on screen. The page hears of it through its
    // fetch, so the run loop has to turn before the row changes.
    channel("featured", {item("c1", "carousel"), item("s1", "Shelf")});
    runUntilIdle();
    auto carousel = carousels_.at(0).lock();
    ASSERT_TRUE(carousel && carousel->item);
    EXPECT_EQ(hosted(), carousel->view());
    // Being in a window is checked on top of being hosted: a carousel in a detached cell would
    // have the right parent and still not be seen.
    EXPECT_TRUE(carousel->view()->window()) << "the carousel shows";
    EXPECT_FALSE(page->fullImageHeaderView()->window()) << "the folder's picture has gone";
}

TEST_F(ShelfTableTest, AFolderShowsItsCarouselShelvesAndRecommendedShelvesInFetchOrder) {
    auto folder = item("featured", "Featured");
    auto c1 = item("c1", "carousel");
    auto s1 = item("s1", "Shelf");
    auto r1 = item("r1", "Shelf, featured_shelf");
    auto plain = item("plain", "Movies");
    auto s2 = item("s2", "Shelf");
    auto c2 = item("c2", "carousel");
    // The kinds are mixed on purpose. Each section picks its own and keeps this order, giving c1,
    // c2 and s1, s2. Although r1 carries both shelf keywords, it goes to the recommended section
    // alone.
    channel("featured", {s1, c1, r1, plain, s2, c2});
    auto page = showFolder<HorizontalScrollingShelvesTableViewController>(folder);
    watchNavigation(*page);
    auto& table = *page->tableView();
    EXPECT_EQ(rowCounts(table), (std::vector<std::size_t>{2, 2, 1}))
        << "the item of neither kind is left out";
    const auto& sections = page->sections();
    EXPECT_EQ(sections[0], (std::vector<std::shared_ptr<VLItem>>{c1, c2}));
    EXPECT_EQ(sections[1], (std::vector<std::shared_ptr<VLItem>>{s1, s2}));
    EXPECT_EQ(sections[2], (std::vector<std::shared_ptr<VLItem>>{r1}));

    // The carousel is bound to the first carousel row once; the recommended section has its header.
    auto carousel = carousels_.at(0).lock();
    // The carousel gets its item when the hero row is laid out, so the pass comes first. There are
    // two carousel rows, and it takes the item of the first, c1.
    table.layoutIfNeeded();
    ASSERT_TRUE(carousel->item);
    EXPECT_EQ(carousel->item, c1);
    EXPECT_EQ(carousel->parentViewController(), page);
    EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath({1, 0}).height(), 158);
    EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath({2, 0}).height(), 136);
    EXPECT_DOUBLE_EQ(table.rectForFooterInSection(0).height(), 20);
    // The recommended section has a row and therefore a header; the shelf section above has rows
    // too, but its header has no height.
    EXPECT_GT(table.rectForHeaderInSection(2).height(), 0);
    EXPECT_DOUBLE_EQ(table.rectForHeaderInSection(1).height(), 0);
    EXPECT_FALSE(page->shouldHighlightRowAtIndexPath(table, {1, 0}))
        << "shelf rows leave the taps to their tiles";
    // The second carousel row may highlight, unlike the shelf rows. Index 5 lies past the two
    // shelves, and the answer there is no rather than a read beyond the section's end.
    EXPECT_TRUE(page->shouldHighlightRowAtIndexPath(table, {0, 1}));
    EXPECT_FALSE(page->shouldHighlightRowAtIndexPath(table, {1, 5}));

    // The header of the recommended shelves: a longer title wraps and makes it taller; the rule is
    // one pixel high.
    auto header = std::dynamic_pointer_cast<RecommendedShelfHeaderView>(
        ui::Nib::instantiate(RecommendedShelfHeaderView::kNibName, nullptr));
    ASSERT_TRUE(header);
    header->bind(r1);
    header->apply(*AdultModeTheme::singleton());
    EXPECT_EQ(header->titleLabel()->text(), "") << "no tagline, no text";
    // Half a point is one pixel on a screen with a scale of 2.
    EXPECT_DOUBLE_EQ(header->separatorHeightConstraint()->constant(), 0.5);
    EXPECT_DOUBLE_EQ(header->separatorWidthConstraint()->constant(), 80);
    // A label wraps at its preferred width, so both labels get 375 - 16 = 359 before the fitting
    // size is asked for. Without that limit a long title could be measured as one line.
    auto measure = [&](const std::string& title) {
        header->titleLabel()->setText(title);
        header->titleLabel()->setPreferredMaxLayoutWidth(375 - 16);
        header->subtitleLabel()->setPreferredMaxLayoutWidth(375 - 16);
        return header->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize).height;
    };
    const double oneLine = measure("Staff picks");
    // A height of 0 would make the comparison below pass for nearly any second measurement.
    EXPECT_GT(oneLine, 0);
    EXPECT_GT(measure("Staff picks, chosen by the editors who watch everything so that you need not"),
              oneLine);
}

TEST_F(ShelfTableTest, ShelfOffsetsAreRememberedPerShelfAcrossReloads) {
    auto folder = item("featured", "Featured");
    auto s1 = item("s1", "Shelf");
    auto s2 = item("s2", "Shelf");
    channel("featured", {s1, s2});
    fill("s1", 10, "a");
    fill("s2", 10, "b");
    auto page = showFolder<HorizontalScrollingShelvesTableViewController>(folder);
    auto& table = *page->tableView();
    // Rows are fetched by index each time: a reload may put another cell in the same place, and an
    // old pointer would then say nothing about what is on screen.
    auto rowOf = [&](std::size_t index) {
        return std::dynamic_pointer_cast<HorizontalScrollingShelfTableViewCell>(
            table.cellForRowAtIndexPath({1, index}));
    };
    ASSERT_TRUE(rowOf(0));
    // The first shelf is moved to 725435, clearly away from the 724980 at which an untouched shelf
    // rests, so the two values cannot be mistaken for each other.
    const double moved = 725000 + 3 * 145;
    rowOf(0)->collectionView()->setContentOffset({moved, 0});
    // The second shelf was never scrolled. Its resting offset after the reload shows that the
    // remembered value belongs to one shelf and is not applied to the other.
    page->reloadTable();
    table.layoutIfNeeded();
    EXPECT_DOUBLE_EQ(rowOf(0)->collectionView()->contentOffset().x, moved);
    EXPECT_DOUBLE_EQ(rowOf(1)->collectionView()->contentOffset().x, 725000 - 20);

    // The shelves change places: each keeps its own offset.
    s2->setIndexInChannel(0);
    s1->setIndexInChannel(1);
    save();
    runUntilIdle();
    table.layoutIfNeeded();
    // The offsets below prove something only if the rows have really changed places, so that is
    // settled first.
    ASSERT_EQ(rowOf(0)->shelfItem(), s2);
    EXPECT_DOUBLE_EQ(rowOf(0)->collectionView()->contentOffset().x, 725000 - 20);
    EXPECT_DOUBLE_EQ(rowOf(1)->collectionView()->contentOffset().x, moved);
}

// ---- The landing page ----

TEST_F(ShelfTableTest, TheLandingPagePlacesItsRowsInSixSectionsWithTheSpecialRows) {
    auto app = VLAppDelegate::sharedAppDelegate();
    // Starting without a profile makes the page's own choice visible: the expectation further down
    // finds Adult.
    ProfileManager::setActiveProfile(ProfileType::None);
    auto recent = item("recent", "recentlywatched");
    auto watchlist = item("wl", "Shelf");
    watchlist->setValue(VLItemAttributes::category, std::string("watchlist"));
    auto e1 = item("e1");
    e1->setValue(VLItemAttributes::series, std::string("Harbour Lights"));
    // The watch list row depends on saved items, so one is marked before the page is shown; it is
    // unmarked later to make the row go.
    auto saved = item("saved");
    saved->setIsInWatchlist(true);
    channel("recent", {e1});
    channel("wl", {saved});
    // The app delegate is shared, so both items are set here and taken out again in this test, or
    // later tests would find these rows too.
    app->setRecentlyWatched(recent);
    app->setWatchlistItem(watchlist);

    auto home = item("home", "Landing");
    // Several items match more than one kind, to show which wins: "hero" counts as a carousel and
    // not as a shelf, and "both" as recommended rather than shelf or age range. "none" matches
    // nothing and appears nowhere.
    auto hero = item("hero", "carousel, Shelf");
    auto both = item("both", "Shelf, featured_shelf, age_range");
    auto ages = item("ages", "age_range");
    auto shelf = item("shelf", "Shelf");
    auto none = item("none", "Movies");
    channel("home", {hero, both, ages, shelf, none});
    auto page = showFolder<LandingPageViewController>(home);
    watchNavigation(*page);
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Adult);
    const auto& sections = page->sections();
    ASSERT_EQ(sections.size(), 6u);
    using Items = std::vector<std::shared_ptr<VLItem>>;
    EXPECT_EQ(sections[0], Items{hero});
    EXPECT_EQ(sections[1], Items{ages});
    // This item and the watch list in section 5 are not in the page's channel; they come from the
    // app delegate and have fixed places among the fetched rows.
    EXPECT_EQ(sections[2], Items{recent});
    EXPECT_EQ(sections[3], Items{shelf});
    EXPECT_EQ(sections[4], Items{both});
    EXPECT_EQ(sections[5], Items{watchlist});
    EXPECT_FALSE(page->continueWatchingEmpty());
    EXPECT_FALSE(page->watchlistEmpty());

    // An age-range folder that is not a shelf is a full-image row, which opens its item.
    auto& table = *page->tableView();
    EXPECT_TRUE(std::dynamic_pointer_cast<FullImageTableViewCell>(table.cellForRowAtIndexPath({1, 0})));
    // Half of the width less 60: 375 * 0.5 - 60 = 127.5.
    EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath({1, 0}).height(), 375 * 0.5 - 60);
    EXPECT_TRUE(page->shouldHighlightRowAtIndexPath(table, {1, 0}));
    table.tapRowAtIndexPath({1, 0});
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].first, ages);
    // The page was given no source of its own, so the tile's default applies to this row as well.
    EXPECT_EQ(opened_[0].second, "Home");

    // The watch list emptied: the row goes; the menu forgetting the recently-watched item too.
    saved->setIsInWatchlist(false);
    save();
    runUntilIdle();
    EXPECT_TRUE(page->sections()[5].empty());
    EXPECT_TRUE(page->watchlistEmpty());
    // Changing the app delegate is not enough by itself: the page learns of it through the
    // notification, and acts on it once the run loop has turned.
    app->setRecentlyWatched(nullptr);
    fnd::NotificationCenter::defaultCenter().post(kVLRecentlyWatchedUpdated);
    runUntilIdle();
    EXPECT_FALSE(page->continueWatchingItem());
    // Clearing empties the sections but does not remove them, so a section number used elsewhere
    // still points at the same kind of row.
    page->clearSections();
    EXPECT_TRUE(page->sections()[2].empty());
    EXPECT_EQ(page->sections().size(), 6u) << "the later sections keep their numbers";
    app->setWatchlistItem(nullptr);
}

TEST_F(ShelfTableTest, TheFamilyLandingPageHasItsThemeAndHomeButtonAndKeepsTheMenuClosed) {
    auto app = VLAppDelegate::sharedAppDelegate();
    ProfileManager::setActiveProfile(ProfileType::Adult);
    auto watchlist = item("wl", "Shelf");
    watchlist->setValue(VLItemAttributes::category, std::string("watchlist"));
    // The watch list really has an item that is fit for children. If its section is empty all the
    // same, the Family page left it out; an empty list would prove nothing.
    auto saved = item("saved", "kids");
    saved->setIsInWatchlist(true);
    channel("wl", {saved});
    app->setWatchlistItem(watchlist);

    app->setSearchItem(item("search", "Search"));

    auto family = item("family", "lockable, kids");
    auto page = showFolder<LandingPageViewController>(family);
    // The folder's keywords put the page in its Family form. It then makes the Kids profile active
    // and replaces the adult theme that makePage had given it.
    EXPECT_TRUE(page->kidsMode());
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Kids);
    EXPECT_EQ(page->theme(), KidsModeTheme::singleton());
    EXPECT_FALSE(page->shouldAllowPanning());
    EXPECT_TRUE(page->sections()[LandingPageViewController::Watchlist].empty()) << "no watch list in Family";
    auto left = page->navigationItem()->leftBarButtonItems();
    ASSERT_EQ(left.size(), 1u);
    ASSERT_TRUE(left[0]->image());
    // A template image is drawn in the tint of its bar, so its own colours do not matter.
    EXPECT_TRUE(left[0]->image()->isTemplate());
    // The search button is drawn in the bar's white tint, not in its own blue on the blue bar.
    auto right = page->navigationItem()->rightBarButtonItems();
    ASSERT_EQ(right.size(), 1u);
    ASSERT_TRUE(right[0]->image());
    EXPECT_TRUE(right[0]->image()->isTemplate()) << right[0]->image()->name();
    ASSERT_TRUE(page->navigationController());
    EXPECT_EQ(page->navigationController()->navigationBar()->tintColor(), gfx::Color::white());
    app->setSearchItem(nullptr);

    // Another landing page does not take the profile out of the Family section by itself.
    auto home = item("home", "Landing");
    auto adultPage =
        makePage<LandingPageViewController>(HorizontalScrollingShelvesTableViewController::kNibName);
    adultPage->setNavigationParentItem(home);
    // Asking for the view loads the page without showing it. With no profile active, a landing
    // page chose Adult in the test above; with Kids active it must leave the profile alone.
    adultPage->view();
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Kids);
    EXPECT_TRUE(adultPage->shouldAllowPanning());

    // Nor does the shell's menu open while the Family profile is active.
    auto stack = ui::ViewController::create<VLStackViewController>();
    stack->view();
    stack->setContentController(ui::NavigationController::create(ui::ViewController::create()), true, false);
    // The same call is made twice, with the active profile as the one difference. The second opens
    // the menu, which shows that the first was refused because of the profile and not for lack of
    // a menu.
    stack->toggleMainMenu(false);
    EXPECT_FALSE(stack->isLeftVisible());
    ProfileManager::setActiveProfile(ProfileType::Adult);
    stack->toggleMainMenu(false);
    EXPECT_TRUE(stack->isLeftVisible());
    // The shared app delegate is left without the watch list, as with the search item above.
    app->setWatchlistItem(nullptr);
}

// ---- Leaving the Family section ----

// A cast manager that can be put into casting without a receiver.
class RecordingCastManager : public VLCastManager {
  public:
    static std::shared_ptr<RecordingCastManager> make() {
        return std::shared_ptr<RecordingCastManager>(new RecordingCastManager);
    }
    // The item is set before the state, so whoever hears of the new state already finds something
    // being cast; isCasting needs both.
    void castItem(std::shared_ptr<VLItem> item) {
        setCurrentCastingItem(std::move(item));
        setCastState(VLCastState::Casting);
    }
    // The item stays in place; the Idle state alone makes isCasting false.
    void stopCasting() { setCastState(VLCastState::Idle); }
    bool isCasting() const override { return castState() == VLCastState::Casting && currentCastingItem(); }
};

// Adds a controllable cast manager and a count of the trips home to the table fixture. The manager
// is in place before a page is made and is taken out before the base fixture is torn down, the
// reverse of the set-up.
class FamilyExitTest : public ShelfTableTest {
  protected:
    void SetUp() override {
        ShelfTableTest::SetUp();
        cast_ = RecordingCastManager::make();
        VLAppEnvironment::current().setCastManager(cast_);
    }
    void TearDown() override {
        VLAppEnvironment::current().setCastManager(nullptr);
        ShelfTableTest::TearDown();
    }
    std::shared_ptr<RecordingCastManager> cast_;

    // The Kids profile is made active first, as it would be inside the Family section. Going home
    // is counted instead of carried out, so the page stays available for the checks that follow.
    std::shared_ptr<LandingPageViewController> showFamily() {
        ProfileManager::setActiveProfile(ProfileType::Kids);
        auto page = showFolder<LandingPageViewController>(item("family", "lockable, kids"));
        vtest::FunctionNavigator::of(*page).onHome = [this] { ++homes_; };
        return page;
    }
    int homes_ = 0;
};

TEST_F(FamilyExitTest, TheSettingsDecideBetweenLeavingAtOnceTheExitScreenAndThePrimer) {
    // The first two values are the settings as received, either of which may be absent; the last
    // two say which screen should come up and whether it sits in the PIN navigation controller.
    struct Case {
        const char* what;
        std::optional<bool> ignore;
        std::optional<std::string> pin;
        const char* screen;  // nothing: leaves at once
        bool pinNavigation;
    };
    // The order of the rules: "never ask" wins even over a PIN; then a PIN that is not empty
    // brings the exit screen; otherwise the primer comes. An absent PIN and an empty one end
    // alike.
    for (const auto& c : {Case{"never ask, with a PIN", true, "1234", nullptr, false},
                          Case{"a PIN", std::nullopt, "1234", "KidsModeExitViewController", true},
                          Case{"asked, no PIN", false, std::nullopt, "KidsModePrimerViewController", false},
                          Case{"an empty PIN", false, "", "KidsModePrimerViewController", false}}) {
        SCOPED_TRACE(c.what);
        // The counter belongs to the fixture and would otherwise run on from case to case.
        homes_ = 0;
        cast_->castItem(item("cast", "Movie"));
        auto page = showFamily();
        page->handleGetKidsModeConfiguration(KidsModeConfiguration(c.ignore, c.pin));
        // Checked before the run loop turns: the handler returns first and presents later.
        EXPECT_FALSE(page->presentedViewController()) << "presented on a later turn";
        settle();
        // Where a screen is shown, the user may still cancel, so casting goes on; it ends when the
        // section is really left.
        EXPECT_EQ(cast_->isCasting(), c.screen != nullptr) << "leaving at once ends casting";
        auto presented = std::dynamic_pointer_cast<ui::NavigationController>(page->presentedViewController());
        if (!c.screen) {
            EXPECT_FALSE(presented);
            EXPECT_EQ(homes_, 1);
            EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Adult);
        } else {
            ASSERT_TRUE(presented);
            EXPECT_EQ(presented->viewControllers().front()->className(), c.screen);
            EXPECT_EQ(static_cast<bool>(std::dynamic_pointer_cast<PINScreenNavigationController>(presented)),
                      c.pinNavigation);
            EXPECT_EQ(homes_, 0);
            EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Kids);
        }
        // The presented screen goes with its window, so that the next case starts with nothing on
        // top.
        window_.reset();
        navigation_.reset();
        settle();
    }
}

TEST_F(FamilyExitTest, SuccessMakesTheAdultProfileActiveAndGoesHomeACancelStaysInFamily) {
    cast_->castItem(item("cast", "Movie"));
    auto page = showFamily();
    // The status is set to Loading so that the cancel has something to undo; afterwards it must be
    // Loaded.
    page->setLoadingStatus(MTLoadingStatus::Loading);
    page->presentPINExitViewController();
    settle();
    ASSERT_TRUE(page->presentedViewController());
    page->didCancelWithViewController(page->presentedViewController());
    settle();
    EXPECT_FALSE(page->presentedViewController());
    EXPECT_EQ(page->loadingStatus(), MTLoadingStatus::Loaded);
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Kids);
    EXPECT_EQ(homes_, 0);
    EXPECT_TRUE(cast_->isCasting()) << "a cancel keeps casting";

    // The same page presents again after the cancel, this time the other screen, which shows that
    // a cancel leaves it ready for a new attempt.
    page->presentSetPINViewController();
    settle();
    ASSERT_TRUE(page->presentedViewController());
    page->didSucceedWithViewController(page->presentedViewController());
    // The profile and the trip home are checked before the loop turns, so both happen inside the
    // call itself.
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Adult);
    EXPECT_EQ(homes_, 1);
    // The cast manager ends the session on a later turn of the run loop.
    settle();
    EXPECT_FALSE(cast_->isCasting());
    EXPECT_EQ(cast_->castState(), VLCastState::Idle);
    EXPECT_FALSE(cast_->currentCastingItem());
    EXPECT_FALSE(page->presentedViewController());
}

TEST_F(FamilyExitTest, OnATabletTheScreensArePopUpsWhoseBackdropCancels) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    auto page = showFamily();
    page->presentPINExitViewController();
    settle();
    auto presented = page->presentedViewController();
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->modalPresentationStyle(), ui::ModalPresentationStyle::Custom);
    // The presentation controller is reached through the page's transitioning delegate. Its
    // dismiss delegate has to be the page, or taps on the backdrop would lead nowhere.
    auto popUp = std::dynamic_pointer_cast<PopUpPresentationController>(
        page->popupSimpleTransitioningDelegate()->presentationController());
    ASSERT_TRUE(popUp);
    EXPECT_EQ(popUp->dismissDelegate(), page);
    page->setLoadingStatus(MTLoadingStatus::Loading);
    // A tap on the backdrop counts as a cancel: the screen closes, the loading state ends and the
    // profile stays Kids.
    page->popUpPresentationControllerDismissButtonPressed(*popUp);
    settle();
    EXPECT_FALSE(page->presentedViewController());
    EXPECT_EQ(page->loadingStatus(), MTLoadingStatus::Loaded);
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Kids);

    // A screen on top that is busy (the forgot-PIN screen signing in) is asked first: a tap on the
    // backdrop leaves it be until it may go.
    struct BusyScreen : ui::ViewController, Dismissible {
        // The flag is changed during the test, so the same screen first refuses and then allows
        // the dismissal.
        bool busy = true;
        bool ableToDismiss() const override { return !busy; }
    };
    page->presentPINExitViewController();
    settle();
    auto pinNavigation = std::dynamic_pointer_cast<ui::NavigationController>(page->presentedViewController());
    ASSERT_TRUE(pinNavigation);
    auto busy = ui::ViewController::create<BusyScreen>();
    // The busy screen goes on top of the PIN navigation, so the presented controller itself has
    // not changed. The answer therefore has to come from the top screen of the stack.
    pinNavigation->pushViewController(busy, false);
    settle();
    page->popUpPresentationControllerDismissButtonPressed(*popUp);
    settle();
    EXPECT_EQ(page->presentedViewController(), pinNavigation) << "not while it is busy";
    busy->busy = false;
    page->popUpPresentationControllerDismissButtonPressed(*popUp);
    settle();
    EXPECT_FALSE(page->presentedViewController());
}

// How the Family page ends after a tap on its pop-up's backdrop or Escape.
struct FamilyPopUpEnd {
    bool presented = false;
    std::size_t screens = 0;
    // These starting values keep a result that was never filled in from passing: a finished run
    // should have the Kids profile and one delegate call.
    MTLoadingStatus status = MTLoadingStatus::Loading;
    ProfileType profile = ProfileType::None;
    int homes = 0;
    int delegateCalls = 0;
    // Compares each field, so one that is added later takes part in the comparison by itself; the
    // printing below has to be extended by hand.
    bool operator==(const FamilyPopUpEnd&) const = default;
};

// The test framework uses this to print both ends when they differ. The two enumerations are
// written as their numbers.
std::ostream& operator<<(std::ostream& out, const FamilyPopUpEnd& end) {
    return out << (end.presented ? "still presented" : "gone") << ", " << end.screens << " screens, status "
               << static_cast<int>(end.status) << ", profile " << static_cast<int>(end.profile) << ", "
               << end.homes << " homes, " << end.delegateCalls << " delegate calls";
}

// Escape in a window over the tablet's Family pop-up ends as a tap on its backdrop does: the same call
// of the page, which closes it, or keeps it while the screen on top is busy; never back among the
// pop-up's screens.
TEST_F(FamilyExitTest, OnATabletEscapeIsATapOnThePopUpsBackdrop) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    struct BusyScreen : ui::ViewController, Dismissible {
        // Refuses for good, unlike the screen in the test before, so the pop-up has to be closed
        // by other means at the end of each run.
        bool ableToDismiss() const override { return false; }
    };
    ui::Driver driver;
    ui::InputRouter input;
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "a busy screen on top" : "the exit screen");
        // Each of the two situations is run twice, first with the tap and then with Escape, and
        // the two results are compared with each other.
        std::map<bool, FamilyPopUpEnd> ends;  // by whether Escape stood for the tap
        for (bool escape : {false, true}) {
            homes_ = 0;
            auto page = showFamily();
            page->presentPINExitViewController();
            settle();
            auto pinNavigation =
                std::dynamic_pointer_cast<ui::NavigationController>(page->presentedViewController());
            ASSERT_TRUE(pinNavigation);
            auto popUp = std::dynamic_pointer_cast<PopUpPresentationController>(
                page->popupSimpleTransitioningDelegate()->presentationController());
            ASSERT_TRUE(popUp);
            // The counter is put between the presentation controller and its earlier delegate, the
            // page, and so records how often the page is called. The test holds it for as long as
            // the run lasts.
            auto counting = std::make_shared<vtest::CountingDismissDelegate>(popUp->dismissDelegate());
            popUp->setDismissDelegate(counting);
            if (busy) pinNavigation->pushViewController(ui::ViewController::create<BusyScreen>(), false);
            // Set to Loading so that the two ends can be told apart: a cancel turns it to Loaded,
            // a refusal leaves it.
            page->setLoadingStatus(MTLoadingStatus::Loading);
            settle();
            // The point 10, 10 is in the corner of the window, on the backdrop and clear of the
            // pop-up. Escape has to report that it was handled, or it would not have reached the
            // pop-up at all.
            if (escape)
                EXPECT_TRUE(input.key(ui::InputRouter::Key::Escape));
            else
                ASSERT_TRUE(driver.tapAt(window_, {10, 10})) << driver.lastError();
            settle();
            // The values are in the order of the struct's fields. The number of screens is part of
            // the result, since Escape might have gone back one screen inside the pop-up instead.
            ends[escape] = {page->presentedViewController() == pinNavigation,
                            pinNavigation->viewControllers().size(),
                            page->loadingStatus(),
                            ProfileManager::activeProfile(),
                            homes_,
                            counting->calls};
            // In the busy case the pop-up is still there, so it is dismissed directly before the
            // window goes and the next run begins.
            page->dismissViewControllerAnimated(false);
            settle();
            window_.reset();
            navigation_.reset();
            settle();
        }
        // Equal ends could still be equally wrong, so the checks below also fix the values: one
        // call, still presented only when busy, and then with both screens left on the stack.
        EXPECT_EQ(ends[true], ends[false]);
        EXPECT_EQ(ends[true].delegateCalls, 1);
        EXPECT_EQ(ends[true].presented, busy);
        EXPECT_EQ(ends[true].screens, busy ? 2u : 1u);
        EXPECT_EQ(ends[true].profile, ProfileType::Kids);
    }
}

TEST_F(FamilyExitTest, AFailedSettingsRequestShowsTheAlertAndStaysInFamily) {
    auto page = showFamily();
    // The error is handed to the page as a failed request would do it. It must not be taken for
    // settings without a PIN: the alert appears, and neither the profile nor the page changes.
    page->handleGetKidsModeConfigurationError(
        fnd::Error::make("NSURLErrorDomain", -1009, std::string("offline")));
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::AlertController>(page->presentedViewController()));
    EXPECT_EQ(ProfileManager::activeProfile(), ProfileType::Kids);
    EXPECT_EQ(homes_, 0);
}

using ShelfCastBarTest = FamilyExitTest;

// While the cast bar shows, the shelf page's table makes room for it below its last shelf (and its
// scroll indicator stops at the bar); the room goes with the bar.
TEST_F(ShelfCastBarTest, TheShelfPageScrollsItsLastShelfAboveTheCastBarWhileItShows) {
    auto page = showFolder<HorizontalScrollingShelvesTableViewController>(item("featured", "Featured"));
    auto table = page->tableView();
    // The insets are copied before the bar appears. The table may already have insets for other
    // reasons, so the bar's height is expected on top of them and not as a fixed value.
    const gfx::EdgeInsets content = table->contentInset(), indicators = table->scrollIndicatorInsets();
    // Casting alone brings the bar up, after the run loop has turned; nothing on the page is
    // tapped.
    cast_->castItem(item("title-1", "Movie"));
    settle();
    ASSERT_TRUE(page->castBar());
    EXPECT_DOUBLE_EQ(table->contentInset().bottom, content.bottom + VLCastBar::kHeight);
    EXPECT_DOUBLE_EQ(table->scrollIndicatorInsets().bottom, indicators.bottom + VLCastBar::kHeight);
    cast_->stopCasting();
    settle();
    EXPECT_FALSE(page->castBar());
    // All four sides are compared with the copies, so the room is taken back exactly and no part
    // of it adds up when casting starts again.
    EXPECT_EQ(table->contentInset(), content);
    EXPECT_EQ(table->scrollIndicatorInsets(), indicators);
}

}  // namespace
