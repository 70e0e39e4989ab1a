// The root-menu facade: from the store when a fresh copy with items is there, else from the back end.
#include <gtest/gtest.h>

#include "Model/VLDataManager.h"
#include "ModelTestSupport.h"

using namespace modeltest;

namespace {

// Checks where the root menu comes from: the store, when it holds a fresh root with items in the
// current language, or else the back end. The fixture swaps the back-end browser for one that
// counts its calls and later answers with reply_ on the main queue. A test stores a root, sets
// reply_, starts a load with a recorder and runs the loop; calls counted before the loop runs tell
// a store answer from a back-end one.
class DataManagerTest : public StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // Stands in for the back-end client, whose own browser (installed once a process) comes back
        // at the end: answers on the main queue as it does.
        installed_ = VLDataManager::rootMenuBrowser();
        // The closure holds `this`, so TearDown must put the old browser back before the fixture
        // is destroyed.
        VLDataManager::setRootMenuBrowser([this](VLDataManager::BrowseCompletion completion) {
            ++browses_;
            // reply_ is read when the queued block runs, not when the browse starts, so it has to
            // stay unchanged until the loop is idle.
            fnd::dispatchMain([this, completion] { completion(reply_.first, reply_.second); });
        });
    }
    void TearDown() override {
        VLDataManager::setRootMenuBrowser(installed_);
        StoreFixture::TearDown();
    }

    void storeRoot(const std::string& language, double ttlSeconds, bool withItem) {
        std::string body = "<guid>ROOT</guid><ttl>1</ttl>";
        if (withItem) body += "<item><guid>movies</guid></item>";
        fnd::Value page = mapPage(feed(body));
        page.mutableDictionary().set("userLanguage", language);
        // Replaces the expiry in the mapped page, so the case's ttlSeconds decides and not the
        // <ttl> of the feed text.
        page.mutableDictionary().set("ttlExpiration", fnd::Date::now().addingTimeInterval(ttlSeconds));
        importPage(page);
    }

    struct Result {
        int calls = 0;
        fnd::ErrorPtr error;
        std::shared_ptr<VLChannel> channel;
    };
    // Writes through a reference, so the Result must live until the loop has run; the count
    // reveals a completion called twice.
    VLDataManager::Completion recorder(Result& result) {
        return [&result](fnd::ErrorPtr error, std::shared_ptr<VLChannel> channel) {
            ++result.calls;
            result.error = error;
            result.channel = channel;
        };
    }

    VLDataManager::RootBrowser installed_;
    int browses_ = 0;
    std::pair<fnd::ErrorPtr, std::shared_ptr<fnd::Object>> reply_;
};

TEST_F(DataManagerTest, StoredRootWithItemsIsDeliveredBeforeReturning) {
    storeRoot(kLanguage, 60, true);
    Result result;
    VLDataManager::loadRootMenuItemsWithCompletion(recorder(result));
    // The loop has not run since the load began, so this one call was made inside it.
    EXPECT_EQ(result.calls, 1);  // synchronously
    ASSERT_TRUE(result.channel);
    EXPECT_EQ(result.channel->guid(), "ROOT");
    EXPECT_EQ(browses_, 0);
}

TEST_F(DataManagerTest, ExpiredOtherLanguageOrEmptyRootGoesToTheBackEnd) {
    struct Case {
        const char* name;
        std::string language;
        double ttl;
        bool withItem;
    } cases[] = {{"expired", kLanguage, -1, true},
                 {"other language", "en", 60, true},
                 {"empty", kLanguage, 60, false}};
    for (const Case& c : cases) {
        storeRoot(c.language, c.ttl, c.withItem);
        // The back end answers with a fresh root that has items.
        storeRoot("xx", 60, true);
        reply_ = {nullptr, channel("ROOT")};
        browses_ = 0;
        Result result;
        VLDataManager::loadRootMenuItemsWithCompletion(recorder(result));
        EXPECT_EQ(result.calls, 0) << c.name;
        runUntilIdle();
        EXPECT_EQ(browses_, 1) << c.name;
        EXPECT_EQ(result.calls, 1) << c.name;
        // Compares pointers: the channel in the reply must be handed on as the same object.
        EXPECT_EQ(result.channel, reply_.second) << c.name;
        // Clears the store, so that the roots of one case cannot influence the next.
        EXPECT_TRUE((service_->backgroundSaveAndWait([](store::Context& context) {
                        vtest::okValue(VLChannel::deleteAll(context, store::Predicate()));
                    })).ok());
        runUntilIdle();
    }
}

TEST_F(DataManagerTest, RepliesWithoutAUsableChannel) {
    storeRoot("en", 60, false);
    auto emptyRoot = channel("ROOT");
    auto document = parse("<result><status>error</status></result>");
    auto failure = fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::TimedOut, "timed out");
    struct Case {
        const char* name;
        std::pair<fnd::ErrorPtr, std::shared_ptr<fnd::Object>> reply;
        fnd::ErrorPtr expectedError;
    } cases[] = {{"request failed", {failure, nullptr}, failure},
                 {"error document without a code", {nullptr, document}, nullptr},
                 {"root without items", {nullptr, emptyRoot}, nullptr},
                 {"nothing", {nullptr, nullptr}, nullptr}};
    for (const Case& c : cases) {
        reply_ = c.reply;
        Result result;
        VLDataManager::loadRootMenuItemsWithCompletion(recorder(result));
        runUntilIdle();
        EXPECT_EQ(result.calls, 1) << c.name;
        EXPECT_EQ(result.error, c.expectedError) << c.name;
        EXPECT_FALSE(result.channel) << c.name;
    }
}

TEST_F(DataManagerTest, NilCompletionIsNeverCalled) {
    VLDataManager::loadRootMenuItemsWithCompletion(nullptr);
    runUntilIdle();
    // With an empty store the browse takes place even though nobody waits for the answer. The
    // second load finds a stored root, so the count stays at 1.
    EXPECT_EQ(browses_, 1);
    storeRoot(kLanguage, 60, true);
    VLDataManager::loadRootMenuItemsWithCompletion(nullptr);
    EXPECT_EQ(browses_, 1);
}

TEST_F(DataManagerTest, WithoutABackEndClientTheLoadFails) {
    VLDataManager::setRootMenuBrowser(nullptr);
    Result result;
    VLDataManager::loadRootMenuItemsWithCompletion(recorder(result));
    runUntilIdle();
    EXPECT_EQ(result.calls, 1);
    // With no browser to ask, the load must produce an error of its own instead of leaving the
    // caller waiting.
    ASSERT_TRUE(result.error);
    EXPECT_FALSE(result.channel);
}

}  // namespace
