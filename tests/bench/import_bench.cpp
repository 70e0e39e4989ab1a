// The catalogue page import: parsing, mapping and storing a browse page of 30 items (the browsing
// screens' page) and of 500 items, against libxml2 parsing the same bytes alone.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <sys/resource.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "API/VLHTTPClient.h"
#include "API/XMLDocumentResponseSerializer.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLXMLDictonarySerializer.h"
#include "Root/VLAppDelegate.h"
#include "Utilities/JInjector.h"
#include "bench/CataloguePage.h"
#include "foundation/Files.h"
#include "foundation/Heap.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "xml/Document.h"

namespace {

using bench::page;

// The heap as the program sets it up at start-up; VANTOR_BENCH_DEFAULT_HEAP=1 keeps glibc's defaults,
// to measure what the set-up is worth.
void setUpHeapAsTheProgramDoes() {
    const char* keep = std::getenv("VANTOR_BENCH_DEFAULT_HEAP");
    if (!keep || std::string_view(keep) != "1") fnd::keepHeapPagesForBulkWork();
}

// A store in a temporary home, set up as the program does at start-up.
class StoreHome {
  public:
    StoreHome() {
        setUpHeapAsTheProgramDoes();
        std::string pattern = std::filesystem::temp_directory_path().string() + "/vantor-bench-XXXXXX";
        home_ = ::mkdtemp(pattern.data());
        fnd::files::setHomeOverride(home_);
        VLAppDelegate::sharedAppDelegate()->setupCoreDataStack();
    }
    ~StoreHome() {
        JInjector::defaultInjector()->objectForClass<VLCoreDataService>()->invalidate();
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        fnd::RunLoop::main().runUntilIdle();
        fnd::files::setHomeOverride({});
        // The store's queue may still be closing its connection, which deletes the log file while the
        // folder is being removed: a file gone meanwhile is not a failure, and another pass takes the rest.
        std::error_code error;
        for (int pass = 0; pass < 3 && std::filesystem::exists(home_, error); ++pass)
            std::filesystem::remove_all(home_, error);
    }

  private:
    std::string home_;
};

// The whole process's CPU time (every thread: the import runs on the store's queue), the kernel's share
// of it, and its minor page faults during the timed work, as counters per iteration beside the wall time,
// which on a loaded machine mostly measures waiting to be scheduled.
class ProcessUsage {
  public:
    explicit ProcessUsage(benchmark::State& state) : state_(state) {}
    ~ProcessUsage() {
        state_.counters["process_cpu_ms"] = benchmark::Counter(cpuMs_, benchmark::Counter::kAvgIterations);
        state_.counters["kernel_cpu_ms"] = benchmark::Counter(kernelMs_, benchmark::Counter::kAvgIterations);
        state_.counters["page_faults"] =
            benchmark::Counter(static_cast<double>(faults_), benchmark::Counter::kAvgIterations);
    }
    // Not inlined, so that a profiler can count the timed work alone (callgrind --toggle-collect).
    template <class Work>
    [[gnu::noinline]] void measure(Work&& work) {
        rusage start{}, end{};
        ::getrusage(RUSAGE_SELF, &start);
        work();
        ::getrusage(RUSAGE_SELF, &end);
        auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
        cpuMs_ += ms(end.ru_utime) + ms(end.ru_stime) - ms(start.ru_utime) - ms(start.ru_stime);
        kernelMs_ += ms(end.ru_stime) - ms(start.ru_stime);
        faults_ += end.ru_minflt - start.ru_minflt;
    }

