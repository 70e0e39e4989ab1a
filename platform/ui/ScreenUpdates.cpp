/*
 * A process-wide change counter; relaxed atomics suffice because the count publishes no other
 * data.
 */
#include "ui/ScreenUpdates.h"

#include <atomic>

namespace ui {
namespace {
std::atomic<std::uint64_t> gChanges{1};
}  // namespace

void setScreenNeedsUpdate() {
    gChanges.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t screenChangeCount() {
    return gChanges.load(std::memory_order_relaxed);
}

}  // namespace ui
