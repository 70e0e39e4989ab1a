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
    });
}

}  // namespace fnd
