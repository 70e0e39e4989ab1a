#pragma once
// Fixtures of the thumbnail grid's tests: a tablet window on the in-process back end over TLS with a
// signed-in device, the grid screen in a navigation controller, and a model-consistency check run at
// the end of every change batch: the grid shows exactly the store's rows (sections, counts, and the
// title of every visible tile), and no batch failed the collection view's own count check.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "API/VLHTTPClient.h"
#include "Home/VLThumbnailCell.h"
#include "Home/VLThumbnailCollectionViewController.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Theme/AdultModeTheme.h"
#include "Views/VLFailedView.h"
#include "Views/VLLoadingView.h"
#include "app/model/API/ApiTestSupport.h"
#include "foundation/Device.h"
#include "net/Reachability.h"
#include "store/FetchedResultsController.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/Window.h"

namespace gridtest {

inline const char* kArchivePath = "browse/movies-archive";  // 75 films: pages of 30, 30, 15
inline const char* kArchiveGuid = "movies-archive";
inline const char* kWatchlistPath = "browse/watchlist";
inline const char* kWatchlistGuid = "watchlist";
inline const char* kUser = "demo@example.com";
inline const char* kItemsPath = "/tsoffice/client/ios/";

// Hears the batches the collection view applies with animation.
class JournalingLayout : public VLCollectionViewFlowLayout {
  public:
    std::vector<std::size_t> animatedBatches;  // the number of changes of each
    void prepareForCollectionViewUpdates(const std::vector<ui::CollectionViewUpdateItem>& items) override {
        animatedBatches.push_back(items.size());
    }
};

// The grid with the consistency check after every batch and a journal of what each batch left.
class CheckedGrid : public VLThumbnailCollectionViewController {
  public:
    using VLThumbnailCollectionViewController::navigateToCatalogItem;
    struct Batch {
        bool animated = false;      // replayed as one animated batch (else reloaded)
        std::size_t items = 0;      // what the grid shows after it
        bool pagingFooter = false;  // the paging indicator is asked for
        std::string failure;        // the consistency check's complaint, empty when it held
    };
    std::vector<Batch> batches;
    std::vector<std::shared_ptr<VLItem>> opened;
    std::shared_ptr<JournalingLayout> journal;

    std::string className() const override { return "CheckedGrid"; }
    void controllerDidChangeContent(store::FetchedResultsController& controller) override {
        const std::size_t animatedBefore = journal ? journal->animatedBatches.size() : 0;
        VLThumbnailCollectionViewController::controllerDidChangeContent(controller);
        Batch batch;
        batch.animated = journal && journal->animatedBatches.size() > animatedBefore;
        batch.failure = consistency();
        batch.items = fetchedObjectCount();
        batch.pagingFooter = displayPagingView();
        batches.push_back(batch);
    }
    void loadFailed(const fnd::ErrorPtr& error) override {
        failures.push_back(error ? error->description() : "no error");
        VLThumbnailCollectionViewController::loadFailed(error);
    }
    std::vector<std::string> failures;  // of first pages, for the test's output
    void navigateToCatalogItem(const std::shared_ptr<VLItem>& item, const std::optional<std::string>&,
                               const std::optional<std::string>&, NavigateCompletion) override {
        opened.push_back(item);
    }

