#pragma once
// SDL2 is opened when the first window or sound device is, not at launch: the program does not list it,
// so a run without a window never loads it and the display and sound libraries it brings.
// SDLLibrary.cpp defines the functions the window and the sound device call, each forwarding to SDL's own.

#include <string>

namespace display {

// Opens SDL2 once and resolves every function this module calls. Empty when it is in, else why not (the
// same answer on every call). Nothing of SDL is called before this said yes.
std::string loadSDL();

}  // namespace display
