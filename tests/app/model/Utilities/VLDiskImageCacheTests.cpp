/*
 * Exercises the cache that keeps images in memory and as PNG files in a folder under the caches
 * folder. A store puts the image in memory and queues its file write; a lookup asks memory first,
 * then the file named by the MD5 of the request's URL. Several tests store an image, call
 * runUntilIdle() so that the queued write happens, and then open a second cache on the same
 * folder, whose memory starts empty, to see what is really on disk. The tests about images still
 * waiting for their file look before that call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImagesTestSupport.h"
#include "Utilities/NSString+MD5.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLDiskImageCache.h"
#include "foundation/Files.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/Application.h"

namespace {

using imagestest::imageRequest;
using imagestest::solidImage;

// Queued work stands still here until runUntilIdle(), so a test can look at the state between a
// store and its file write.
class VLDiskImageCacheTest : public imagestest::ImagesFixture {
  protected:
    // Has to name the same sub-folder that the tests pass to create(); tests using another folder
    // build their own path.
    std::string folder() const { return fnd::files::join(fnd::files::cachesFolder(), "catalog_images"); }
    static constexpr const char* kURL = "https://127.0.0.1/images/a/LUMENO-THUMB.jpg";
};

// These digests become file names, so a change in letter case, length or byte handling would leave
// files already on disk unfindable.
TEST_F(VLDiskImageCacheTest, MD5IsThirtyTwoLowerCaseDigitsOfTheUTF8Bytes) {
    EXPECT_EQ(MD5::MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5::MD5("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(MD5::MD5("\xc3\xa5"), "e726cc85f77337c9816323749b573281") << "å as its two UTF-8 bytes";
}

TEST_F(VLDiskImageCacheTest, LooksInMemoryThenInTheFileThenGivesNothing) {
    auto cache = VLDiskImageCache::create("catalog_images");
    EXPECT_TRUE(fnd::files::isDirectory(folder())) << "the folder is made by the initialiser";
    EXPECT_EQ(cache->cachedImageForRequest(imageRequest(kURL)), nullptr) << "nothing cached yet";

    auto red = solidImage(gfx::Color::red());
    cache->cacheImageForRequest(red, imageRequest(kURL));
    EXPECT_EQ(cache->cachedImageForRequest(imageRequest(kURL)), red) << "memory answers at once";
    const std::string file = fnd::files::join(folder(), MD5::MD5(kURL));
    EXPECT_FALSE(fnd::files::exists(file)) << "the file is written off the main thread";
    runUntilIdle();
    ASSERT_TRUE(fnd::files::exists(file));

    // This instance shares the folder but not the memory of the first, so a hit can come from the
    // file alone.
    auto fresh = VLDiskImageCache::create("catalog_images");
    auto fromFile = fresh->cachedImageForRequest(imageRequest(kURL));
    ASSERT_NE(fromFile, nullptr) << "a new instance reads the PNG file";
    EXPECT_EQ(fromFile->size(), red->size());
    EXPECT_EQ(fromFile->pixel(1, 1), (gfx::RGBA8{255, 0, 0, 255}));
    // With the file gone, the next hit proves that the first read also filled the memory.
    ASSERT_TRUE(fnd::files::removeRecursively(file));
    EXPECT_EQ(fresh->cachedImageForRequest(imageRequest(kURL)), fromFile) << "kept in memory once read";
}

TEST_F(VLDiskImageCacheTest, ReloadPoliciesSkipTheLookupButStillStore) {
    auto cache = VLDiskImageCache::create("catalog_images");
    cache->cacheImageForRequest(solidImage(gfx::Color::red()), imageRequest(kURL));
    runUntilIdle();
    struct Case {
        net::CachePolicy policy;
        bool answered;
    };
    // The image is in memory and on disk by now, so a null answer comes from the policy and not
    // from a missing entry.
    for (const Case& c : {Case{net::CachePolicy::UseProtocolCachePolicy, true},
                          Case{net::CachePolicy::ReloadIgnoringLocalCacheData, false},
                          Case{net::CachePolicy::ReturnCacheDataElseLoad, true},
                          Case{net::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData, false}}) {
        SCOPED_TRACE(static_cast<int>(c.policy));
        EXPECT_EQ(cache->cachedImageForRequest(imageRequest(kURL, c.policy)) != nullptr, c.answered);
    }
    auto blue = solidImage(gfx::Color::blue());
    // The policy of the request that stores is not part of the key: a later lookup with the
    // default policy finds the blue image in place of the red one.
    cache->cacheImageForRequest(blue, imageRequest(kURL, net::CachePolicy::ReloadIgnoringLocalCacheData));
    EXPECT_EQ(cache->cachedImageForRequest(imageRequest(kURL)), blue) << "stored under the same key";
}

TEST_F(VLDiskImageCacheTest, EverySizeHasItsOwnEntryAndFileNamedByTheMD5OfTheKey) {
    auto cache = VLDiskImageCache::create("catalog_images");
    // The size becomes a URL fragment, which makes a separate cache key for each size of one
    // picture. Fractions are cut off, so 100.7 x 50.2 shares the entry of 100 x 50; a side of zero
    // or less leaves the URL as it is.
    const std::string small = VLNetworking::constrainedURLString(kURL, {100, 50});
    const std::string large = VLNetworking::constrainedURLString(kURL, {200, 100});
    EXPECT_EQ(small, std::string(kURL) + "#100x50");
    EXPECT_EQ(large, std::string(kURL) + "#200x100");
    EXPECT_EQ(VLNetworking::constrainedURLString(kURL, {100.7, 50.2}), std::string(kURL) + "#100x50");
    EXPECT_EQ(VLNetworking::constrainedURLString(kURL, {0, 50}), kURL);
    EXPECT_EQ(VLNetworking::constrainedURLString(kURL, {100, -1}), kURL);

    cache->cacheImageForRequest(solidImage(gfx::Color::red()), imageRequest(small));
    cache->cacheImageForRequest(solidImage(gfx::Color::blue()), imageRequest(large));
    runUntilIdle();
    EXPECT_TRUE(fnd::files::exists(fnd::files::join(folder(), MD5::MD5(small))));
    EXPECT_TRUE(fnd::files::exists(fnd::files::join(folder(), MD5::MD5(large))));
    // Storing sized versions must not create an entry for the plain URL.
    EXPECT_FALSE(fnd::files::exists(fnd::files::join(folder(), MD5::MD5(kURL))));
    EXPECT_NE(cache->cachedImageForRequest(imageRequest(small)),
              cache->cachedImageForRequest(imageRequest(large)));
}

TEST_F(VLDiskImageCacheTest, AnOlderImageNeverLandsOnDiskAfterANewerOne) {
    auto cache = VLDiskImageCache::create("catalog_images");
    cache->cacheImageForRequest(solidImage(gfx::Color::red()), imageRequest(kURL));
    // Both stores are queued before either write runs; whatever order the writes take, the file
    // must end up blue.
    cache->cacheImageForRequest(solidImage(gfx::Color::blue()), imageRequest(kURL));
    runUntilIdle();
    auto onDisk = VLDiskImageCache::create("catalog_images")->cachedImageForRequest(imageRequest(kURL));
    ASSERT_NE(onDisk, nullptr);
    EXPECT_EQ(onDisk->pixel(0, 0), (gfx::RGBA8{0, 0, 255, 255})) << "the later store wins on disk too";
}

TEST_F(VLDiskImageCacheTest, MemoryPressureEmptiesTheMemoryButLosesNoFile) {
    auto cache = VLDiskImageCache::create("catalog_images");
    auto red = solidImage(gfx::Color::red());
    cache->cacheImageForRequest(red, imageRequest(kURL));
    runUntilIdle();
    const std::string other = std::string(kURL) + "?2";
    auto green = solidImage(gfx::Color::green());
    // There is no runUntilIdle() after this store: the green image is still waiting for its file
    // when the memory warning comes, while the red one is already written.
    cache->cacheImageForRequest(green, imageRequest(other));

    fnd::NotificationCenter::defaultCenter().post(ui::kApplicationDidReceiveMemoryWarningNotification);
    auto fromFile = cache->cachedImageForRequest(imageRequest(kURL));
    ASSERT_NE(fromFile, nullptr);
    EXPECT_NE(fromFile.get(), red.get()) << "evicted from memory, read again from its file";
    EXPECT_EQ(fromFile->pixel(1, 1), (gfx::RGBA8{255, 0, 0, 255}));
    // The same pointer comes back, since dropping an image that has no file yet would lose it.
    EXPECT_EQ(cache->cachedImageForRequest(imageRequest(other)).get(), green.get())
        << "its file is not written yet";
    runUntilIdle();
    EXPECT_TRUE(fnd::files::exists(fnd::files::join(folder(), MD5::MD5(other))))
        << "the queued write still lands";
}

TEST_F(VLDiskImageCacheTest, TheMemoryKeepsItsBudgetAndAnImageWaitingForItsFileStaysFindable) {
    // Solid test images of the default size cost the same, so the budget below holds exactly three
    // of them.
    const std::size_t cost = VLImageMemoryCache::costOf(*solidImage(gfx::Color::red()));
    auto cache = VLDiskImageCache::create("catalog_images", 3 * cost);
    auto url = [](int n) { return std::string(kURL) + "?n=" + std::to_string(n); };
    std::vector<gfx::ImagePtr> images;
    // The red component differs from image to image, so that a pixel read back from a file tells
    // which image it was.
    for (int n = 0; n < 8; ++n) images.push_back(solidImage(gfx::Color(n / 8.0, 0, 1, 1)));
    // Asks memory without falling back to the file, but it still finds an image whose write is
    // pending.
    auto inMemory = [&](int n) { return cache->memoryImageForRequest(imageRequest(url(n))); };

    for (int n = 0; n < 3; ++n) cache->cacheImageForRequest(images[n], imageRequest(url(n)));
    runUntilIdle();                                                            // written
    ASSERT_EQ(cache->cachedImageForRequest(imageRequest(url(0))), images[0]);  // 1 is now the oldest use
    // The fourth image exceeds the budget of three. The lookup of 0 left 1 as the oldest use, so 1
    // goes out while 0, 2 and 3 stay.
    cache->cacheImageForRequest(images[3], imageRequest(url(3)));
    EXPECT_EQ(inMemory(0), images[0]) << "recently used";
    EXPECT_EQ(inMemory(1), nullptr) << "the least recently used went out";
    EXPECT_EQ(inMemory(2), images[2]);
    EXPECT_EQ(cache->memoryCost(), 3 * cost);
    // Image 1 was written before it was evicted, so this full lookup decodes it anew: equal
    // pixels, but another object.
    auto fromFile = cache->cachedImageForRequest(imageRequest(url(1)));
    ASSERT_NE(fromFile, nullptr) << "its file answers";
    EXPECT_NE(fromFile, images[1]);
    EXPECT_EQ(fromFile->pixel(0, 0), images[1]->pixel(0, 0));

    // Four more than the budget holds, none written yet: each stays findable until its file is there.
    for (int n = 4; n < 8; ++n) cache->cacheImageForRequest(images[n], imageRequest(url(n)));
    // Only 5, 6 and 7 fit the budget. Image 4 is held because its write is pending and is not
    // counted in the cost.
    EXPECT_EQ(cache->memoryCost(), 3 * cost);
    EXPECT_FALSE(fnd::files::exists(cache->filePathForKey(url(4))));
    for (int n = 4; n < 8; ++n) EXPECT_EQ(inMemory(n), images[n]) << n;
    runUntilIdle();
    EXPECT_TRUE(fnd::files::exists(cache->filePathForKey(url(4))));
    EXPECT_EQ(inMemory(4), nullptr) << "written, then no longer held past the budget";
    EXPECT_NE(cache->cachedImageForRequest(imageRequest(url(4))), nullptr);
}

TEST_F(VLDiskImageCacheTest, AFileIsReadInTheBackgroundAndDeliveredOnTheMainQueue) {
    auto writer = VLDiskImageCache::create("catalog_images");
    writer->cacheImageForRequest(solidImage(gfx::Color::red()), imageRequest(kURL));
    runUntilIdle();
    // Its memory starts empty, so the callback has to be fed from the file.
    auto cache = VLDiskImageCache::create("catalog_images");  // as after a restart
    int calls = 0;
    gfx::ImagePtr delivered;
    auto lookup = cache->diskImageForRequest(imageRequest(kURL), [&](gfx::ImagePtr image) {
        EXPECT_TRUE(fnd::isMainThread());
        ++calls;
        delivered = std::move(image);
    });
    ASSERT_NE(lookup, nullptr);
    // The callback must not run inside the call, even though the file is there; callers may rely
    // on having the returned lookup first.
    EXPECT_EQ(calls, 0) << "never inline";
    runUntilIdle();
    ASSERT_EQ(calls, 1);
    ASSERT_NE(delivered, nullptr);
    EXPECT_EQ(delivered->pixel(1, 1), (gfx::RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(cache->memoryImageForRequest(imageRequest(kURL)), delivered) << "kept in memory once read";

    // A lookup cancelled before its turn reads nothing and reports nothing.
    auto other = VLDiskImageCache::create("catalog_images");
    // The cancel comes before the queues run. The count stays at 1 from the first lookup, and
    // nothing enters this cache's memory.
    other->diskImageForRequest(imageRequest(kURL), [&](gfx::ImagePtr) { ++calls; })->cancel();
    runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(other->memoryImageForRequest(imageRequest(kURL)), nullptr);
}

TEST_F(VLDiskImageCacheTest, ABackgroundLookupWithoutAUsableFileDeliversNothing) {
    auto cache = VLDiskImageCache::create("catalog_images");
    // Gives the reload case a usable image, so that its empty delivery is due to the policy alone.
    cache->cacheImageForRequest(solidImage(gfx::Color::red()), imageRequest(kURL));
    runUntilIdle();
    const std::string notAPNG = std::string(kURL) + "?garbage";
    // Placed under the name the cache would look for, so the lookup finds a file and fails only in
    // decoding.
    ASSERT_TRUE(fnd::files::writeAtomically(cache->filePathForKey(notAPNG), "not a png"));
    struct Case {
        const char* name;
        net::Request request;
    };
    const Case cases[] = {
        {"no file", imageRequest(std::string(kURL) + "?none")},
        {"a file that does not decode", imageRequest(notAPNG)},
        {"a reload policy", imageRequest(kURL, net::CachePolicy::ReloadIgnoringLocalCacheData)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        // Starts non-null so that the final check shows that the callback really delivered null. A
        // miss is reported once, unlike a cancelled lookup, which stays silent.
        gfx::ImagePtr delivered = solidImage(gfx::Color::blue());
        cache->diskImageForRequest(c.request, [&](gfx::ImagePtr image) {
            ++calls;
            delivered = std::move(image);
        });
        EXPECT_EQ(calls, 0);
        runUntilIdle();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(delivered, nullptr);
    }
}

TEST_F(VLDiskImageCacheTest, AFileIsReadAtTheMainScreensScale) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone414x736());  // scale 3
    // 8 x 4 points at scale 3 are stored as 24 x 12 pixels. Read back at scale 1 they would come
    // out as 24 x 12 points, three times too large on screen.
    auto image = gfx::Image::withColor(gfx::Color::red(), {8, 4}, 3);
    auto cache = VLDiskImageCache::create("catalog_images");
    cache->cacheImageForRequest(image, imageRequest(kURL));
    runUntilIdle();
    auto fromFile = VLDiskImageCache::create("catalog_images")->cachedImageForRequest(imageRequest(kURL));
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->scale(), 3);
    EXPECT_EQ(fromFile->size(), image->size()) << "the same size in points as the image stored";
}

TEST_F(VLDiskImageCacheTest, RemoveAllObjectsEmptiesMemoryAndDeletesTheFolder) {
    auto cache = VLDiskImageCache::create("seek_cache");
    cache->cacheImageForRequest(solidImage(gfx::Color::red()), imageRequest(kURL));
    runUntilIdle();
    // At the removal below one image has its file and this one is still queued, which covers both
    // states.
    cache->cacheImageForRequest(solidImage(gfx::Color::green()), imageRequest(std::string(kURL) + "?2"));
    cache->removeAllObjects();
    runUntilIdle();  // the queued write finds its entry gone
    EXPECT_FALSE(fnd::files::exists(fnd::files::join(fnd::files::cachesFolder(), "seek_cache")));
    EXPECT_EQ(cache->cachedImageForRequest(imageRequest(kURL)), nullptr);
}

// With the writes on their own thread: one under way when the cache is emptied must not bring its
// file back.
class VLDiskImageCacheThreadedTest : public imagestest::ImagesFixture {
  protected:
    // Writes run at the same time as the test here, so the tests must use waitForPendingWrites()
    // before they look at the disk.
    VLDiskImageCacheThreadedTest() : imagestest::ImagesFixture(vtest::Queues::Threaded) {}
};

TEST_F(VLDiskImageCacheThreadedTest, AWriteUnderWayWhenTheCacheIsEmptiedLeavesNoFile) {
    const std::string folder = fnd::files::join(fnd::files::cachesFolder(), "catalog_images");
    auto cache = VLDiskImageCache::create("catalog_images");
    // Large enough for its encoding to take a noticeable time, which leaves a window for emptying
    // the cache during the write.
    const auto picture = solidImage(gfx::Color::red(), {512, 512});
    // The overlap depends on timing, so it is tried several times; a round in which the write
    // ended early or had not begun must pass as well.
    for (int round = 0; round < 5; ++round) {
        cache->cacheImageForRequest(picture, imageRequest("https://a/" + std::to_string(round)));
        // Work of about half the picture's encoding, so that the write is under way when the cache empties.
        ASSERT_TRUE(solidImage(gfx::Color::blue(), {512, 256})->pngData());
        cache->removeAllObjects();
        // Without this wait a late write could bring the file back after the check.
        cache->waitForPendingWrites();
        EXPECT_FALSE(fnd::files::exists(folder)) << "round " << round;
    }
    // Emptying must cancel the earlier writes only: the folder is gone at this point and has to be
    // made again for this one.
    cache->cacheImageForRequest(solidImage(gfx::Color::green()), imageRequest("https://a/after"));
    cache->waitForPendingWrites();
    EXPECT_TRUE(fnd::files::exists(fnd::files::join(folder, MD5::MD5("https://a/after"))))
        << "a picture stored after the emptying is written";
}

TEST_F(VLDiskImageCacheTest, AnUndecodableFileIsAMissAndAFailedWriteIsLogged) {
    auto cache = VLDiskImageCache::create("catalog_images");
    // The file has the right name but no image in it, and the lookup must treat that as if nothing
    // were cached.
    ASSERT_TRUE(fnd::files::writeAtomically(fnd::files::join(folder(), MD5::MD5(kURL)), "not a png"));
    EXPECT_EQ(cache->cachedImageForRequest(imageRequest(kURL)), nullptr);

    fnd::LogCapture log;
    cache->cacheImageForRequest(solidImage(gfx::Color::red()), imageRequest(kURL));
    // Set between the store and runUntilIdle(), because the write happens in the latter.
    fnd::files::failNextAtomicWriteForTesting(true);
    runUntilIdle();
    // Cleared again so that the failure cannot reach a later write or another test.
    fnd::files::failNextAtomicWriteForTesting(false);
    EXPECT_TRUE(log.contains("FAIL at " + fnd::files::join(folder(), MD5::MD5(kURL))));
    EXPECT_NE(cache->cachedImageForRequest(imageRequest(kURL)), nullptr) << "the memory entry stays valid";
    // Storing null is accepted and leaves no entry behind.
    cache->cacheImageForRequest(nullptr, imageRequest("https://127.0.0.1/other"));
    EXPECT_EQ(cache->cachedImageForRequest(imageRequest("https://127.0.0.1/other")), nullptr);
}

TEST_F(VLDiskImageCacheTest, WithoutASubFolderFilesGoStraightIntoTheCachesFolder) {
    // An empty optional means no sub-folder, so the file name is joined to the caches folder
    // directly.
    auto cache = VLDiskImageCache::create(std::nullopt);
    cache->cacheImageForRequest(solidImage(gfx::Color::red()), imageRequest(kURL));
    runUntilIdle();
    EXPECT_TRUE(fnd::files::exists(fnd::files::join(fnd::files::cachesFolder(), MD5::MD5(kURL))));
}

}  // namespace