  private:
    benchmark::State& state_;
    double cpuMs_ = 0;
    double kernelMs_ = 0;  // of which in the kernel (the store's writes, the heap's mappings)
    long faults_ = 0;
};

// As a catalogue reply takes it: the body is parsed on the store's queue, mapped and saved in the same
// task, then merged and completed on the main queue.
void importAndWait(const std::string& xml, benchmark::State& state) {
    static const XMLDocumentResponseSerializer serializer;
    static const fnd::HTTPResponse response{
        200, "https://bench.invalid/browse", {{"Content-Type", "application/xml"}}};
    std::shared_ptr<VLCoreDataService> service = VLCoreDataService::registeredService();
    bool done = false;
    VLHTTPClient::Completion completion = [&state, &done](fnd::ErrorPtr error,
                                                          std::shared_ptr<fnd::Object> result) {
        if (error || !std::dynamic_pointer_cast<VLChannel>(result)) state.SkipWithError("the import failed");
        done = true;
    };
    service->backgroundQueue()->async([&xml, service, completion] {
        net::ResponseObject reply = serializer.responseObject(response, xml);
        VLHTTPClient::importReplyOnStoreQueue(service, reply.object, 0, true, completion);
    });
    // The completion refers to this frame: an import that never finishes cannot be left running.
    if (!fnd::RunLoop::main().runUntil([&] { return done; }, 60)) {
        std::fprintf(stderr, "import_bench: an import did not finish within 60 s\n");
        std::abort();
    }
}

// libxml2 alone inside this process, on the heap as the program sets it up, like the imports beside it.
// On glibc's default heap (VANTOR_BENCH_DEFAULT_HEAP=1; so it ran when it ran first) the first large free
// of each parse (libxml2 growing its copy of the input) merged the previous tree's freed blocks into the
// top of the heap, above glibc's moving trim threshold (twice the largest block freed so far: 6 MB here,
// against an 11 MB tree), so they went back to the kernel and every parse faulted them in again, which
// took 3 to 4 times the parse itself.
void BM_LibXml2ParseOnly(benchmark::State& state) {
    setUpHeapAsTheProgramDoes();
    const std::string xml = page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        xmlDocPtr doc =
            xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

void BM_ParseAndMap(benchmark::State& state) {
    setUpHeapAsTheProgramDoes();
    const std::string xml = page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto parsed = xml::Document::parse(xml);
        fnd::Value channel =
            VLXMLDictonarySerializer::dictionaryFromNode<VLChannel>(parsed.value()->documentNode()).value();
        benchmark::DoNotOptimize(channel);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

// The whole import of a page already stored (every row is updated), as when a folder is reopened.
void BM_ImportPageAgain(benchmark::State& state) {
    StoreHome home;
    const std::string xml = page(static_cast<int>(state.range(0)));
    importAndWait(xml, state);
    ProcessUsage usage(state);
    for (auto _ : state) usage.measure([&] { importAndWait(xml, state); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

// The whole import of a page never seen (every row is inserted).
void BM_ImportNewPage(benchmark::State& state) {
    StoreHome home;
    const std::string xml = page(static_cast<int>(state.range(0)), "bench-folder-000000");
    int folder = 0;
    // A first page prepares the store's statements, as any earlier page of the session has.
    importAndWait(fnd::replaceAll(xml, "bench-folder-000000", "bench-folder-first"), state);
    ProcessUsage usage(state);
    for (auto _ : state) {
        state.PauseTiming();
        std::string fresh =
            fnd::replaceAll(xml, "bench-folder-000000", "bench-folder-" + std::to_string(++folder));
        state.ResumeTiming();
        usage.measure([&] { importAndWait(fresh, state); });
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

BENCHMARK(BM_LibXml2ParseOnly)->Arg(30)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndMap)->Arg(30)->Arg(500)->Unit(benchmark::kMillisecond);
// The store checkpoints its log about every eleven 500-item pages (16 MB written back and two syncs),
// on a thread of its own: the import no longer waits for it, but shares the disk and, pinned, the core
// with it. Each run starts on a new store, so a run of the command line's length (about ten pages) holds
// no checkpoint or one. Runs of the 500-item page take seventy to a hundred pages, so that one
// checkpoint more or less moves them little.
constexpr double kImportMinSeconds500 = 3;
BENCHMARK(BM_ImportPageAgain)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportPageAgain)
    ->Arg(500)
    ->MinTime(kImportMinSeconds500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ImportNewPage)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportNewPage)
    ->Arg(500)
    ->MinTime(kImportMinSeconds500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
