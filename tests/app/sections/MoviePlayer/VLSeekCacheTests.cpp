// Seek thumbnails: the path a master playlist gives, the lookups during and after a drag, deleting, and
// real downloads from the back end over TLS.
#include <gtest/gtest.h>

#include <httplib.h>
#include <cmath>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "AppTestSupport.h"
#include "Backend.h"
#include "BackendTestServer.h"
#include "MoviePlayer/VLSeekCache.h"
#include "Utilities/VLDiskImageCache.h"
#include "foundation/Files.h"
#include "net/Request.h"

namespace {

constexpr const char* kMaster = "https://cdn.example/title/42/master.m3u8";

// Builds the request under which a test puts a picture into the cache by hand. The lookups by time
// find such a picture because the URL is what identifies it: the same string serves as the key for
// filePathForKey. The Accept value is the one real picture downloads send, which the HTTPS test
// below checks.
net::Request imageRequest(const std::string& url) {
    net::Request request;
    request.url = url;
    request.setValue("image/*", "Accept");
    return request;
}

// ---- The playlist and the lookups ----

class SeekCacheTest : public vtest::AppFixture {};

// Each case gives a playlist, the URL it came from and the path prefix expected. For
// sd_1200/index.m3u8 the folder sd_1200 is cut at its last underscore to sd, and images_1/sd_1. is
// put after the master playlist's own folder. A frame number and .jpg are appended later, by
// urlForImageAtTime. Where no prefix can be formed the answer is nullopt, not a partial path.
TEST_F(SeekCacheTest, TheBasePathComesFromTheLastVariantWhoseTagStartsWithProgramId) {
    const std::string stream = "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=1200000\n";
    struct Case {
        const char* name;
        std::string playlist;
        std::string url;
        std::optional<std::string> expected;
    };
    // The stream tag carries its own line end, so the text after it is the variant's URI line. The
    // malformed case puts "/" and an empty line after a good variant: entries that give no folder
    // must not wipe out the result already found.
    const Case cases[] = {
        {"a variant folder with a suffix", "#EXTM3U\n" + stream + "sd_1200/index.m3u8\n", kMaster,
         "https://cdn.example/title/42/images_1/sd_1."},
        {"only the last \"_\" cuts", "#EXTM3U\n" + stream + "hd_sub_3000/index.m3u8\n", kMaster,
         "https://cdn.example/title/42/images_1/hd_sub_1."},
        {"the later of two variants wins",
         "#EXTM3U\n" + stream + "sd_1200/index.m3u8\n" + stream + "hd_3000/index.m3u8\n", kMaster,
         "https://cdn.example/title/42/images_1/hd_1."},
        {"CRLF lines keep the folder", "#EXTM3U\r\n#EXT-X-STREAM-INF:PROGRAM-ID=1\r\nsd_1200/index.m3u8\r\n",
         kMaster, "https://cdn.example/title/42/images_1/sd_1."},
        {"the playlist's query is not part of the folder", "#EXTM3U\n" + stream + "sd_1200/index.m3u8\n",
         "https://cdn.example/title/42/master.m3u8?token=a/b", "https://cdn.example/title/42/images_1/sd_1."},
        {"another first attribute",
         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,PROGRAM-ID=1\nsd_1200/index.m3u8\n", kMaster, std::nullopt},
        {"a URI without a folder", "#EXTM3U\n" + stream + "index.m3u8\n", kMaster, std::nullopt},
        {"a folder without \"_\"", "#EXTM3U\n" + stream + "v0/index.m3u8\n", kMaster, std::nullopt},
        {"a tag without its URI line", "#EXTM3U\n#EXT-X-STREAM-INF:PROGRAM-ID=1", kMaster, std::nullopt},
        {"no variants", "", kMaster, std::nullopt},
        {"a malformed entry among good ones is skipped",
         "#EXTM3U\n" + stream + "sd_1200/index.m3u8\n" + stream + "/\n" + stream + "\n", kMaster,
         "https://cdn.example/title/42/images_1/sd_1."},
        {"variants past the bound of tags are not read",
         "#EXTM3U\n" + stream + "sd_1200/index.m3u8\n" +
             [] {
                 // Five thousand unknown tags between the two variants push hd_3000 past the
                 // parser's bound. If it were read it would win as the later variant, so getting
                 // sd_1. back shows that reading stopped before it.
                 std::string filler;
                 for (int i = 0; i < 5000; ++i) filler += "#EXT-X-X\n";
                 return filler;
             }() +
             stream + "hd_3000/index.m3u8\n",
         kMaster, "https://cdn.example/title/42/images_1/sd_1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VLSeekCache::parseBaseImagePathFromPlaylist(c.playlist, *fnd::URL::parse(c.url)),
                  c.expected);
    }
}

// Runs without a server: pictures are put into the cache by hand, and each playlist request is
// cancelled right after it starts. Two lookups are compared throughout: urlForImageAtTime names
// the exact second, while cachedImageForTime rounds down to a multiple of the step.
TEST_F(SeekCacheTest, ADragShowsTheLastPreloadedPictureAndItsEndTheExactSecond) {
    auto cache = std::make_shared<VLSeekCache>();
    EXPECT_FALSE(cache->urlForImageAtTime(15.9f)) << "nothing before the playlist was read";
    EXPECT_FALSE(cache->cachedImageForTime(15.9f));

    const std::string base = "https://cdn.example/title/42/images_1/sd_1.";
    cache->setBaseFramePath(base);
    auto url = cache->urlForImageAtTime(15.9f);
    ASSERT_TRUE(url);
    // The time is cut to whole seconds, not rounded, so 15.9 gives 15. The number is padded to at
    // least five digits, and a longer one such as 123456 keeps all of its digits.
    EXPECT_EQ(url->absoluteString(), base + "00015.jpg");
    EXPECT_EQ(cache->urlForImageAtTime(123456.0f)->absoluteString(), base + "123456.jpg");
    // The slider's value is bounded by a duration from the network: nothing odd reaches a conversion.
    EXPECT_EQ(cache->urlForImageAtTime(std::nanf(""))->absoluteString(), base + "00000.jpg");
    // Times below zero and NaN both give frame 0, and a huge one stops at the largest 32-bit int.
    // The limits have to apply before the conversion, because turning a float that does not fit
    // into an integer is undefined behaviour in C++.
    EXPECT_EQ(cache->urlForImageAtTime(-3.0f)->absoluteString(), base + "00000.jpg");
    EXPECT_EQ(cache->urlForImageAtTime(1e30f)->absoluteString(), base + "2147483647.jpg");
    {
        auto wide = std::make_shared<VLSeekCache>();
        wide->setBaseFramePath(base);
        // The low 32 bits of 1 << 32 are all zero, so a step narrowed to 32 bits would become 0.
        // The lookup at 100 s below then divides by whatever was stored.
        wide->downloadImagesFromPlaylist(*fnd::URL::parse(kMaster), std::uint64_t(1) << 32, 2700);
        wide->cancelDownloads();
        runUntilIdle();
        EXPECT_FALSE(wide->cachedImageForTime(100.0f)) << "a step beyond 32 bits does not divide by zero";
    }

    // With a step of 7 the drag at 15.9 s shows picture 14, never 15.
    cache->downloadImagesFromPlaylist(*fnd::URL::parse(kMaster), 7, 2700);
    // Step and last frame are taken over by the call itself, before any reply, so they outlive the
    // cancelled request. From here 15.9 s gives 15 / 7 = 2 whole steps, and 2 * 7 = 14.
    cache->cancelDownloads();
    runUntilIdle();
    EXPECT_EQ(cache->step(), 7u);
    {
        auto endless = std::make_shared<VLSeekCache>();
        // The largest possible frame count must be cut to 24 * 3600 = 86400, or one playlist could
        // queue a practically endless run of downloads.
        endless->downloadImagesFromPlaylist(*fnd::URL::parse(kMaster), 0, UINT64_MAX);
        endless->cancelDownloads();
        runUntilIdle();
        EXPECT_EQ(endless->maxFrame(), 24u * 3600) << "no more than a day of pictures";
    }
    EXPECT_EQ(cache->baseFramePath(), base) << "a cancelled playlist request changes nothing";
    auto fourteen = gfx::Image::withColor(gfx::Color::red(), {16, 9});
    auto fifteen = gfx::Image::withColor(gfx::Color::blue(), {16, 9});
    // Picture 15 goes in first on purpose: a lookup that used the exact second would find it and
    // fail the next check. Only when 14 is there may 15.9 s be answered.
    cache->imageCache()->cacheImageForRequest(fifteen, imageRequest(base + "00015.jpg"));
    EXPECT_FALSE(cache->cachedImageForTime(15.9f)) << "picture 14 is not there yet";
    cache->imageCache()->cacheImageForRequest(fourteen, imageRequest(base + "00014.jpg"));
    EXPECT_EQ(cache->cachedImageForTime(15.9f), fourteen);
    // Second 20 is the last one that belongs to picture 14. At 21.0 the next step begins, and as
    // picture 21 was never stored the lookup gives nothing instead of falling back to 14.
    EXPECT_EQ(cache->cachedImageForTime(20.99f), fourteen);
    EXPECT_FALSE(cache->cachedImageForTime(21.0f));

    // Each cache has a folder of its own: deleting one leaves another's pictures (a chained title's).
    auto other = std::make_shared<VLSeekCache>();
    // The same picture under the same key as in the first cache, so only the separate folders keep
    // the two files apart.
    other->imageCache()->cacheImageForRequest(fourteen, imageRequest(base + "00014.jpg"));
    const std::string otherFile = other->imageCache()->filePathForKey(base + "00014.jpg");
    // Files are written in the background, so the disk may be inspected only after this wait.
    other->imageCache()->waitForPendingWrites();
    runUntilIdle();
    ASSERT_TRUE(std::filesystem::exists(otherFile));
    // The folder must be noted before deleteCache, since imageCache() is null afterwards and could
    // no longer name it.
    const std::string folder =
        std::filesystem::path(cache->imageCache()->filePathForKey(base + "00014.jpg")).parent_path().string();
    EXPECT_NE(std::filesystem::path(otherFile).parent_path().string(), folder);
    // A search from position 0 that returns 0 is a starts-with test: the folder has to lie below
    // seek_cache/ in the caches folder.
    EXPECT_EQ(folder.rfind(fnd::files::join(fnd::files::cachesFolder(), "seek_cache/"), 0), 0u) << folder;
    // The folder has to exist before the deletion, otherwise its absence afterwards would prove
    // nothing.
    cache->imageCache()->waitForPendingWrites();
    EXPECT_TRUE(std::filesystem::exists(folder));
    cache->cancelDownloads();
    cache->deleteCache();
    EXPECT_TRUE(std::filesystem::exists(otherFile)) << "the other cache keeps its files";
    EXPECT_EQ(other->cachedImageForTime(14.5f), nullptr) << "no base path of its own yet";
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the files are deleted";
    EXPECT_FALSE(cache->imageCache());
    EXPECT_FALSE(cache->cachedImageForTime(15.9f));
    // Deleting drops the pictures but keeps the base path, and the URL of an exact second needs
    // nothing else.
    EXPECT_TRUE(cache->urlForImageAtTime(15.9f)) << "the exact second still comes from the network";
}

// ---- Against the back end ----

class SeekCacheEndToEndTest : public vtest::AppFixture {
  protected:
    // Real transfers finish on other threads, so these tests use threaded queues and wait with
    // runUntil or waitUntilNetworkQuiet before they check a result.
    SeekCacheEndToEndTest() : AppFixture(vtest::Queues::Threaded) {}
    // One back end serves the whole suite. What a test changes on it, such as the request log or
    // the reply delay, stays until it is reset.
    static void SetUpTestSuite() { server_ = vtest::startBackend("seek", stateDir_); }
    static void TearDownTestSuite() { vtest::stopBackend(server_, stateDir_); }
    void SetUp() override {
        AppFixture::SetUp();
        ::setenv("VANTOR_CA_FILE", server_->caFile().c_str(), 1);
        // The log still holds the requests of the test before, and the exact counts below rely on
        // starting from zero.
        server_->clearRequests();
    }
    // Waits for the network first, so that no transfer is still under way when the CA setting is
    // removed and the fixture is taken down.
    void TearDown() override {
        EXPECT_TRUE(waitUntilNetworkQuiet()) << "cancelled transfers report";
        ::unsetenv("VANTOR_CA_FILE");
        AppFixture::TearDown();
    }
    fnd::URL url(const std::string& path) const { return *fnd::URL::parse(server_->baseURL() + path); }
    // Waits until the server has seen the path and the picture queue is empty. An empty queue
    // alone is not enough, because it is also empty before anything has been requested. Returns
    // false if that does not happen within the limit given to runUntil.
    bool waitForQueue(VLSeekCache& cache, const std::string& path) {
        return loop().runUntil(
            [&] {
                return server_->requestCount("GET", path) > 0 &&
                       cache.imageDownloadQueue().operationCount() == 0;
            },
            10);
    }

    static inline vantor::backend::Server* server_ = nullptr;
    // Filled in by startBackend. The back end's certificate and key lie in it, and the HTTPS test
    // loads them from there for its own server.
    static inline std::filesystem::path stateDir_;
};

constexpr const char* kTitle = "movie-cartographers-daughter";
constexpr const char* kThumbPath = "/images/movie-cartographers-daughter/VTLM-THUMB-448-252.jpg";

TEST_F(SeekCacheEndToEndTest, AMissingPlaylistRequestsNoPictures) {
    for (const std::string& title : {std::string("no-such-title")}) {
        SCOPED_TRACE(title);
        server_->clearRequests();
        auto cache = std::make_shared<VLSeekCache>();
        const std::string path = "/streams/" + title + "/master.m3u8";
        // With a step counted as 1 and a last frame of 100, a readable playlist would lead to a
        // hundred picture requests. The single request in the log therefore shows that the failed
        // playlist stopped the rest.
        cache->downloadImagesFromPlaylist(url(path), 0, 100);
        // Both values can be read at once, before the reply is in.
        EXPECT_EQ(cache->step(), 1u) << "a step of 0 counts as 1";
        EXPECT_EQ(cache->maxFrame(), 100u);
        ASSERT_TRUE(waitForQueue(*cache, path));
        ASSERT_TRUE(waitUntilNetworkQuiet());
        EXPECT_FALSE(cache->baseFramePath());
        EXPECT_EQ(server_->requests().size(), 1u) << "only the playlist";
        EXPECT_FALSE(cache->cachedImageForTime(3));
    }
}

TEST_F(SeekCacheEndToEndTest, APictureIsDownloadedOnceCachedInMemoryAndOnDiskAndServedFromThere) {
    auto cache = std::make_shared<VLSeekCache>();
    const auto picture = url(kThumbPath);
    gfx::ImagePtr received;
    cache->downloadAndCacheImageFromURL(picture, [&](gfx::ImagePtr image) { received = image; });
    ASSERT_TRUE(loop().runUntil([&] { return received != nullptr; }, 10));
    // The screen has two pixels per point, so 224 x 126 points are a picture of 448 x 252 pixels.
    EXPECT_EQ(received->size(), (gfx::Size{224, 126})) << "decoded at the screen's scale";
    EXPECT_EQ(cache->cachedImageForURL(picture), received);
    cache->imageCache()->waitForPendingWrites();
    EXPECT_TRUE(std::filesystem::exists(cache->imageCache()->filePathForKey(picture.absoluteString())));

    gfx::ImagePtr again;
    cache->downloadAndCacheImageFromURL(picture, [&](gfx::ImagePtr image) { again = image; });
    // The run loop is not turned between the call and this check, so on a hit the completion must
    // have run before the call returned. Callers have to expect both this and a later callback.
    EXPECT_EQ(again, received) << "a hit answers at once";
    EXPECT_EQ(server_->requestCount("GET", kThumbPath), 1u);

    // After the cache is deleted a download still reaches its completion but is not kept.
    cache->deleteCache();
    gfx::ImagePtr late;
    // With its image cache gone the object can still download. The second request in the server's
    // log shows that the picture came from the network, and the empty lookup that it was not
    // stored again.
    cache->downloadAndCacheImageFromURL(picture, [&](gfx::ImagePtr image) { late = image; });
    ASSERT_TRUE(loop().runUntil([&] { return late != nullptr; }, 10));
    EXPECT_FALSE(cache->cachedImageForURL(picture));
    EXPECT_EQ(server_->requestCount("GET", kThumbPath), 2u);
}

TEST_F(SeekCacheEndToEndTest, CancellingStopsTheQueuedDownloadsAndAReleasedCacheIsNotCalledBack) {
    server_->setReplyDelay(std::chrono::minutes(1));  // the picture is held until the download is cancelled
    auto cache = std::make_shared<VLSeekCache>();
    int completions = 0;
    cache->downloadAndCacheImageFromURL(url(kThumbPath), [&](gfx::ImagePtr) { ++completions; });
    cache->cancelDownloads();
    // The count of completions means something only once the transfer has ended, since a callback
    // could still be on its way before that.
    ASSERT_TRUE(waitUntilNetworkQuiet()) << "the cancelled download has reported";
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(cache->cachedImageForURL(url(kThumbPath)));

    cache->downloadImagesFromPlaylist(url(std::string("/streams/") + kTitle + "/master.m3u8"), 7, 2700);
    // The reply delay is still one minute here, so the playlist cannot arrive before the cache is
    // released. The delay is lifted only afterwards, and the reply then has to cope with an owner
    // that is gone. There is no value to check: a callback into the destroyed object would show as
    // a crash.
    cache.reset();  // the player screen is gone before the playlist arrives
    server_->setReplyDelay(std::chrono::milliseconds(0));
    ASSERT_TRUE(waitUntilNetworkQuiet()) << "the playlist has arrived (and found no cache)";
}

// The back end's own title: its master playlist leads to its thumbnails, fetched every step-th second
// and found by time while the seek bar is dragged.
TEST_F(SeekCacheEndToEndTest, TheBackEndsThumbnailsAreFetchedAndFoundWhileScrubbing) {
    auto cache = std::make_shared<VLSeekCache>();
    const std::string master = std::string("/streams/") + kTitle + "/master.m3u8";
    cache->downloadImagesFromPlaylist(url(master), 10, 60);
    const std::string base = server_->baseURL() + "/streams/" + kTitle + "/images_1/v_1.";
    ASSERT_TRUE(loop().runUntil(
        [&] {
            // All three conditions are needed. The queue may be empty before the pictures are
            // queued, the base path shows that the playlist was read, and 00050 is the last
            // picture due: 60 itself is not fetched, as frames stay below the limit.
            return cache->baseFramePath() && cache->imageDownloadQueue().operationCount() == 0 &&
                   server_->requestCount("GET",
                                         std::string("/streams/") + kTitle + "/images_1/v_1.00050.jpg") > 0;
        },
        20));
    EXPECT_EQ(cache->baseFramePath(), base);
    ASSERT_TRUE(waitUntilNetworkQuiet());
    std::size_t pictures = 0;
    for (const auto& request : server_->requests())
        if (request.path.find("/images_1/") != std::string::npos) ++pictures;
    EXPECT_EQ(pictures, 6u) << "0, 10, ... 50";
    // Scrubbing: every position finds the picture of the step at or before it.
    for (float t : {0.0f, 9.9f, 10.0f, 33.3f, 59.0f}) {
        auto image = cache->cachedImageForTime(t);
        ASSERT_TRUE(image) << t;
        EXPECT_EQ(image->size(), (gfx::Size{80, 45})) << "160 x 90 pixels at the screen's scale";
    }
    // Times 9.9 and 0.0 both round down to picture 0, while 10.0 begins the next step. Of the
    // other positions above, 33.3 finds picture 30 and 59.0 picture 50.
    EXPECT_EQ(cache->cachedImageForTime(9.9f), cache->cachedImageForTime(0.0f));
    EXPECT_NE(cache->cachedImageForTime(10.0f), cache->cachedImageForTime(9.9f));
    EXPECT_EQ(cache->urlForImageAtTime(33.3f)->absoluteString(), base + "00033.jpg");
}

// A second HTTPS server with the back end's certificate serves a title in the thumbnail layout with a
// prefix of its own: one picture per second, second 21 missing.
TEST_F(SeekCacheEndToEndTest, EveryStepthPictureIsFetchedAndTheDragFindsIt) {
    // Using the back end's certificate means that the CA file set in SetUp covers this server too.
    httplib::SSLServer https((stateDir_ / "server.pem").c_str(), (stateDir_ / "server-key.pem").c_str());
    ASSERT_TRUE(https.is_valid());
    // Guards the two sets below, which the server's threads fill while the wait condition on the
    // test's thread reads them.
    std::mutex mutex;
    std::set<int> requested;
    std::set<std::string> accepts;
    auto bytes = gfx::Image::withColor(gfx::Color::green(), {32, 18})->jpegData();
    ASSERT_TRUE(bytes);
    const std::string jpeg(bytes->begin(), bytes->end());
    https.Get("/t/master.m3u8", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("#EXTM3U\n#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=1200000\nsd_1200/index.m3u8\n",
                        "application/x-mpegURL");
    });
    https.Get(R"(/t/images_1/sd_1\.(\d+)\.jpg)", [&](const httplib::Request& req, httplib::Response& res) {
        // The digits captured from the path are read as decimal despite their leading zeros, so
        // 00014 becomes 14.
        const int second = std::stoi(req.matches[1]);
        {
            std::lock_guard lock(mutex);
            requested.insert(second);
            accepts.insert(req.get_header_value("Accept"));
        }
        // The second was noted before this reply, so the missing picture still counts among the
        // eight requested.
        if (second == 21) {
            res.status = 404;
            return;
        }
        res.set_content(jpeg, "image/jpeg");
    });
    // Each connection closes after one request, so stopping the server does not have to wait for
    // idle connections.
    https.set_keep_alive_max_count(1);
    // The port is bound before the thread starts, so its number is known and clients can connect
    // from then on.
    const int port = https.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { https.listen_after_bind(); });
    const std::string root = "https://127.0.0.1:" + std::to_string(port) + "/t/";

