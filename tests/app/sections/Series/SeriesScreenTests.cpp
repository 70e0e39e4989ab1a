// The series screen, its season tabs and pages, and the overview tabs, against the back end over TLS:
// tabs from the stored seasons, episodes on the season pages, the overview's rows from the first
// episode, the cross-fade between containers, and the description that expands on the clock.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "API/VLAnalytics.h"
#include "GoogleCast/VLCastBar.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/ProfileManager.h"
#include "Model/VLItem.h"
#include "ScreenKit/VLNavigationController.h"
#include "Series/Overview/OverviewDescriptionCollectionViewCell.h"
#include "Series/Overview/VLOverviewCells.h"
#include "Series/Overview/VLOverviewLayout.h"
#include "Series/Overview/VLOverviewViewController.h"
#include "Series/Overview/VLOverviewViewControlleriPad.h"
#include "Series/ScrollingSeasonsViewController.h"
#include "Series/VLEpisodeThumbnail.h"
#include "Series/VLSeriesCollectionViewLayout.h"
#include "Series/VLSeriesDescriptionView.h"
#include "Series/VLSeriesEpisodeCell.h"
#include "Series/VLSeriesExpandingCell.h"
#include "Series/VLSeriesSeasonViewController.h"
#include "Series/VLSeriesViewController.h"
#include "Theme/Theme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/BlurredBackgroundView.h"
#include "Views/UIView+NibLoading.h"
#include "Views/VLCustomBlurImageView.h"
#include "Views/VLLabel.h"
#include "app/sections/Home/BrowsingTestSupport.h"
#include "services/Analytics.h"
#include "store/Predicate.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"

namespace {

// A cast manager whose state the test sets. The state stands in for the device session's application
// connection, and the answers follow the real manager's rules: connected while the application connects
// or is connected, casting while it is connected and an item is set (whatever the cast state says).
class ScriptedCastManager : public VLCastManager {
  public:
    static std::shared_ptr<ScriptedCastManager> make() {
        return std::shared_ptr<ScriptedCastManager>(new ScriptedCastManager);
    }
    using VLCastManager::setCastState;
    bool isConnected() const override { return castState() != VLCastState::Idle; }
    bool isCasting() const override {
        const bool applicationConnected =
            castState() == VLCastState::Connected || castState() == VLCastState::Casting;
        return applicationConnected && currentCastingItem() != nullptr;
    }
};

std::string longDescription(int sentences) {
    std::string text;
    for (int i = 0; i < sentences; ++i) text += "The lighthouse keeps its secrets through the winter. ";
    return text;
}

// The constraint of `view` on `attribute` among `owner`'s constraints (none when absent).
std::shared_ptr<ui::LayoutConstraint> constraintOf(const ui::View& owner,
                                                   const std::shared_ptr<ui::View>& view,
                                                   ui::LayoutAttribute attribute) {
    for (const auto& c : owner.constraints())
        if (c->firstItem() == view && c->firstAttribute() == attribute) return c;
    return nullptr;
}

constexpr const char* kSeriesPath = "browse/series-harbour-lights";
constexpr const char* kSeasonOnePath = "browse/harbour-lights-s1";
constexpr const char* kSeasonTwoPath = "browse/harbour-lights-s2";

class SeriesScreenTest : public browsetest::BrowsingFixture {
  protected:
    void SetUp() override {
        BrowsingFixture::SetUp();
        VLSeriesViewController::registerNibs();
        ProfileManager::setActiveProfile(ProfileType::Adult);
    }
    void TearDown() override {
        VLAppEnvironment::current().factories().playerScreen = nullptr;
        ProfileManager::setActiveProfile(ProfileType::None);
        BrowsingFixture::TearDown();
    }

    // The guids of the items the screens play, in order: the player screen is a bare stand-in.
    std::shared_ptr<std::vector<std::string>> recordPlays() {
        auto played = std::make_shared<std::vector<std::string>>();
        VLAppEnvironment::current().factories().playerScreen =
            [played](const std::shared_ptr<VLItem>& item, std::shared_ptr<gfx::Image>,
                     const std::shared_ptr<ui::NavigationController>&) {
                played->push_back(item->guid());
                return ui::NavigationController::create(ui::ViewController::create());
            };
        return played;
    }

    // The stored row with this guid.
    std::shared_ptr<VLItem> stored(const std::string& guid) {
        auto context = VLCoreDataService::registeredService()->mainContext();
        auto rows = vtest::okValue(VLItem::fetch(*context, store::Key("guid") == fnd::Value(guid)));
        return rows.empty() ? nullptr : rows.front();
    }

    // The series folder item, as the series list stores it, opened as the router does.
    std::shared_ptr<VLSeriesViewController> openSeries() {
        storePage("browse/series-drama");
        auto item = stored("series-harbour-lights");
        EXPECT_TRUE(item);
        auto screen = ui::ViewController::create<VLSeriesViewController>();
        screen->setTheme(Theme::forActiveProfile());
        screen->setBrowsePath(item ? item->link() : kSeriesPath);
        screen->setNavigationParentItem(item);
        navigation_ = ui::NavigationController::create(screen);
        window_->setRootViewController(navigation_);
        window_->layoutIfNeeded();
        return screen;
    }

    // The series' overview tab once its first episode is in, laid out: on a tablet in portrait (the
    // regular-width overview) or on the phone.
    std::shared_ptr<VLOverviewViewController> openOverview(bool regularWidth) {
        if (regularWidth) {
            fnd::Device::current().setScreen(
                fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::Portrait));
            fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Pad);
            window_->setFrame({0, 0, 768, 1024});
        }
        auto screen = openSeries();
        if (!until([&] { return screen->currentContentViewController() != nullptr; })) return nullptr;
        auto overview = std::dynamic_pointer_cast<VLOverviewViewController>(
            screen->currentContentViewController()->currentPageController());
        if (!overview ||
            !until([&] { return overview->isViewLoaded() && overview->firstEpisode() != nullptr; }))
            return nullptr;
        runUntilIdle();
        overview->collectionView()->layoutIfNeeded();
        return overview;
    }

    static std::vector<std::string> tabTitles(const ScrollingSeasonsViewController& tabs) {
        std::vector<std::string> titles;
        for (const auto& page : tabs.viewControllers()) titles.push_back(page->title());
        return titles;
    }

    std::shared_ptr<ui::NavigationController> navigation_;
};

