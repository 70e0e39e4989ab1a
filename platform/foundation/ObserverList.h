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

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/Subscription.h"

namespace fnd {

template <class... Args>
class ObserverList {
  public:
    using Observer = std::function<void(Args...)>;

    ObserverList() : entries_(std::make_shared<Entries>()) {}
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    [[nodiscard]] Subscription add(Observer observer) {
        std::uint64_t id;
        {
            std::lock_guard lock(entries_->mutex);
            id = entries_->nextId++;
            entries_->list.emplace_back(id, std::make_shared<Observer>(std::move(observer)));
        }
        return Subscription([weak = std::weak_ptr<Entries>(entries_), id] {
            if (auto entries = weak.lock()) entries->remove(id);
        });
    }

    void notify(const Args&... args) const {
        // The entries stay alive through the round even if an observer destroys the list's owner.
        auto entries = entries_;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>> round;
        {
            std::lock_guard lock(entries->mutex);
            round = entries->list;
        }
        for (auto& [id, observer] : round)
            if (entries->contains(id)) (*observer)(args...);
    }

    // Drops every observer; their tokens end harmlessly.
    void clear() {
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>> dropped;  // die outside the lock
        std::lock_guard lock(entries_->mutex);
        dropped.swap(entries_->list);
    }

    std::size_t size() const {
        std::lock_guard lock(entries_->mutex);
        return entries_->list.size();
    }
    bool empty() const { return size() == 0; }

  private:
    struct Entries {
        mutable std::mutex mutex;
        std::uint64_t nextId = 1;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>> list;

        void remove(std::uint64_t id) {
            std::shared_ptr<Observer> removed;  // dies outside the lock
            std::lock_guard lock(mutex);
            auto it =
                std::find_if(list.begin(), list.end(), [id](const auto& entry) { return entry.first == id; });
            if (it == list.end()) return;
            removed = std::move(it->second);
            list.erase(it);
        }
        bool contains(std::uint64_t id) const {
            std::lock_guard lock(mutex);
            return std::any_of(list.begin(), list.end(),
                               [id](const auto& entry) { return entry.first == id; });
        }
    };
    std::shared_ptr<Entries> entries_;
};

}  // namespace fnd