    auto cache = std::make_shared<VLSeekCache>();
    cache->downloadImagesFromPlaylist(*fnd::URL::parse(root + "master.m3u8"), 7, 50);
    // The result is kept, not asserted, because a failed ASSERT returns from the test, and
    // destroying a std::thread that was not joined ends the process. It is asserted after the
    // join.
    const bool done = loop().runUntil(
        [&] {
            std::lock_guard lock(mutex);
            return requested.size() == 8 && cache->imageDownloadQueue().operationCount() == 0;
        },
        10);
    EXPECT_TRUE(waitUntilNetworkQuiet()) << "every picture has reported";
    https.stop();
    serving.join();
    ASSERT_TRUE(done);

    EXPECT_EQ(requested, (std::set<int>{0, 7, 14, 21, 28, 35, 42, 49})) << "below the last frame, every 7 s";
    EXPECT_EQ(accepts, (std::set<std::string>{"image/*"}));
    EXPECT_EQ(cache->baseFramePath(), root + "images_1/sd_1.");
    EXPECT_TRUE(cache->cachedImageForTime(15.9f)) << "picture 14";
    EXPECT_TRUE(cache->cachedImageForTime(49.5f));
    // Time 21.5 belongs to picture 21, which was answered with 404. The lookup does not fall back
    // to picture 14, and the error reply was not stored as a picture.
    EXPECT_FALSE(cache->cachedImageForTime(21.5f)) << "a missing picture is dropped";
    cache->imageCache()->waitForPendingWrites();
    EXPECT_TRUE(
        std::filesystem::exists(cache->imageCache()->filePathForKey(root + "images_1/sd_1.00042.jpg")));
}

}  // namespace

