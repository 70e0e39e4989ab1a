// The parse floor of the catalogue import: libxml2 reading the import benchmark's page in a process
// that links libxml2 alone, with a heap that keeps what it frees.
//
// glibc gives the top of the heap back to the kernel when a large free (libxml2's copy of the input is
// one) leaves more than the trim threshold there; that threshold moves with the sizes the process
// has freed before. Depending on that history every parse either reuses warm pages or faults the whole
// document in again, zeroed by the kernel: 10 ms or 30-60 ms for the 500-item page, in any process, with
// the same instruction count. The floor is the parse itself, so the heap here keeps its pages.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <malloc.h>

#include <string>

#include "bench/CataloguePage.h"

namespace {

// Setting either threshold stops glibc from moving them; both are set so that large blocks stay in the
// heap as well.
[[maybe_unused]] const bool kHeapKeepsPages = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return true;
}();

void BM_LibXml2ParseOnly(benchmark::State& state) {
    const std::string xml = bench::page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        xmlDocPtr doc =
            xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_LibXml2ParseOnly)->Arg(30)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
