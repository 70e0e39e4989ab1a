#pragma once
// Where no sound device opens, ALSA's library (which SDL opens at run time for its sound) prints its
// own error lines to stderr ("ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default") before
// SDL reports the failure, which the program then says once as a warning. Its error handler sends
// those lines into the program's log instead, at the info level.
//
//   display::routeSoundLibraryMessagesToLog();   // before SDL's sound starts
//
// The library is opened here, by its name, as SDL opens it: the program does not list it, and where it
// is not installed nothing happens.

namespace display {

// Once per process; safe from any thread.
void routeSoundLibraryMessagesToLog();

}  // namespace display