// A title's pictures beyond what the memory keeps: memory stays within its bound for the whole
// pre-download, and a drag reaching a picture that left memory gets it back from its file, the same
// pixels as the download decoded.
TEST_F(SeekCacheEndToEndTest, PicturesBeyondTheMemoryBoundAreReadBackFromTheirFiles) {
    auto cache = std::make_shared<VLSeekCache>();
    const std::string master = std::string("/streams/") + kTitle + "/master.m3u8";
    // A picture has 160 x 90 pixels of 4 bytes, which is 57,600 bytes, so a hundred of them need
    // 5,760,000. With a smaller count everything might fit in memory and nothing would have to be
    // read back.
    constexpr std::uint64_t kPictures = 100;  // 57.6 KB each: more than 4 MB
    cache->downloadImagesFromPlaylist(url(master), 1, kPictures);
    std::size_t mostInMemory = 0;
    const bool fetched = loop().runUntil(
        [&] {
            // Sampled whenever the condition is evaluated, so a peak during the download is
            // noticed and not just the final amount.
            mostInMemory = std::max(mostInMemory, cache->imageCache()->memoryCost());
            return server_->requestCount("GET",
                                         std::string("/streams/") + kTitle + "/images_1/v_1.00099.jpg") > 0 &&
                   cache->imageDownloadQueue().operationCount() == 0;
        },
        30);
    ASSERT_TRUE(fetched);
    ASSERT_TRUE(waitUntilNetworkQuiet());
    cache->imageCache()->waitForPendingWrites();
    EXPECT_LE(mostInMemory, VLSeekCache::kMemoryCostLimit);
    EXPECT_LE(cache->imageCache()->memoryCost(), VLSeekCache::kMemoryCostLimit);

    // Time 0.5 means picture 0. It has to be found whether or not it is still in memory.
    auto first = cache->cachedImageForTime(0.5f);
    ASSERT_TRUE(first) << "read back from its file";
    auto fresh = std::make_shared<VLSeekCache>();  // a folder of its own: downloads and decodes again
    gfx::ImagePtr downloaded;
    // The new cache has no base path, so it is given the full URL by the first one. Its own empty
    // folder forces a real download to compare with.
    fresh->downloadAndCacheImageFromURL(*cache->urlForImageAtTime(0),
                                        [&](gfx::ImagePtr image) { downloaded = image; });
    ASSERT_TRUE(loop().runUntil([&] { return downloaded != nullptr; }, 10));
    EXPECT_EQ(first->size(), downloaded->size());
    // PNG is lossless, so equal bytes mean equal pixels. A file that had been compressed again
    // with loss would differ here.
    EXPECT_EQ(first->pngData(), downloaded->pngData()) << "the same pixels";
    EXPECT_TRUE(cache->cachedImageForTime(float(kPictures - 1)));
}
