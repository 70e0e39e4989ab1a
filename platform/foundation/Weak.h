#pragma once
// The lifetime kit: callbacks that hold their target weakly.
//
// A callback that is stored (a control action, an alert action, an animation completion, a
// notification observer, a timer, a request's completion, a task posted with dispatchMain) may run
// after its target is gone. It holds the target weakly and does nothing when the target has died,
// the way a message to nil does nothing:
//
//   button->addAction(weak_from_this(), &Screen::play, ui::ControlEvents::TouchUpInside);
//   client->browseToPath(path, fnd::weakBind(weak_from_this(), &Screen::showPage));
//   fnd::dispatchMain(fnd::weakBind(weak_from_this(), [](const std::shared_ptr<Screen>& self) {
//       self->reload();
//   }));
//
// weakBind(target, f) returns a callable taking the callback's arguments. When the target is alive it
// calls f: a member function on the target (with the arguments, or with none when the method takes
// none), or a function given the target's shared_ptr (or a reference to it) and then the arguments.
//
// The rule, checked by scripts/check-captures under app/ and platform/: a lambda passed to addAction,
// addTarget, dispatchMain, dispatchMainAfter, addObserver, a timer, a completion or a setter, or
// assigned to a member or a field, never captures `this` or `&` (by reference). Capture a weak_ptr (`[weak =
// weak_from_this()]`), use weakBind or a weak-target overload, or capture values. The way out, for a callback
// that provably runs before the caller returns (a synchronous enumeration, say): end the line with `//
// capture: synchronous` and say why.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace fnd {
namespace detail {

template <class T, class F, class... Args>
void invokeOnTarget(const std::shared_ptr<T>& self, F& f, Args&&... args) {
    if constexpr (std::is_member_function_pointer_v<F>) {
        if constexpr (std::is_invocable_v<F&, T*, Args...>) {
            std::invoke(f, self.get(), std::forward<Args>(args)...);
        } else {
            static_assert(std::is_invocable_v<F&, T*>,
                          "the method takes neither the callback's arguments nor none");
            std::invoke(f, self.get());
        }
    } else if constexpr (std::is_invocable_v<F&, const std::shared_ptr<T>&, Args...>) {
        f(self, std::forward<Args>(args)...);
    } else {
        static_assert(
            std::is_invocable_v<F&, T&, Args...>,
            "the function takes the target (shared_ptr or reference), then the callback's arguments");
        f(*self, std::forward<Args>(args)...);
    }
}

}  // namespace detail

// A callable that calls `f` with the target while it is alive and does nothing after. Returns nothing.
template <class T, class F>
auto weakBind(std::weak_ptr<T> target, F f) {
    return [target = std::move(target), f = std::move(f)](auto&&... args) mutable {
        if (auto self = target.lock()) detail::invokeOnTarget(self, f, std::forward<decltype(args)>(args)...);
    };
}

template <class T, class F>
auto weakBind(const std::shared_ptr<T>& target, F f) {
    return weakBind(std::weak_ptr<T>(target), std::move(f));
}

// A typed self, for an object whose base class derives from std::enable_shared_from_this: a screen
// names itself as its own class without a cast at the call site.
//
//   auto self = fnd::sharedSelf(this);                 // std::shared_ptr<ThisScreen>
//   timer_ = fnd::Timer::scheduled(1, false, fnd::weakSelf(this), &ThisScreen::tick);
//
// Inside a const member function they give pointers to const. Not for use in constructors or
// destructors (there is no owner yet, or no longer): weakSelf is then empty, sharedSelf throws
// std::bad_weak_ptr as shared_from_this does.
template <class T>
std::shared_ptr<T> sharedSelf(T* self) {
    return std::static_pointer_cast<T>(self->shared_from_this());
}

template <class T>
std::weak_ptr<T> weakSelf(T* self) {
    return std::static_pointer_cast<T>(self->weak_from_this().lock());
}

}  // namespace fnd
