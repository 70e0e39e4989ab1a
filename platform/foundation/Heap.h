#pragma once
// The process heap set up for bulk work: parsing a catalogue page and storing it allocate and free
// megabytes at a time.
//
//   int main() { fnd::keepHeapPagesForBulkWork(); ... }
//
// By default glibc moves its trim and mmap thresholds with the sizes the process has freed so far, so
// whether freeing a parsed page gives its memory back to the kernel (and the next page faults it all
// in again, zeroed) depends on the heap's history: the same libxml2 parse then costs 1x to 4x. Fixed
// thresholds keep up to 32 MB of freed pages in each arena and serve blocks below 8 MB from the heap,
// which grows 4 MB at a time; without fast bins, freed small blocks merge at once instead of in bulk
// sweeps.
// Call it once, early, before other threads start; later calls do nothing.

namespace fnd {

void keepHeapPagesForBulkWork();

}  // namespace fnd
