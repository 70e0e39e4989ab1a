#pragma once
// SIGINT and SIGTERM end a `vantor app` run as the platform ends an application
// (ui::Application::terminate), for as long as a watcher lives.
//
//   SignalWatcher signals;
//   fnd::RunLoop::main().run();
//   if (signals.received()) out << "ended by signal " << signals.received() << "\n";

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

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace demo
