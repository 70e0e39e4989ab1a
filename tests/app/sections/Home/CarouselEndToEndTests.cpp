// The home carousel against the in-process back end over TLS: the feed download when the store has
// no rows, its four tries one second apart on the manual clock, the serial artwork prefetch through the
// real image path, and a tap on the downloaded page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CarouselTestSupport.h"
#include "Utilities/VLDiskImageCache.h"
#include "Utilities/VLImageDownloadHelper.h"
#include "app/model/API/ApiTestSupport.h"
#include "foundation/Log.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Render.h"

namespace {

using vantor::backend::FaultMode;

constexpr const char* kFeedPath = "/tsoffice/client/ios/browse/home-carousel";

class CarouselEndToEndTest : public apitest::BackendFixture {
  protected:
    void SetUp() override {
        BackendFixture::SetUp();
        cache_ = VLDiskImageCache::create("catalog_images");
        VLImageCache::setSharedImageCache(cache_);
        screen_ = std::make_unique<carouseltest::CarouselScreen>();
        signedInClient();
    }
    void TearDown() override {
        screen_.reset();
        server_->setFaultMode(FaultMode::None);
        EXPECT_TRUE(waitUntilNetworkQuiet()) << "cancelled transfers report";
        cache_->waitForPendingWrites();
        VLImageCache::setSharedImageCache(nullptr);
        BackendFixture::TearDown();
    }

    // A folder's carousel item (the home folder's by default), as its page would have stored it.
    std::shared_ptr<VLItem> carouselItem(const std::string& folder = "home") {
        apitest::Outcome outcome;
        VLHTTPClient::sharedClient()->browseToPath("browse/" + folder, false, false, outcome.completion());
        EXPECT_TRUE(wait(outcome));
        EXPECT_EQ(outcome.error, nullptr);
        auto context = VLCoreDataService::registeredService()->mainContext();
        return vtest::okValue(VLItem::fetchFirstByAttribute(*context, VLItemAttributes::itemID,
                                                            VLItem::itemIDFor(folder, folder + "-carousel")));
    }
    std::size_t feedRequests() const { return server_->requestCount("GET", kFeedPath); }
    bool waitFor(const std::function<bool()>& condition) { return loop().runUntil(condition, 10); }

    carouseltest::CarouselScreen& s() { return *screen_; }
    std::shared_ptr<VLDiskImageCache> cache_;
    std::unique_ptr<carouseltest::CarouselScreen> screen_;
};

TEST_F(CarouselEndToEndTest, AnEmptyStoreDownloadsTheFeedAndPrefetchesTheArtworkOneAtATimeInOrder) {
    auto item = carouselItem();
    ASSERT_NE(item, nullptr);
    server_->clearRequests();
    s().show(item);
    ASSERT_TRUE(waitFor([&] { return s().carousel->numberOfItems() == 4; }));
    EXPECT_EQ(feedRequests(), 1u);
    EXPECT_EQ(s().collection()->numberOfItemsInSection(0), 6u);
    EXPECT_DOUBLE_EQ(s().offset(), carouseltest::kPageWidth);

    // The artwork of every item, in item order, one request after the other.
    const std::vector<std::string> order{"series-harbour-lights", "movie-cartographers-daughter",
                                         "series-glass-orchard", "movie-meridian-falls"};
    auto imageRequests = [&] {
        std::vector<std::string> paths;
        for (const auto& request : server_->requests()) {
            // The carousel's artwork (the pushed item screen loads its own key art).
            if (request.path.find("/VTLM-MOVIE-CAROUSEL-") != std::string::npos)
                paths.push_back(request.path);
        }
        return paths;
    };
    // The back end draws each picture on its first request: slow in sanitizer builds.
    ASSERT_TRUE(loop().runUntil([&] { return imageRequests().size() == order.size(); }, 60))
        << imageRequests().size() << " of " << order.size();
    auto paths = imageRequests();
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(paths[i], "/images/" + order[i] + "/VTLM-MOVIE-CAROUSEL-640-268.jpg") << i;

    // The page on show takes its artwork from the announcement and drops the logo.
    advance(0.5);
    auto cell = s().cellForPage(1);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(waitFor([&] { return cell->imageView()->image() != nullptr; }));
    EXPECT_EQ(cell->logoImageView()->alpha(), 0);
    EXPECT_EQ(s().carousel->itemForPage(1)->guid(), "series-harbour-lights");

    // Shown again: the rows are there, nothing is downloaded, the cached artwork shows at once.
    auto cached = [&] {
        for (const auto& guid : order) {
            net::Request request;
            request.url = server_->baseURL() + "/images/" + guid + "/VTLM-MOVIE-CAROUSEL-640-268.jpg";
            request.setValue("image/*", "Accept");
            if (!cache_->cachedImageForRequest(request)) return false;
        }
        return true;
    };
    // (The store's merge and the download's completion each refresh: the queue may still hold repeats.)
    ASSERT_TRUE(waitFor([&] {
        return cached() &&
               s().carousel->imageDownloadHelper()->imageRequestOperationQueue().operationCount() == 0;
    }));
    server_->clearRequests();
    ui::Driver driver;
    ASSERT_TRUE(driver.tap(s().collection())) << driver.lastError();
    ASSERT_EQ(s().host->navigations.size(), 1u);
    EXPECT_EQ(s().host->navigations[0].item->guid(), "series-harbour-lights");
    EXPECT_EQ(s().host->navigations[0].source, "Home_Carousel");
    advance(1);
    s().navigation->popViewControllerAnimated(false);
    advance(1);
    EXPECT_EQ(feedRequests(), 0u);
    EXPECT_TRUE(imageRequests().empty()) << (imageRequests().empty() ? "" : imageRequests().front());
    auto again = s().cellForPage(1);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->imageView()->image(), nullptr);
    EXPECT_FALSE(again->isObservingImageDownloads());
}