TEST_F(SeriesScreenTest, TheSeasonsBecomeTabsAfterTheOverviewAndEachSeasonPageShowsItsEpisodes) {
    auto screen = openSeries();
    ASSERT_TRUE(until([&] { return screen->currentContentViewController() != nullptr; }));
    auto tabs = screen->currentContentViewController();
    EXPECT_EQ(tabTitles(*tabs), (std::vector<std::string>{"Overview", "Season 1", "Season 2"}));
    EXPECT_EQ(tabs->currentPage(), 0);
    EXPECT_TRUE(std::dynamic_pointer_cast<VLOverviewViewController>(tabs->currentPageController()));
    EXPECT_EQ(screen->viewForTransition(), screen->imageBackgroundView()) << "an overview has no selection";

    // The second season's page loads its episodes; numbers show with two digits.
    auto season = screen->seasonViewControllers().at(1);
    ASSERT_TRUE(season);
    EXPECT_EQ(season->seasonTitle(), "Season 2");
    EXPECT_EQ(season->browsePath(), std::optional<std::string>(kSeasonTwoPath));
    // As a tap on its tab: the pages scroll there.
    tabs->scrollToPage(2, true);
    advance(1.0);
    window_->layoutIfNeeded();
    ASSERT_TRUE(until([&] { return season->isViewLoaded(); })) << "page " << tabs->currentPage();
    ASSERT_TRUE(until([&] { return season->fetchedObjectCount() == 3; }))
        << "requests " << pageRequests(kSeasonTwoPath).size() << " status "
        << static_cast<int>(season->loadingStatus()) << " window " << (season->view()->window() != nullptr);
    runUntilIdle();
    auto grid = season->collectionView();
    grid->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<VLSeriesEpisodeCell>(grid->cellForItemAtIndexPath({1, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->episodeNumber()->text(), "01");
    EXPECT_EQ(cell->episodeTitle()->text(), "Winter Crossing");
}

TEST_F(SeriesScreenTest, ASecondContentChangeDuringTheCrossFadeLeavesOneContainer) {
    auto screen = openSeries();
    ASSERT_TRUE(until([&] { return screen->fetchedObjectCount() == 2; }));
    advance(1.0);
    auto& frc = *screen->fetchedResultsController();
    screen->controllerDidChangeContent(frc);
    advance(0.2);  // mid-fade
    screen->controllerDidChangeContent(frc);
    auto last = screen->currentContentViewController();
    advance(1.0);
    EXPECT_EQ(screen->containerView()->subviews().size(), 1u);
    EXPECT_EQ(screen->childViewControllers().size(), 1u);
    ASSERT_EQ(screen->childViewControllers().front(), screen->currentContentViewController());
    EXPECT_EQ(screen->containerView()->subviews().front(), screen->currentContentViewController()->view());
    EXPECT_DOUBLE_EQ(screen->currentContentViewController()->view()->alpha(), 1.0);
    (void)last;
}

TEST_F(SeriesScreenTest, ASeasonShortcutOpensTheSeriesOnItsSeasonsTab) {
    storePage(kSeriesPath);
    auto season = stored("harbour-lights-s2");
    ASSERT_TRUE(season);
    // A shortcut to the second season: its own guid differs from the guid it leads to.
    auto shortcut =
        VLItem::insertInManagedObjectContext(*VLCoreDataService::registeredService()->mainContext());
    shortcut->setGuid("shortcut-s2");
    shortcut->setValue(VLItemAttributes::navigationalGUID, fnd::Value(std::string("harbour-lights-s2")));
    shortcut->setValue(VLItemAttributes::parentURI, fnd::Value(std::string(kSeriesPath)));
    shortcut->setKeywords(fnd::Value(std::string("Season, Drama")));
    auto screen = ui::ViewController::create<VLSeriesViewController>();
    screen->setTheme(Theme::forActiveProfile());
    screen->setNavigationParentItem(shortcut);
    window_->setRootViewController(ui::NavigationController::create(screen));
    window_->layoutIfNeeded();
    EXPECT_EQ(screen->navigationGuid(), std::optional<std::string>("series-harbour-lights"));
    ASSERT_TRUE(screen->currentContentViewController());
    EXPECT_EQ(screen->currentContentViewController()->currentPage(), 2);
}

TEST_F(SeriesScreenTest, TheEmptyCellOfASeasonWithoutEpisodesOpensNothing) {
    auto page = ui::ViewController::create<VLSeriesSeasonViewController>();
    page->setTheme(Theme::forActiveProfile());
    page->setNavigationGuid(std::string("no-such-season"));
    page->setSeasonTitle("Season 9");
    auto parent = ui::ViewController::create();
    parent->navigationItem()->setTitle("Series");
    auto navigation = ui::NavigationController::create(parent);
    window_->setRootViewController(navigation);
    parent->addChildViewController(page);
    page->view()->setFrame(parent->view()->bounds());
    parent->view()->addSubview(page->view());
    page->setLoadingStatus(MTLoadingStatus::Loaded);
    auto grid = page->collectionView();
    grid->reloadData();
    ASSERT_EQ(grid->numberOfItemsInSection(1), 1u) << "the empty cell";
    page->didSelectItemAtIndexPath(*grid, {1, 0});
    page->didSelectItemAtIndexPath(*grid, {1, 5});
    runUntilIdle();
    EXPECT_EQ(parent->navigationItem()->title(), "Series");
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(SeriesScreenTest, TheOverviewRowsComeFromTheFirstEpisodeAloneAtEveryRebuild) {
    storePage(kSeasonOnePath);
    auto first = stored("harbour-lights-s1e1");
    ASSERT_TRUE(first);
    auto overview = ui::ViewController::create<VLOverviewViewController>();
    overview->setSeriesTitle("Harbour Lights");
    overview->loadViewIfNeeded();
    overview->setupCastAndCrewForItem(*first);
    EXPECT_EQ(overview->overviewRating(), "11");
    EXPECT_EQ(overview->genre(), "Drama") << "the episode's keywords without the kind of entry";
    EXPECT_EQ(overview->cast(), "Ingrid Falk, Tomas Lidén");
    EXPECT_EQ(overview->creator(), "Solveig Arnfeldt");
    EXPECT_EQ(overview->year(), "2023");
    EXPECT_EQ(overview->collectionViewSections()->at(1), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // A first episode without ratings, keywords or credits shows only START WATCHING.
    auto bare = VLItem::insertInManagedObjectContext(*VLCoreDataService::registeredService()->mainContext());
    bare->setGuid("bare");
    overview->setupCastAndCrewForItem(*bare);
    EXPECT_EQ(overview->overviewRating(), "");
    EXPECT_EQ(overview->genre(), "");
    EXPECT_EQ(overview->collectionViewSections()->at(1), (std::vector<int>{0}));
}

// Exposes the rating the overview shows in its title row.
class RatedOverview : public VLOverviewViewControlleriPad {
  public:
    void setRating(std::string rating) {
        VLOverviewDetails details;
        details.rating = std::move(rating);
        overviewData().setDetails(std::move(details), false);
    }
};

TEST_F(SeriesScreenTest, AnEmptyRatingShowsNoFamilySupplementOnTheRegularWidthOverview) {
    ProfileManager::setActiveProfile(ProfileType::Kids);
    auto overview =
        ui::ViewController::create<RatedOverview>(std::string(VLOverviewViewControlleriPad::kNibName));
    overview->setSeriesTitle("Harbour Lights");
    overview->loadViewIfNeeded();
    auto grid = overview->collectionView();
    grid->setHidden(false);
    for (const auto& [rating, shown] :
         std::vector<std::pair<std::string, bool>>{{"", false}, {"11", true}, {"NR", false}}) {
        overview->setRating(rating);
        auto cell =
            std::dynamic_pointer_cast<VLSeriesExpandingCell>(overview->cellForItemAtIndexPath(*grid, {0, 0}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(!cell->supplementaryContainer()->isHidden(), shown) << "rating \"" << rating << "\"";
        if (shown) {
            EXPECT_EQ(cell->supplementaryLabel()->text(), "RATING: 11");
        }
    }
}

TEST_F(SeriesScreenTest, TheDescriptionMeasuresThreeLinesAndAllLinesAndTogglesOnTheClock) {
    auto view = NibLoading::loadInstanceFromNib<VLSeriesDescriptionView>();
    ASSERT_TRUE(view);
    view->apply(*Theme::forActiveProfile());
    view->setWidth(300);
    view->configureWithDescription(std::string("One short line."), false);
    EXPECT_FALSE(view->shouldExpand());
    std::string longText;
    for (int i = 0; i < 12; ++i) longText += "The lighthouse keeps its secrets through the winter. ";
    view->configureWithDescription(longText, false);
    EXPECT_TRUE(view->shouldExpand());
    EXPECT_LT(view->collapsedSize().height, view->expandedSize().height);
    EXPECT_EQ(view->preferredSize(), view->collapsedSize());

    // The season page's title and description rows flip it, sending the analytics event.
    auto page = ui::ViewController::create<VLSeriesSeasonViewController>();
    page->setTheme(Theme::forActiveProfile());
    page->setNavigationGuid(std::string("no-such-season"));
    page->setSeriesTitle("Harbour Lights");
    page->setSeriesDescription(longText);
    page->setNavigationSource(std::string("Series"));
    window_->setRootViewController(page);
    window_->layoutIfNeeded();
    auto grid = page->collectionView();
    auto description = page->descriptionView();
    const double collapsed =
        page->sizeForItemAtIndexPath(*grid, *grid->collectionViewLayout(), {0, 1})->height;
    page->didSelectItemAtIndexPath(*grid, {0, 1});
    EXPECT_FALSE(grid->isUserInteractionEnabled()) << "during the batch";
    advance(1.0);
    EXPECT_TRUE(description->isExpanded());
    EXPECT_TRUE(grid->isUserInteractionEnabled());
    const double expanded =
        page->sizeForItemAtIndexPath(*grid, *grid->collectionViewLayout(), {0, 1})->height;
    EXPECT_GT(expanded, collapsed);
    page->didSelectItemAtIndexPath(*grid, {0, 0});
    EXPECT_TRUE(description->descriptionSnapshot()) << "the collapse cuts a snapshot";
    advance(1.0);
    EXPECT_FALSE(description->isExpanded());
    EXPECT_FALSE(description->descriptionSnapshot());
    EXPECT_DOUBLE_EQ(description->descriptionLabel()->alpha(), 1.0);
}

TEST_F(SeriesScreenTest, StartWatchingAndEveryDetailRowPlayTheFirstEpisodeThroughTheRouter) {
    auto played = recordPlays();
    auto screen = openSeries();
    ASSERT_TRUE(until([&] { return screen->currentContentViewController() != nullptr; }));
    auto overview = std::dynamic_pointer_cast<VLOverviewViewController>(
        screen->currentContentViewController()->currentPageController());
    ASSERT_TRUE(overview);
    ASSERT_TRUE(until([&] { return overview->isViewLoaded() && overview->firstEpisode() != nullptr; }));
    runUntilIdle();
    auto grid = overview->collectionView();
    EXPECT_FALSE(grid->isHidden());
    ASSERT_EQ(grid->numberOfSections(), 2u);
    // START WATCHING, then Rating, Genre, Cast, Creator and Year of the first episode.
    EXPECT_EQ(grid->numberOfItemsInSection(1), 6u);
    // The row's key art is the episode thumbnail of the first episode, made once, taking no taps, its
    // placeholder logo hidden.
    grid->layoutIfNeeded();
    auto row =
        std::dynamic_pointer_cast<VLSeriesOverviewEpisodeThumbnail>(grid->cellForItemAtIndexPath({1, 0}));
    ASSERT_TRUE(row);
    auto art = row->thumbnail();
    ASSERT_TRUE(art);
    ASSERT_TRUE(art->assetItem());
    EXPECT_EQ(art->assetItem()->guid(), "harbour-lights-s1e1");
    EXPECT_FALSE(art->isUserInteractionEnabled());
    EXPECT_TRUE(art->logoImage()->isHidden());
    EXPECT_EQ(art->superview(), row->thumbnailContainerView());
    // Laid out across the row (a content view left without a frame would hide it all).
    EXPECT_DOUBLE_EQ(row->contentView()->bounds().width(), row->bounds().width());
    EXPECT_DOUBLE_EQ(art->bounds().width(), grid->frame().width() - 30);
    EXPECT_GT(art->bounds().height(), 0);
    row->configureWithItem(overview->firstEpisode(), 200);
    EXPECT_EQ(row->thumbnail(), art);
    EXPECT_DOUBLE_EQ(row->thumbnailWidthConstraint()->constant(), 200);
    overview->didSelectItemAtIndexPath(*grid, {1, 0});
    advance(1.0);
    overview->didSelectItemAtIndexPath(*grid, {1, 3});
    EXPECT_EQ(*played, (std::vector<std::string>{"harbour-lights-s1e1", "harbour-lights-s1e1"}));
}

TEST_F(SeriesScreenTest, TheCompactOverviewsTitleExpandsAndCollapsesTheDescriptionWithItsEvents) {
    auto analytics = svc::Analytics::sharedInstance();
    analytics->resetForTesting();
    VLAnalyticsSetupClient(*analytics);
    svc::AnalyticsRecorder recorder(analytics);
    auto screen = openSeries();
    ASSERT_TRUE(until([&] { return screen->currentContentViewController() != nullptr; }));
    auto overview = std::dynamic_pointer_cast<VLOverviewViewController>(
        screen->currentContentViewController()->currentPageController());
    ASSERT_TRUE(overview);
    overview->setNavigationSource(std::string("Series"));
    ASSERT_TRUE(until([&] { return overview->isViewLoaded() && overview->firstEpisode() != nullptr; }));
    advance(1.0);
    auto grid = overview->collectionView();
    grid->layoutIfNeeded();
    auto description = overview->descriptionCell();
    ASSERT_TRUE(description);
    ASSERT_TRUE(overview->descriptionSizingCell()->isExpandable())
        << "the sample's description runs past 3 lines";
    const double collapsed = grid->cellForItemAtIndexPath({0, 1})->frame().height();
    EXPECT_GT(collapsed, 1.0) << "measured on its cell, not the placeholder row";

    overview->didSelectItemAtIndexPath(*grid, {0, 0});
    advance(1.0);
    grid->layoutIfNeeded();
    EXPECT_TRUE(overview->descriptionCell()->isExpanded());
    EXPECT_EQ(overview->descriptionCell()->bodyLabel()->numberOfLines(), 0);
    EXPECT_GT(grid->cellForItemAtIndexPath({0, 1})->frame().height(), collapsed);

    overview->didSelectItemAtIndexPath(*grid, {0, 1});
    advance(1.0);
    grid->layoutIfNeeded();
    EXPECT_FALSE(overview->descriptionCell()->isExpanded());
    EXPECT_EQ(overview->descriptionCell()->bodyLabel()->numberOfLines(), 3);
    EXPECT_DOUBLE_EQ(grid->cellForItemAtIndexPath({0, 1})->frame().height(), collapsed);

    analytics->dispatch();
    std::vector<std::string> actions;
    for (const auto& hit : recorder.hits())
        if (hit.field("&ec") == "Series") actions.push_back(hit.field("&ea"));
    EXPECT_EQ(actions, (std::vector<std::string>{"Series_DescriptionExpand", "Series_DescriptionContract"}));
    analytics->resetForTesting();
}

// The description row is measured on its own cell, which exists only after the first layout pass (that
// pass gives it 1 point). Episodes that arrive after the tab appeared get no reload of viewDidAppear:
// the row is still measured again once its cell exists.
TEST_F(SeriesScreenTest, ADescriptionRowWhoseEpisodesArriveAfterTheTabAppearedGetsItsRealHeight) {
    storePage(kSeriesPath);
    auto season = stored("harbour-lights-s1");
    ASSERT_TRUE(season);
    ASSERT_FALSE(stored("harbour-lights-s1e1")) << "the episodes come from the back end later";
    auto overview = ui::ViewController::create<VLOverviewViewController>();
    overview->setTheme(Theme::forActiveProfile());
    overview->setSeriesTitle("Harbour Lights");
    overview->setSeriesDescription(longDescription(6));
    overview->setNavigationParentItem(season);
    overview->setBrowsePath(season->link());
    window_->setRootViewController(overview);
    window_->layoutIfNeeded();
    EXPECT_FALSE(overview->firstEpisode()) << "appeared before its episodes";
    ASSERT_TRUE(until([&] { return overview->firstEpisode() != nullptr; }));
    auto grid = overview->collectionView();
    grid->layoutIfNeeded();
    runUntilIdle();
    grid->layoutIfNeeded();
    auto description = overview->descriptionCell();
    ASSERT_TRUE(description);
    const double height = grid->cellForItemAtIndexPath({0, 1})->frame().height();
    EXPECT_GT(height, 1.0);
    EXPECT_DOUBLE_EQ(height,
                     overview->sizeForItemAtIndexPath(*grid, *grid->collectionViewLayout(), {0, 1})->height);
}

// The series title starts where the rows below it start, on the compact and the regular-width overview
// alike; on the compact one its arrow ends where they end. Each width in a fixture of its own: a second
// overview opened in one test found the seasons stored and was built before the width changed.
class OverviewTitleLineTest : public SeriesScreenTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OverviewTitleLineTest, TheOverviewsTitleLinesUpWithTheRowsBelowIt) {
    const bool pad = GetParam();
    auto overview = openOverview(pad);
    ASSERT_TRUE(overview);
    EXPECT_EQ(std::dynamic_pointer_cast<VLOverviewViewControlleriPad>(overview) != nullptr, pad);
    auto grid = overview->collectionView();
    auto titleCell = std::dynamic_pointer_cast<VLSeriesExpandingCell>(grid->cellForItemAtIndexPath({0, 0}));
    auto firstRow = grid->cellForItemAtIndexPath({1, 0});
    ASSERT_TRUE(titleCell && firstRow);
    const auto title = titleCell->title()->convertRectToView(titleCell->title()->bounds(), grid);
    EXPECT_DOUBLE_EQ(title.minX(), firstRow->frame().minX());
    if (!pad) {
        auto arrow = titleCell->expandedIndicator();
        EXPECT_DOUBLE_EQ(arrow->convertRectToView(arrow->bounds(), grid).maxX(),
                         grid->cellForItemAtIndexPath({0, 1})->frame().maxX());
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, OverviewTitleLineTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Regular" : "Compact"; });

TEST_F(SeriesScreenTest, ARegularWidthScreenGetsTheTwoColumnOverview) {
    auto overview = std::dynamic_pointer_cast<VLOverviewViewControlleriPad>(openOverview(true));
    ASSERT_TRUE(overview);
    auto grid = overview->collectionView();
    EXPECT_DOUBLE_EQ(overview->edgeInset(), 15);
    EXPECT_DOUBLE_EQ(overview->columnWidth(), grid->frame().width() * 0.5 - 30);
    // The two cells of the details line start at the same top.
    auto art = grid->cellForItemAtIndexPath({1, 0});
    auto text = grid->cellForItemAtIndexPath({1, 1});
    ASSERT_TRUE(art && text);
    EXPECT_DOUBLE_EQ(art->frame().origin.y, text->frame().origin.y);
    EXPECT_NE(art->frame().size.height, text->frame().size.height);

    // A tap on the description expands it in place: the arrow turns up in the theme's colour and the
    // row, already as tall as the whole description, keeps its height.
    auto description = std::dynamic_pointer_cast<OverviewDescriptionCollectionViewCell>(text);
    ASSERT_TRUE(description);
    const double height = text->frame().height();
    overview->didSelectItemAtIndexPath(*grid, {1, 1});
    advance(1.0);
    grid->layoutIfNeeded();
    EXPECT_TRUE(description->isExpanded());
    EXPECT_TRUE(description->expansionArrowImageView()->transform().isIdentity());
    EXPECT_EQ(description->expansionArrowImageView()->tintColor(),
              overview->theme()->colorForExpandedIndicator());
    EXPECT_DOUBLE_EQ(grid->cellForItemAtIndexPath({1, 1})->frame().height(), height);
    overview->didSelectItemAtIndexPath(*grid, {0, 0});
    advance(1.0);
    EXPECT_TRUE(description->isExpanded()) << "the title row does nothing here";
}

// A season page made without a season of its own: the title and description rows over the band.
std::shared_ptr<VLSeriesSeasonViewController> makeDescriptionPage(const std::shared_ptr<ui::Window>& window,
                                                                  const std::string& description) {
    auto page = ui::ViewController::create<VLSeriesSeasonViewController>();
    page->setTheme(Theme::forActiveProfile());
    page->setNavigationGuid(std::string("no-such-season"));
    page->setSeriesTitle("Harbour Lights");
    page->setSeriesDescription(description);
    page->setNavigationSource(std::string("Series"));
    window->setRootViewController(page);
    window->layoutIfNeeded();
    return page;
}

TEST_F(SeriesScreenTest, TheSeasonBandIsBlurredUnclippedAndTheTitleRowStartsBelowIt) {
    auto page = makeDescriptionPage(window_, longDescription(2));
    advance(1.0);
    auto grid = page->collectionView();
    grid->layoutIfNeeded();
    auto band = std::dynamic_pointer_cast<VLCustomBlurImageView>(page->heroImageBlurView());
    ASSERT_TRUE(band);
    auto blurred = band->blurBackgroundView();
    ASSERT_TRUE(blurred);
    EXPECT_DOUBLE_EQ(blurred->blurRadius(), 10.0);
    EXPECT_DOUBLE_EQ(blurred->blurSaturationDeltaFactor(), 0.75);
    ASSERT_TRUE(blurred->blurTintColor());
    EXPECT_DOUBLE_EQ(blurred->blurTintColor()->a, 0.0) << "no tint";
    EXPECT_EQ(blurred->blurEdgeInsets(), (gfx::EdgeInsets{0, 0, 1, 0}));
    EXPECT_EQ(blurred->contentMode(), ui::ContentMode::ScaleAspectFill);
    EXPECT_EQ(band->imageView()->contentMode(), ui::ContentMode::ScaleAspectFill);
    EXPECT_FALSE(band->clipsToBounds());
    EXPECT_FALSE(band->imageView()->clipsToBounds());
    EXPECT_DOUBLE_EQ(band->imageView()->alpha(), 1.0);
    // A phone's band is the width by width / 2.3571429; every cell starts below it.
    const double width = grid->bounds().width();
    EXPECT_NEAR(band->frame().height(), width / 2.3571429, 0.01);
    EXPECT_DOUBLE_EQ(band->frame().origin.y, 0);
    auto title = grid->cellForItemAtIndexPath({0, 0});
    ASSERT_TRUE(title);
    EXPECT_DOUBLE_EQ(title->frame().origin.y, band->frame().maxY());
    EXPECT_DOUBLE_EQ(title->frame().width(), width - 30);
}

TEST_F(SeriesScreenTest, WhileCastingTheSeasonPageLeavesRoomForTheCastBarAtEveryAppearance) {
    auto cast = ScriptedCastManager::make();
    VLAppEnvironment::current().setCastManager(cast);
    auto page = makeDescriptionPage(window_, longDescription(2));
    auto grid = page->collectionView();
    struct Case {
        VLCastState state;
        bool item;
        double bottom;
    };
    for (const Case& c : {Case{VLCastState::Casting, true, 44}, Case{VLCastState::Connected, false, 0},
                          Case{VLCastState::Connected, true, 44}, Case{VLCastState::Idle, false, 0}}) {
        cast->setCurrentCastingItem(c.item ? std::make_shared<VLItem>() : nullptr);
        cast->setCastState(c.state);
        page->viewWillAppear(false);
        EXPECT_EQ(grid->contentInset(), (gfx::EdgeInsets{0, 0, c.bottom, 0}));
        EXPECT_EQ(grid->scrollIndicatorInsets(), (gfx::EdgeInsets{0, 0, c.bottom, 0}));
    }

    // The compact overview on a phone (its nib has no bottom constraint): 20 below the content, 64
    // while casting; on a tablet only the bar's room while casting.
    auto overview = ui::ViewController::create<VLOverviewViewController>();
    overview->setNavigationGuid(std::string("no-such-season"));
    overview->setSeriesTitle("Harbour Lights");
    window_->setRootViewController(overview);
    window_->layoutIfNeeded();
    auto list = overview->collectionView();
    cast->setCurrentCastingItem(std::make_shared<VLItem>());
    for (const bool casting : {false, true}) {
        cast->setCastState(casting ? VLCastState::Casting : VLCastState::Idle);
        overview->viewWillAppear(false);
        EXPECT_DOUBLE_EQ(list->contentInset().bottom, casting ? 64 : 20);
        EXPECT_DOUBLE_EQ(list->scrollIndicatorInsets().bottom, casting ? 44 : 0);
    }
    fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Pad);
    for (const bool casting : {true, false}) {
        cast->setCastState(casting ? VLCastState::Casting : VLCastState::Idle);
        overview->viewWillAppear(false);
        EXPECT_EQ(list->contentInset(), (gfx::EdgeInsets{0, 0, casting ? 44.0 : 0.0, 0}));
        EXPECT_EQ(list->scrollIndicatorInsets(), (gfx::EdgeInsets{0, 0, casting ? 44.0 : 0.0, 0}));
    }
    VLAppEnvironment::current().setCastManager(nullptr);
}

// The series screen shows the cast bar over its pages, which leave room for it themselves: when casting
// starts or stops while a page shows, not only at its next appearance. The last line then scrolls to
// just above the bar, on a phone and a tablet alike.
TEST_F(SeriesScreenTest, ThePageShowingMakesRoomForTheCastBarWhenItComesAndGivesItBackWhenItGoes) {
    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        auto cast = ScriptedCastManager::make();
        VLAppEnvironment::current().setCastManager(cast);
        auto overview = openOverview(pad);
        ASSERT_TRUE(overview);
        auto series =
            std::dynamic_pointer_cast<VLSeriesViewController>(navigation_->viewControllers().front());
        ASSERT_TRUE(series);
        auto grid = overview->collectionView();
        const double resting = grid->contentInset().bottom;
        const auto lastLineAt = [&] {
            grid->setContentOffset(grid->maximumContentOffset());
            window_->layoutIfNeeded();
            return grid->convertRectToView({{0, 0}, grid->contentSize()}, series->view()).maxY();
        };

        cast->setCurrentCastingItem(std::make_shared<VLItem>());
        cast->setCastState(VLCastState::Casting);
        runUntilIdle();
        window_->layoutIfNeeded();
        ASSERT_TRUE(series->castBar());
        EXPECT_DOUBLE_EQ(grid->contentInset().bottom, resting + VLCastBar::kHeight);
        EXPECT_DOUBLE_EQ(grid->scrollIndicatorInsets().bottom, VLCastBar::kHeight);
        EXPECT_LE(lastLineAt(), series->castBar()->frame().minY() + 0.5);

        cast->setCastState(VLCastState::Idle);
        runUntilIdle();
        EXPECT_FALSE(series->castBar());
        EXPECT_DOUBLE_EQ(grid->contentInset().bottom, resting);
        EXPECT_DOUBLE_EQ(grid->scrollIndicatorInsets().bottom, 0);
        VLAppEnvironment::current().setCastManager(nullptr);
    }
}

// The series layout, noting the one-shot correction each band layout finds.
class CorrectionRecordingLayout : public VLSeriesCollectionViewLayout {
  public:
    ui::LayoutAttributesPtr layoutAttributesForSupplementaryViewOfKind(
        const std::string& kind, const ui::IndexPath& indexPath) override {
        corrections.push_back(collapsingUpdateYOffset());
        return VLSeriesCollectionViewLayout::layoutAttributesForSupplementaryViewOfKind(kind, indexPath);
    }
    std::vector<double> corrections;
};

TEST_F(SeriesScreenTest, CollapsingNearTheBottomSetsTheOneShotCorrectionOnlyWhenContentWouldRunShort) {
    struct Case {
        const char* name;
        bool toBottom;   // scrolled to the end of the expanded content, else left at the top
        bool corrected;  // the layout gets D - R
    };
    for (const Case& c : {Case{"at the bottom", true, true}, Case{"at the top", false, false}}) {
        SCOPED_TRACE(c.name);
        auto page = makeDescriptionPage(window_, longDescription(40));
        auto grid = page->collectionView();
        auto layout = ui::CollectionViewFlowLayout::create<CorrectionRecordingLayout>();
        grid->setCollectionViewLayout(layout);
        page->setSeriesLayout(layout);
        layout->setStickyTopSectionBackground(true);
        grid->layoutIfNeeded();
        auto description = page->descriptionView();
        page->didSelectItemAtIndexPath(*grid, {0, 0});
        advance(1.0);
        grid->layoutIfNeeded();
        ASSERT_TRUE(description->isExpanded());
        const double d = description->expandedSize().height - description->collapsedSize().height;
        const double bottom = grid->contentSize().height - grid->frame().height();
        ASSERT_GT(bottom, 0) << "the expanded content is taller than the view";
        const double y = c.toBottom ? bottom : 0;
        grid->setContentOffset({0, y});
        const double r = grid->contentSize().height - grid->frame().height() - y;
        ASSERT_DOUBLE_EQ(layout->collapsingUpdateYOffset(), 0.0);
        ASSERT_LT(r, d);
        layout->corrections.clear();
        page->didSelectItemAtIndexPath(*grid, {0, 1});
        std::vector<double> found;
        for (double correction : layout->corrections)
            if (correction != 0) found.push_back(correction);
        // One band layout takes it, then it is gone.
        EXPECT_EQ(found, c.corrected ? std::vector<double>{d - r} : std::vector<double>{});
        advance(1.0);
        grid->layoutIfNeeded();
        EXPECT_FALSE(description->isExpanded());
    }
}

TEST_F(SeriesScreenTest, TheRegularWidthDescriptionCellStacksItsColumnsAndKeepsItsStateAcrossRotation) {
    fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Pad);
    fnd::Device::current().setScreen(
        fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::LandscapeLeft));
    storePage(kSeasonOnePath);
    auto episode = stored("harbour-lights-s1e1");
    ASSERT_TRUE(episode);
    auto cell = NibLoading::loadInstanceFromNib<OverviewDescriptionCollectionViewCell>(
        OverviewDescriptionCollectionViewCell::kNibName);
    ASSERT_TRUE(cell);
    // The Family theme's expanded-arrow grey differs from the light colour a fresh cell starts with.
    ProfileManager::setActiveProfile(ProfileType::Kids);
    auto theme = Theme::forActiveProfile();
    ASSERT_NE(theme->colorForExpandedIndicator(), gfx::Color::lightText());
    cell->configureWithAssetItem(*episode, longDescription(6), 300);
    cell->apply(*theme);
    advance(1.0);

    auto first = cell->ratingGenreCastView();
    auto second = cell->directorCreatorYearView();
    // Landscape: rating and cast, then genre, creator and year, 15 points apart.
    EXPECT_DOUBLE_EQ(cell->directorCreatorYearViewLeadingConstraint()->constant(), 15);
    ASSERT_EQ(first->subviews().size(), 4u);
    ASSERT_EQ(second->subviews().size(), 6u);
    EXPECT_EQ(second->subviews().front(), std::static_pointer_cast<ui::View>(cell->labelLabels()[2]));
    // 2 points under a heading, 20 under a value, the first shown row at the top, the column ending 5
    // points above the last shown row's bottom; hidden rows take no room.
    const auto& headings = cell->labelLabels();
    auto isHeading = [&headings](const std::shared_ptr<ui::View>& view) {
        for (const auto& heading : headings)
            if (std::static_pointer_cast<ui::View>(heading) == view) return true;
        return false;
    };
    for (const auto& column : {first, second}) {
        std::shared_ptr<ui::View> previous;
        for (const auto& row : column->subviews()) {
            auto top = constraintOf(*column, row, ui::LayoutAttribute::Top);
            if (row->isHidden()) {
                EXPECT_FALSE(top);
                continue;
            }
            ASSERT_TRUE(top);
            EXPECT_EQ(top->secondItem(), previous ? previous : column);
            EXPECT_DOUBLE_EQ(top->constant(), !previous ? 0 : isHeading(previous) ? 2 : 20);
            previous = row;
        }
        ASSERT_TRUE(previous);
        auto last = constraintOf(*column, previous, ui::LayoutAttribute::Bottom);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->secondItem(), column);
        EXPECT_DOUBLE_EQ(last->constant(), 5);
    }
    EXPECT_GE(cell->castValueLabel()->frame().origin.y - cell->labelLabels()[3]->frame().maxY(), 1.99);

    // Expanding turns the arrow up in the theme's colour, collapsing down in the app tint.
    auto arrow = cell->expansionArrowImageView();
    cell->toggleSelected();
    advance(1.0);
    ASSERT_TRUE(cell->isExpanded());
    EXPECT_TRUE(arrow->transform().isIdentity());
    EXPECT_EQ(arrow->tintColor(), theme->colorForExpandedIndicator());
    EXPECT_EQ(cell->seriesOverviewValueLabel()->numberOfLines(), 0);
    cell->toggleSelected();
    advance(1.0);
    EXPECT_FALSE(cell->isExpanded());
    EXPECT_NEAR(arrow->transform().b, 0, 1e-9);
    EXPECT_NEAR(arrow->transform().a, -1, 1e-9) << "turned by pi";
    EXPECT_EQ(arrow->tintColor(), LumenoTheme::defaultTintColor());
    EXPECT_EQ(cell->seriesOverviewValueLabel()->numberOfLines(), 3);

    // Rotated to portrait and configured again: still expanded, one column in canonical order.
    cell->toggleSelected();
    advance(1.0);
    fnd::Device::current().setScreen(
        fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::Portrait));
    cell->configureWithAssetItem(*episode, longDescription(6), 330);
    cell->apply(*theme);
    advance(1.0);
    EXPECT_TRUE(cell->isExpanded());
    EXPECT_EQ(arrow->tintColor(), theme->colorForExpandedIndicator());
    EXPECT_TRUE(arrow->transform().isIdentity());
    EXPECT_DOUBLE_EQ(cell->directorCreatorYearViewLeadingConstraint()->constant(), 0);
    EXPECT_TRUE(second->subviews().empty());
    ASSERT_EQ(first->subviews().size(), 10u);
    EXPECT_EQ(first->subviews()[2], std::static_pointer_cast<ui::View>(cell->labelLabels()[2]));
    std::size_t shown = 0;
    for (const auto& row : first->subviews()) shown += row->isHidden() ? 0 : 1;
    std::size_t stacking = 0;
    for (const auto& c : first->constraints()) stacking += c->firstItem() != first ? 1 : 0;
    EXPECT_EQ(stacking, 3 * shown + 1) << "three a shown row and one bottom, none kept";
}

// Series -> a series, phone and tablet: a finger that goes down at the window's left edge and moves
// right is the back swipe, not a pull of the tab pages past their first; one that goes down away from
// the edge still turns the pages.
TEST_F(SeriesScreenTest, AnEdgeDragOverTheTabPagesIsTheBackSwipeAndADragFromElsewhereTurnsThem) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        if (pad) {
            fnd::Device::current().setScreen(
                fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::Portrait));
            fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Pad);
            window_->setFrame({0, 0, 768, 1024});
        }
        auto list = ui::ViewController::create();
        auto navigation = ui::NavigationController::create<VLNavigationController>(list);
        window_->setRootViewController(navigation);
        window_->layoutIfNeeded();
        storePage("browse/series-drama");
        auto screen = ui::ViewController::create<VLSeriesViewController>();
        screen->setTheme(Theme::forActiveProfile());
        screen->setBrowsePath(kSeriesPath);
        screen->setNavigationParentItem(stored("series-harbour-lights"));
        navigation->pushViewController(screen, false);
        ASSERT_TRUE(until([&] { return screen->currentContentViewController() != nullptr; }));
        runUntilIdle();
        advance(1);
        window_->layoutIfNeeded();
        auto pages = screen->currentContentViewController()->tabControllersView();
        ASSERT_TRUE(pages);
        const double y = pages->convertPointToView({0, pages->bounds().height() / 2}, nullptr).y;
        const double width = window_->bounds().width();
        ui::Driver driver(ui::Application::shared());

        // Away from the edge, leftwards: the next page.
        ASSERT_TRUE(driver.dragAlong(window_, {{width / 2, y}, {width / 2 - 60, y}, {width / 2 - 200, y}}));
        advance(1);
        EXPECT_GT(pages->contentOffset().x, 0) << "turned";
        EXPECT_EQ(navigation->topViewController(), screen);
        pages->setContentOffset({0, 0});

        // At the edge, rightwards: the back swipe, held part way; the pages stay on their first.
        ASSERT_TRUE(driver.putFingerDown(window_, {2, y}));
        for (double x : {20.0, 60.0, 120.0}) ASSERT_TRUE(driver.moveFingerTo({x, y}));
        EXPECT_TRUE(navigation->isInteractivePopRunning());
        EXPECT_EQ(pages->contentOffset().x, 0) << "not pulled";
        ASSERT_TRUE(driver.moveFingerTo({160, y}));
        ASSERT_TRUE(driver.liftFinger());
        advance(1);
        runUntilIdle();
        EXPECT_EQ(navigation->viewControllers().size(), 1u) << "popped";
        window_->setRootViewController(nullptr);
    }
}

}  // namespace

