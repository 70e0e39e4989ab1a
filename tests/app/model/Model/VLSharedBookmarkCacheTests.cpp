// The shared bookmark cache: seeding from the item, negative positions, items without a guid, reads
// racing the background import's writes, and the positions the service has not taken.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/model/Model/ModelTestSupport.h"
#include "store/Predicate.h"

using namespace modeltest;

namespace {

constexpr const char* kAccount = "demo@example.com";

class BookmarkCacheTest : public StoreFixture {
  protected:
    using StoreFixture::StoreFixture;
    std::shared_ptr<VLItem> makeItem(const char* guid, std::optional<int> bookmark) {
        auto row = VLItem::insertInManagedObjectContext(main());
        if (guid) row->setGuid(guid);
        row->setBookmark(bookmark);
        return row;
    }
    std::shared_ptr<VLSharedBookmarkCache> cache_ = VLSharedBookmarkCache::sharedCache();
};

TEST_F(BookmarkCacheTest, SeedsFromTheItemThenFollowsWritesAndFallsBackOnNegative) {
    auto heat = makeItem("heat", 620);
    EXPECT_EQ(cache_->bookmarkPositionForAsset(*heat), 620);
    heat->setBookmark(10);  // seeded once: the stored position wins
    EXPECT_EQ(cache_->bookmarkPositionForAsset(*heat), 620);
    cache_->setBookmarkSecondsForAsset(30, *heat);
    EXPECT_EQ(cache_->bookmarkPositionForAsset(*heat), 30);
    heat->setBookmark(620);
    cache_->setBookmarkSecondsForAsset(-1, *heat);
    EXPECT_EQ(cache_->bookmarkPositionForAsset(*heat), 620);

    auto fresh = makeItem("fresh", std::nullopt);
    cache_->setBookmarkSecondsForAsset(-5, *fresh);
    EXPECT_EQ(cache_->bookmarkPositionForAsset(*fresh), 0);
    fresh->setBookmark(99);  // a stored 0 counts as known
    EXPECT_EQ(cache_->bookmarkPositionForAsset(*fresh), 0);
}

TEST_F(BookmarkCacheTest, ItemWithoutGuidReadsZeroAndIsNeverStored) {
    auto anonymous = makeItem(nullptr, 300);
    cache_->setBookmarkSecondsForAsset(40, *anonymous);
    EXPECT_EQ(cache_->bookmarkPositionForAsset(*anonymous), 0);
}

TEST_F(BookmarkCacheTest, ResetForgetsEveryPosition) {
    auto heat = makeItem("heat", 620);
    cache_->setBookmarkSecondsForAsset(30, *heat);
    cache_->resetCache();
    EXPECT_EQ(cache_->bookmarkPositionForAsset(*heat), 620);
}

// Requests carrying one title's position, numbered in the order they went out, and their answers in the
// order they came: the position stays unsent only while no answer after its failure took a position.
TEST_F(BookmarkCacheTest, APositionStaysUnsentUntilALaterRequestOfTheTitleIsTaken) {
    using A = VLSharedBookmarkCache::Answer;
    struct Answered {
        int request;  // 0 sends the unsent position again; 1, 2: the title's own requests
        A answer;
    };
    struct Case {
        const char* name;
        int requests;
        std::vector<Answered> answers;
        bool unsent;
    };
    const Case cases[] = {
        {"taken", 1, {{1, A::Taken}}, false},
        {"not taken", 1, {{1, A::NotTaken}}, true},
        {"refused for good", 1, {{1, A::Refused}}, false},
        {"a later one taken", 2, {{1, A::NotTaken}, {2, A::Taken}}, false},
        {"a later one taken first", 2, {{2, A::Taken}, {1, A::NotTaken}}, false},
        {"an earlier one taken late", 2, {{2, A::NotTaken}, {1, A::Taken}}, true},
        {"sent again and taken", 1, {{1, A::NotTaken}, {0, A::Taken}}, false},
        {"sent again, not taken", 1, {{1, A::NotTaken}, {0, A::NotTaken}}, true},
        {"sent again, refused", 1, {{1, A::NotTaken}, {0, A::Refused}}, false},
    };
    const std::string url = "https://127.0.0.1/tsoffice/client/ios/session/heat?assetId=VA-1";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cache_->resetCache();
        auto heat = makeItem("heat", 29);
        cache_->setBookmarkSecondsForAsset(53, *heat);
        std::vector<std::uint64_t> tickets{0};
        for (int i = 0; i < c.requests; ++i) tickets.push_back(cache_->bookmarkSent());
        for (const auto& [request, answer] : c.answers) {
            if (request == 0) {
                auto again = cache_->unsentBookmarksToSend(kAccount);
                ASSERT_EQ(again.size(), 1u);
                EXPECT_EQ(again.front().request.guid, "heat");
                EXPECT_EQ(again.front().request.url, url);
                EXPECT_EQ(again.front().seconds, 53) << "the device's position of the title";
                EXPECT_TRUE(cache_->unsentBookmarksToSend(kAccount).empty())
                    << "once while its request is out";
                cache_->bookmarkAnswered(again.front().request, answer);
            } else {
                cache_->bookmarkAnswered({"heat", url, kAccount, tickets[request]}, answer);
            }
        }
        EXPECT_EQ(cache_->unsentSeconds("heat"), c.unsent ? std::optional<std::int64_t>(53) : std::nullopt);
        EXPECT_EQ(cache_->unsentBookmarksToSend(kAccount).size(), c.unsent ? 1u : 0u);
    }
}

