// The catalogue store service: the root-menu query, its deletion, the save-and-merge order, and a
// restart while an import is still queued.
#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "foundation/Files.h"
#include "foundation/Strings.h"
#include "store/FetchedResultsController.h"
#include "store/StoreError.h"

using namespace modeltest;

namespace {

// Checks which stored channel the service takes for the root menu, what deleting it removes, when
// a background save reports back, and what happens to work queued on a service that is then
// invalidated. Most tests write through the fixture's service_ and call runUntilIdle before
// reading, so that queued work has finished. storeRoot inserts bare channels with a chosen
// language and expiry, while other tests import pages mapped from a feed. The restart test
// replaces both service_ and the injector's entry, because later reads must go to the new store.
class CoreDataServiceTest : public StoreFixture {
  protected:
    // A root channel stored for `language` whose expiry is `ttlSeconds` from now, with one item.
    void storeRoot(const std::string& channelID, const std::string& language, double ttlSeconds,
                   const std::string& guid = VLChannel::kRootGUID) {
        auto saved = service_->backgroundSaveAndWait([=](store::Context& context) {
            auto root = VLChannel::insertInManagedObjectContext(context);
            root->setValue(VLChannelAttributes::channelID, channelID);
            root->setValue(VLChannelAttributes::guid, guid);
            root->setValue(VLChannelAttributes::userLanguage, language);
            // A negative ttlSeconds puts the expiry in the past, which is how the tests store an
            // expired root.
            root->setTtlExpiration(fnd::Date::now().addingTimeInterval(ttlSeconds));
        });
        // Two things can go wrong: the save may return an error, or it may succeed and report that
        // nothing was saved.
        EXPECT_TRUE(saved.ok() && saved.value());
        runUntilIdle();
    }
};

TEST_F(CoreDataServiceTest, RootMenuChannelIsTheFreshOneOfTheCurrentLanguage) {
    struct Case {
        const char* name;
        std::string language;
        double ttl;
        std::string guid;
        // The first case meets every condition and each later one breaks just one: expiry,
        // language or guid. The case name doubles as channelID, so the channel found can be told
        // apart.
        bool found;
    } cases[] = {{"fresh", kLanguage, 60, "ROOT", true},
                 {"expired", kLanguage, -1, "ROOT", false},
                 {"other language", "en", 60, "ROOT", false},
                 {"not the root", kLanguage, 60, "FILMS", false}};
    for (const Case& c : cases) {
        storeRoot(c.name, c.language, c.ttl, c.guid);
        auto root = service_->fetchRootMenuChannel();
        EXPECT_EQ(root != nullptr, c.found) << c.name;
        if (root) {
            EXPECT_EQ(root->channelID(), c.name);
        }
        // Empties the store between cases; the "fresh" channel would otherwise still be there and
        // be found by the cases that expect nothing.
        EXPECT_TRUE(service_
                        ->backgroundSaveAndWait([](store::Context& context) {
                            vtest::okValue(VLChannel::deleteAll(context, store::Predicate()));
                        })
                        .ok());
        runUntilIdle();
    }
}

TEST_F(CoreDataServiceTest, DeleteRootMenuChannelKeepsExpiredAndOtherLanguageRoots) {
    storeRoot("valid", kLanguage, 60);
    storeRoot("expired", kLanguage, -1);
    storeRoot("english", "en", 60);
    // Only "valid" meets all the conditions of the root query, so the deletion must pass over the
    // other two although they share its guid.
    EXPECT_TRUE(service_->deleteRootMenuChannel().ok());
    runUntilIdle();
    std::vector<std::string> left;
    // Sorted by channelID, since the expected list below is compared in order: "english" before
    // "expired".
    for (const auto& channel : vtest::okValue(VLChannel::fetch(main(), store::Predicate(), {{"channelID"}})))
        left.push_back(channel->channelID());
    EXPECT_EQ(left, (std::vector<std::string>{"english", "expired"}));
}

TEST_F(CoreDataServiceTest, CompletionOfABackgroundSaveSeesTheMergedRows) {
    std::shared_ptr<VLChannel> seen;
    // The page is mapped here and moved into the block, so the block owns what it imports whenever
    // it comes to run.
    service_->backgroundSave([page = mapPage(feed("<guid>F1</guid><item><guid>a</guid></item>"))](
                                 store::Context& context) { VLChannel::createFromJSON(page, context); },
                             [&](bool saved, fnd::ErrorPtr error) {
                                 EXPECT_TRUE(saved);
                                 EXPECT_FALSE(error);
                                 // Looked up inside the completion and not after it: the row must
                                 // be readable at the moment the save reports success.
                                 seen = channel("F1");
                             });
    runUntilIdle();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->itemsCount(), 1u);
}

