#pragma once
// Fixtures of the browsing screens' tests: the in-process back end over TLS with a signed-in device,
// the catalogue store in the test's home, the app's overlays from their nibs, a phone window, and a
// model-consistency check that compares what a list shows with the store's rows after every batch.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "API/VLHTTPClient.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Utilities/NSLocale+VTLM.h"
#include "Views/VLFailedView.h"
#include "Views/VLLoadingView.h"
#include "app/model/API/ApiTestSupport.h"
#include "foundation/Device.h"
#include "net/Reachability.h"
#include "store/FetchedResultsController.h"
#include "ui/AlertRegistry.h"
#include "ui/Application.h"
#include "ui/Nib.h"
#include "ui/Window.h"

namespace browsetest {

using Journal = std::shared_ptr<std::vector<std::string>>;
using S = MTLoadingStatus;

inline const char* kArchivePath = "browse/movies-archive";  // 75 films: pages of 30, 30, 15
inline const char* kArchiveGuid = "movies-archive";
inline const char* kNewMoviesPath = "browse/movies-new";  // 6 films, one page, ttl 15 minutes
inline const char* kNewMoviesGuid = "movies-new";
inline const char* kItemsPath = "/tsoffice/client/ios/";

// The items a fresh fetch of the main context finds for the channel guid, in channel order.
inline std::vector<std::string> storedTitles(const store::FetchedResultsController& controller) {
    auto context = controller.context();
    std::vector<std::string> out;
    for (auto& object : vtest::okValue(context->fetch(controller.fetchRequest()))) {
        if (auto item = std::dynamic_pointer_cast<VLItem>(object)) out.push_back(item->title());
    }
    return out;
}
inline std::vector<std::string> fetchedTitles(const store::FetchedResultsController& controller) {
    std::vector<std::string> out;
    for (auto& object : controller.fetchedObjects()) {
        if (auto item = std::dynamic_pointer_cast<VLItem>(object)) out.push_back(item->title());
    }
    return out;
}

class BrowsingFixture : public apitest::BackendFixture {
  protected:
    void SetUp() override {
        BackendFixture::SetUp();
        fnd::Device::current().resetForTesting();
        fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Phone);
        ui::Application::shared().resetForTesting();
        VLFailedView::registerNib();
        VLLoadingView::registerNib();
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
        runUntilIdle();  // the change is posted on the main queue: before any screen listens
        window_ = ui::Window::create(gfx::Rect{0, 0, 375, 667});
        window_->makeKeyAndVisible();
        signedInClient();
    }
    void TearDown() override {
        if (window_) window_->setRootViewController(nullptr);
        window_.reset();
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::Unknown);
        ui::Nib::resetForTesting();
        ui::Application::shared().resetForTesting();
        BackendFixture::TearDown();
    }

    // Stores a page of a folder through the client, as an earlier visit would have.
    std::shared_ptr<VLChannel> storePage(const std::string& path, std::uint64_t offset = 0,
                                         std::uint64_t max = 30) {
        apitest::Outcome outcome;
        VLHTTPClient::sharedClient()->browseToPath(path, offset, max, std::nullopt, true, true, offset == 0,
                                                   outcome.completion());
        EXPECT_TRUE(wait(outcome));
        EXPECT_FALSE(outcome.error) << (outcome.error ? outcome.error->description() : "");
        return outcome.resultAs<VLChannel>();
    }

    // Deletes every stored row and waits until the deletion is merged.
    void emptyStore() {
        bool done = false;
        VLCoreDataService::registeredService()->deleteAllData([&done](bool, fnd::ErrorPtr) { done = true; });
        EXPECT_TRUE(loop().runUntil([&] { return done; }, 10));
    }

    // GET requests of the folder's feed, as "offset/max" (or "-" when a parameter is missing).
    std::vector<std::string> pageRequests(const std::string& path) const {
        std::vector<std::string> out;
        for (const auto& request : server_->requests()) {
            if (request.method != "GET" || request.path != std::string(kItemsPath) + path) continue;
            out.push_back(request.param("offset").value_or("-") + "/" + request.param("max").value_or("-"));
        }
        return out;
    }

    // Runs the loop until the predicate holds (real time bounded; the manual clock does not move).
    bool until(const std::function<bool()>& predicate, double seconds = 20) {
        return loop().runUntil(predicate, seconds);
    }

    std::shared_ptr<ui::Window> window_;
};

}  // namespace browsetest