// While a position is unsent, the service's older bookmark in an imported page does not replace it; a
// new launch finds it again; a log-out forgets it and the answers of what was sent before.
TEST_F(BookmarkCacheTest, AnUnsentPositionOutlivesImportsAndLaunchesButNotALogOut) {
    using A = VLSharedBookmarkCache::Answer;
    const std::string url = "https://127.0.0.1/tsoffice/client/ios/session/heat?assetId=VA-1";
    auto heat = makeItem("heat", 29);
    cache_->setBookmarkSecondsForAsset(53, *heat);
    cache_->bookmarkAnswered({"heat", url, kAccount, cache_->bookmarkSent()}, A::NotTaken);
    cache_->setServiceBookmarkSecondsForAsset(29, *heat);
    EXPECT_EQ(cache_->bookmarkPositionForAsset(*heat), 53);

    auto launched = std::make_shared<VLSharedBookmarkCache>();
    launched->restoreUnsentBookmarks();
    EXPECT_EQ(launched->bookmarkPositionForAsset(*makeItem("heat", 29)), 53);
    auto again = launched->unsentBookmarksToSend(kAccount);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.front().request.url, url);
    EXPECT_EQ(again.front().seconds, 53);
    // Another account signed in since: not its to send.
    auto otherAccount = std::make_shared<VLSharedBookmarkCache>();
    otherAccount->restoreUnsentBookmarks();
    EXPECT_TRUE(otherAccount->unsentBookmarksToSend("someone-else@example.com").empty());
    EXPECT_FALSE(otherAccount->unsentSeconds("heat"));

    cache_->bookmarkAnswered({"heat", url, kAccount, cache_->bookmarkSent()}, A::Taken);
    cache_->setServiceBookmarkSecondsForAsset(29, *heat);
    EXPECT_EQ(cache_->bookmarkPositionForAsset(*heat), 29) << "taken: the service's copy counts again";

    const std::uint64_t beforeLogOut = cache_->bookmarkSent();
    cache_->setBookmarkSecondsForAsset(60, *heat);
    cache_->resetCache();
    cache_->bookmarkAnswered({"heat", url, kAccount, beforeLogOut}, A::NotTaken);
    EXPECT_FALSE(cache_->unsentSeconds("heat")) << "the answer belongs to the account signed out";
    cache_->bookmarkAnswered({"heat", url, kAccount, cache_->bookmarkSent()}, A::NotTaken);
    cache_->resetCache();
    auto afterLogOut = std::make_shared<VLSharedBookmarkCache>();
    afterLogOut->restoreUnsentBookmarks();
    EXPECT_TRUE(afterLogOut->unsentBookmarksToSend(kAccount).empty());
}

