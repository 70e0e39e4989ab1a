/*
 * Publishes the process-wide current clock through an atomic pointer, so reading the time takes no
 * lock, while ownership stays with shared pointers in a state object that is never destroyed.
 */
#include "foundation/Clock.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace fnd {
namespace {

struct ClockState {
    std::mutex mutex;
    std::atomic<Clock*> current{nullptr};
    std::shared_ptr<Clock> system = std::make_shared<SystemClock>();
    // Every clock ever installed: a background thread may still read one after it is replaced.
    std::vector<std::shared_ptr<Clock>> installed;
};

ClockState& state() {
    static ClockState* s = [] {
        auto* created = new ClockState;
        created->current = created->system.get();
        return created;
    }();
    return *s;
}

}  // namespace

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

Clock& currentClock() {
    return *state().current.load(std::memory_order_acquire);
}

void setCurrentClock(std::shared_ptr<Clock> clock) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!clock) {
        s.current.store(s.system.get(), std::memory_order_release);
        return;
    }
    // The raw pointer is taken before the move below empties `clock`. The release pairs with the
    // acquire in currentClock(), so a reader sees a fully built clock.
    s.current.store(clock.get(), std::memory_order_release);
    s.installed.push_back(std::move(clock));
}

ManualClock* manualClock() {
    return dynamic_cast<ManualClock*>(&currentClock());
}

}  // namespace fnd