// Tapped as a person taps, START WATCHING plays the first episode wherever the finger lands on it: on
// its Play button, along the top of its key art and on its labels. On a tablet the row stands beside
// the taller description, and the key art's top lies above where the row would be were it not moved
// up to the description's top.
TEST_F(SeriesScreenTest, TappingStartWatchingAnywhereOnItPlaysTheFirstEpisode) {
    auto played = recordPlays();
    // The tablet first: its overview is made once the seasons are in, in the window.
    for (const bool pad : {true, false}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        if (!pad) {
            fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
            fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Phone);
            window_->setFrame({0, 0, 375, 667});
        }
        auto overview = openOverview(pad);
        ASSERT_TRUE(overview);
        EXPECT_EQ(overview->className(), pad ? "VLOverviewViewControlleriPad" : "VLOverviewViewController");
        auto grid = overview->collectionView();
        auto row =
            std::dynamic_pointer_cast<VLSeriesOverviewEpisodeThumbnail>(grid->cellForItemAtIndexPath({1, 0}));
        ASSERT_TRUE(row && row->thumbnail());
        if (pad) {
            auto description = grid->cellForItemAtIndexPath({1, 1});
            ASSERT_TRUE(description);
            EXPECT_GT(description->frame().height(), row->frame().height() + 100)
                << "the row stands beside a taller description";
        }
        const auto art = row->thumbnail()->bounds();
        const struct {
            const char* name;
            std::shared_ptr<ui::View> view;
            std::optional<gfx::Point> point;  // in the view; none: its middle
        } places[] = {
            {"the Play button", row->thumbnail()->playButton(), std::nullopt},
            {"the key art's top left", row->thumbnail(), gfx::Point{art.minX() + 20, art.minY() + 6}},
            {"the key art's top right", row->thumbnail(), gfx::Point{art.maxX() - 20, art.minY() + 6}},
            {"the key art's bottom", row->thumbnail(), gfx::Point{art.midX(), art.maxY() - 6}},
            {"the episode's name", row->episodeNameLabel(), std::nullopt},
        };
        ui::Driver driver;
        for (const auto& place : places) {
            SCOPED_TRACE(place.name);
            played->clear();
            ASSERT_TRUE(place.view);
            if (!place.point) {
                ASSERT_TRUE(driver.tap(place.view)) << driver.lastError();
            } else {
                const auto point = place.view->convertPointToView(*place.point, nullptr);
                ASSERT_TRUE(driver.tapAt(window_, point));
            }
            advance(1.0);
            EXPECT_EQ(*played, std::vector<std::string>{"harbour-lights-s1e1"});
            navigation_->dismissViewControllerAnimated(false);
            runUntilIdle();
        }
        window_->setRootViewController(nullptr);
        navigation_.reset();
    }
}

