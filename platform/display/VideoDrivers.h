#pragma once
// Which of SDL's video drivers the window's host lets SDL try, and the words for a display that does not
// open: the host's choices before SDL's set-up (WindowHost.h says why).

#include <optional>
#include <string>
#include <string_view>

namespace display {

// SDL_VIDEODRIVER's value: the drivers asked for by name, or empty.
std::string videoDriversAsked();
// Drivers that show nothing: SDL falls back to them where no display opens, and a window there would
// run unseen with nothing to close it. Taken only when asked for by name (SDL_VIDEODRIVER).
bool showsNothing(std::string_view driver);
// Whether SDL_VIDEODRIVER names the driver (in any case).
bool askedForByName(std::string_view driver);
// Where no driver is asked for by name, SDL tries the one for the display the environment names and
// no other: a fallback's library would complain on stderr before the host could say what is missing.
// With both an X and a Wayland display named, SDL's own order (nullptr); with neither, nothing to try.
std::optional<const char*> driverForTheDisplay();
// Says which of the displays tried could not be opened, or that none is named. Tried are the ones of
// the drivers SDL_VIDEODRIVER asks for (`asked`), else the ones the environment names, else both.
// A driver for no display named here keeps SDL's word for it.
std::string noDisplay(const std::string& asked = {});
// Whether SDL may try its Wayland driver.
bool mayTryWayland(const std::string& asked);
// Whether SDL may try its X11 driver on a display DISPLAY names.
bool mayTryX(const std::string& asked);

}  // namespace display
