#pragma once
// The observers of one property of a media object, typed by what they are told. An object keeps one
// list per property it reports and hands out the platform's observation token for each observer:
//
//   class Player {
//     public:
//       [[nodiscard]] fnd::Subscription observeRate(std::function<void(float)> observer) {
//           return rateObservers_.add(std::move(observer));
//       }
//     private:
//       media::ObserverList<float> rateObservers_;  // rateObservers_.notify(rate_) after a change
//   };
//
// Observers run on the thread that notifies, outside the list's lock; one removed by an earlier one in
// the same round is not called. A token that outlives its list ends harmlessly.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/Subscription.h"

namespace media {

template <class... Args>
class ObserverList {
  public:
    using Observer = std::function<void(Args...)>;

    ObserverList() : entries_(std::make_shared<Entries>()) {}
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    [[nodiscard]] fnd::Subscription add(Observer observer) {
        std::uint64_t id;
        {
            std::lock_guard lock(entries_->mutex);
            id = entries_->nextId++;
            entries_->list.emplace_back(id, std::make_shared<Observer>(std::move(observer)));
        }
        return fnd::Subscription([weak = std::weak_ptr<Entries>(entries_), id] {
            if (auto entries = weak.lock()) entries->remove(id);
        });
    }

    void notify(const Args&... args) const {
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>> round;
        {
            std::lock_guard lock(entries_->mutex);
            round = entries_->list;
        }
        for (auto& [id, observer] : round)
            if (entries_->contains(id)) (*observer)(args...);
    }

    std::size_t size() const {
        std::lock_guard lock(entries_->mutex);
        return entries_->list.size();
    }

  private:
    struct Entries {
        mutable std::mutex mutex;
        std::uint64_t nextId = 1;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>> list;

        void remove(std::uint64_t id) {
            std::lock_guard lock(mutex);
            std::erase_if(list, [id](const auto& entry) { return entry.first == id; });
        }
        bool contains(std::uint64_t id) const {
            std::lock_guard lock(mutex);
            return std::any_of(list.begin(), list.end(),
                               [id](const auto& entry) { return entry.first == id; });
        }
    };
    std::shared_ptr<Entries> entries_;
};

}  // namespace media
