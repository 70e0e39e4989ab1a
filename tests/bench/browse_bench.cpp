// The phone's thumbnail list over a stored 1,000-row channel: a page of 30 imported while the list is
// shown (from the merge into the main context to the visible cells brought up to date), as updated
// rows on screen and as new rows appended below, and a scroll through every row, also with every row's
// picture in the picture cache's files (as after a restart).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "API/VLHTTPClient.h"
#include "Home/VLTablePagingView.h"
#include "Home/VLThumbnailTableViewCell.h"
#include "Home/VLThumbnailTableViewController.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Model/VLXMLDictonarySerializer.h"
#include "Root/VLAppDelegate.h"
#include "ScreenKit/VLSectionHeader.h"
#include "Theme/AdultModeTheme.h"
#include "Utilities/JInjector.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLDiskImageCache.h"
#include "Views/VLFailedView.h"
#include "Views/VLLoadingView.h"
#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "graphics/TextMeasurements.h"
#include "ui/Label.h"
#include "ui/Window.h"
#include "xml/Document.h"

namespace {
// A store result the benchmark cannot go on without.
template <class T>
T must(fnd::Result<T> result) {
    if (!result) std::abort();
    return std::move(result).value();
}
}  // namespace

namespace {

constexpr const char* kGuid = "bench-list";
constexpr int kRows = 1000;

constexpr const char* kImageBase = "https://127.0.0.1:8443";

std::string thumbnailURL(int n) {
    return std::string(kImageBase) + "/images/bench-film-" + std::to_string(n) + "/LUMENO-THUMB.jpg";
}

std::string item(int n, const std::string& revision) {
    const std::string guid = "bench-film-" + std::to_string(n);
    const std::string base = kImageBase;
    std::string x =
        "<item><guid>" + guid + "</guid><title>Film number " + std::to_string(n) + revision + "</title>";
    x += "<description>A drama from the archive.</description><link>browse/" + guid + "</link>";
    x += "<category>Movies/Archive</category><media:keywords>Movie, Drama</media:keywords>";
    x += "<tessaro:itemType>media</tessaro:itemType><houseId>VA-" + std::to_string(100000 + n) + "</houseId>";
    x += "<media:group><media:content url=\"" + base + "/tsoffice/client/ios/session/" + guid +
         "?assetId=VA-1\" type=\"application/x-mpegURL\" medium=\"video\" profile=\"VTLM-HLS-FPS\" "
         "expression=\"full\" duration=\"7020\"/></media:group>";
    x += "<media:thumbnail url=\"" + thumbnailURL(n) +
         "\" medium=\"image\" width=\"448\" height=\"252\" profile=\"LUMENO-THUMB\"/>";
    return x + "</item>";
}

std::string page(int first, int count, int total, const std::string& revision = {}) {
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\" "
        "xmlns:tessaro=\"http://xmlns.tessaro.example/feed/1.0\" xmlns:dcterms=\"http://purl.org/dc/terms/\">"
        "<channel><guid>" +
        std::string(kGuid) + "</guid><title>Bench</title><link>browse/" + kGuid +
        "</link><ttl>600</ttl><tessaro:totalResults>" + std::to_string(total) + "</tessaro:totalResults>";
    for (int n = first; n < first + count; ++n) x += item(n, revision);
    return x + "</channel></rss>";
}

// The page mapped as the import maps it, its items numbered from `offset`.
fnd::Value mappedPage(const std::string& xml, int offset) {
    auto parsed = xml::Document::parse(xml);
    fnd::Value channel =
        VLXMLDictonarySerializer::dictionaryFromNode<VLChannel>(parsed.value()->documentNode()).value();
    if (fnd::Value* items = channel.mutableDictionary().find(VLChannelRelationships::items)) {
        int position = offset;
        for (fnd::Value& entry : items->mutableArray())
            entry.mutableDictionary().set(VLItemAttributes::indexInChannel, position++);
    }
    return channel;
}

// A row's picture as the cache keeps it: the thumbnail redrawn to the row's 100 x 56 points at scale 2,
// opaque, a gradient with some grain (a flat picture would decode faster than a poster does).
gfx::ImagePtr rowPicture(int n) {
    constexpr int kWidth = 200, kHeight = 112;
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
    std::uint32_t grain = 2654435761u * std::uint32_t(n + 1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            grain = grain * 1664525u + 1013904223u;
            const std::uint32_t noise = grain >> 29;
            const std::uint32_t r = (x * 255 / kWidth + noise + std::uint32_t(n) * 37) & 0xff;
            const std::uint32_t g = (y * 255 / kHeight + noise) & 0xff;
            const std::uint32_t b = ((x + y) * 255 / (kWidth + kHeight) + std::uint32_t(n) * 11) & 0xff;
            pixels[std::size_t(y) * kWidth + x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    return gfx::Image::fromPixels(reinterpret_cast<const std::uint8_t*>(pixels.data()), kWidth, kHeight,
                                  kWidth * 4, 2);
}

enum class Pictures { None, FromDisk };

// A store in a temporary home holding the 1,000-row channel, and the list showing it in a phone window.
// With Pictures::FromDisk every row's picture is in the picture cache's files and the cache is shared,
// its memory empty, before the list is shown.
class ShownList {
  public:
    explicit ShownList(Pictures pictures = Pictures::None) {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/vantor-bench-XXXXXX";
        home_ = ::mkdtemp(pattern.data());
        fnd::files::setHomeOverride(home_);
        // Every run measures its texts afresh: none are kept from the runs before.
        gfx::purgeTextMeasurements();
        fnd::Locale::setPreferredLanguagesForTesting({"sv-SE"});
        // Time on the run loop's clock: row animations end when the bench lets them, between pages.
        fnd::setCurrentClock(clock_);
        VLAppDelegate::sharedAppDelegate()->setupCoreDataStack();
        service_ = VLCoreDataService::registeredService();
        import(mappedPage(page(0, kRows, kRows), 0));
        fnd::RunLoop::main().runUntilIdle();
        if (pictures == Pictures::FromDisk) fillPictureFiles();

        VLFailedView::registerNib();
        VLLoadingView::registerNib();
        VLThumbnailTableViewCell::registerNib();
        VLTablePagingView::registerNib();
        VLSectionHeader::registerNib();
        window_ = ui::Window::create(gfx::Rect{0, 0, 375, 667});
        window_->makeKeyAndVisible();
        list_ = ui::ViewController::create<VLThumbnailTableViewController>();
        list_->setTheme(AdultModeTheme::singleton());
        list_->setNavigationGuid(kGuid);
        window_->setRootViewController(list_);
        fnd::RunLoop::main().runUntilIdle();
        window_->layoutIfNeeded();
    }
    ~ShownList() {
        window_->setRootViewController(nullptr);
        list_.reset();
        window_.reset();
        VLImageCache::setSharedImageCache(nullptr);
        service_->invalidate();
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        fnd::RunLoop::main().runUntilIdle();
        fnd::files::setHomeOverride({});
        fnd::Locale::setPreferredLanguagesForTesting({});
        fnd::setCurrentClock(nullptr);
        std::filesystem::remove_all(home_);
    }

    // Writes the page in the background context and returns once it is saved; the merge is queued.
    void import(fnd::Value page) {
        auto result = service_->backgroundSaveAndWait(
            [page = std::move(page)](store::Context& context) { VLChannel::createFromJSON(page, context); });
        if (!result.ok()) std::abort();
    }
    const std::shared_ptr<VLThumbnailTableViewController>& list() const { return list_; }
    const std::shared_ptr<ui::TableView>& table() const { return list_->tableView(); }

    // Deletes the rows from `index` on and lets the list follow.
    void removeRowsFrom(int index) {
        auto result = service_->backgroundSaveAndWait([index](store::Context& context) {
            must(VLItem::deleteAll(context, store::Key(VLItemAttributes::indexInChannel) >= index));
        });
        if (!result.ok()) std::abort();
        fnd::RunLoop::main().runUntilIdle();
        settle();
    }
    // Lets the row animations of the last batch finish, as they do before the next page arrives.
    void settle() { fnd::RunLoop::main().advance(1.0); }
    // A shared picture cache over the same files with nothing in memory, as after a restart.
    void restartPictureCache() {
        VLImageCache::setSharedImageCache(VLDiskImageCache::create("catalog_images"));
    }

  private:
    void fillPictureFiles() {
        auto writer = VLDiskImageCache::create("catalog_images");
        const gfx::Size size{VLThumbnailTableViewCell::kThumbnailWidth,
                             VLThumbnailTableViewCell::kThumbnailHeight};
        for (int n = 0; n < kRows; ++n) {
            net::Request request;
            request.url = VLNetworking::constrainedURLString(thumbnailURL(n), size);
            writer->cacheImageForRequest(rowPicture(n), request);
        }
        writer->waitForPendingWrites();
        restartPictureCache();
    }

    std::shared_ptr<fnd::ManualClock> clock_ = std::make_shared<fnd::ManualClock>();
    std::string home_;
    std::shared_ptr<VLCoreDataService> service_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<VLThumbnailTableViewController> list_;
};

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the queued merge (the fetch follows, the table takes one batch) and lays the table out.
void mergeAndShow(ShownList& shown, double& mergeMs, double& layoutMs) {
    auto start = Clock::now();
    fnd::RunLoop::main().runUntilIdle();
    mergeMs += msSince(start);
    start = Clock::now();
    shown.table()->layoutIfNeeded();
    layoutMs += msSince(start);
}

// 30 rows on screen change (a page of the top of the folder imported again with new titles).
void BM_ListMergeUpdatedVisiblePage(benchmark::State& state) {
    ShownList shown;
    int revision = 0;
    double mergeMs = 0, layoutMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shown.settle();
        shown.import(mappedPage(page(0, 30, kRows, " rev " + std::to_string(++revision)), 0));
        state.ResumeTiming();
        mergeAndShow(shown, mergeMs, layoutMs);
    }
    auto first = std::dynamic_pointer_cast<VLThumbnailTableViewCell>(
        shown.table()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    if (!first || first->assetTitleLabel()->text().find(" rev ") == std::string::npos)
        state.SkipWithError("the visible cells were not brought up to date");
    state.counters["merge_ms"] = mergeMs / static_cast<double>(state.iterations());
    state.counters["layout_ms"] = layoutMs / static_cast<double>(state.iterations());
}

// The top page imported again unchanged (a folder refreshed): 30 rows on screen are reported changed.
void BM_ListMergeSameVisiblePageAgain(benchmark::State& state) {
    ShownList shown;
    double mergeMs = 0, layoutMs = 0;
    const std::string xml = page(0, 30, kRows);
    for (auto _ : state) {
        state.PauseTiming();
        shown.settle();
        shown.import(mappedPage(xml, 0));
        state.ResumeTiming();
        mergeAndShow(shown, mergeMs, layoutMs);
    }
    state.counters["merge_ms"] = mergeMs / static_cast<double>(state.iterations());
    state.counters["layout_ms"] = layoutMs / static_cast<double>(state.iterations());
}

// 30 new rows arrive below the 1,000 rows shown (the next page of a folder); taken out again between
// iterations, so every page meets the same 1,000 rows.
void BM_ListMergeAppendedPage(benchmark::State& state) {
    ShownList shown;
    double mergeMs = 0, layoutMs = 0;
    int revision = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shown.settle();
        // New titles every time: a new page is measured, never found among the heights kept.
        shown.import(mappedPage(page(kRows, 30, kRows + 30, " new " + std::to_string(++revision)), kRows));
        state.ResumeTiming();
        mergeAndShow(shown, mergeMs, layoutMs);
        state.PauseTiming();
        if (shown.table()->numberOfRowsInSection(0) != static_cast<std::size_t>(kRows + 30))
            state.SkipWithError("the rows did not arrive");
        shown.removeRowsFrom(kRows);
        state.ResumeTiming();
    }
    state.counters["merge_ms"] = mergeMs / static_cast<double>(state.iterations());
    state.counters["layout_ms"] = layoutMs / static_cast<double>(state.iterations());
}

// From the top to the bottom of the 1,000 rows, half a screen at a time, each step laid out.
void BM_ListScrollThroughAllRows(benchmark::State& state) {
    ShownList shown;
    const auto& table = shown.table();
    std::set<const void*> cells;
    // The first pass meets every row's texts for the first time; later passes find them measured.
    double firstPassMs = -1;
    for (auto _ : state) {
        const auto start = Clock::now();
        double bottom = table->contentSize().height - table->bounds().size.height;
        double step = table->bounds().size.height / 2;
        for (double y = 0; y <= bottom + step; y += step) {
            table->setContentOffset({0, std::min(y, bottom)});
            table->layoutIfNeeded();
            for (const auto& cell : table->visibleCells()) cells.insert(cell.get());
        }
        table->setContentOffset({0, 0});
        table->layoutIfNeeded();
        if (firstPassMs < 0) firstPassMs = msSince(start);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["first_pass_us_per_row"] = firstPassMs * 1000 / kRows;
    state.counters["us_per_row"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kRows),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
    state.counters["cells_used"] = static_cast<double>(cells.size());
}

// The same scroll with every row's picture in the picture cache's files and none in its memory, the main
// loop run as the program runs it: each half-screen step is a frame (the scroll and its layout, then
// what the loop has ready: pictures read in the background arrive there, and the fades move on a
// frame), and the next frame comes once the pictures asked for have been read, as at a steady scroll.
// The figure is the main thread's CPU (cpu_time, us_per_row); the real time also holds the waits for the
// reads. A fresh cache each pass: every pass meets the files with an empty memory.
void BM_ListScrollWithPicturesFromDisk(benchmark::State& state) {
    ShownList shown(Pictures::FromDisk);
    const auto& table = shown.table();
    auto& loop = fnd::RunLoop::main();
    int rowsWithoutPicture = 0;
    auto pass = [&] {
        const double bottom = table->contentSize().height - table->bounds().size.height;
        const double step = table->bounds().size.height / 2;
        auto frame = [&](double y) {
            table->setContentOffset({0, std::min(y, bottom)});
            table->layoutIfNeeded();
            loop.runUntil([] { return fnd::backgroundTaskCount() == 0; }, 10);
            loop.advance(1.0 / 60);
        };
        for (double y = 0; y <= bottom + step; y += step) {
            frame(y);
            for (const auto& cell : table->visibleCells())
                if (auto row = std::dynamic_pointer_cast<VLThumbnailTableViewCell>(cell);
                    row && !row->thumbnailImage()->image())
                    ++rowsWithoutPicture;
        }
        frame(0);
    };
    // The texts measured and the cells made once, untimed: the picture's part is what is left.
    pass();
    rowsWithoutPicture = 0;
    // The main thread's CPU apart: user (our code) and system (mostly the frames' sleeps and wake-ups).
    auto threadCPU = [] {
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        auto us = [](const timeval& t) { return double(t.tv_sec) * 1e6 + double(t.tv_usec); };
        return std::pair{us(usage.ru_utime), us(usage.ru_stime)};
    };
    double userUs = 0, systemUs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shown.restartPictureCache();
        state.ResumeTiming();
        const auto before = threadCPU();
        pass();
        const auto after = threadCPU();
        userUs += after.first - before.first;
        systemUs += after.second - before.second;
    }
    const double rows = static_cast<double>(state.iterations() * kRows);
    state.counters["main_user_us_per_row"] = userUs / rows;
    state.counters["main_system_us_per_row"] = systemUs / rows;
    if (rowsWithoutPicture > 0)
        state.SkipWithError("a row shown was left without its picture from the disk cache");
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["us_per_row"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kRows),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}

// Opening the list: the fetch of 1,000 rows, the table's geometry and the first screen of cells.
void BM_ListOpen(benchmark::State& state) {
    ShownList shown;
    auto window = ui::Window::create(gfx::Rect{0, 0, 375, 667});
    for (auto _ : state) {
        auto list = ui::ViewController::create<VLThumbnailTableViewController>();
        list->setTheme(AdultModeTheme::singleton());
        list->setNavigationGuid(kGuid);
        window->setRootViewController(list);
        fnd::RunLoop::main().runUntilIdle();
        window->layoutIfNeeded();
        state.PauseTiming();
        window->setRootViewController(nullptr);
        list.reset();
        fnd::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ListMergeUpdatedVisiblePage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListMergeSameVisiblePageAgain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListMergeAppendedPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListScrollThroughAllRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListScrollWithPicturesFromDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
