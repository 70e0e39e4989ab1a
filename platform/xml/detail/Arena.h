#pragma once
// Internal: the arena a parsed document lives in, and the scope that gives it libxml2's allocations on
// the parsing thread.
//
// A parsed page is thousands of small nodes, names and texts that all die together. While
// Document::parse runs, libxml2's allocations on that thread come from an arena of the document's
// own, bump-allocated, and the document is dropped with its arena instead of being freed block by
// block (that walk cost a fifth of the parse). Everywhere else the hooks are the C heap.
//
// Arena memory lies in one reserved address range, so the free hook tells an arena block (nothing to
// do) from a heap block by its address alone, whoever made it: blocks allocated before the hooks were
// installed, and other users of libxml2 in the process, keep going to the heap.
// Under the sanitizers the hooks stay out, so that the nodes stay checked blocks of their own.
// A parsed document is never changed: a node added to it later would be a heap block that nobody frees.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xml {

class Arena {
  public:
    Arena() = default;
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // A block from the arena, or from the heap for large blocks (kept, to be freed with the arena).
    // Nullptr when even the heap has none.
    void* allocate(std::size_t size);
    // A heap block freed by libxml2 while parsing is no longer the arena's to free; one it reallocated
    // is kept under its new address.
    void forget(void* heapBlock);
    void moved(std::uintptr_t from, void* to);
    // Whether the document's every block is the arena's: otherwise it is freed by libxml2.
    bool ownsEverything() const { return !broken_; }
    // Keeps the large blocks alive: libxml2 frees them with the document.
    void releaseLargeBlocks() { large_.clear(); }

    static bool contains(const void* p);
    static bool available();  // the range is reserved and the hooks installed
    static void installHooks();

  private:
    static constexpr std::size_t kChunk = std::size_t{1} << 20;
    static constexpr std::size_t kLargest = 64 * 1024;  // larger blocks come from the heap
    static constexpr std::size_t kHeader = 8;           // the block's size, for realloc
    bool nextChunk();

    std::vector<char*> chunks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::vector<void*> large_;
    bool broken_ = false;
};

// The parsing thread's arena, for the scope of one parse: libxml2's allocations on this thread go to it.
class ArenaScope {
  public:
    explicit ArenaScope(Arena* arena);
    ~ArenaScope();
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;

  private:
    Arena* previous_;
};

}  // namespace xml
