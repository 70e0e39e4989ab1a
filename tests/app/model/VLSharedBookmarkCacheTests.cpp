// The shared bookmark cache: seeding from the item, negative positions, items without a guid, and
// reads racing the background import's writes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ModelTestSupport.h"

using namespace modeltest;

namespace {

class BookmarkCacheTest : public StoreFixture {
  protected:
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

TEST_F(BookmarkCacheTest, ReadsAndResetsWhileAnotherThreadWrites) {
    auto heat = makeItem("heat", 620);
    auto alien = makeItem("alien", 5);
    std::atomic<bool> stop{false};
    // Items are read by the writer only through guid and bookmark, which do not change meanwhile.
    std::thread writer([&] {
        for (int i = 0; i < 5000; ++i) cache_->setBookmarkSecondsForAsset(i, *alien);
        stop = true;
    });
    while (!stop) {
        EXPECT_GE(cache_->bookmarkPositionForAsset(*heat), 0);
        cache_->resetCache();
    }
    writer.join();
}

}  // namespace
