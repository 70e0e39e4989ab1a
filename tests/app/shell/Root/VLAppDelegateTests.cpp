// What the data layer needs of the application delegate: the store's life cycle, the cache set-up and
// the search cache.
#include <gtest/gtest.h>

#include "Model/VLChannel.h"
#include "Model/VLItem.h"
#include "Root/VLAppDelegate.h"
#include "Utilities/VLAppEnvironment.h"
#include "Utilities/VLDiskImageCache.h"
#include "Utilities/VLSharedSearchCache.h"
#include "app/model/API/ApiTestSupport.h"
#include "foundation/Device.h"
#include "foundation/Files.h"
#include "foundation/UserDefaults.h"
#include "net/URLCache.h"
#include "store/Context.h"
#include "ui/ApplicationHarness.h"

namespace {

using apitest::ClientFixture;
using apitest::Outcome;
using apitest::parseXML;

// Exercises the application delegate's hold on the data layer: registering, restarting and
// invalidating the store's service, emptying the store when the cache is set up, and replacing or
// clearing the search cache. The tests push this one-item page through the HTTP client's response
// handler into the registered service's store, call the delegate, and count the stored channels
// afterwards. A service must be registered before a page is stored or counted, and the delegate
// under test is the shared one unless a test makes its own.
constexpr const char* kPage =
    R"(<rss xmlns:tessaro="http://xmlns.tessaro.example/feed/1.0"><channel><guid>folder</guid><ttl>15</ttl>)"
    R"(<item><guid>a</guid><title>A</title></item></channel></rss>)";

class VLAppDelegateTest : public ClientFixture {
  protected:
    void SetUp() override {
        ClientFixture::SetUp();  // no delegate until here
        app_ = VLAppDelegate::sharedAppDelegate();
    }
    // The cache set-up installs a process-wide image cache, so it is taken out again here;
    // otherwise the next test would start with it.
    void TearDown() override {
        fnd::Device::current().resetForTesting();
        VLImageCache::setSharedImageCache(nullptr);
        ClientFixture::TearDown();
    }

    // Looked up afresh on each call, because setting up or restarting the stack replaces the
    // registered service. A test that needs the old one must keep its own pointer.
    std::shared_ptr<VLCoreDataService> service() { return VLCoreDataService::registeredService(); }

    // Takes the same way in as a server response and runs the loop until idle, so the page is in
    // the store on return. The assertion inside ends only this helper, not the calling test.
    void storePage() {
        Outcome outcome;
        VLHTTPClient::handleXMLResponse(fnd::Value(parseXML(kPage)), 0, false, outcome.completion());
        runUntilIdle();
        ASSERT_TRUE(outcome.resultAs<VLChannel>());
    }
    // An empty predicate matches every channel, so one stored page counts as 1 and an emptied
    // store as 0.
    std::size_t storedChannels() {
        return vtest::okValue(VLChannel::fetch(*service()->mainContext(), store::Predicate())).size();
    }

