// The shelf, landing and age-range tab pages as the router makes them: their nibs and fields, the plain
// push without an edge-pan pop, the source of an opened tile, the hosting of the home carousel and the
// tab pages marked as shown in a tab view.
#include <gtest/gtest.h>

#include "Model/JInjector.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLNavigationController.h"
#include "Sections/Home/HorizontalScrollingShelvesTableViewController.h"
#include "Sections/Home/LandingPageViewController.h"
#include "Sections/Home/TabbedFeatureViewController.h"
#include "Sections/Home/VLCarouselViewController.h"
#include "Sections/Home/VLHomeCarousel.h"
#include "Sections/Series/VLEpisodeViewController.h"
#include "TestSupport.h"
#include "Theme/AdultModeTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLFailedView.h"
#include "app/FunctionNavigator.h"
#include "foundation/Device.h"
#include "foundation/Locale.h"
#include "store/Context.h"
#include "store/FetchedResultsController.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/Window.h"

namespace {

// The home carousel as the page sees it, recording what the page asks of it.
class RecordingCarousel : public ui::ViewController, public VLHomeCarousel {
  public:
    std::string className() const override { return "RecordingCarousel"; }
    // Both timer methods append to this one list, so a test can check their order, such as "stop"
    // before "start" for a drag. Tests clear it before a step to see only the calls that step
    // causes.
    std::vector<std::string> calls;
    std::vector<double> offsets;
    std::shared_ptr<VLItem> item;
    // Weak, as the interface hands it over: the double must not lengthen the life of the page that
    // uses it.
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

// Tests build pages with makePage(), put them on screen with show() and reach a shelf page's
// carousel through the factory set in SetUp(). The fixture owns the window and the navigation
// controller, so a page on screen stays alive until they are replaced or reset.
class ShelfPagesTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        ui::Application::shared().resetForTesting();
        VLAppEnvironment::current().forgetAppDelegates();
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        VLAppDelegate::registerNibs();
        fnd::Locale::setPreferredLanguagesForTesting({"sv-SE"});
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        auto made = VLCoreDataService::create(VLCoreDataService::defaultConfiguration());
        // A failure here ends SetUp() and skips the test body, but GoogleTest still runs
        // TearDown(), which is why that checks service_ before using it.
        ASSERT_TRUE(made.ok()) << made.error()->description();
        service_ = *made;
        // Has to be in place before a shelf page is made, because the page asks for its carousel
        // while it is being created. The lambda captures the fixture, so TearDown() must clear it
        // before the fixture goes away.
        VLAppEnvironment::current().factories().homeCarousel = [this] {
            auto carousel = ui::ViewController::create<RecordingCarousel>();
            // Kept weakly, so that the page and not the fixture decides how long the carousel
            // lives. A test that reads the carousel after the page has gone must lock it first.
            carousels_.push_back(carousel);
            return std::static_pointer_cast<ui::ViewController>(carousel);
        };
    }
    void TearDown() override {
        VLAppEnvironment::current().factories().homeCarousel = nullptr;
        // The screens go before the service: their pages hold items of its context and should be
        // released while that context is still valid.
        window_.reset();
        navigation_.reset();
        if (service_) service_->invalidate();
        service_.reset();
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        fnd::Locale::setPreferredLanguagesForTesting({});
        VLAppEnvironment::current().forgetAppDelegates();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
        Fixture::TearDown();
    }

    // Inserts an item into the main context without saving it. Title and link derive from the
    // guid, so "home" gives "Title home" and "browse/home", which the tests compare against.
    std::shared_ptr<VLItem> item(const std::string& guid, const std::string& keywords) {
        auto made = VLItem::insertInManagedObjectContext(*service_->mainContext());
        made->setGuid(guid);
        made->setTitle("Title " + guid);
        made->setKeywords(keywords);
        made->setValue(VLItemAttributes::link, "browse/" + guid);
        return made;
    }

