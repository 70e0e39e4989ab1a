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
// sweeps. Since every arena keeps that much, there are two: the main thread's and one the worker
// threads share.
// Call it once, early, before other threads start; later calls do nothing.
//
//   fnd::releaseFreedHeapPages();  // a phase that freed much is over: its pages go back now
//
// Gives the kernel back the free pages of every arena, which the fixed thresholds would keep: at a
// point where the memory freed so far will not be asked for again soon and what comes next grows
// the process anew (another video size's pictures after a variant switch).

namespace fnd {

void keepHeapPagesForBulkWork();
void releaseFreedHeapPages();

}  // namespace fnd
