#pragma once
// Bitwise operators for the option enumerations of the UI kit (autoresizing masks, animation
// options), which keep the platform's raw values and combine like flags.
//
//   enum class AutoresizingMask : unsigned { None = 0, FlexibleWidth = 1 << 1, ... };
//   UI_BITMASK_OPERATORS(AutoresizingMask)
//   view->setAutoresizingMask(AutoresizingMask::FlexibleWidth | AutoresizingMask::FlexibleHeight);

#include <type_traits>

#define UI_BITMASK_OPERATORS(E)                                       \
    constexpr E operator|(E a, E b) {                                 \
        using U = std::underlying_type_t<E>;                          \
        return static_cast<E>(static_cast<U>(a) | static_cast<U>(b)); \
    }                                                                 \
    constexpr E operator&(E a, E b) {                                 \
        using U = std::underlying_type_t<E>;                          \
        return static_cast<E>(static_cast<U>(a) & static_cast<U>(b)); \
    }                                                                 \
    constexpr E operator~(E a) {                                      \
        using U = std::underlying_type_t<E>;                          \
        return static_cast<E>(~static_cast<U>(a));                    \
    }                                                                 \
    constexpr E& operator|=(E& a, E b) {                              \
        return a = a | b;                                             \
    }                                                                 \
    constexpr E& operator&=(E& a, E b) {                              \
        return a = a & b;                                             \
    }                                                                 \
    /* True when any bit of `flags` is set in `value`. */             \
    constexpr bool hasAny(E value, E flags) {                         \
        using U = std::underlying_type_t<E>;                          \
        return (static_cast<U>(value) & static_cast<U>(flags)) != 0;  \
    }
