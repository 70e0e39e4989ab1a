#pragma once
// Where no Wayland display opens, Wayland's client library (which SDL opens at run time for its Wayland
// driver) prints its own lines to stderr ("error: XDG_RUNTIME_DIR is invalid or not set in the
// environment.") before SDL reports the failure, which the window host then says once, naming the
// display. Its log handler sends those lines into the program's log instead, at the info level.
//
//   display::routeDisplayLibraryMessagesToLog();   // before SDL's video starts
//
// The library is opened here, by its name, as SDL opens it: the program does not list it, and where it
// is not installed nothing happens.

namespace display {

// Once per process; safe from any thread.
void routeDisplayLibraryMessagesToLog();

}  // namespace display