    std::shared_ptr<VLAppDelegate> app_;
};

TEST_F(VLAppDelegateTest, SharedDelegateIsTheApplicationsDelegate) {
    EXPECT_EQ(VLAppDelegate::sharedAppDelegate(), app_);
    EXPECT_EQ(ui::Application::shared().delegate(), app_);
    EXPECT_FALSE(app_->lockableItem());
    auto item = std::make_shared<VLItem>();
    app_->setLockableItem(item);
    // Set through one pointer and read through the shared accessor, which shows that both reach
    // the same object.
    EXPECT_EQ(VLAppDelegate::sharedAppDelegate()->lockableItem(), item);
    EXPECT_EQ(VLAppDelegate::preferredLanguageString(), "sv");
}

TEST_F(VLAppDelegateTest, SetupCoreDataStackRegistersANewServiceEachTime) {
    app_->setupCoreDataStack();
    auto first = service();
    app_->setupCoreDataStack();
    auto second = service();
    EXPECT_NE(first, second);
    EXPECT_EQ(
        second->storePath(),
        fnd::files::join(fnd::files::join(fnd::files::dataFolder(), "VantorLumeno"), "VantorLumeno.sqlite"))
        << "<data folder>/<bundle name>/VantorLumeno.sqlite";
}

TEST_F(VLAppDelegateTest, RestartDropsTheStoreAndRegistersANewEmptyOne) {
    app_->setupCoreDataStack();
    storePage();
    // Held across the restart, since the registry then hands out the new service and the old one
    // could no longer be asked whether it was invalidated.
    auto before = service();
    ASSERT_EQ(storedChannels(), 1u);

    app_->restartCoreDataStack();
    EXPECT_TRUE(before->isInvalidated());
    EXPECT_NE(service(), before);
    EXPECT_FALSE(service()->isInvalidated());
    EXPECT_EQ(storedChannels(), 0u);
}

TEST_F(VLAppDelegateTest, LaunchSetsUpTheStoreAndCachesAndTerminationInvalidatesTheStore) {
    // The fixture has already made a shared delegate; it is forgotten first so that the one
    // created below becomes the application's.
    ui::Application::shared().resetForTesting();
    VLAppEnvironment::current().forgetAppDelegates();
    auto delegate = VLAppDelegate::create();
    {
        ui::ApplicationHarness harness(delegate);
        ASSERT_TRUE(harness.launch());
        EXPECT_EQ(VLAppDelegate::sharedAppDelegate(), delegate);
        EXPECT_TRUE(delegate->searchCache());
        ASSERT_TRUE(JInjector::defaultInjector()->hasObjectForClass<VLCoreDataService>());
        // Fetched before termination and kept, so its state can still be read once the harness has
        // shut the application down.
        auto registered = service();
        EXPECT_FALSE(registered->isInvalidated());
        harness.terminate();
        EXPECT_TRUE(registered->isInvalidated());
    }
    // Without a registered store, termination has nothing to invalidate.
    JInjector::defaultInjector()->removeAllObjectsForTesting();
    delegate->applicationWillTerminate(ui::Application::shared());
    EXPECT_FALSE(JInjector::defaultInjector()->hasObjectForClass<VLCoreDataService>());
}

TEST_F(VLAppDelegateTest, CacheSetUpEmptiesTheStoreWhenForcedOrWhenTheLanguageChanged) {
    // The order of the steps matters: each compares its language with the one the step before it
    // stored. The second "sv-SE" keeps the page only because the first stored that language, and
    // the second "fi-FI" empties the store only because it is forced.
    struct Step {
        std::string language;
        bool force;
        bool emptied;
    } steps[] = {
        {"sv-SE", false, true},   // first start: no language stored yet
        {"sv-SE", false, false},  // unchanged
        {"fi-FI", false, true},   // another preferred language
        {"fi-FI", true, true},    // tenant change
    };
    for (const auto& step : steps) {
        fnd::Locale::setPreferredLanguagesForTesting({step.language});
        app_->setupCoreDataStack();
        // Stored before the cache set-up, so that a count of 0 afterwards can only come from the
        // emptying.
        storePage();
        app_->setupCacheAndForceClear(step.force);
        runUntilIdle();
        EXPECT_EQ(storedChannels(), step.emptied ? 0u : 1u) << step.language << " force " << step.force;
        EXPECT_EQ(fnd::UserDefaults::standard().stringForKey(kVLLastUserLanguageKey), step.language);
        // A step that keeps its page would otherwise hand it on to the next one.
        service()->deleteAllData();
        runUntilIdle();
    }
}

TEST_F(VLAppDelegateTest, CacheSetUpInstallsCachesAndKeepsAPhoneInPortrait) {
    app_->setAllowLandscape(true);
    app_->setupCacheAndForceClear(false);
    EXPECT_FALSE(app_->allowLandscape());
    // 4 × 1024 × 1024 in memory and 20 × 1024 × 1024 on disk.
    EXPECT_EQ(net::URLCache::shared().memoryCapacity(), 4194304u);
    EXPECT_EQ(net::URLCache::shared().diskCapacity(), 20971520u);
    auto cache = app_->searchCache();
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->lastSearchString(), "");
    auto images = std::dynamic_pointer_cast<VLDiskImageCache>(VLImageCache::sharedImageCache());
    ASSERT_TRUE(images) << "the disk image cache serves every image view";
    EXPECT_EQ(images->subFolderPath(), "catalog_images");

    fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Pad);
    app_->setAllowLandscape(true);
    // Forced this time, and the landscape flag still survives: the idiom decides, not the force
    // argument.
    app_->setupCacheAndForceClear(true);
    EXPECT_TRUE(app_->allowLandscape()) << "a tablet is left as it is";
    EXPECT_NE(app_->searchCache(), cache) << "a new search cache each time";
}

TEST_F(VLAppDelegateTest, AnActiveProfileChangeClearsTheSearchCache) {
    app_->setupCacheAndForceClear(false);
    app_->setupNotifications();
    auto cache = app_->searchCache();
    cache->setLastSearchString("harbour");
    cache->setItems({std::make_shared<VLItem>()});
    // The delegate hears this only after setupNotifications. It clears the existing cache object
    // in place, so screens that hold a pointer to it see the emptied state too.
    fnd::NotificationCenter::defaultCenter().post("ProfileManagerActiveProfileChangedNotification");
    EXPECT_EQ(app_->searchCache(), cache);
    EXPECT_EQ(cache->lastSearchString(), "");
    EXPECT_TRUE(cache->items().empty());
    EXPECT_TRUE(cache->suggestedItems().empty());
}

}  // namespace