    template <class Page>
    std::shared_ptr<Page> makePage(const char* nib) {
        auto page = ui::ViewController::create<Page>(std::string(nib));
        // Set before the page is shown, so the theme is there by the time the view loads.
        page->setTheme(AdultModeTheme::singleton());
        return page;
    }

    // Puts the page under a new navigation controller in a new key window and lets the appearance
    // work finish. A second call replaces both, which releases the screens of the first; the loop
    // over shelf and landing page relies on that.
    void show(const ui::ViewControllerPtr& root) {
        navigation_ = ui::NavigationController::create<VLNavigationController>(root);
        window_ = ui::Window::create();
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        settle();
    }

    std::shared_ptr<VLCoreDataService> service_;
    std::vector<std::weak_ptr<RecordingCarousel>> carousels_;
    std::shared_ptr<VLNavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(ShelfPagesTest, ShelfAndLandingPagesComeFromTheSharedNibAndPushPlainlyWithoutAnEdgePanPop) {
    using Shelf = HorizontalScrollingShelvesTableViewController;
    for (bool landing : {false, true}) {
        SCOPED_TRACE(landing ? "landing" : "shelf");
        // Both branches convert to a pointer to the shelf page, from which the landing page
        // derives, so one set of checks serves both. The landing page is given the shelf's nib
        // name too; only the class differs.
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
        // The cast picks the delegate base of the page, so both sides are compared as the same
        // pointer type.
        EXPECT_EQ(page->tableView()->delegate().get(), static_cast<ui::TableViewDelegate*>(page.get()));
        EXPECT_EQ(page->navigationParentItem(), folder);
        EXPECT_EQ(page->browsePath(), "browse/home");

        // An episode opened from the page slides in the platform's way; the back swipe pops it.
        navigation_->pushViewController(ui::ViewController::create<VLEpisodeViewController>(), true);
        settle();
        ASSERT_EQ(navigation_->viewControllers().size(), 2u);
        // No delegate means the push uses the platform's own animation and not a custom one.
        EXPECT_FALSE(navigation_->currentAnimatedTransitionDelegate());
        // A touch 4 points from the left edge, where a back swipe starts. The same touch is
        // offered to both recognizers: the custom one must refuse it and the platform's must take
        // it, or the two would compete for the pop.
        auto touch = ui::Touch::create(window_, {4, 300}, 0);
        EXPECT_FALSE(
            navigation_->shouldReceiveTouch(*navigation_->customInteractivePopGestureRecognizer(), *touch));
        EXPECT_TRUE(navigation_->shouldReceiveTouch(*navigation_->interactivePopGestureRecognizer(), *touch));
    }
}

TEST_F(ShelfPagesTest, AChosenTileOpensWithThePagesSourceOrHome) {
    // An absent source and an empty one both fall back to "Home"; any other value is passed on as
    // it is.
    struct Case {
        std::optional<std::string> navigationSource;
        std::string expected;
    };
    for (const auto& c : {Case{std::nullopt, "Home"}, Case{std::string(), "Home"},
                          Case{std::string("Home_Movies"), "Home_Movies"}}) {
        auto page = makePage<HorizontalScrollingShelvesTableViewController>(
            HorizontalScrollingShelvesTableViewController::kNibName);
        page->setNavigationSource(c.navigationSource);
        std::vector<std::pair<std::shared_ptr<VLItem>, std::optional<std::string>>> opened;
        // Takes the place of real navigation, so that opening the tile only records the item and
        // its source and no screen is pushed.
        vtest::FunctionNavigator::of(*page).onNavigate =
            [&opened](const std::shared_ptr<VLItem>& chosen, const std::optional<std::string>& source,
                      const std::optional<std::string>&,
                      VLRootViewController::NavigateCompletion completion) {
                EXPECT_FALSE(completion);
                opened.emplace_back(chosen, source);
            };
        auto tile = item("movie", "");
        page->itemSelected(tile);
        ASSERT_EQ(opened.size(), 1u) << c.expected;
        EXPECT_EQ(opened[0].first, tile);
        // An optional compared with a string is unequal when empty, so this also proves that a
        // source was handed over at all.
        EXPECT_EQ(opened[0].second, c.expected);
    }
}

TEST_F(ShelfPagesTest, ThePageHostsTheCarouselOfItsFeedOnceAndDrivesItsAutoAdvance) {
    using Shelf = HorizontalScrollingShelvesTableViewController;
    fnd::Device::current().setScreen({fnd::UserInterfaceIdiom::Pad, 768, 1024, 2, 20});  // it turns
    auto page = makePage<Shelf>(Shelf::kNibName);
    ASSERT_EQ(carousels_.size(), 1u) << "one carousel per page, made with it";
    auto carousel = carousels_[0].lock();
    // This strong reference keeps the double alive to the end of the test, past the tear-down of
    // its page.
    ASSERT_TRUE(carousel);
    EXPECT_EQ(page->carouselViewController(), carousel);
    show(page);
    EXPECT_FALSE(carousel->parentViewController()) << "nothing to host before the feed";

    // The folder's feed names its carousel: bound to the first one, once.
    auto& context = *service_->mainContext();
    auto channel = VLChannel::insertInManagedObjectContext(context);
    channel->setValue(VLChannelAttributes::guid, std::string("home"));
    // The plain shelf comes first, so the page has to look past it to find "hero". "hero2" follows
    // to show that a later carousel does not replace the one already bound.
    std::vector<std::pair<std::string, std::string>> feed = {
        {"shelf", "Shelf"}, {"hero", "carousel"}, {"hero2", "Carousel"}};
    std::vector<std::shared_ptr<VLItem>> entries;
    for (std::size_t i = 0; i < feed.size(); ++i) {
        auto entry = VLItem::insertInManagedObjectContext(context);
        entry->setGuid(feed[i].first);
        entry->setKeywords(feed[i].second);
        // The index records the place in the feed, here 0 to 2, and with it which carousel counts
        // as the first.
        entry->setIndexInChannel(static_cast<std::int32_t>(i));
        entries.push_back(entry);
    }
    channel->setItems(entries);
    EXPECT_TRUE(page->loadSuccess(channel));
    page->setLoadingStatus(MTLoadingStatus::Loaded);  // no back end here: the overlays go
    settle();
    ASSERT_TRUE(carousel->item);
    EXPECT_EQ(carousel->item->guid(), "hero");
    EXPECT_EQ(carousel->page.lock(), page);
    EXPECT_EQ(carousel->parentViewController(), page);
    // Calls the hosting directly with a third carousel item, to show that the binding holds
    // outside the feed's loading as well.
    auto other = item("other", "carousel");
    page->hostCarouselWithItem(other);
    EXPECT_EQ(carousel->item->guid(), "hero") << "later carousel items change nothing";

    // A drag stops the auto-advance and the carousel follows the table's position, inset included.
    auto table = page->tableView();
    // Lets the table be pulled down even when its few rows do not fill the view; without it the
    // drag might not move anything.
    table->setAlwaysBounceVertical(true);
    // With a top inset of 64 the table rests at offset -64, which is the base for the offsets and
    // the release limit below.
    table->setContentInset({64, 0, 0, 0});
    carousel->calls.clear();
    ui::Driver driver(ui::Application::shared());
    ASSERT_TRUE(driver.drag(ui::Query::id("shelvesTable"), {0, 120})) << driver.lastError() << "\n"
                                                                      << driver.dump();
    settle();
    ASSERT_FALSE(carousel->calls.empty());
    EXPECT_EQ(carousel->calls.front(), "stop");
    // Only the first and the last call are fixed, since a drag and its bounce may call the timer
    // methods more often in between.
    EXPECT_EQ(carousel->calls.back(), "start") << "back at rest after the bounce";
    ASSERT_FALSE(carousel->offsets.empty());
    // The inset is added before the carousel is told, so rest is reported as 0 and a negative
    // value means pulled beyond rest.
    EXPECT_LT(*std::min_element(carousel->offsets.begin(), carousel->offsets.end()), 0.0) << "pulled down";
    // The offset becomes 36, and 36 plus the inset of 64 gives the 100 expected below.
    table->setContentOffset({0, -64 + 100});
    EXPECT_DOUBLE_EQ(carousel->offsets.back(), 100.0);

    // Released deeper than 64 points the carousel stays still; at 64 or above it restarts.
    struct Release {
        double offset;
        bool decelerates;
        bool restarts;
    };
    // The rows sit around the limit: -65 is just beyond it and stays still, -64 is exactly on it
    // and restarts. The decelerating rows run both callbacks, yet the row at 0 expects a single
    // "start", so only one of the two may restart the timer.
    for (const auto& r : {Release{-65, false, false}, Release{-64, false, true}, Release{-120, true, false},
                          Release{0, true, true}}) {
        carousel->calls.clear();
        table->setContentOffset({0, r.offset});
        page->scrollViewDidEndDragging(*table, r.decelerates);
        if (r.decelerates) page->scrollViewDidEndDecelerating(*table);
        EXPECT_EQ(carousel->calls,
                  r.restarts ? std::vector<std::string>{"start"} : std::vector<std::string>{})
            << r.offset << (r.decelerates ? " decelerating" : "");
    }

    // The drawer's pan, and a rotation.
    carousel->calls.clear();
    table->setContentOffset({0, 0});
    auto drawer = ui::ViewController::create<ui::DrawerController>();
    page->stackViewControllerWillBeginPanning(*drawer);
    page->stackViewControllerDidEndPanning(*drawer);
    // The whole list is compared, so a drawer pan must give one stop and one start and nothing
    // else.
    EXPECT_EQ(carousel->calls, (std::vector<std::string>{"stop", "start"}));
    carousel->calls.clear();
    // Works because the test chose a pad screen at its start. The calls between the first stop and
    // the last start are again left open.
    ASSERT_TRUE(driver.rotate(fnd::InterfaceOrientation::LandscapeLeft, true)) << driver.lastError();
    settle();
    ASSERT_GE(carousel->calls.size(), 2u);
    EXPECT_EQ(carousel->calls.front(), "stop");
    EXPECT_EQ(carousel->calls.back(), "start");

    // The tear-down stops it and lets it go.
    carousel->calls.clear();
    page->tearDown();
    // Exactly one stop: a restart during the tear-down would leave a timer running on a carousel
    // without a page.
    EXPECT_EQ(carousel->calls, (std::vector<std::string>{"stop"}));
    EXPECT_FALSE(carousel->parentViewController());
}

TEST_F(ShelfPagesTest, ALeftPageStopsTheCarousel) {
    using Shelf = HorizontalScrollingShelvesTableViewController;
    auto page = makePage<Shelf>(Shelf::kNibName);
    auto carousel = carousels_.at(0).lock();
    // Drops the last strong reference to a page that was never shown or torn down, so the stop has
    // to come from its destruction.
    page.reset();
    EXPECT_EQ(carousel->calls, (std::vector<std::string>{"stop"}));
}

TEST_F(ShelfPagesTest, TheLaunchsCarouselIsTheRealOneAndHoldsItsPageWeakly) {
    using Shelf = HorizontalScrollingShelvesTableViewController;
    // Replaces the recording factory of SetUp() with the app's own, so this has to run before the
    // page is made. TearDown() clears the carousel factory again.
    VLAppDelegate::installFactories();
    auto page = makePage<Shelf>(Shelf::kNibName);
    // The cast gives null if the page still got the recording double, and the check after it would
    // then fail.
    auto carousel = std::dynamic_pointer_cast<VLCarouselViewController>(page->carouselViewController());
    ASSERT_TRUE(carousel);
    show(page);
    auto hero = item("hero", "carousel");
    page->hostCarouselWithItem(hero);
    EXPECT_EQ(carousel->carouselItem(), hero);
    EXPECT_EQ(carousel->horizontalScrollingShelvesTableViewController(), page);
    EXPECT_EQ(carousel->parentViewController(), page);

    // The page goes with its window: the carousel it hosted does not keep it.
    std::weak_ptr<Shelf> weakPage = page;
    window_.reset();
    navigation_.reset();
    page.reset();
    // Work still queued may hold the page, so the queues are drained before the weak pointer is
    // checked.
    runUntilIdle();
    EXPECT_TRUE(weakPage.expired());
    EXPECT_FALSE(carousel->horizontalScrollingShelvesTableViewController());
}

TEST_F(ShelfPagesTest, TheTabPageComesFromItsNibAndMarksItsPagesAsShownInATabView) {
    fnd::Device::current().setScreen({fnd::UserInterfaceIdiom::Pad, 768, 1024, 2, 20});
    auto page = makePage<TabbedFeatureViewController>(TabbedFeatureViewController::kNibName);
    auto folder = item("ages", "age_range");
    page->setNavigationParentItem(folder);
    page->setBrowsePath(folder->link());
    page->setTitle("set by the router");
    EXPECT_EQ(page->edgesForExtendedLayout(), ui::RectEdge::None);
    EXPECT_DOUBLE_EQ(page->searchBoxVerticalOffsetForIpad(), 0.0);
    show(page);
    ASSERT_TRUE(page->topView());
    ASSERT_TRUE(page->containerView());
    // The router's title set above is overwritten once the page is shown; the title of the parent
    // item wins.
    EXPECT_EQ(page->title(), "Title ages") << "the folder item's title";

    // Each child's screen is a page of the tab container, marked; a plain screen is left as it is.
    auto routed = std::make_shared<std::vector<std::shared_ptr<VLRootViewController>>>();
    page->setScreenForItem([routed](const std::shared_ptr<VLItem>& child) -> ui::ViewControllerPtr {
        if (child->title() == "Title plain") return ui::ViewController::create();
        auto screen = ui::ViewController::create<TabbedFeatureViewController>();
        routed->push_back(screen);
        return screen;
    });
    auto service = service_;
    // Titles double as the sort key. Digits sort before letters, so the plain screen comes last
    // and page 2, counted from 0, is "Title 7-9".
    for (const char* title : {"Title 0-3", "Title 4-6", "Title 7-9", "Title plain"}) {
        auto child = VLItem::insertInManagedObjectContext(*service->mainContext());
        child->setGuid(title);
        child->setTitle(title);
        child->setKeywords(std::string("age_child"));
    }
    // The keyword filter keeps the folder item out of the tabs, since it lives in the same context
    // but has the keyword "age_range".
    auto children = store::FetchedResultsController::create(
        {.entityName = "Item",
         .predicate = store::Key(VLItemAttributes::keywords) == std::string("age_child"),
         .sortDescriptors = {{.keyPath = VLItemAttributes::title}}},
        service->mainContext());
    ASSERT_TRUE(children->performFetch().ok());
    page->setFetchedResultsController(children);
    // The delegate call is made by hand, because a first fetch is not itself a change that would
    // be reported.
    page->controllerDidChangeContent(*children);
    settle();
    auto first = page->currentContentViewController();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->view()->superview(), page->containerView());
    // Four children give three entries, as the plain screen is returned before the list is
    // appended to.
    ASSERT_EQ(routed->size(), 3u);
    for (const auto& screen : *routed) EXPECT_TRUE(screen->isInTabView());

    // A rebuild keeps the user on the tab they chose.
    first->scrollToPage(2, false);
    settle();
    page->controllerDidChangeContent(*children);
    settle();
    // The rebuild makes a new content controller and does not update the old one. The old one must
    // lose both its parent and its place in the view tree, or two sets of tabs would lie in the
    // container.
    auto second = page->currentContentViewController();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->currentPage(), 2);
    EXPECT_EQ(second->view()->superview(), page->containerView());
    EXPECT_FALSE(first->parentViewController());
    EXPECT_FALSE(first->view()->superview());
}

}  // namespace
