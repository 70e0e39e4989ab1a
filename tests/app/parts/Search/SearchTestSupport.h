#pragma once
// The search screen on the local back end over TLS: a signed-in client, the catalogue store, the
// application's search cache and the root menu's search item, and the screen in a navigation
// controller in a key window (a phone unless a test says otherwise).

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Model/VLChannel.h"
#include "Model/VLItem.h"
#include "Search/VLSearchViewController.h"
#include "Theme/AdultModeTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Utilities/VLSharedSearchCache.h"
#include "Views/SearchThemeableTextField.h"
#include "Views/VLFailedView.h"
#include "Views/VLLoadingView.h"
#include "app/model/API/ApiTestSupport.h"
#include "foundation/Device.h"
#include "foundation/Queues.h"
#include "net/Reachability.h"
#include "services/Analytics.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace searchtest {

class SearchScreenFixture : public apitest::BackendFixture {
  protected:
    void SetUp() override {
        BackendFixture::SetUp();
        ui::Application::shared().resetForTesting();
        svc::Analytics::sharedInstance()->resetForTesting();
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        VLFailedView::registerNib();
        VLLoadingView::registerNib();
        VLSearchViewController::registerNibs();
        ASSERT_TRUE(VLCoreDataService::registerNewService().ok());
        VLAppEnvironment::current().setSearchCache(std::make_shared<VLSharedSearchCache>());
        client_ = signedInClient();
        searchItem_ = loadSearchItem();
        ASSERT_TRUE(searchItem_) << "the root menu has no search item";
    }
    void TearDown() override {
        server_->setReplyDelay(std::chrono::milliseconds(0));  // held replies go, so every transfer reports
        server_->setSlowSearchHeldHandler(nullptr);
        server_->setSlowSearch(std::nullopt);
        if (screen_) screen_->tearDown();
        window_.reset();
        navigation_.reset();
        screen_.reset();
        ui::Application::shared().resetForTesting();
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::Unknown);
        ProfileManager::setActiveProfile(ProfileType::Adult);
        BackendFixture::TearDown();
    }

    std::shared_ptr<VLItem> loadSearchItem() {
        apitest::Outcome root;
        client_->browseToPath(std::nullopt, 0, std::nullopt, std::nullopt, true, false, false,
                              root.completion());
        EXPECT_TRUE(wait(root));
        auto channel = root.resultAs<VLChannel>();
        if (!channel) return nullptr;
        for (const auto& item : channel->items())
            if (!item->suggestions().empty()) return item;
        return nullptr;
    }

    // A new search screen shown in a navigation controller in a key window.
    template <class Screen = VLSearchViewController>
    std::shared_ptr<Screen> show() {
        auto screen = ui::ViewController::create<Screen>();
        screen_ = screen;
        screen_->setItem(searchItem_);
        screen_->setTheme(AdultModeTheme::singleton());
        navigation_ = ui::NavigationController::create(screen_);
        window_ = ui::Window::create();
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        settle();
        return screen;
    }
    void close() {
        if (screen_) screen_->tearDown();
        window_.reset();
        navigation_.reset();
        screen_.reset();
        settle();
    }

    // Until every request has answered and its import has been merged.
    bool quiet() {
        const bool done = loop().runUntil(
            [this] {
                return client_->runningTasks().empty() && fnd::backgroundTaskCount() == 0 &&
                       loop().pendingTaskCount() == 0;
            },
            20);
        settle();
        return done;
    }

    void type(const std::string& text) {
        EXPECT_TRUE(driver_.typeText(ui::Query::id("searchTextField"), text));
    }
    void submit() { EXPECT_TRUE(driver_.typeReturn(ui::Query::id("searchTextField"))); }
    // Until the back end holds a slow search. The server posts an empty task when it starts holding
    // one, which wakes the loop to check again.
    bool waitForHeldSearch(std::size_t count = 1) {
        server_->setSlowSearchHeldHandler([] { fnd::dispatchMain([] {}); });
        const bool held = loop().runUntil([&] { return server_->slowSearchesWaiting() >= count; }, 20);
        server_->setSlowSearchHeldHandler(nullptr);
        return held;
    }
    // One key press of the delete key, as the keyboard sends it.
    void deleteBackward() {
        screen_->searchBar()->searchTextField()->deleteBackward();
        settle();
    }
    std::optional<vantor::backend::RecordedRequest> lastRequestTo(const char* path) {
        std::optional<vantor::backend::RecordedRequest> found;
        for (const auto& request : server_->requests())
            if (request.path == path) found = request;
        return found;
    }
    void clear() { EXPECT_TRUE(driver_.clearText(ui::Query::id("searchTextField"))); }

    // The titles of the result cells a person sees, top to bottom.
    std::vector<std::string> shownTitles() {
        std::vector<std::string> titles;
        if (!screen_ || !screen_->collectionView() || screen_->collectionView()->alpha() == 0) return titles;
        screen_->view()->layoutIfNeeded();
        for (const auto& view : driver_.findAll(ui::Query::id("searchResultTitle")))
            if (auto label = std::dynamic_pointer_cast<ui::Label>(view)) titles.push_back(label->text());
        return titles;
    }
    std::string message() {
        auto label = screen_->errorLabel();
        return label && label->alpha() > 0 ? label->text() : std::string();
    }
    std::size_t requests(const char* path) { return server_->requestCount("GET", path); }

    static constexpr const char* kSuggestionsPath = "/tsoffice/client/ios/search/suggestions";
    static constexpr const char* kSearchPath = "/tsoffice/client/ios/search";

    std::shared_ptr<VLHTTPClient> client_;
    std::shared_ptr<VLItem> searchItem_;
    std::shared_ptr<VLSearchViewController> screen_;
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
    ui::Driver driver_;
};

}  // namespace searchtest
