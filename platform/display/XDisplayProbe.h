#pragma once
// Whether the X display answers at all, asked before SDL's set-up. The X library's own set-up of a
// connection (inside SDL's) waits for the server's answer with no bound, so a server that takes the
// connection and never answers (one stopped before it could, or a forwarded display whose far end has
// gone without a word) would hold the program there for ever, before anything watches the display
// (DisplayGuard.h). The probe makes the same set-up on a connection of its own (the X library's connect,
// xcb_connect, on the display DISPLAY names, as SDL's makes it), on a thread of its own, waits for its
// answer at most kXAnswerSeconds, asks nothing more and closes it. A set-up that fails (no server there,
// access refused) is an answer: SDL meets the same and the host says the display could not be opened. A
// set-up still waiting when the probe gives up stays so on its thread, which ends with the process.
//
//   if (auto silent = display::xDisplaySilence()) return report(*silent);

#include <optional>
#include <string>

namespace display {

// A real server answers a connection's set-up within milliseconds, a forwarded one within a round trip
// or two (ssh's own to the far display included): one that has not answered in this long is not going to.
inline constexpr double kXAnswerSeconds = 10;

// Nothing where the display answered (or where the X library is not there to ask with); else the
// words for the host's refusal: "no display: the X display \":1\" could not be opened: it did not answer
// in 10 seconds". Not waited on once the run's end has begun (DisplayGuard::endBegins: a signal).
std::optional<std::string> xDisplaySilence();

// Tests: the bound instead of kXAnswerSeconds.
void setXAnswerSecondsForTesting(double seconds);

}  // namespace display
