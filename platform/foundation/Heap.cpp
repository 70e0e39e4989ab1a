#include "foundation/Heap.h"

#include <malloc.h>

#include <mutex>

namespace fnd {

void keepHeapPagesForBulkWork() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Setting a threshold stops glibc from moving both.
        mallopt(M_MMAP_THRESHOLD, 8 << 20);
        mallopt(M_TRIM_THRESHOLD, 32 << 20);
        // A growing heap takes 4 MB more at a time (address space only, not touched): SQLite's page
        // cache fills one page at a time, and each growth was a system call.
        mallopt(M_TOP_PAD, 4 << 20);
        // No fast bins: a parsed page frees some 100,000 small blocks, which fast bins keep unmerged
        // until a large request sweeps them all (malloc_consolidate took a fifth of the import). The
        // per-thread cache still serves the hot small sizes; the rest merge as they are freed.
        mallopt(M_MXFAST, 0);
        // glibc gives threads arenas of their own, up to eight per core, and each keeps its freed pages
        // as above: with a dozen pool threads that each did some work once (a picture decoded, a reply
        // parsed), 16 arenas held free pages no one used any more, 6 to 9 MB of a playing client's
        // memory. The main thread keeps its own; the workers share the second.
        mallopt(M_ARENA_MAX, 2);
    });
}

void releaseFreedHeapPages() {
    malloc_trim(0);
}

}  // namespace fnd
