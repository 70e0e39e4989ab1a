#pragma once
// A value or the error that stands in its place: the one shape of a result that can fail.
//
// A Result must be looked at (the class is [[nodiscard]]). It is built implicitly from a value or from
// an ErrorPtr, so a function returns either as it is; VANTOR_TRY hands an error up to the caller and
// gives the value otherwise:
//
//   fnd::Result<std::shared_ptr<Document>> parse(std::string_view text);
//
//   fnd::Result<Feed> loadFeed(std::string_view text) {
//       auto document = VANTOR_TRY(parse(text));      // returns the error from loadFeed
//       if (!document->rootElement()) return fnd::Error::make(kDomain, kEmpty);
//       return Feed{document};
//   }
//
//   fnd::Result<void> save();                         // success carries nothing
//   if (auto saved = save(); !saved) report(saved.error());
//
// Reading the value of a failed result (or the error of a good one) is a programmer error: it asserts
// in debug builds.

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "foundation/Error.h"

namespace fnd {

template <class T>
class Result;

namespace detail {
// The error a failure without one is given, so that a failed result never reads as success.
ErrorPtr missingError();

template <class T>
inline constexpr bool isResult = false;
template <class T>
inline constexpr bool isResult<Result<T>> = true;
}  // namespace detail

template <class T>
class [[nodiscard]] Result {
    static_assert(!std::is_reference_v<T>, "a Result holds a value, not a reference");
    static_assert(!std::is_same_v<std::decay_t<T>, ErrorPtr>, "a Result's value is not an error");

  public:
    using ValueType = T;

    // A value (anything T can be built from). Never another result: a Result<void> would make a
    // Result<bool> of `false` and drop its error.
    template <class U = T, std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                                !std::is_same_v<std::decay_t<U>, ErrorPtr> &&
                                                !detail::isResult<std::decay_t<U>>,
                                            int> = 0>
    Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    // A failure; an empty ErrorPtr stands for a generic error.
    Result(ErrorPtr error) : state_(std::in_place_index<1>, checked(std::move(error))) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok() && "value() of a failed Result");
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(ok() && "value() of a failed Result");
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok() && "value() of a failed Result");
        return std::get<0>(std::move(state_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // The value, or `fallback` for a failure.
    template <class U>
    T valueOr(U&& fallback) const& {
        return ok() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
    }
    template <class U>
    T valueOr(U&& fallback) && {
        return ok() ? std::get<0>(std::move(state_)) : static_cast<T>(std::forward<U>(fallback));
    }

    // Empty for a success.
    ErrorPtr error() const { return ok() ? ErrorPtr{} : std::get<1>(state_); }

    // For VANTOR_TRY: moves the value or the error out.
    T releaseValue() { return std::move(value()); }
    ErrorPtr releaseError() {
        assert(!ok() && "releaseError() of a good Result");
        return std::move(std::get<1>(state_));
    }

  private:
    static ErrorPtr checked(ErrorPtr error) {
        assert(error && "a failed Result needs an error");
        return error ? std::move(error) : detail::missingError();
    }

    std::variant<T, ErrorPtr> state_;
};

// A result that carries nothing but success or its error.
template <>
class [[nodiscard]] Result<void> {
  public:
    using ValueType = void;

    Result() = default;
    Result(ErrorPtr error) : error_(std::move(error)) {}
    // Drops the value of a result, keeping its error.
    template <class U>
    Result(Result<U>&& other) : error_(other.ok() ? ErrorPtr{} : other.releaseError()) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const ErrorPtr& error() const { return error_; }

    void releaseValue() {}
    ErrorPtr releaseError() {
        assert(!ok() && "releaseError() of a good Result");
        return std::move(error_);
    }

  private:
    ErrorPtr error_;
};

namespace detail {
void logDroppedError(const ErrorPtr& error, const char* what);
}  // namespace detail

// The value, or a default-made T (an empty list, no object, zero) after logging the error with `what`:
// for a caller whose only answer to a failure is to go on with nothing. Never silent, and easy to find.
//
//   for (auto& item : fnd::valueOrLogged(context.fetch(request), "watch-list items")) ...
template <class T>
T valueOrLogged(Result<T> result, const char* what) {
    if (result) return std::move(result).value();
    detail::logDroppedError(result.error(), what);
    return T{};
}

// A Result<void> of success, for readability at a return: `return fnd::success();`.
inline Result<void> success() {
    return {};
}

}  // namespace fnd

// Evaluates a Result (or an ErrorPtr-returning expression's Result); on failure returns its error from
// the enclosing function (which returns a Result or an ErrorPtr), else gives its value.
#define VANTOR_TRY(expression)                                                  \
    __extension__({                                                             \
        auto _vantor_try_result = (expression);                                 \
        if (!_vantor_try_result.ok()) return _vantor_try_result.releaseError(); \
        _vantor_try_result.releaseValue();                                      \
    })
