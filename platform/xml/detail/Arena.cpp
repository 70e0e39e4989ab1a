/*
 * Serves libxml2's allocations by bumping a pointer through chunks cut from one reserved address
 * range. The hooks are installed once for the process, while a thread-local pointer, set by
 * ArenaScope, decides whether an allocation goes to an arena or the C heap. Freeing goes by
 * address: blocks in the range are left alone, others go to the heap. Chunks are shared between
 * arenas through an idle list under a mutex, and a destroyed arena puts its chunks back there.
 */
#include "xml/detail/Arena.h"

#include <libxml/xmlmemory.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/Sanitizers.h"

namespace xml {

namespace {

#if !defined(VANTOR_ADDRESS_SANITIZER) && !defined(VANTOR_THREAD_SANITIZER)
constexpr bool kArenas = true;
#else
constexpr bool kArenas = false;
#endif

// The reserved range, committed a chunk at a time; chunks are reused, never given back to the range
// (so a pointer into it is always an arena block's), and idle ones past a few are emptied.
struct Region {
    // Room for 4096 chunks of 1 MiB. Once they are all in use, allocate falls back to the heap and
    // marks the arena broken.
    static constexpr std::size_t kReserved = std::size_t{1} << 32;  // address space only
    static constexpr std::size_t kWarmIdleChunks = 32;
    std::atomic<char*> base{nullptr};
    std::size_t size = 0;  // set before base
    std::mutex mutex;
    std::size_t committed = 0;
    std::vector<char*> idle;
};

Region& region() {
    static Region* instance = new Region;  // used by hooks until the process ends
    return *instance;
}

thread_local Arena* currentArena = nullptr;

void* hookMalloc(std::size_t size) {
    if (Arena* arena = currentArena) return arena->allocate(size);
    return std::malloc(size);
}

void hookFree(void* p) {
    if (!p || Arena::contains(p)) return;
    // The arena must drop the block before it is freed, or its destructor would free the same
    // address again.
    if (Arena* arena = currentArena) arena->forget(p);
    std::free(p);
}

std::size_t blockSize(const void* p) {
    std::size_t size;
    // Valid only for arena blocks, whose size is stored in the 8 bytes before the data.
    std::memcpy(&size, static_cast<const char*>(p) - 8, sizeof size);
    return size;
}

void* hookRealloc(void* p, std::size_t size) {
    if (!p) return hookMalloc(size);
    if (Arena::contains(p)) {
        const std::size_t old = blockSize(p);
        // A shrinking block stays where it is and keeps its recorded size, so it can grow back to
        // that size without a copy. Growing past it copies the data and abandons the old block
        // until the arena dies.
        if (size <= old) return p;
        void* grown = hookMalloc(size);
        if (grown) std::memcpy(grown, p, old);
        return grown;
    }
    // Taken as an integer beforehand, because the old pointer may not be used once realloc has
    // succeeded.
    const auto from = reinterpret_cast<std::uintptr_t>(p);
    void* grown = std::realloc(p, size);
    if (Arena* arena = currentArena; arena && grown) arena->moved(from, grown);
    return grown;
}

char* hookStrdup(const char* s) {
    const std::size_t size = std::strlen(s) + 1;
    auto* copy = static_cast<char*>(hookMalloc(size));
    if (copy) std::memcpy(copy, s, size);
    return copy;
}

}  // namespace

ArenaScope::ArenaScope(Arena* arena) : previous_(currentArena) {
    currentArena = arena;
}

ArenaScope::~ArenaScope() {
    currentArena = previous_;
}

bool Arena::contains(const void* p) {
    const auto base = reinterpret_cast<std::uintptr_t>(region().base.load(std::memory_order_acquire));
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    // The subtraction is unsigned, so an address below the base wraps to a huge value and one
    // comparison checks both ends.
    return base && address - base < Region::kReserved;
}

bool Arena::available() {
    return region().base.load(std::memory_order_acquire) != nullptr;
}

void Arena::installHooks() {
    if (!kArenas) return;
    void* range =
        ::mmap(nullptr, Region::kReserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED) return;
    region().size = Region::kReserved;
    // The base is published before the hooks go in, so that hookFree can recognise the first arena
    // block.
    region().base.store(static_cast<char*>(range), std::memory_order_release);
    xmlMemSetup(hookFree, hookMalloc, hookRealloc, hookStrdup);
}

bool Arena::nextChunk() {
    Region& r = region();
    char* chunk = nullptr;
    {
        std::lock_guard lock(r.mutex);
        if (!r.idle.empty()) {
            chunk = r.idle.back();
            r.idle.pop_back();
        } else if (r.committed + kChunk <= r.size) {
            char* fresh = r.base.load(std::memory_order_relaxed) + r.committed;
            // The range was mapped without access, so a fresh chunk must be made readable and
            // writable before use.
            if (::mprotect(fresh, kChunk, PROT_READ | PROT_WRITE) == 0) {
                chunk = fresh;
                r.committed += kChunk;
            }
        }
    }
    if (!chunk) return false;
    try {
        chunks_.push_back(chunk);
    } catch (...) {
        std::lock_guard lock(r.mutex);
        r.idle.push_back(chunk);
        return false;
    }
    // Blocks start 8 bytes into a 16-byte line, so that their data is 16-byte aligned after the header.
    next_ = chunk + kHeader;
    end_ = chunk + kChunk;
    return true;
}

void* Arena::allocate(std::size_t size) {
    if (size > kLargest) {
        void* block = std::malloc(size);
        if (!block) return nullptr;
        try {
            large_.push_back(block);
        } catch (...) {
            broken_ = true;  // not kept: the document is freed by libxml2
        }
        return block;
    }
    // Rounds header and data up to a multiple of 16, which keeps the next block at the same
    // offset: 100 bytes take 112.
    const std::size_t total = (size + kHeader + 15) & ~std::size_t{15};
    // Both pointers start out null, so the first allocation finds no room and fetches a chunk. The
    // unused tail of a full chunk is given up.
    if (static_cast<std::size_t>(end_ - next_) < total && !nextChunk()) {
        broken_ = true;
        return std::malloc(size);
    }
    char* block = next_;
    next_ += total;
    std::memcpy(block, &size, sizeof size);
    return block + kHeader;
}

void Arena::forget(void* heapBlock) {
    // A block that is not in the list, such as one allocated before the scope began, is simply
    // left to the caller.
    auto it = std::find(large_.begin(), large_.end(), heapBlock);
    if (it != large_.end()) large_.erase(it);
}

void Arena::moved(std::uintptr_t from, void* to) {
    auto it = std::find_if(large_.begin(), large_.end(),
                           [from](void* block) { return reinterpret_cast<std::uintptr_t>(block) == from; });
    if (it != large_.end()) *it = to;
}

Arena::~Arena() {
    for (void* block : large_) std::free(block);
    if (chunks_.empty()) return;
    Region& r = region();
    std::lock_guard lock(r.mutex);
    for (char* chunk : chunks_) {
        // Past 32 idle chunks the pages are handed back to the kernel, but the addresses stay
        // accessible, so the chunk still joins the list for reuse.
        if (r.idle.size() >= Region::kWarmIdleChunks) ::madvise(chunk, kChunk, MADV_DONTNEED);
        try {
            r.idle.push_back(chunk);
        } catch (...) {
        }
    }
}

}  // namespace xml