// The regular-width overview's layout gives a cell the same frame whatever rect it is asked about, and
// answers with every cell whose moved-up frame reaches the rect: a rect through the top of the key art
// (a tap there, the bottom edge of the screen) or across one column only.
TEST_F(SeriesScreenTest, TheTopAlignedLayoutPlacesEachCellAlikeForEveryRect) {
    auto overview = openOverview(true);
    ASSERT_TRUE(overview);
    auto grid = overview->collectionView();
    auto layout = std::dynamic_pointer_cast<VLOverviewLayout>(grid->collectionViewLayout());
    ASSERT_TRUE(layout);
    std::map<ui::IndexPath, gfx::Rect> placed;
    for (const auto& a :
         layout->layoutAttributesForElementsInRect({{0, 0}, layout->collectionViewContentSize()}))
        if (a->representedElementCategory() == ui::CollectionElementCategory::Cell)
            placed[a->indexPath()] = a->frame();
    ASSERT_TRUE(placed.count({1, 0}) && placed.count({1, 1}));
    const gfx::Rect art = placed[{1, 0}], text = placed[{1, 1}];
    ASSERT_DOUBLE_EQ(art.minY(), text.minY());
    ASSERT_GT(text.height(), art.height() + 100);

    const struct {
        const char* name;
        gfx::Rect rect;
    } rects[] = {
        {"a point near the key art's top", {art.midX(), art.minY() + 10, 1, 1}},
        {"a screen ending just below the line's top", {0, art.minY() - 500, grid->bounds().width(), 520}},
        {"the left column", {art.minX(), 0, art.width(), text.maxY()}},
        {"the right column", {text.minX(), 0, text.width(), text.maxY()}},
        {"the key art's bottom", {art.minX(), art.maxY() - 10, art.width(), 5}},
    };
    for (const auto& r : rects) {
        SCOPED_TRACE(r.name);
        std::set<ui::IndexPath> answered;
        for (const auto& a : layout->layoutAttributesForElementsInRect(r.rect)) {
            if (a->representedElementCategory() != ui::CollectionElementCategory::Cell) continue;
            answered.insert(a->indexPath());
            EXPECT_EQ(a->frame(), placed[a->indexPath()]) << "item " << a->indexPath().item();
        }
        EXPECT_EQ(answered.count({1, 0}) != 0, art.intersects(r.rect)) << "the key art";
        EXPECT_EQ(answered.count({1, 1}) != 0, text.intersects(r.rect)) << "the description";
    }
    EXPECT_EQ(layout->layoutAttributesForItemAtIndexPath({1, 0})->frame(), art);
    EXPECT_EQ(grid->indexPathForItemAtPoint({art.midX(), art.minY() + 10}), (ui::IndexPath{1, 0}));
}
