#pragma once
// An observation's token: while it lives, the observer is called; destroying it (or reset()) ends
// the observation. Every source of repeated reports hands one out (notifications, a scroll view's
// content size and offset), so an owner keeps its observations as members and they end with it:
//
//   class Screen {
//       fnd::Subscription logOut_;
//       fnd::Subscription contentSize_;
//   };
//   logOut_ = fnd::NotificationCenter::defaultCenter().addObserver(kLogOut, nullptr, weak_from_this(),
//                                                                  &Screen::logOut);
//
// A source that dies first leaves the token harmless: ending it then does nothing. Move-only; not
// thread-safe (end it on the thread the source is used on).

#include <functional>
#include <utility>

namespace fnd {

class [[nodiscard]] Subscription {
  public:
    Subscription() = default;
    // `end` stops the observation; it runs once, when the token is reset or destroyed.
    explicit Subscription(std::function<void()> end) : end_(std::move(end)) {}
    Subscription(Subscription&& other) noexcept : end_(std::exchange(other.end_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            end_ = std::exchange(other.end_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    // Ends the observation now.
    void reset() {
        if (auto end = std::exchange(end_, nullptr)) end();
    }
    bool isActive() const { return static_cast<bool>(end_); }

  private:
    std::function<void()> end_;
};

}  // namespace fnd
