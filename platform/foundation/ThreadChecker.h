#pragma once
// Checks that an object is used on the thread it belongs to. Views, view controllers, the main store
// context and its objects belong to the main thread; a background context belongs to its queue's
// thread. A wrong thread is a programming error: the check logs and aborts.
//
//   class View {
//       fnd::ThreadChecker threadChecker_;  // bound to the creating thread
//       void setFrame(...) { threadChecker_.check("ui::View::setFrame"); ... }
//   };
//
// Checks run in debug builds, and in other builds once setThreadChecksEnabled(true) was called (the
// test fixtures do), so the same library is checked by the tests and costs one load in the program.

#include <atomic>
#include <cstdint>

namespace fnd {

bool threadChecksEnabled();
void setThreadChecksEnabled(bool enabled);
[[noreturn]] void threadCheckFailed(const char* where);
// The calling thread's identity: never 0, distinct among living threads (a token, not std::thread::id,
// so that this widely included header does not pull in <thread>).
std::uintptr_t currentThreadToken();

class ThreadChecker {
  public:
    // Bound to the calling thread.
    ThreadChecker() : owner_(currentThreadToken()) {}
    // A detached checker binds to the thread of its next check.
    struct Detached {};
    explicit ThreadChecker(Detached) {}
    ThreadChecker(const ThreadChecker&) : owner_(currentThreadToken()) {}
    ThreadChecker& operator=(const ThreadChecker&) { return *this; }

    // True on the owning thread (binding a detached checker to the caller).
    bool calledOnValidThread() const {
        const auto self = currentThreadToken();
        std::uintptr_t expected = 0;
        if (owner_.compare_exchange_strong(expected, self)) return true;
        return expected == self;
    }
    // Binds the checker to the next thread that checks (an object handed to another thread).
    void detach() { owner_.store(0); }

    void check(const char* where) const {
        if (threadChecksEnabled() && !calledOnValidThread()) threadCheckFailed(where);
    }

  private:
    mutable std::atomic<std::uintptr_t> owner_{0};
};

// The main run loop's thread.
void checkMainThread(const char* where);

}  // namespace fnd
