// The parse floor of the catalogue import: libxml2 reading the import benchmark's page in a process
// that links libxml2 alone, on the heap as the program sets it up (foundation/Heap.h).
//
// On glibc's default heap the trim threshold moves with the sizes the process has freed before, so,
// depending on that history, the freed tree goes back to the kernel and every parse faults it in again
// (3 to 6 times the parse). The program's fixed thresholds keep the pages; and without fast bins the
// tree's blocks merge as they are freed, where with them the next parse's first large free sweeps them
// all at once: a median parse 20 to 30 % slower. The floor is the parse as the import gets it.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <string>

#include "bench/CataloguePage.h"
#include "foundation/Heap.h"

namespace {

[[maybe_unused]] const bool kHeapAsTheProgramSetsItUp = [] {
    fnd::keepHeapPagesForBulkWork();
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
