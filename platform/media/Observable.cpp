/*
 * Keeps a mutex-guarded list of handlers by key and calls those whose key matches a change. The
 * observed object owns the list, while a token holds a weak pointer to it plus an id, so a token
 * may outlive what it watches. Handlers run after the lock is released.
 */
#include "media/Observable.h"

#include <utility>

namespace media {

class ObservationRegistry {
  public:
    struct Entry {
        std::uint64_t id;
        std::string key;
        // Shared so that a round in progress keeps the function alive if its entry is removed
        // meanwhile.
        std::shared_ptr<Observable::Handler> handler;
    };
    mutable std::mutex mutex;
    // Starts at 1 because id 0 marks a token that holds no observation.
    std::uint64_t nextId = 1;
    std::vector<Entry> entries;

    void remove(std::uint64_t id) {
        std::lock_guard lock(mutex);
        std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
    }
    bool contains(std::uint64_t id) const {
        std::lock_guard lock(mutex);
        for (const auto& e : entries)
            if (e.id == id) return true;
        return false;
    }
};

Observation::Observation(Observation&& other) noexcept
    : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {}

Observation& Observation::operator=(Observation&& other) noexcept {
    if (this != &other) {
        // Without this the old id would be overwritten and its handler would stay registered.
        invalidate();
        registry_ = std::move(other.registry_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

Observation::~Observation() {
    invalidate();
}

void Observation::invalidate() {
    if (id_ == 0) return;
    if (auto registry = registry_.lock()) registry->remove(id_);
    id_ = 0;
    registry_.reset();
}

bool Observation::isActive() const {
    auto registry = registry_.lock();
    return id_ != 0 && registry && registry->contains(id_);
}

Observable::Observable() : registry_(std::make_shared<ObservationRegistry>()) {}

Observable::~Observable() = default;

Observation Observable::addObserver(std::string keyPath, Handler handler) {
    std::lock_guard lock(registry_->mutex);
    std::uint64_t id = registry_->nextId++;
    registry_->entries.push_back({id, std::move(keyPath), std::make_shared<Handler>(std::move(handler))});
    return Observation(registry_, id);
}

std::size_t Observable::observerCount(std::string_view keyPath) const {
    std::lock_guard lock(registry_->mutex);
    std::size_t n = 0;
    for (const auto& e : registry_->entries)
        if (e.key == keyPath) ++n;
    return n;
}

// Copies the matches under the lock and calls them without it, so a handler can add or remove
// observers. If ids 1 and 2 match and 1 removes 2, contains(2) is false and 2 is skipped; one
// added meanwhile waits for the next change.
void Observable::didChangeValueForKey(std::string_view keyPath) const {
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> handlers;
    {
        std::lock_guard lock(registry_->mutex);
        for (const auto& e : registry_->entries)
            if (e.key == keyPath) handlers.emplace_back(e.id, e.handler);
    }
    // An observer removed by an earlier one in this round is not called.
    for (auto& [id, handler] : handlers)
        if (registry_->contains(id)) (*handler)();
}

}  // namespace media
