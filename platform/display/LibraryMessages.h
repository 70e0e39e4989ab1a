#pragma once
// The libraries SDL opens at run time print lines of their own to stderr before SDL reports a failure,
// which the program then says once in its own words: ALSA where no sound device opens ("ALSA lib
// pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default"), Wayland's client library where no Wayland
// display opens ("error: XDG_RUNTIME_DIR is invalid or not set in the environment."). Their handlers send
// those lines into the program's log instead, at the info level.
//
//   display::routeSoundLibraryMessagesToLog();     // before SDL's sound starts
//   display::routeDisplayLibraryMessagesToLog();   // before SDL's video starts
//
// Each library is opened here, by its name, as SDL opens it: the program does not list it, and where it
// is not installed nothing happens.

namespace display {

// Once per process each; safe from any thread.
void routeSoundLibraryMessagesToLog();
void routeDisplayLibraryMessagesToLog();

}  // namespace display
