#pragma once
// Which sanitizer the code is built with, for the few places that must know (leak suppressions, memory
// reuse that would hide faults from the address sanitizer, real-time bounds of tests). GCC defines
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__; clang only answers __has_feature.
//
//   #if defined(VANTOR_ADDRESS_SANITIZER) ... #endif
//   if constexpr (fnd::kThreadSanitizer) GTEST_SKIP();

#if defined(__SANITIZE_ADDRESS__)
#define VANTOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOR_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define VANTOR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VANTOR_THREAD_SANITIZER 1
#endif
#endif

namespace fnd {

#if defined(VANTOR_ADDRESS_SANITIZER)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#if defined(VANTOR_THREAD_SANITIZER)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

}  // namespace fnd
