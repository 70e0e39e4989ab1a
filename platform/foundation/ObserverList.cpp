/*
 * Keeps type-erased observers as pairs of id and pointer behind one mutex. The list and its
 * running rounds share ownership of these entries, while tokens refer to them weakly. A round
 * copies the pairs when it starts, then checks each id against the live entries before handing its
 * observer out.
 */
#include "foundation/ObserverList.h"

#include <algorithm>
#include <mutex>

namespace fnd {

struct ObserverListBase::Entries {
    mutable std::mutex mutex;
    // Ids are not reused, so an old token cannot remove a later observer.
    std::uint64_t nextId = 1;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<void>>> list;

    void remove(std::uint64_t id) {
        // An observer's destructor may call back into the list, which would deadlock if the mutex
        // were still held.
        std::shared_ptr<void> removed;  // dies outside the lock
        std::lock_guard lock(mutex);
        auto it =
            std::find_if(list.begin(), list.end(), [id](const auto& entry) { return entry.first == id; });
        if (it == list.end()) return;
        removed = std::move(it->second);
        list.erase(it);
    }
    bool contains(std::uint64_t id) const {
        std::lock_guard lock(mutex);
        return std::any_of(list.begin(), list.end(), [id](const auto& entry) { return entry.first == id; });
    }
};

ObserverListBase::ObserverListBase() : entries_(std::make_shared<Entries>()) {}

ObserverListBase::~ObserverListBase() = default;

Subscription ObserverListBase::addErased(std::shared_ptr<void> observer) {
    std::uint64_t id;
    {
        std::lock_guard lock(entries_->mutex);
        id = entries_->nextId++;
        entries_->list.emplace_back(id, std::move(observer));
    }
    return Subscription([weak = std::weak_ptr<Entries>(entries_), id] {
        if (auto entries = weak.lock()) entries->remove(id);
    });
}

void ObserverListBase::clear() {
    std::vector<std::pair<std::uint64_t, std::shared_ptr<void>>> dropped;  // die outside the lock
    std::lock_guard lock(entries_->mutex);
    dropped.swap(entries_->list);
}

std::size_t ObserverListBase::size() const {
    std::lock_guard lock(entries_->mutex);
    return entries_->list.size();
}

ObserverListBase::Round::Round(const ObserverListBase& list) : entries_(list.entries_) {
    std::lock_guard lock(entries_->mutex);
    observers_ = entries_->list;
}

ObserverListBase::Round::~Round() = default;

void* ObserverListBase::Round::next() {
    while (index_ < observers_.size()) {
        // The index moves on before the check: if observer 1 removes observer 2 during its call,
        // the next call returns 3. The copied pointer keeps an observer alive even when it removes
        // itself while running.
        auto& [id, observer] = observers_[index_++];
        if (entries_->contains(id)) return observer.get();
    }
    return nullptr;
}

}  // namespace fnd