// Relative luminance of a colour, as the contrast ratio of text on its background counts it.
double luminance(double r, double g, double b) {
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// The Featured page's carousel draws the sample catalogue's taglines over the pages' artwork: each
// reads against every point of the artwork behind its text, with a contrast of 4.5:1 at least.
TEST_F(CarouselEndToEndTest, TheFeaturedTaglinesReadAgainstTheArtworkBehindThem) {
    auto item = carouselItem("featured");
    ASSERT_NE(item, nullptr);
    s().show(item);
    ASSERT_TRUE(waitFor([&] { return s().carousel->numberOfItems() == 3; }));
    for (std::size_t page = 1; page <= 3; ++page) {
        s().collection()->setContentOffset({carouseltest::kPageWidth * static_cast<double>(page), 0});
        s().window->layoutIfNeeded();
        auto cell = s().cellForPage(page);
        ASSERT_NE(cell, nullptr) << page;
        const std::string guid = s().carousel->itemForPage(static_cast<std::int64_t>(page))->guid();
        SCOPED_TRACE(guid);
        auto artwork = cell->imageView();
        // The back end draws each picture on its first request: slow in sanitizer builds.
        ASSERT_TRUE(loop().runUntil([&] { return artwork->image() != nullptr; }, 60));
        auto drawn = ui::render(*artwork, 1);
        ASSERT_TRUE(drawn);
        for (const auto& label : {cell->titleLabel(), cell->titleDescriptionLabel()}) {
            if (!label || label->text().empty()) continue;
            const gfx::Color text = label->textColor();
            const double textLuminance = luminance(text.r, text.g, text.b);
            // The text's own extent in its label, which spans the page.
            const gfx::Rect bounds = label->bounds();
            const double textWidth = std::min(bounds.width(), label->intrinsicContentSize().width);
            const double spare = bounds.width() - textWidth;
            const double left = label->textAlignment() == gfx::TextAlignment::Center  ? spare / 2
                                : label->textAlignment() == gfx::TextAlignment::Right ? spare
                                                                                      : 0;
            const gfx::Rect box = label->convertRectToView(
                {bounds.minX() + left, bounds.minY(), textWidth, bounds.height()}, artwork);
            double worst = 21;
            for (int y = static_cast<int>(box.minY()); y < static_cast<int>(box.maxY()); ++y)
                for (int x = static_cast<int>(box.minX()); x < static_cast<int>(box.maxX()); ++x) {
                    const auto p = drawn->pixel(x, y);
                    const double behind = luminance(p.r / 255.0, p.g / 255.0, p.b / 255.0);
                    worst = std::min(worst, (std::max(behind, textLuminance) + 0.05) /
                                                (std::min(behind, textLuminance) + 0.05));
                }
            EXPECT_GE(worst, 4.5) << label->text();
        }
    }
}

TEST_F(CarouselEndToEndTest, AFailingFeedIsTriedFourTimesOneSecondApartAndAgainOnTheNextAppearance) {
    auto item = carouselItem();
    ASSERT_NE(item, nullptr);
    server_->clearRequests();
    server_->setFaultMode(FaultMode::ServiceError);
    fnd::LogCapture log;
    auto failures = [&] {
        std::size_t count = 0;
        for (const auto& record : log.records())
            count += record.message.rfind("Failed to refresh carousel", 0) == 0;
        return count;
    };
    s().show(item);
    for (std::size_t attempt = 1; attempt <= 4; ++attempt) {
        ASSERT_TRUE(waitFor([&] { return failures() == attempt; })) << attempt;
        EXPECT_EQ(feedRequests(), attempt);
        ASSERT_TRUE(waitForNetwork(clientIdle));
        EXPECT_EQ(feedRequests(), attempt) << "the retry waits for the clock";
        advance(1.0);
    }
    advance(5);
    ASSERT_TRUE(waitForNetwork(clientIdle));
    EXPECT_EQ(feedRequests(), 4u) << "three retries, then nothing";
    EXPECT_EQ(failures(), 4u);
    EXPECT_EQ(s().collection()->numberOfItemsInSection(0), 0u) << "nothing is shown to the user";
    EXPECT_EQ(s().carousel->autoAnimationTimer(), nullptr);

    // Shown again (a screen pushed over the landing page and popped): a fresh budget.
    server_->setFaultMode(FaultMode::None);
    s().navigation->pushViewController(ui::ViewController::create<VLEpisodeViewController>(), false);
    advance(1);
    s().navigation->popViewControllerAnimated(false);
    ASSERT_TRUE(waitFor([&] { return s().carousel->numberOfItems() == 4; }));
    EXPECT_EQ(feedRequests(), 5u);
    EXPECT_EQ(s().collection()->numberOfItemsInSection(0), 6u);
    advance(0.5);
    EXPECT_NE(s().carousel->autoAnimationTimer(), nullptr);
}

}  // namespace
