#pragma once
// Process-wide notifications. Handlers run synchronously on the posting thread, and a handler may add
// or remove observers during a post.
//
//   token_ = fnd::NotificationCenter::defaultCenter().addObserver(kLogOut, nullptr,
//       [weak = weak_from_this()](const fnd::Notification&) { if (auto self = weak.lock()) ... });
//
// The token (an fnd::Subscription) unregisters when destroyed: keep it as a member.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/Subscription.h"
#include "foundation/Value.h"
#include "foundation/Weak.h"

namespace fnd {

struct Notification {
    std::string name;
    std::shared_ptr<void> object;  // the sender, may be empty
    Dictionary userInfo;
};

// The former name of a registration's token, kept for code written before fnd::Subscription; new code
// names Subscription.
using ObserverToken = Subscription;

class NotificationCenter {
  public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();
    NotificationCenter();
    ~NotificationCenter();

    // `objectFilter` nullptr observes every sender; else only posts whose object is that pointer.
    [[nodiscard]] Subscription addObserver(std::string name, const void* objectFilter, Handler handler);
    // The same with a weak target: the handler (a method of the target, or a function given the
    // target) runs only while the target is alive (Weak.h).
    template <class T, class F>
    [[nodiscard]] Subscription addObserver(std::string name, const void* objectFilter,
                                           const std::weak_ptr<T>& target, F handler) {
        return addObserver(std::move(name), objectFilter, Handler(weakBind(target, std::move(handler))));
    }
    void post(std::string_view name, std::shared_ptr<void> object = {}, Dictionary userInfo = {});
    void post(const Notification& notification);

  private:
    struct Impl;
    void remove(std::uint64_t id);
    std::unique_ptr<Impl> impl_;
};

}  // namespace fnd
