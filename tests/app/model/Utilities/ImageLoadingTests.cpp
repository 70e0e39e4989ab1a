/*
 * Checks how pictures reach image views and the carousel: from the memory cache at once, from
 * cache files after a turn of the loop, or by download from a test back end over TLS. The first
 * fixtures need no server: they seed the shared cache and turn the queues by hand. The end-to-end
 * fixtures run threaded queues against one server per suite, so they wait for outcomes and for a
 * quiet network before they check that something did not happen. Much of it concerns order: a load
 * that was cancelled or replaced must never change the view or call its blocks.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend.h"
#include "BackendTestServer.h"
#include "Home/VLThumbnailCell.h"
#include "Home/VLThumbnailTableViewCell.h"
#include "ImagesTestSupport.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Search/VLSmallImageCell.h"
#include "Utilities/NSString+MD5.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLConstrainImageResponseSerializer.h"
#include "Utilities/VLDiskImageCache.h"
#include "Utilities/VLImageDownloadHelper.h"
#include "foundation/Files.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Packed.h"
#include "ui/AnimatableValue.h"
#include "ui/Nib.h"

namespace {

using imagestest::imageRequest;
using imagestest::solidImage;
using vantor::backend::ImageFault;

// The sizes in these names are the pixel sizes the tests expect after decoding, 448 x 252 and 640
// wide.
constexpr const char* kThumbPath = "/images/movie-cartographers-daughter/VTLM-THUMB-448-252.jpg";
constexpr const char* kPosterPath = "/images/movie-cartographers-daughter/VTLM-MOVIE-POSTER-640-360.png";

// What one load reported.
struct LoadOutcome {
    // Counters rather than flags, so that a load reporting twice, or both ways, shows up in the
    // checks.
    int successes = 0;
    int failures = 0;
    gfx::ImagePtr image;
    // Stays null for a picture from the cache, which is how the tests tell a hit from a download.
    std::shared_ptr<const fnd::HTTPResponse> response;
    fnd::ErrorPtr error;

    VLNetworking::Success success() {
        // The block keeps a bare pointer to this outcome, so the outcome must neither move nor go
        // away until its load has reported, been cancelled or been replaced.
        return [this](const net::Request&, std::shared_ptr<const fnd::HTTPResponse> r, gfx::ImagePtr i) {
            ++successes;
            response = std::move(r);
            image = std::move(i);
        };
    }
    VLNetworking::Failure failure() {
        return [this](const net::Request&, std::shared_ptr<const fnd::HTTPResponse> r, fnd::ErrorPtr e) {
            ++failures;
            response = std::move(r);
            error = std::move(e);
        };
    }
    // True after either report. A load that was cancelled or replaced never gets here, so waiting
    // on one would run into the time limit.
    bool done() const { return successes + failures > 0; }
};

// MARK: Without the network

class ImageViewLoadingTest : public imagestest::ImagesFixture {};

TEST_F(ImageViewLoadingTest, ACachedImageFadesInOverAQuarterSecondOnTheClock) {
    auto cache = VLDiskImageCache::create("catalog_images");
    VLImageCache::setSharedImageCache(cache);
    const std::string url = "https://127.0.0.1/images/a/LUMENO-THUMB.jpg";
    auto red = solidImage(gfx::Color::red(), {160, 90});
    // The constrained form looks a picture up under its URL plus "#" and the size, so seeding that
    // key makes the load below a hit without any network.
    cache->cacheImageForRequest(red, imageRequest(url + "#160x90"));

    auto placeholder = solidImage(gfx::Color::gray());
    auto view = ui::View::create<ui::ImageView>({0, 0, 160, 90});
    view->setImage(placeholder);
    VLNetworking::setImageWithURLConstrainedToSize(view, url, {160, 90});
    EXPECT_EQ(view->image(), placeholder) << "the image is set on the main queue, not inline";
    runUntilIdle();
    EXPECT_EQ(view->image(), red);
    EXPECT_EQ(view->alpha(), 1);
    // The view's own alpha is 1 as soon as the fade starts; only the presentation value moves. The
    // fallback of -1 keeps a missing value from passing as the 0 expected at the start.
    auto shownAlpha = [&] { return ui::doubleValue(view->presentationValue("alpha"), -1); };
    EXPECT_NEAR(shownAlpha(), 0, 1e-9);
    advance(0.125);
    // The wide tolerance leaves room for an easing curve at the half-way point; the two ends are
    // checked closely.
    EXPECT_NEAR(shownAlpha(), 0.5, 0.05);
    advance(0.125);
    EXPECT_NEAR(shownAlpha(), 1, 1e-9);
    EXPECT_TRUE(view->animatingKeys().empty());
}

// A row configured twice in one turn (a list reloaded, a cell reused): the picture of the first
// configuration is handed on a turn later and must not land over the second.
TEST_F(ImageViewLoadingTest, AFadeHandedOnLateNeverShowsAPictureNoLongerWanted) {
    auto cache = VLDiskImageCache::create("catalog_images");
    VLImageCache::setSharedImageCache(cache);
    const std::string a = "https://127.0.0.1/images/a/LUMENO-THUMB.jpg";
    const std::string b = "https://127.0.0.1/images/b/LUMENO-THUMB.jpg";
    auto red = solidImage(gfx::Color::red(), {8, 4});
    auto blue = solidImage(gfx::Color::blue(), {8, 4});
    // Both pictures are in memory, so each load finds its image during the call and only the
    // handing over waits for the main queue.
    cache->cacheImageForRequest(red, imageRequest(a + "#8x4"));
    cache->cacheImageForRequest(blue, imageRequest(b + "#8x4"));

    struct Case {
        const char* name;
        std::function<void(const std::shared_ptr<ui::ImageView>&)> then;
        gfx::ImagePtr shown;
    } cases[] = {
        {"cancelled, the new item has no picture",
         [](const auto& view) {
             // Both steps are needed: clearing the image alone would leave the pending picture
             // free to land a turn later.
             VLNetworking::cancelImageRequestOperation(view);
             view->setImage(nullptr);
         },
         nullptr},
        {"another picture asked for",
         [&](const auto& view) {
             VLNetworking::setImageWithURLConstrainedToSize(view, b, {8, 4});
         },
         blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = ui::View::create<ui::ImageView>();
        VLNetworking::setImageWithURLConstrainedToSize(view, a, {8, 4});
        // Runs before the loop turns, while the first picture is still waiting to be handed over.
        c.then(view);
        runUntilIdle();
        // Goes past the whole quarter second, so that a fade started by mistake would have
        // finished and be seen.
        advance(0.25);
        EXPECT_EQ(view->image(), c.shown);
        EXPECT_EQ(view->alpha(), 1);
    }
}

TEST_F(ImageViewLoadingTest, TheFadeHoldsTheViewOnlyWeakly) {
    auto cache = VLDiskImageCache::create("catalog_images");
    VLImageCache::setSharedImageCache(cache);
    const std::string url = "https://127.0.0.1/images/a/LUMENO-THUMB.jpg";
    cache->cacheImageForRequest(solidImage(gfx::Color::red()), imageRequest(url + "#8x4"));
    auto view = ui::View::create<ui::ImageView>();
    std::weak_ptr<ui::ImageView> weak = view;
    VLNetworking::setImageWithURLConstrainedToSize(view, url, {8, 4});
    view.reset();
    EXPECT_TRUE(weak.expired());
    // The pending hand-over now runs with its view gone and must simply do nothing.
    runUntilIdle();
}

// Pictures in the cache's files and none in its memory, as after a restart.
class ImageViewFileLoadingTest : public ImageViewLoadingTest {
  protected:
    void SetUp() override {
        ImageViewLoadingTest::SetUp();
        auto writer = VLDiskImageCache::create("catalog_images");
        for (const auto& [url, color] : {std::pair{kA, gfx::Color::red()}, std::pair{kB, gfx::Color::blue()}})
            writer->cacheImageForRequest(solidImage(color), imageRequest(url));
        // The writer's files must be complete before a second cache opens the same folder. That
        // cache has an empty memory, so its first lookup of each URL has to go to the file.
        runUntilIdle();
        cache_ = VLDiskImageCache::create("catalog_images");
        VLImageCache::setSharedImageCache(cache_);
    }
    static constexpr const char* kA = "https://127.0.0.1/images/a/LUMENO-THUMB.jpg";
    static constexpr const char* kB = "https://127.0.0.1/images/b/LUMENO-THUMB.jpg";
    std::shared_ptr<VLDiskImageCache> cache_;
    gfx::ImagePtr placeholder_ = solidImage(gfx::Color::gray());
};

TEST_F(ImageViewFileLoadingTest, AFileArrivesOnTheMainQueueAfterTheLoopTurns) {
    auto view = ui::View::create<ui::ImageView>();
    LoadOutcome outcome;
    // With a success block given, the loader hands the picture to the block and leaves the view
    // alone, so the placeholder is still there at the end.
    VLNetworking::setImageWithURL(view, kA, placeholder_, outcome.success(), outcome.failure());
    EXPECT_FALSE(outcome.done()) << "the file is not read on the main thread";
    EXPECT_EQ(view->image(), placeholder_);
    runUntilIdle();
    ASSERT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.failures, 0);
    EXPECT_EQ(outcome.response, nullptr) << "a cache hit, no download";
    ASSERT_NE(outcome.image, nullptr);
    EXPECT_EQ(outcome.image->pixel(1, 1), (gfx::RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(view->image(), placeholder_) << "a success block shows the image itself";

    // Without a block the image is set on the view; the second load of it answers from memory at once.
    auto plain = ui::View::create<ui::ImageView>();
    VLNetworking::setImageWithURL(plain, kB, placeholder_, nullptr, nullptr);
    EXPECT_EQ(plain->image(), placeholder_);
    runUntilIdle();
    ASSERT_NE(plain->image(), placeholder_);
    EXPECT_EQ(plain->image()->pixel(1, 1), (gfx::RGBA8{0, 0, 255, 255}));
    auto again = ui::View::create<ui::ImageView>();
    VLNetworking::setImageWithURL(again, kB, placeholder_, nullptr, nullptr);
    // The same image object, with no loop turn in between: the read from the file also filled the
    // memory cache.
    EXPECT_EQ(again->image(), plain->image());
}

TEST_F(ImageViewFileLoadingTest, AStaleFileNeverReachesTheView) {
    auto inMemory = solidImage(gfx::Color::green());
    // The query makes this a key of its own, so the green picture and the blue file of kB cannot
    // be mistaken for each other.
    const std::string memoryURL = std::string(kB) + "?memory";
    cache_->cacheImageForRequest(inMemory, imageRequest(memoryURL));
    struct Case {
        const char* name;
        // What follows the load of kA into the view (a child of `row`); the image it leaves shown.
        std::function<void(ui::View& row, const std::shared_ptr<ui::ImageView>&, LoadOutcome&)> then;
        gfx::RGBA8 shown;
    };
    const Case cases[] = {
        {"a newer load from a file",
         [&](ui::View&, const auto& view, LoadOutcome& newer) {
             // No success block here, so the newer picture goes straight onto the view, where the
             // colour check can see it.
             VLNetworking::setImageWithURL(view, kB, placeholder_, nullptr, newer.failure());
         },
         {0, 0, 255, 255}},
        {"a newer load from memory",
         [&](ui::View&, const auto& view, LoadOutcome& newer) {
             VLNetworking::setImageWithURL(view, memoryURL, placeholder_, nullptr, nullptr);
             // A memory hit is set during the call, while the file read of kA is still pending.
             // That read finishes later and must not replace the green.
             EXPECT_EQ(view->image(), inMemory);
         },
         {0, 255, 0, 255}},
        {"the view's load cancelled",
         [&](ui::View&, const auto& view, LoadOutcome&) { VLNetworking::cancelImageRequestOperation(view); },
         placeholder_->pixel(0, 0)},
        {"the row's loads cancelled",
         [&](ui::View& row, const auto&, LoadOutcome&) { VLNetworking::cancelImageRequestOperations(row); },
         placeholder_->pixel(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = ui::View::create<ui::View>();
        auto view = ui::View::create<ui::ImageView>();
        row->addSubview(view);
        LoadOutcome stale, newer;
        // This load has a success block, so a stale result would show in the counters and not on
        // the view; stale.done() is therefore the check that catches it.
        VLNetworking::setImageWithURL(view, kA, placeholder_, stale.success(), stale.failure());
        c.then(*row, view, newer);
        runUntilIdle();
        ASSERT_NE(view->image(), nullptr);
        EXPECT_EQ(view->image()->pixel(1, 1), c.shown);
        EXPECT_FALSE(stale.done());
        EXPECT_EQ(newer.failures, 0);
    }
}

TEST_F(ImageViewLoadingTest, TheConstrainedFormSetsTheViewsParserOnlyForAPositiveSize) {
    auto view = ui::View::create<ui::ImageView>();
    auto plain = VLNetworking::imageResponseSerializer(view);
    // A width of 0 is not a usable size, so the view keeps the serializer it had, compared here by
    // identity.
    VLNetworking::setImageWithURLConstrainedToSize(view, "https://127.0.0.1/images/a/b.jpg", nullptr, {0, 90},
                                                   nullptr, nullptr);
    EXPECT_EQ(VLNetworking::imageResponseSerializer(view), plain);
    VLNetworking::setImageWithURLConstrainedToSize(view, "https://127.0.0.1/images/a/b.jpg", nullptr,
                                                   {160, 90}, nullptr, nullptr);
    auto constrained = std::dynamic_pointer_cast<VLConstrainImageResponseSerializer>(
        VLNetworking::imageResponseSerializer(view));
    ASSERT_NE(constrained, nullptr);
    // The parser belongs to the view and remembers the size of its last constrained load.
    EXPECT_EQ(constrained->constrainedSize(), (gfx::Size{160, 90}));
    VLNetworking::cancelImageRequestOperation(view);
    // The cancelled transfers report from the network thread, later on a slow build: they must have
    // reported before the next test's loop starts.
    EXPECT_TRUE(vtest::waitUntilNetworkQuiet());
}

// MARK: End to end over TLS

class ImageEndToEndTest : public imagestest::ImagesFixture {
  protected:
    // Threaded queues do their work on real threads, so these tests cannot count on a single turn
    // of the loop and wait on conditions instead.
    ImageEndToEndTest() : ImagesFixture(vtest::Queues::Threaded) {}

    // One server is shared by the whole suite, which is why SetUp resets its fault, its delay and
    // its request log before each test.
    static void SetUpTestSuite() { server_ = vtest::startBackend("images", stateDir_); }
    static void TearDownTestSuite() { vtest::stopBackend(server_, stateDir_); }

    void SetUp() override {
        ImagesFixture::SetUp();
        ::setenv("VANTOR_CA_FILE", server_->caFile().c_str(), 1);
        server_->setImageFault(ImageFault::None);
        server_->setReplyDelay(std::chrono::milliseconds(0));
        server_->clearRequests();
        cache_ = VLDiskImageCache::create("catalog_images");
        VLImageCache::setSharedImageCache(cache_);
    }
    void TearDown() override {
        server_->setImageFault(ImageFault::None);
        // The order matters. Faults and delays go first so that replies still under way end
        // quickly; then the network must fall quiet, as cancelled transfers report late; then the
        // cache finishes its writes. Only after that are the environment and the base fixture
        // taken down.
        server_->setReplyDelay(std::chrono::milliseconds(0));
        EXPECT_TRUE(vtest::waitUntilNetworkQuiet()) << "cancelled transfers report";
        cache_->waitForPendingWrites();
        ::unsetenv("VANTOR_CA_FILE");
        ImagesFixture::TearDown();
    }

    std::string url(const char* path) const { return server_->baseURL() + path; }
    bool wait(const LoadOutcome& outcome) {
        // Returns false when the time limit passes first, so callers assert on it before they read
        // the outcome.
        return loop().runUntil([&] { return outcome.done(); }, 10);
    }
    std::string cacheFile(const std::string& key) const {
        // The file's name is the MD5 of the full key, including any query and "#WxH" fragment, so
        // the tests can find or plant a file without asking the cache.
        return fnd::files::join(fnd::files::join(fnd::files::cachesFolder(), "catalog_images"),
                                MD5::MD5(key));
    }

    static inline vantor::backend::Server* server_ = nullptr;
    static inline std::filesystem::path stateDir_;
    std::shared_ptr<VLDiskImageCache> cache_;
};

TEST_F(ImageEndToEndTest, AThumbnailComesFromTheBackEndThenFromMemoryThenFromTheFile) {
    auto placeholder = solidImage(gfx::Color::gray());
    auto first = ui::View::create<ui::ImageView>();
    LoadOutcome outcome;
    VLNetworking::setImageWithURL(first, url(kThumbPath), placeholder, outcome.success(), outcome.failure());
    EXPECT_EQ(first->image(), placeholder) << "a miss shows the placeholder";
    ASSERT_TRUE(wait(outcome));
    ASSERT_EQ(outcome.successes, 1) << (outcome.error ? outcome.error->description() : "");
    ASSERT_NE(outcome.image, nullptr);
    EXPECT_EQ(outcome.image->pixelWidth(), 448);
    EXPECT_EQ(outcome.image->pixelHeight(), 252);
    ASSERT_NE(outcome.response, nullptr);
    EXPECT_EQ(outcome.response->statusCode, 200);
    // The request as the server saw it, which proves that the picture came over the network and
    // with the image Accept header.
    auto sent = server_->lastRequest();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->path, kThumbPath);
    EXPECT_EQ(sent->header("Accept"), "image/*");

    // Emptied once, before both repeats, so that the check at the end covers the one from memory
    // and the one from the file.
    server_->clearRequests();
    auto second = ui::View::create<ui::ImageView>();
    VLNetworking::setImageWithURL(second, url(kThumbPath), placeholder, nullptr, nullptr);
    EXPECT_EQ(second->image(), outcome.image) << "the memory cache answers at once";

    // The download's file is written in the background; without this wait the next check could run
    // before it exists.
    cache_->waitForPendingWrites();
    ASSERT_TRUE(fnd::files::exists(cacheFile(url(kThumbPath))));
    VLImageCache::setSharedImageCache(VLDiskImageCache::create("catalog_images"));  // as a new process
    auto third = ui::View::create<ui::ImageView>();
    VLNetworking::setImageWithURL(third, url(kThumbPath), placeholder, nullptr, nullptr);
    EXPECT_EQ(third->image(), placeholder) << "the file is read off the main thread";
    ASSERT_TRUE(loop().runUntil([&] { return third->image() != placeholder; }, 10));
    ASSERT_NE(third->image(), nullptr);
    // Another object with the same pixels: the new cache had nothing in memory and decoded the
    // file.
    EXPECT_NE(third->image(), outcome.image) << "decoded from the file";
    EXPECT_EQ(third->image()->pixel(100, 60), outcome.image->pixel(100, 60));
    // A request wrongly sent by either repeat must have time to arrive before the log is found
    // empty.
    ASSERT_TRUE(vtest::waitUntilNetworkQuiet());
    EXPECT_TRUE(server_->requests().empty()) << "neither repeat touches the network";
}

TEST_F(ImageEndToEndTest, TwoSizesOfOneImageAreTwoEntriesAndTwoFiles) {
    auto small = ui::View::create<ui::ImageView>();
    auto large = ui::View::create<ui::ImageView>();
    LoadOutcome a, b;
    // The size becomes part of the cache key ("#100x50" and "#200x100"), so neither load can
    // answer for the other. The poster is 640 pixels wide, yet each result has exactly the size
    // asked for, in points at scale 2.
    VLNetworking::setImageWithURLConstrainedToSize(small, url(kPosterPath), nullptr, {100, 50}, a.success(),
                                                   a.failure());
    VLNetworking::setImageWithURLConstrainedToSize(large, url(kPosterPath), nullptr, {200, 100}, b.success(),
                                                   b.failure());
    ASSERT_TRUE(wait(a) && wait(b));
    ASSERT_EQ(a.successes + b.successes, 2);
    EXPECT_EQ(a.image->size(), (gfx::Size{100, 50}));
    EXPECT_EQ(b.image->size(), (gfx::Size{200, 100}));
    EXPECT_EQ(a.image->scale(), 2);
    // The server counts both under the same path, so the size marks entries in the cache only.
    EXPECT_EQ(server_->requestCount("GET", kPosterPath), 2u) << "the fragment is not sent";
    cache_->waitForPendingWrites();
    EXPECT_TRUE(fnd::files::exists(cacheFile(url(kPosterPath) + "#100x50")));
    EXPECT_TRUE(fnd::files::exists(cacheFile(url(kPosterPath) + "#200x100")));
}

TEST_F(ImageEndToEndTest, ANewLoadCancelsThePreviousAndALateReplyNeverLands) {
    // Holds the first reply back long enough for the second load to replace it while it is on its
    // way.
    server_->setReplyDelay(std::chrono::milliseconds(150));
    auto view = ui::View::create<ui::ImageView>();
    LoadOutcome old, current;
    VLNetworking::setImageWithURL(view, url(kThumbPath), nullptr, old.success(), old.failure());
    VLNetworking::setImageWithURL(view, url(kPosterPath), nullptr, current.success(), current.failure());
    ASSERT_TRUE(wait(current));
    EXPECT_EQ(current.successes, 1);
    // Counting before the old transfer has ended would prove nothing, as its report could still
    // come.
    ASSERT_TRUE(vtest::waitUntilNetworkQuiet()) << "the old load has reported its cancellation";
    EXPECT_EQ(old.successes + old.failures, 0) << "the superseded load reports nothing";
    EXPECT_EQ(current.image->pixelWidth(), 640);

    // A cache hit supersedes a download as well: the download's reply never replaces it.
    LoadOutcome slow;
    auto cached = solidImage(gfx::Color::green());
    // The added queries give keys of their own: "?cached" is sure to hit, and "?slow" is sure to
    // miss and go to the server.
    cache_->cacheImageForRequest(cached, imageRequest(url(kPosterPath) + "?cached"));
    auto other = ui::View::create<ui::ImageView>();
    // With no success block, a late reply would be set on the view itself, which the second check
    // of the image would show.
    VLNetworking::setImageWithURL(other, url(kThumbPath) + "?slow", nullptr, nullptr, slow.failure());
    VLNetworking::setImageWithURL(other, url(kPosterPath) + "?cached", nullptr, nullptr, nullptr);
    EXPECT_EQ(other->image(), cached);
    ASSERT_TRUE(vtest::waitUntilNetworkQuiet());
    EXPECT_EQ(other->image(), cached);
    EXPECT_EQ(slow.failures, 0);
}

TEST_F(ImageEndToEndTest, TheImageFaultsLeaveThePlaceholder) {
    for (ImageFault fault : {ImageFault::NotFound, ImageFault::NotAnImage}) {
        SCOPED_TRACE(static_cast<int>(fault));
        server_->setImageFault(fault);
        auto placeholder = solidImage(gfx::Color::gray());
        auto view = ui::View::create<ui::ImageView>();
        LoadOutcome outcome;
        VLNetworking::setImageWithURLConstrainedToSize(view, url(kThumbPath), placeholder, {160, 90},
                                                       outcome.success(), outcome.failure());
        ASSERT_TRUE(wait(outcome));
        EXPECT_EQ(outcome.failures, 1);
        ASSERT_NE(outcome.error, nullptr);
        EXPECT_EQ(view->image(), placeholder);
        // A failed load must leave nothing under its key, or the next load would take it for a
        // hit.
        EXPECT_EQ(cache_->cachedImageForRequest(imageRequest(url(kThumbPath) + "#160x90")), nullptr);

        // The fading form keeps whatever the view shows.
        auto faded = ui::View::create<ui::ImageView>();
        faded->setImage(placeholder);
        // This form takes no blocks, so the test has no outcome to wait for. It watches the
        // server's count rise above the earlier load's instead, then waits for the transfer to
        // end.
        const std::size_t before = server_->requestCount("GET", kThumbPath);
        VLNetworking::setImageWithURLConstrainedToSize(faded, url(kThumbPath), {160, 90});
        ASSERT_TRUE(loop().runUntil([&] { return server_->requestCount("GET", kThumbPath) > before; }, 10));
        ASSERT_TRUE(vtest::waitUntilNetworkQuiet());
        EXPECT_EQ(faded->image(), placeholder);
        EXPECT_EQ(faded->alpha(), 1);
    }
}

TEST_F(ImageEndToEndTest, AMissingOrUndecodableFileFallsBackToTheDownload) {
    // A real file of the cache to cut short.
    auto png = solidImage(gfx::Color::red(), {64, 64})->pngData();
    // More than 64 bytes means that the half kept still has PNG's 8-byte signature, so the cut
    // file looks like a picture until it is decoded.
    ASSERT_TRUE(png && png->size() > 64);
    const std::string truncated(reinterpret_cast<const char*>(png->data()), png->size() / 2);
    struct Case {
        const char* name;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {"no file", std::nullopt}, {"not a picture", "not a png"}, {"a cut PNG", truncated}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A query per case gives each a fresh key; otherwise the picture downloaded by the case
        // before would answer from memory.
        const std::string address = url(kThumbPath) + "?file=" + std::to_string(n++);
        if (c.file) {
            // Planted under the name the cache itself would use, so the load finds the bad file
            // first. The "no file" case plants nothing.
            ASSERT_TRUE(fnd::files::writeAtomically(cacheFile(address), *c.file));
        }
        server_->clearRequests();
        auto placeholder = solidImage(gfx::Color::gray());
        auto view = ui::View::create<ui::ImageView>();
        LoadOutcome outcome;
        VLNetworking::setImageWithURL(view, address, placeholder, outcome.success(), outcome.failure());
        ASSERT_TRUE(wait(outcome));
        ASSERT_EQ(outcome.successes, 1) << (outcome.error ? outcome.error->description() : "");
        // A response is passed only for downloads, so this shows that the bad file was not used.
        ASSERT_NE(outcome.response, nullptr) << "downloaded";
        EXPECT_EQ(outcome.image->pixelWidth(), 448);
        EXPECT_EQ(server_->requestCount("GET", kThumbPath), 1u);
        cache_->waitForPendingWrites();
        // A new cache has nothing in memory, so its answer has to come from the file, which must
        // now hold the downloaded picture.
        auto rewritten =
            VLDiskImageCache::create("catalog_images")->cachedImageForRequest(imageRequest(address));
        ASSERT_NE(rewritten, nullptr) << "the download replaced the file";
        EXPECT_EQ(rewritten->pixelWidth(), 448);
    }
}

// MARK: Carousel downloads

// A reused tile or row shows the new item: when that item has no picture, the previous item's slow
// download is cancelled and its picture never fades in.
TEST_F(ImageEndToEndTest, AReusedCellWhoseNewItemHasNoPictureNeverShowsTheOldOne) {
    auto created = VLCoreDataService::create(VLCoreDataService::defaultConfiguration());
    ASSERT_TRUE(created) << created.error()->description();
    auto service = *created;
    auto item = [&](const std::string& guid, const std::string& image) {
        auto made = VLItem::insertInManagedObjectContext(*service->mainContext());
        made->setGuid(guid);
        made->setTitle(guid);
        // An empty URL leaves the thumbnail data unset, which makes the item without a picture.
        // Otherwise the data is a packed array of one dictionary with a "url" key, the form the
        // cells read.
        if (!image.empty()) {
            auto data = fnd::packed::pack(fnd::Value(fnd::Array{fnd::Dictionary{{"url", image}}}));
            made->setValue(VLItemAttributes::thumbnailsData, fnd::Value(std::move(*data)));
        }
        return made;
    };
    // Made once and used for each of the cells; it is the item they are reused for.
    auto without = item("b", "");

    VLThumbnailCell::registerNib();
    VLThumbnailTableViewCell::registerNib();
    VLSmallImageCell::registerNib();
    struct Case {
        const char* name;
        std::shared_ptr<ui::ImageView> image;
        std::function<void(const std::shared_ptr<VLItem>&)> configure;
    };
    auto cell = [](const char* nib) { return ui::Nib::instantiate(nib, nullptr); };
    auto tile = std::dynamic_pointer_cast<VLThumbnailCell>(cell(VLThumbnailCell::kNibName));
    auto row = std::dynamic_pointer_cast<VLThumbnailTableViewCell>(cell(VLThumbnailTableViewCell::kNibName));
    auto found = std::dynamic_pointer_cast<VLSmallImageCell>(cell(VLSmallImageCell::kNibName));
    // A cast gives null when the nib holds another class, and the table below reads all three
    // pointers.
    ASSERT_TRUE(tile && row && found);
    // The three cells take their item in different ways, one as a shared pointer and two by
    // reference, so each is wrapped to give the loop a single call.
    const Case cases[] = {
        {"grid tile", tile->thumbnailImage(), [&](const auto& i) { tile->configureWithItem(i); }},
        {"list row", row->thumbnailImage(), [&](const auto& i) { row->configureWithItem(*i, 320, false); }},
        {"search row", found->thumbnail(), [&](const auto& i) { found->configureWithItem(*i); }},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.image);
        server_->clearRequests();
        // Keeps the first picture on its way while the cell is configured again, which happens at
        // once.
        server_->setReplyDelay(std::chrono::milliseconds(150));
        const std::string n = std::to_string(index++);
        c.configure(item("a" + n, url(kThumbPath) + "?cell=" + n));  // a URL of its own: no cache answers
        c.configure(without);  // reused while the first download is on its way
        // The old transfer has ended (cancelled, or answered after the delay) and whatever the client
        // made of it has landed.
        ASSERT_TRUE(vtest::waitUntilNetworkQuiet());
        // A quiet network is not enough: what the client made of the reply may still be queued for
        // the main thread.
        runUntilIdle();
        EXPECT_EQ(c.image->image(), nullptr);
    }
    server_->setReplyDelay(std::chrono::milliseconds(0));
    // Comes last, as the items made above live in the service's main context.
    service->invalidate();
}

class CarouselDownloadTest : public ImageEndToEndTest {
  protected:
    struct Posted {
        std::string url;
        gfx::ImagePtr image;
        fnd::ErrorPtr error;
    };
    // Listens only for notifications posted with this object, so the test must pass the same one
    // to requestImage.
    void observe(const std::shared_ptr<void>& object) {
        token_ = fnd::NotificationCenter::defaultCenter().addObserver(
            kCarouselImageDownloaded, object.get(), [this](const fnd::Notification& n) {
                // An announcement carries an image or an error; keys that are not there leave
                // their field empty, so the tests can tell the two kinds apart.
                Posted p;
                if (const fnd::Value* v = n.userInfo.find("url")) p.url = v->stringValue();
                if (const fnd::Value* v = n.userInfo.find("image")) p.image = v->object<gfx::Image>();
                if (const fnd::Value* v = n.userInfo.find("error"))
                    p.error = std::dynamic_pointer_cast<const fnd::Error>(v->asObject());
                posted_.push_back(p);
            });
    }
    std::vector<Posted> posted_;
    // Keeps the observer's subscription. It is declared after posted_ and so destroyed before it,
    // the list that the callback writes to.
    fnd::Subscription token_;
};

TEST_F(CarouselDownloadTest, DownloadsOneAtATimeAndAnnouncesEachImage) {
    auto helper = VLImageDownloadHelper::create();
    // One at a time also fixes the order: the second picture cannot overtake the first, which the
    // checks by index depend on.
    EXPECT_EQ(helper->imageRequestOperationQueue().maxConcurrentOperationCount(), 1);
    // Its value does not matter; the object only serves as the identity that notifications are
    // matched by.
    auto item = std::make_shared<int>(1);
    observe(item);
    helper->requestImage(imageRequest(url(kThumbPath)), item);
    helper->requestImage(imageRequest(url(kPosterPath)), item);
    ASSERT_TRUE(loop().runUntil([&] { return posted_.size() == 2; }, 10));
    EXPECT_EQ(posted_[0].url, url(kThumbPath)) << "in the order asked";
    EXPECT_EQ(posted_[1].url, url(kPosterPath));
    ASSERT_NE(posted_[0].image, nullptr);
    // The picture is already in the cache when the announcement has arrived, and it is the same
    // object.
    EXPECT_EQ(cache_->cachedImageForRequest(imageRequest(url(kThumbPath))), posted_[0].image);

    server_->clearRequests();
    helper->requestImage(imageRequest(url(kThumbPath)), item);
    // Read straight after the call: a hit adds no operation to the queue, so there is nothing to
    // wait for.
    EXPECT_EQ(helper->imageRequestOperationQueue().operationCount(), 0u) << "a cached image is not fetched";
    ASSERT_TRUE(vtest::waitUntilNetworkQuiet());
    EXPECT_EQ(posted_.size(), 2u) << "nor announced";
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(CarouselDownloadTest, AFailureIsAnnouncedAndABodyThatIsNoImageIsOnlyLogged) {
    auto helper = VLImageDownloadHelper::create();
    auto item = std::make_shared<int>(2);
    observe(item);
    // The server refuses the picture, which leads to an announced error. The fault used further
    // down sends a body that cannot be decoded, and that is only logged.
    server_->setImageFault(ImageFault::NotFound);
    helper->requestImage(imageRequest(url(kThumbPath)), item);
    ASSERT_TRUE(loop().runUntil([&] { return posted_.size() == 1; }, 10));
    ASSERT_NE(posted_[0].error, nullptr);
    EXPECT_EQ(posted_[0].error->domain(), "Failed to download");
    EXPECT_EQ(posted_[0].error->code(), 0);
    EXPECT_TRUE(posted_[0].error->userInfo().empty());
    EXPECT_EQ(posted_[0].image, nullptr);

    fnd::LogCapture log;
    server_->setImageFault(ImageFault::NotAnImage);
    helper->requestImage(imageRequest(url(kPosterPath)), item);
    // No notification comes for this case, so the log line is the sign that the reply has been
    // handled.
    ASSERT_TRUE(loop().runUntil([&] { return log.contains("Incorrect carousel thumbnail at "); }, 10));
    EXPECT_TRUE(log.contains("Incorrect carousel thumbnail at " + url(kPosterPath)));
    ASSERT_TRUE(vtest::waitUntilNetworkQuiet());
    // Still the one from the first failure; the wait before it gives a wrong second announcement
    // time to appear.
    EXPECT_EQ(posted_.size(), 1u);
}

// Pictures of rows and of the carousel go over the HTTP layer's shared connections: one full TLS
// handshake for the host, however many pictures follow.
TEST_F(CarouselDownloadTest, RowPicturesAndCarouselPicturesShareOneConnection) {
    {  // a connection to the host, opened by a first picture
        LoadOutcome first;
        auto opener = ui::View::create<ui::ImageView>();
        // The query keeps this picture's key apart from the ones below, which must all go to the
        // server.
        VLNetworking::setImageWithURL(opener, url(kThumbPath) + "?open", nullptr, first.success(),
                                      first.failure());
        ASSERT_TRUE(wait(first));
    }
    // Full handshakes only: a connection the server closed after its one-second keep-alive (a loaded
    // machine can pause that long) comes back with the resumed session of the same process.
    auto fullHandshakes = [] { return server_->tlsHandshakes() - server_->tlsResumedHandshakes(); };
    // Taken after the opening picture, so the handshake that one needed is not counted.
    const std::size_t before = fullHandshakes();
    auto view = ui::View::create<ui::ImageView>();
    for (int n = 0; n < 4; ++n) {
        LoadOutcome outcome;
        VLNetworking::setImageWithURLConstrainedToSize(view, url(kThumbPath) + "?row=" + std::to_string(n),
                                                       nullptr, {160, 90}, outcome.success(),
                                                       outcome.failure());
        // Each load ends before the next begins, because a new load into the same view would
        // cancel the one before it.
        ASSERT_TRUE(wait(outcome)) << n;
        EXPECT_EQ(outcome.successes, 1) << n;
    }
    auto helper = VLImageDownloadHelper::create();
    auto item = std::make_shared<int>(4);
    observe(item);
    for (int n = 0; n < 3; ++n)
        helper->requestImage(imageRequest(url(kPosterPath) + "?slide=" + std::to_string(n)), item);
    ASSERT_TRUE(loop().runUntil([&] { return posted_.size() == 3; }, 10));
    for (const Posted& p : posted_) EXPECT_NE(p.image, nullptr) << p.url;
    // Both kinds of loader are covered by one count: four row pictures and three slides add no
    // full handshake.
    EXPECT_EQ(fullHandshakes(), before)
        << "every picture after the first reused the connection or its session";
}

TEST_F(CarouselDownloadTest, CancelledDownloadsAnnounceNothing) {
    // With replies held back, the first download is under way and the second still queued behind
    // it when both are cancelled.
    server_->setReplyDelay(std::chrono::milliseconds(100));
    auto helper = VLImageDownloadHelper::create();
    auto item = std::make_shared<int>(3);
    observe(item);
    helper->requestImage(imageRequest(url(kThumbPath)), item);
    helper->requestImage(imageRequest(url(kPosterPath)), item);
    helper->cancelAllOperations();
    // Only once the cancelled transfer has ended does an empty list mean that nothing was
    // announced.
    ASSERT_TRUE(vtest::waitUntilNetworkQuiet());
    EXPECT_TRUE(posted_.empty());
}

}  // namespace
