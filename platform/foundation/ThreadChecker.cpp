/*
 * Keeps the process-wide switch for the thread checks and identifies a thread by the address of
 * its own thread-local byte.
 */
#include "foundation/ThreadChecker.h"

#include <cstdlib>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"

namespace fnd {
namespace {

#ifdef NDEBUG
std::atomic<bool> gEnabled{false};
#else
std::atomic<bool> gEnabled{true};
#endif

// One byte per thread; its address is the thread's token.
thread_local char tThreadTag;

}  // namespace

bool threadChecksEnabled() {
    return gEnabled.load(std::memory_order_relaxed);
}

void setThreadChecksEnabled(bool enabled) {
    gEnabled.store(enabled);
}

std::uintptr_t currentThreadToken() {
    return reinterpret_cast<std::uintptr_t>(&tThreadTag);
}

void threadCheckFailed(const char* where) {
    VLOG_ERROR("called on the wrong thread: ", where);
    // Has to come before the abort, which runs no destructors or exit handlers, so buffered log
    // lines could be lost.
    flushLog();
    std::abort();
}

void checkMainThread(const char* where) {
    if (threadChecksEnabled() && !isMainThread()) threadCheckFailed(where);
}

}  // namespace fnd
