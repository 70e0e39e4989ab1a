#pragma once
// The wait the Family exit screen imposes after repeated wrong PINs: five wrong PINs in a row cost
// 30 s, and every further one doubles the wait up to 15 minutes. The count and the end of the wait
// are kept in the user defaults (never the PIN), so a restart does not lift the wait; a correct PIN or
// a PIN reset through the account password clears both.
//
//   if (KidsModeExitBackOff::remaining(clock.now()) > 0) return;   // refuse the PIN
//   KidsModeExitBackOff::recordFailure(clock.now());                // after a wrong PIN
//   KidsModeExitBackOff::reset();                                   // after a correct PIN

#include <string>

namespace KidsModeExitBackOff {

inline constexpr const char* kFailedAttemptsKey = "VTLMKidsModeFailedPINAttempts";
inline constexpr const char* kLockedUntilKey = "VTLMKidsModePINLockedUntil";
inline constexpr int kFreeAttempts = 5;
inline constexpr double kFirstWait = 30;
inline constexpr double kLongestWait = 15 * 60;

// The wait after `failures` wrong PINs in a row: 0 below five, then 30 s doubling to 15 minutes.
double waitAfterFailures(int failures);
int failedAttempts();
// Seconds left of the wait at `now`; never more than the wait of the stored count, so a clock set
// back cannot lengthen it.
double remaining(double now);
// One more wrong PIN at `now`; answers the wait it starts (0 when none).
double recordFailure(double now);
void reset();
// "0:30", "14:59": minutes and seconds, rounded up to the whole second.
std::string formatWait(double seconds);

}  // namespace KidsModeExitBackOff
