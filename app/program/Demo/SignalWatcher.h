#pragma once
// SIGINT, SIGTERM and SIGHUP (the terminal closed) end a `vantor app` run in order, as the platform ends
// an application (ui::Application::terminate) or as the handler set ends it, from the moment the first
// watcher starts until the process exits, whether the main loop turns then or not.
//
// The first signal is handed to the main thread, whose loop makes the end as soon as it turns: before
// the loop has started, the end comes with its first turn; a call to the display that waits for what is
// not coming is left (display::DisplayGuard::endBegins). A second SIGINT or SIGTERM, half a second or
// more after the first (on the monotonic clock: `timeout` and a kill of the process group deliver the
// same signal twice within moments), ends the process at once, from the handler itself: with the status
// of the run's end once it has begun (setEndStatus), else with 128 + the signal's number, as the shell
// reports a process that signal ended; the window surface's shared memory, which SDL may not have marked
// yet, is marked for removal first. So a run whose main thread is stuck (on its way in, or in an end
// that hangs) still ends when the person insists. SIGHUP never ends the process at once, nor counts as
// the first of two: a closing terminal may send it twice, and a desktop session's end sends it with
// SIGTERM (delivered first, its number being lower). A process started with SIGHUP ignored (nohup), or
// SIGINT (a shell's background job), keeps it ignored. SIGPIPE is ignored: a write to a closed pipe or
// socket fails instead of ending the process.
// The handler stays when the watcher goes: a signal once the run is over changes nothing but counts,
// and the process exits with the run's status either way.
//
//   SignalWatcher signals;
//   signals.setHandler([weakRun](int signal) { if (auto run = weakRun.lock()) run->endNow("a signal"); });
//   run->onEnding = &SignalWatcher::setEndStatus;
//   fnd::RunLoop::main().run();

#include <functional>
#include <memory>

namespace demo {

class SignalWatcher {
  public:
    // Counts signals afresh: the process has not been told to end yet.
    SignalWatcher();
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;
    // What the first signal does instead of ending the application, on the main thread; set there too.
    void setHandler(std::function<void(int signal)> handler);
    // The first signal received since the watcher started (SIGINT, SIGTERM or SIGHUP), else 0: also one
    // the main thread has not taken up yet (its loop not turning).
    static int firstSignal();
    // The run's end has begun with `status`: the status a second signal ends the process with.
    static void setEndStatus(int status);
    // Tests: the handler's clock moves on `seconds` (a second signal after it is the person's).
    static void advanceClockForTesting(double seconds);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace demo
