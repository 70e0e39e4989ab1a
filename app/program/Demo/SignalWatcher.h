#pragma once
// SIGINT and SIGTERM end a `vantor app` run as the platform ends an application
// (ui::Application::terminate), or as the handler set ends it, for as long as a watcher lives.
//
//   SignalWatcher signals;
//   signals.setHandler([weakRun](int signal) { if (auto run = weakRun.lock()) run->endNow("a signal"); });
//   fnd::RunLoop::main().run();
//   if (signals.received()) run.say("ended by signal " + std::to_string(signals.received()));

#include <functional>
#include <memory>

namespace demo {

class SignalWatcher {
  public:
    SignalWatcher();
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;
    // The first signal received, or 0.
    int received() const;
    // What the first signal does instead of ending the application, on the main thread; set there too.
    void setHandler(std::function<void(int signal)> handler);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace demo
