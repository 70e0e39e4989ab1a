#include "foundation/NotificationCenter.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace fnd {

struct NotificationCenter::Impl {
    struct Registration {
        std::uint64_t id;
        std::string name;
        const void* filter;
        std::shared_ptr<Handler> handler;
    };
    std::mutex mutex;
    std::vector<Registration> registrations;
    std::uint64_t nextId = 0;

    bool isRegistered(std::uint64_t id) {
        std::lock_guard lock(mutex);
        return std::any_of(registrations.begin(), registrations.end(),
                           [&](const Registration& r) { return r.id == id; });
    }
};

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: tokens held by static objects may unregister during exit.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::NotificationCenter() : impl_(std::make_unique<Impl>()) {}
NotificationCenter::~NotificationCenter() = default;

Subscription NotificationCenter::addObserver(std::string name, const void* objectFilter, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    std::uint64_t id = ++impl_->nextId;
    impl_->registrations.push_back(
        {id, std::move(name), objectFilter, std::make_shared<Handler>(std::move(handler))});
    // The center outlives its tokens (the default one is never destroyed).
    return Subscription([this, id] { remove(id); });
}

void NotificationCenter::remove(std::uint64_t id) {
    std::shared_ptr<Handler> handler;  // dies outside the lock
    std::lock_guard lock(impl_->mutex);
    auto& regs = impl_->registrations;
    auto it = std::find_if(regs.begin(), regs.end(), [&](const Impl::Registration& r) { return r.id == id; });
    if (it == regs.end()) return;
    handler = std::move(it->handler);
    regs.erase(it);
}

void NotificationCenter::post(std::string_view name, std::shared_ptr<void> object, Dictionary userInfo) {
    post(Notification{std::string(name), std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
    // Handlers run outside the lock on a snapshot: one added during the post waits for the next post,
    // one removed during the post is not called.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> matching;
    {
        std::lock_guard lock(impl_->mutex);
        for (const auto& r : impl_->registrations) {
            if (r.name != notification.name) continue;
            if (r.filter && r.filter != notification.object.get()) continue;
            matching.emplace_back(r.id, r.handler);
        }
    }
    for (const auto& [id, handler] : matching) {
        if (!impl_->isRegistered(id)) continue;
        if (*handler) (*handler)(notification);
    }
}

}  // namespace fnd
