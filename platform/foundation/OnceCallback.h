#pragma once
// A completion that runs once: an HTTP reply, a save, a key request.
//
// It is move-only and is moved out before it is called, so a second call cannot happen by accident:
//
//   void fetch(fnd::OnceCallback<fnd::ErrorPtr, std::string> completion) {
//       pending_ = std::move(completion);
//   }
//   ...
//   std::move(pending_).run(nullptr, body);   // pending_ is empty afterwards
//
// A completion destroyed without having run is a lost reply: the caller waits for ever. That is
// reported through the dropped-unrun handler (debug builds log it with the place the completion was
// made; tests install their own handler). Drop one on purpose with cancel().

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace fnd {

// Where a piece of code was written, as std::source_location says it; clang 14 with libstdc++ lacks
// that, and these builtins give the same in both compilers.
class SourceLocation {
  public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            unsigned line = __builtin_LINE(),
                                            const char* function = __builtin_FUNCTION()) noexcept {
        return SourceLocation(file, line, function);
    }
    constexpr SourceLocation() noexcept = default;
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }
    constexpr const char* function_name() const noexcept { return function_; }

  private:
    constexpr SourceLocation(const char* file, unsigned line, const char* function) noexcept
        : file_(file), line_(line), function_(function) {}
    const char* file_ = "";
    unsigned line_ = 0;
    const char* function_ = "";
};

// Called with the place a completion was made when it is destroyed unrun. Nothing means the default
// (a logged error in debug builds, silence in release builds). Returns the handler it replaces.
using DroppedCallbackHandler = void (*)(const SourceLocation& madeAt);
DroppedCallbackHandler setDroppedCallbackHandler(DroppedCallbackHandler handler);

namespace detail {
void reportDroppedCallback(const SourceLocation& madeAt);

// A std::function or a function pointer may be empty; a lambda never is.
template <class F>
struct IsNullable : std::is_pointer<F> {};
template <class R, class... A>
struct IsNullable<std::function<R(A...)>> : std::true_type {};

template <class... Args>
struct OnceCallable {
    virtual ~OnceCallable() = default;
    virtual void run(Args... args) = 0;
};

template <class F, class... Args>
struct OnceCallableOf final : OnceCallable<Args...> {
    explicit OnceCallableOf(F f) : f(std::move(f)) {}
    void run(Args... args) override { f(std::forward<Args>(args)...); }
    F f;
};
}  // namespace detail

template <class... Args>
class OnceCallback {
  public:
    OnceCallback() = default;
    OnceCallback(std::nullptr_t) {}
    // Any callable taking the arguments; an empty std::function gives an empty callback.
    template <class F, std::enable_if_t<!std::is_same_v<std::decay_t<F>, OnceCallback> &&
                                            !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
                                            std::is_invocable_v<std::decay_t<F>&, Args...>,
                                        int> = 0>
    OnceCallback(F&& f, SourceLocation madeAt = SourceLocation::current()) : madeAt_(madeAt) {
        if constexpr (detail::IsNullable<std::decay_t<F>>::value) {
            if (!f) return;
        }
        callable_ = std::make_unique<detail::OnceCallableOf<std::decay_t<F>, Args...>>(std::forward<F>(f));
    }
    OnceCallback(OnceCallback&& other) noexcept
        : callable_(std::move(other.callable_)), madeAt_(other.madeAt_) {}
    OnceCallback& operator=(OnceCallback&& other) noexcept {
        if (this != &other) {
            drop();
            callable_ = std::move(other.callable_);
            madeAt_ = other.madeAt_;
        }
        return *this;
    }
    OnceCallback(const OnceCallback&) = delete;
    OnceCallback& operator=(const OnceCallback&) = delete;
    ~OnceCallback() { drop(); }

    explicit operator bool() const { return callable_ != nullptr; }

    // Runs it and leaves this empty; an empty callback does nothing.
    void run(Args... args) && {
        if (auto callable = std::move(callable_)) callable->run(std::forward<Args>(args)...);
    }
    void operator()(Args... args) && { std::move(*this).run(std::forward<Args>(args)...); }

    // Drops it on purpose, without a report.
    void cancel() { callable_.reset(); }

    // A copyable callable over this one, for queues that take std::function: the first copy that runs
    // runs it, the others do nothing, and it is reported when every copy is gone unrun.
    auto share() && {
        return [shared = std::make_shared<OnceCallback>(std::move(*this))](Args... args) {
            std::move(*shared).run(std::forward<Args>(args)...);
        };
    }

  private:
    void drop() {
        if (callable_) {
            callable_.reset();
            detail::reportDroppedCallback(madeAt_);
        }
    }

    std::unique_ptr<detail::OnceCallable<Args...>> callable_;
    SourceLocation madeAt_;
};

}  // namespace fnd