TEST_F(CoreDataServiceTest, ImportQueuedBeforeARestartFailsAndNeverWritesIntoTheNewStore) {
    auto old = service_;  // captured when the import was queued
    bool ran = false;
    fnd::ErrorPtr completionError;
    bool completed = false;
    // Only queued at this point. The loop is not run until the restart below is complete, so the
    // import still waits when its service is invalidated.
    old->backgroundSave(
        [&, page = mapPage(feed("<guid>F1</guid><item><guid>a</guid></item>"))](store::Context& context) {
            ran = true;
            VLChannel::createFromJSON(page, context);
        },
        [&](bool saved, fnd::ErrorPtr error) {
            EXPECT_FALSE(saved);
            completionError = error;
            completed = true;
        });

    // The restart after a sign-in: invalidate, delete the files, register a new service.
    old->invalidate();
    EXPECT_TRUE(old->deleteStoreFile().ok());
    auto made = VLCoreDataService::create(VLCoreDataService::defaultConfiguration());
    ASSERT_TRUE(made.ok());
    // The fixture reads through service_, so the final lookup of F1 searches the new store.
    service_ = *made;
    JInjector::defaultInjector()->setObjectForClass<VLCoreDataService>(service_);

    // The queued import comes up now: its completion must be called with an error while its block
    // is never entered.
    runUntilIdle();
    EXPECT_TRUE(completed);
    EXPECT_FALSE(ran);
    ASSERT_TRUE(completionError);
    EXPECT_TRUE(completionError->is(store::kStoreErrorDomain, store::StoreError::Invalidated));
    EXPECT_FALSE(channel("F1"));

    // Work started on the old service later fails the same way.
    completed = false;
    // The completion overwrites completionError, so the non-null value checked below comes from
    // this call and not from the first import.
    old->backgroundSave([&](store::Context&) { ran = true; },
                        [&](bool, fnd::ErrorPtr e) {
                            completed = true;
                            completionError = e;
                        });
    runUntilIdle();
    EXPECT_TRUE(completed);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(completionError);
    // A query on the invalidated service gives null, even though a new service is open by now.
    EXPECT_FALSE(old->fetchRootMenuChannel());
}

TEST_F(CoreDataServiceTest, FetchedResultsControllerOfAFolderSectionedAlphabetically) {
    importPage(
        mapPage(feed("<guid>F1</guid><ttl>5</ttl>"
                     "<item><guid>a</guid><title>Alien</title></item>"
                     "<item><guid>b</guid><title>Aliens</title></item>"
                     "<item><guid>c</guid><title>Heat</title></item>")));
    // The section key is also the first sort key, because the rows of one section must be
    // adjacent; the title then orders them within it. Alien and Aliens form section A, Heat forms
    // section H.
    auto controller = VLItem::fetchedResultsController(
        service_->mainContext(), VLItemAttributes::alphabeticSectionKey, store::Key("channel.guid") == "F1",
        {{.keyPath = VLItemAttributes::alphabeticSectionKey}, {.keyPath = VLItemAttributes::title}});
    ASSERT_TRUE(controller->performFetch().ok());
    ASSERT_EQ(controller->sections().size(), 2u);
    EXPECT_EQ(controller->sections()[0]->name(), "A");
    EXPECT_EQ(controller->sections()[0]->numberOfObjects(), 2u);
    EXPECT_EQ(controller->sections()[1]->name(), "H");
}

TEST_F(CoreDataServiceTest, RegisteredServiceIsCreatedOnDemandWhenNoneIsRegistered) {
    JInjector::defaultInjector()->removeAllObjectsForTesting();
    auto made = VLCoreDataService::registeredService();
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isOpen());
    // Asking again must give the same object, which shows that the service made on demand was
    // registered as well.
    EXPECT_EQ(VLCoreDataService::registeredService(), made);
    EXPECT_NE(made, service_);
    // Made by this test and not held in service_, so it is closed here.
    made->invalidate();
}

TEST_F(CoreDataServiceTest, StoreFileLivesUnderTheBundleNameFolderOfTheDataFolder) {
    const std::string path = service_->storePath();
    EXPECT_TRUE(fnd::files::exists(path));
    // Only the two ends of the path and the file's existence are compared; the folder between them
    // is not spelled out.
    EXPECT_TRUE(fnd::hasSuffix(path, "/VantorLumeno.sqlite"));
    EXPECT_TRUE(fnd::hasPrefix(path, fnd::files::dataFolder()));
}

}  // namespace
