// The shared bookmark cache: seeding from the item, negative positions, items without a guid, and
// reads racing the background import's writes.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "app/model/Model/ModelTestSupport.h"
#include "store/Predicate.h"

using namespace modeltest;

namespace {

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
