/*
 * Works out the wrong-PIN wait from a failure count and an end time in the user defaults, with no
 * state in memory and the current time passed in by the caller.
 */
#include "KidsMode/KidsModeExitBackOff.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/UserDefaults.h"

namespace KidsModeExitBackOff {

double waitAfterFailures(int failures) {
    if (failures < kFreeAttempts) return 0;
    // Five failures give 30 s, nine 480 s, ten 960 s cut to 900 s; stopping at 10 doublings keeps
    // the power small.
    const int doublings = std::min(failures - kFreeAttempts, 10);
    return std::min(kFirstWait * std::pow(2.0, doublings), kLongestWait);
}

int failedAttempts() {
    const auto stored = fnd::UserDefaults::standard().integerForKey(kFailedAttemptsKey);
    return static_cast<int>(std::clamp<std::int64_t>(stored, 0, 1000));
}

double remaining(double now) {
    const double until = fnd::UserDefaults::standard().doubleForKey(kLockedUntilKey);
    // Written negated so that a NaN end time also counts as no wait.
    if (!(until > now)) return 0;
    return std::min(until - now, waitAfterFailures(failedAttempts()));
}

double recordFailure(double now) {
    auto& defaults = fnd::UserDefaults::standard();
    // The same ceiling of 1000 that failedAttempts applies on reading.
    const int failures = std::min(failedAttempts() + 1, 1000);
    defaults.setInteger(kFailedAttemptsKey, failures);
    const double wait = waitAfterFailures(failures);
    if (wait > 0) defaults.setDouble(kLockedUntilKey, now + wait);
    return wait;
}

void reset() {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.removeObjectForKey(kFailedAttemptsKey);
    defaults.removeObjectForKey(kLockedUntilKey);
}

std::string formatWait(double seconds) {
    const long whole = static_cast<long>(std::ceil(std::max(seconds, 0.0)));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace KidsModeExitBackOff
