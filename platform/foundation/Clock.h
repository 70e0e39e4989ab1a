#pragma once
// Every "now" of the program reads the current clock: the system clock in the program, a ManualClock in
// tests, which RunLoop::advance() moves forward.

#include <atomic>
#include <memory>

namespace fnd {

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds since 1970 (UTC).
    virtual double now() const = 0;
};

class SystemClock final : public Clock {
  public:
    double now() const override;
};

// Safe to read from any thread while the test thread moves it.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(double start = 1'765'000'000.0) : now_(start) {}
    double now() const override { return now_.load(); }
    void set(double secondsSince1970) { now_.store(secondsSince1970); }
    void advance(double seconds) { now_.fetch_add(seconds); }

  private:
    std::atomic<double> now_;
};

Clock& currentClock();
// Installs a clock (nullptr restores the system clock). Tests call it before starting work. A replaced
// clock stays alive for the rest of the process, so a thread that still holds a reference is safe.
void setCurrentClock(std::shared_ptr<Clock> clock);
// The installed manual clock, or nullptr when the system clock runs.
ManualClock* manualClock();

}  // namespace fnd
