#pragma once
// Internal: the registrations and reuse queues of table and collection views. A registration is a
// factory (a class or a nib) under a reuse identifier; views that leave the screen wait in the queue
// of their identifier until the data source dequeues one again.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui::detail {

template <class V>
class ReusePool {
  public:
    using Factory = std::function<std::shared_ptr<V>()>;

    // An empty factory removes the registration.
    void registerFactory(const std::string& identifier, Factory factory) {
        if (factory)
            factories_[identifier] = std::move(factory);
        else
            factories_.erase(identifier);
    }
    bool isRegistered(const std::string& identifier) const { return factories_.count(identifier) != 0; }

    // A queued view of that identifier, or nothing.
    std::shared_ptr<V> take(const std::string& identifier) {
        auto it = queues_.find(identifier);
        if (it == queues_.end() || it->second.empty()) return nullptr;
        auto view = std::move(it->second.back());
        it->second.pop_back();
        return view;
    }
    // A new view from the registration, or nothing when there is none.
    std::shared_ptr<V> make(const std::string& identifier) const {
        auto it = factories_.find(identifier);
        if (it == factories_.end()) return nullptr;
        return it->second();
    }
    void enqueue(const std::string& identifier, std::shared_ptr<V> view) {
        queues_[identifier].push_back(std::move(view));
    }
    std::size_t queuedCount(const std::string& identifier) const {
        auto it = queues_.find(identifier);
        return it == queues_.end() ? 0 : it->second.size();
    }
    void clearQueues() { queues_.clear(); }

  private:
    std::map<std::string, Factory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<V>>> queues_;
};

}  // namespace ui::detail
