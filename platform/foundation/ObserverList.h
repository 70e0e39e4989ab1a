#pragma once
// The observers of one kind of report, each with its fnd::Subscription. A source keeps one list per
// kind of report it makes and hands out the token of each observer:
//
//   class Player {
//     public:
//       [[nodiscard]] fnd::Subscription observeRate(std::function<void(float)> observer) {
//           return rateObservers_.add(std::move(observer));
//       }
//     private:
//       fnd::ObserverList<float> rateObservers_;  // rateObservers_.notify(rate_) after a change
//   };
//
// Observers run on the thread that notifies, outside the list's lock, in the order they were added.
// The list may change while it notifies: one added during a round waits for the next round, one whose
// token ends (or that clear() drops) during a round is not called after that. A token that outlives
// its list ends harmlessly.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/Subscription.h"

namespace fnd {

// What every ObserverList does whatever its arguments, compiled once: the lock, the ids, the tokens
// and the rounds. Observers are held type-erased; the template only calls them.
class ObserverListBase {
  public:
    ObserverListBase(const ObserverListBase&) = delete;
    ObserverListBase& operator=(const ObserverListBase&) = delete;

    // Drops every observer; their tokens end harmlessly.
    void clear();
    std::size_t size() const;
    bool empty() const { return size() == 0; }

  protected:
    struct Entries;

    // The observers of one notification, taken when it starts. It keeps the entries alive through
    // the round even if an observer destroys the list's owner.
    class Round {
      public:
        explicit Round(const ObserverListBase& list);
        Round(const Round&) = delete;
        Round& operator=(const Round&) = delete;
        ~Round();
        // The next observer of the round still in the list, or null at the end.
        void* next();

      private:
        std::shared_ptr<Entries> entries_;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<void>>> observers_;
        std::size_t index_ = 0;
    };

    ObserverListBase();
    ~ObserverListBase();
    Subscription addErased(std::shared_ptr<void> observer);

  private:
    std::shared_ptr<Entries> entries_;
};

template <class... Args>
class ObserverList : public ObserverListBase {
  public:
    using Observer = std::function<void(Args...)>;

    ObserverList() = default;

    [[nodiscard]] Subscription add(Observer observer) {
        return addErased(std::make_shared<Observer>(std::move(observer)));
    }

    void notify(const Args&... args) const {
        Round round(*this);
        while (void* observer = round.next()) (*static_cast<Observer*>(observer))(args...);
    }
};

}  // namespace fnd