// Another account signed in without a log-out between (the service refused the stored sign-in): the
// position the first account did not get to the service is neither sent for the new one nor where the
// new one resumes; its own bookmark of the title counts once its page is stored.
TEST_F(BookmarkCacheTest, AnotherAccountsUnsentPositionIsNotTheSignedInAccountsResumePoint) {
    using A = VLSharedBookmarkCache::Answer;
    const std::string url = "https://127.0.0.1/tsoffice/client/ios/session/heat?assetId=VA-1";
    auto heat = makeItem("heat", 29);
    cache_->setBookmarkSecondsForAsset(53, *heat);
    cache_->bookmarkAnswered({"heat", url, kAccount, cache_->bookmarkSent()}, A::NotTaken);

    // The other account's page: its bookmark of the title is stored with the row.
    heat->setBookmark(700);
    cache_->setServiceBookmarkSecondsForAsset(700, *heat);
    EXPECT_TRUE(cache_->unsentBookmarksToSend("someone-else@example.com").empty());
    EXPECT_EQ(cache_->bookmarkPositionForAsset(*heat), 700);

    // The same at a launch that finds the first account's position kept, its page stored first.
    cache_->resetCache();
    heat->setBookmark(29);
    cache_->setBookmarkSecondsForAsset(53, *heat);
    cache_->bookmarkAnswered({"heat", url, kAccount, cache_->bookmarkSent()}, A::NotTaken);
    auto launched = std::make_shared<VLSharedBookmarkCache>();
    launched->restoreUnsentBookmarks();
    heat->setBookmark(700);
    launched->setServiceBookmarkSecondsForAsset(700, *heat);
    EXPECT_TRUE(launched->unsentBookmarksToSend("someone-else@example.com").empty());
    EXPECT_EQ(launched->bookmarkPositionForAsset(*heat), 700);
}

class BookmarkCacheThreadsTest : public BookmarkCacheTest {
  protected:
    BookmarkCacheThreadsTest() : BookmarkCacheTest(vtest::Queues::Threaded) {}
};

// The background import writes positions while the player writes and reads on the main thread, each
// with items of its own context: every write lands, and the last write of each writer wins.
TEST_F(BookmarkCacheThreadsTest, ConcurrentWritersLeaveTheLastPositionOfEach) {
    constexpr int kWrites = 2000;
    auto heat = makeItem("heat", 620);
    ASSERT_TRUE(main().save().ok());
    auto done = std::make_shared<std::atomic<bool>>(false);
    service_->backgroundSave(
        [cache = cache_](store::Context& context) {
            auto alien = VLItem::insertInManagedObjectContext(context);
            alien->setGuid("alien");
            alien->setBookmark(5);
            for (int i = 1; i <= kWrites; ++i) cache->setBookmarkSecondsForAsset(i, *alien);
        },
        [done](bool, fnd::ErrorPtr error) {
            EXPECT_FALSE(error);
            *done = true;
        });
    for (int i = 1; i <= kWrites; ++i) {
        cache_->setBookmarkSecondsForAsset(i, *heat);
        EXPECT_EQ(cache_->bookmarkPositionForAsset(*heat), i);
    }
    ASSERT_TRUE(loop().runUntil([&] { return done->load(); }));

    auto alien = vtest::okValue(VLItem::fetch(main(), store::Key(VLItemAttributes::guid) == "alien"));
    ASSERT_EQ(alien.size(), 1u);
    EXPECT_EQ(cache_->bookmarkPositionForAsset(*alien.front()), kWrites) << "not seeded again from the row";
    EXPECT_EQ(cache_->bookmarkPositionForAsset(*heat), kWrites);
    cache_->resetCache();
    EXPECT_EQ(cache_->bookmarkPositionForAsset(*heat), 620);
}

}  // namespace