    // What the grid shows against the store: empty when they agree.
    std::string consistency() {
        auto grid = collectionView();
        const auto& frc = fetchedResultsController();
        if (!grid || !frc) return "no grid or fetch";
        if (grid->inconsistentUpdateCount() != 0) return "a batch failed the collection view's check";
        grid->layoutIfNeeded();
        const auto& sections = frc->sections();
        if (grid->numberOfSections() != sections.size())
            return "sections " + std::to_string(grid->numberOfSections()) + " shown, " +
                   std::to_string(sections.size()) + " stored";
        for (std::size_t s = 0; s < sections.size(); ++s) {
            if (grid->numberOfItemsInSection(s) != sections[s]->numberOfObjects())
                return "section " + std::to_string(s) + " count differs";
        }
        for (const auto& path : grid->indexPathsForVisibleItems()) {
            auto cell = std::dynamic_pointer_cast<VLThumbnailCell>(grid->cellForItemAtIndexPath(path));
            auto item = itemAtIndexPath(path);
            if (!cell || !item) return "no tile or item at " + ui::toString(path);
            if (cell->assetTitleLabel()->text() != item->title())
                return "tile " + ui::toString(path) + " shows \"" + cell->assetTitleLabel()->text() +
                       "\" for \"" + item->title() + "\"";
        }
        return {};
    }
};

class GridFixture : public apitest::BackendFixture {
  protected:
    void SetUp() override {
        BackendFixture::SetUp();
        fnd::Device::current().resetForTesting();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().setScreen(
            fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::LandscapeLeft));
        VLFailedView::registerNib();
        VLLoadingView::registerNib();
        VLThumbnailCollectionViewController::registerNibs();
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
        window_ = ui::Window::create(gfx::Rect{0, 0, 1024, 768});
        window_->makeKeyAndVisible();
        signedInClient();
        // The reachability notice is posted on the main queue: deliver it before any screen listens.
        runUntilIdle();
    }
    void TearDown() override {
        if (window_) window_->setRootViewController(nullptr);
        window_.reset();
        screen_.reset();
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::Unknown);
        ui::Nib::resetForTesting();
        ui::Application::shared().resetForTesting();
        BackendFixture::TearDown();
    }

    // A grid on the folder, configured as the router would, shown in a navigation controller.
    std::shared_ptr<CheckedGrid> makeGrid(const std::string& path, const std::string& guid,
                                          const std::function<void(CheckedGrid&)>& configure = {}) {
        auto grid = ui::ViewController::create<CheckedGrid>(
            std::string(VLThumbnailCollectionViewController::kNibName));
        grid->setTheme(AdultModeTheme::singleton());
        grid->setTitle("Grid");
        grid->setBrowsePath(path);
        grid->setNavigationGuid(guid);
        if (configure) configure(*grid);
        return grid;
    }
    void show(const std::shared_ptr<CheckedGrid>& grid) {
        grid->loadViewIfNeeded();
        grid->journal = ui::CollectionViewFlowLayout::create<JournalingLayout>();
        grid->collectionView()->setCollectionViewLayout(grid->journal);
        grid->journal->setSectionInset({15, 12, 0, 12});
        grid->journal->setItemSize({225, 200});
        screen_ = grid;
        navigation_ = ui::NavigationController::create(grid);
        window_->setRootViewController(navigation_);
        runUntilIdle();
    }
    // Runs the loop (real time bounded; the manual clock does not move) until the predicate holds.
    bool until(const std::function<bool()>& predicate, double seconds = 20) {
        return loop().runUntil(predicate, seconds);
    }
    bool loaded(const CheckedGrid& grid, std::size_t items) {
        bool done = until([&] {
            return grid.fetchedObjectCount() == items && grid.loadingStatus() == MTLoadingStatus::Loaded;
        });
        if (!done) {
            ADD_FAILURE() << "shows " << grid.fetchedObjectCount() << " items, status "
                          << static_cast<int>(grid.loadingStatus()) << ", " << server_->requests().size()
                          << " requests";
            for (const auto& f : grid.failures) ADD_FAILURE() << "load failed: " << f;
        }
        return done;
    }

    std::vector<std::string> requests(const std::string& method, const std::string& path) const {
        std::vector<std::string> out;
        for (const auto& request : server_->requests()) {
            if (request.method != method || request.path != std::string(kItemsPath) + path) continue;
            out.push_back(request.param("offset").value_or(request.param("guid").value_or("-")));
        }
        return out;
    }

    // The account's watch list becomes these guids (most recent last).
    void setWatchlist(const std::vector<std::string>& guids) {
        auto client = VLHTTPClient::sharedClient();
        for (const auto& guid : server_->watchlist(kUser)) {
            apitest::Outcome outcome;
            client->removeFromWatchlistWithGUID(guid, outcome.completion());
            ASSERT_TRUE(wait(outcome));
        }
        for (const auto& guid : guids) {
            apitest::Outcome outcome;
            client->addToWatchlistWithGUID(guid, outcome.completion());
            ASSERT_TRUE(wait(outcome));
            ASSERT_FALSE(outcome.error) << guid << ": " << outcome.error->description();
        }
        server_->clearRequests();
    }

    std::shared_ptr<VLThumbnailCell> tile(const CheckedGrid& grid, const ui::IndexPath& path) {
        return std::dynamic_pointer_cast<VLThumbnailCell>(
            grid.collectionView()->cellForItemAtIndexPath(path));
    }
    static std::vector<std::string> shownTitles(const CheckedGrid& grid) {
        std::vector<std::string> out;
        auto view = grid.collectionView();
        for (std::size_t s = 0; s < view->numberOfSections(); ++s)
            for (std::size_t i = 0; i < view->numberOfItemsInSection(s); ++i)
                out.push_back(grid.itemAtIndexPath({s, i})->title());
        return out;
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<CheckedGrid> screen_;
};

}  // namespace gridtest
