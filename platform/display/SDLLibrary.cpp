/*
 * Defines, under SDL's own names and with C linkage, the SDL functions the program calls, so that
 * callers use them as usual while the library itself is opened at run time. One macro list is
 * expanded three times: into a struct of function pointers, into the table of names to look up,
 * and into the forwarders at the end. A forwarder fetches its pointer through functions(), which
 * opens the library on first use and aborts if that failed, so loadSDL() has to be asked first.
 * Calls that may speak to the display go through guarded() and DisplayGuard, the others straight
 * to the pointer.
 */
#include "display/SDLLibrary.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "display/DisplayGuard.h"
#include "media/detail/SharedLibraries.h"

// SDL_syswm.h's call, declared as it declares it: its header brings the window systems' own, whose macros
// stay with the one source that needs them (XConnectionWatch.cpp).
extern "C" {
// Stays an incomplete type here: the forwarder only hands the pointer on, so the layout is not
// needed.
typedef struct SDL_SysWMinfo SDL_SysWMinfo;
// Must stand before the list is expanded: the pointer's type is taken from this declaration, and
// the forwarder defined below has to agree with it, or the file does not compile.
extern DECLSPEC SDL_bool SDLCALL SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info);
}

namespace display {
namespace {

// Every function of SDL's the program calls: return type, name, parameters, arguments; then whether the
// call may speak to the display's server, and what it answers when the display has been left (its
// failure's answer: the call is not made, DisplayGuard.h). The sound device's, the surfaces' and those
// that read what SDL holds do not speak to it.
#define VANTOR_SDL_FUNCTIONS(X)                                                                              \
    X(void, SDL_ClearQueuedAudio, (SDL_AudioDeviceID dev), (dev), false, void())                             \
    X(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev), false, void())                             \
    X(SDL_Surface*, SDL_ConvertSurfaceFormat, (SDL_Surface * src, Uint32 format, Uint32 flags),              \
      (src, format, flags), false, nullptr)                                                                  \
    X(SDL_Surface*, SDL_CreateRGBSurfaceWithFormatFrom,                                                      \
      (void* pixels, int width, int height, int depth, int pitch, Uint32 format),                            \
      (pixels, width, height, depth, pitch, format), false, nullptr)                                         \
    X(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),          \
      (title, x, y, w, h, flags), true, nullptr)                                                             \
    X(void, SDL_DestroyWindow, (SDL_Window * window), (window), true, void())                                \
    X(Uint8, SDL_EventState, (Uint32 type, int state), (type, state), false, 0)                              \
    X(int, SDL_FillRect, (SDL_Surface * dst, const SDL_Rect* rect, Uint32 color), (dst, rect, color), false, \
      -1)                                                                                                    \
    X(void, SDL_FreeSurface, (SDL_Surface * surface), (surface), false, void())                              \
    X(const char*, SDL_GetCurrentAudioDriver, (void), (), false, nullptr)                                    \
    X(int, SDL_GetCurrentDisplayMode, (int display, SDL_DisplayMode* mode), (display, mode), true, -1)       \
    X(const char*, SDL_GetCurrentVideoDriver, (void), (), false, nullptr)                                    \
    X(int, SDL_GetDisplayBounds, (int display, SDL_Rect* rect), (display, rect), true, -1)                   \
    X(int, SDL_GetDisplayUsableBounds, (int display, SDL_Rect* rect), (display, rect), true, -1)             \
    X(Uint32, SDL_GetGlobalMouseState, (int* x, int* y), (x, y), true, 0)                                    \
    X(const char*, SDL_GetError, (void), (), false, nullptr)                                                 \
    X(Uint32, SDL_GetMouseState, (int* x, int* y), (x, y), false, 0)                                         \
    X(Uint32, SDL_GetQueuedAudioSize, (SDL_AudioDeviceID dev), (dev), false, 0)                              \
    X(int, SDL_GetWindowBordersSize, (SDL_Window * window, int* top, int* left, int* bottom, int* right),    \
      (window, top, left, bottom, right), true, -1)                                                          \
    X(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window), false, 0)                                 \
    X(SDL_bool, SDL_GetWindowWMInfo, (SDL_Window * window, SDL_SysWMinfo * info), (window, info), true,      \
      SDL_FALSE)                                                                                             \
    X(void, SDL_GetWindowPosition, (SDL_Window * window, int* x, int* y), (window, x, y), false, void())     \
    X(void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h), false, void())         \
    X(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window * window), (window), true, nullptr)                    \
    X(int, SDL_InitSubSystem, (Uint32 flags), (flags), (flags & SDL_INIT_VIDEO) != 0, -1)                    \
    X(int, SDL_LockSurface, (SDL_Surface * surface), (surface), false, -1)                                   \
    X(Uint32, SDL_MapRGB, (const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b), (format, r, g, b),     \
      false, 0)                                                                                              \
    X(void, SDL_MaximizeWindow, (SDL_Window * window), (window), true, void())                               \
    X(SDL_AudioDeviceID, SDL_OpenAudioDevice,                                                                \
      (const char* device, int capture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained, int changes), \
      (device, capture, desired, obtained, changes), false, 0)                                               \
    X(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause), (dev, pause), false, void())           \
    X(int, SDL_PollEvent, (SDL_Event * event), (event), true, 0)                                             \
    X(int, SDL_PushEvent, (SDL_Event * event), (event), true, -1)                                            \
    X(int, SDL_QueueAudio, (SDL_AudioDeviceID dev, const void* data, Uint32 len), (dev, data, len), false,   \
      -1)                                                                                                    \
    X(void, SDL_Quit, (void), (), true, void())                                                              \
    X(void, SDL_QuitSubSystem, (Uint32 flags), (flags), (flags & SDL_INIT_VIDEO) != 0, void())               \
    X(Uint32, SDL_RegisterEvents, (int count), (count), false, static_cast<Uint32>(-1))                      \
    X(void, SDL_RestoreWindow, (SDL_Window * window), (window), true, void())                                \
    X(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value), false, SDL_FALSE)         \
    X(int, SDL_SetSurfaceBlendMode, (SDL_Surface * surface, SDL_BlendMode mode), (surface, mode), false, -1) \
    X(void, SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y), true, void())        \
    X(void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h), true, void())            \
    X(void, SDL_ShowWindow, (SDL_Window * window), (window), true, void())                                   \
    X(void, SDL_StartTextInput, (void), (), true, void())                                                    \
    X(void, SDL_StopTextInput, (void), (), true, void())                                                     \
    X(void, SDL_UnlockSurface, (SDL_Surface * surface), (surface), false, void())                            \
    X(int, SDL_UpdateWindowSurface, (SDL_Window * window), (window), true, -1)                               \
    X(int, SDL_UpperBlit, (SDL_Surface * src, const SDL_Rect* srcRect, SDL_Surface* dst, SDL_Rect* dstRect), \
      (src, srcRect, dst, dstRect), false, -1)                                                               \
    X(int, SDL_WaitEvent, (SDL_Event * event), (event), true, 0)                                             \
    X(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout), true, 0)                \
    X(Uint32, SDL_WasInit, (Uint32 flags), (flags), false, 0)

// One pointer for each row of the list, named as the function it stands for and null until the
// library's loading fills it in.
struct Functions {
// The type comes from SDL's declaration, not from the row's own return type and parameters.
// SDL_FillRect, for instance, becomes a pointer to a function taking (SDL_Surface*, const
// SDL_Rect*, Uint32) and returning int. The leading :: picks the global function, as the member
// has the same name.
#define VANTOR_SDL_POINTER(ret, name, params, args, speaks, fallback) decltype(&::name) name = nullptr;
    VANTOR_SDL_FUNCTIONS(VANTOR_SDL_POINTER)
#undef VANTOR_SDL_POINTER
};

// The pointers and the outcome of loading them, kept together so that nobody uses the first
// without being able to check the second.
struct Loaded {
    Functions functions;
    // Empty when loading succeeded; otherwise the reason in words, and the pointers must not be
    // called.
    std::string problem;
};

const Loaded& theLibrary() {
    // A function-local static is initialised once, with other threads waiting for it, so any
    // thread may come first. A failure is kept as well: later calls get the same problem back,
    // with no second attempt at opening the library.
    static const Loaded loaded = [] {
        Loaded l;
        Functions& f = l.functions;
        // Each entry pairs a function's name as text with the address of its pointer: the row for
        // SDL_Quit gives "SDL_Quit" and &f.SDL_Quit. The addresses point into the local l, so they
        // are good only until this lambda returns.
        const media::detail::LibraryFunction table[] = {
#define VANTOR_SDL_ENTRY(ret, name, params, args, speaks, fallback) \
    {0, #name, reinterpret_cast<void**>(&f.name)},
            VANTOR_SDL_FUNCTIONS(VANTOR_SDL_ENTRY)
#undef VANTOR_SDL_ENTRY
        };
        const std::vector<std::string> names{"libSDL2-2.0.so.0"};
        l.problem = media::detail::openLibraries(names, table);
        return l;
    }();
    return loaded;
}

// The window and the sound device ask loadSDL() before they call anything: reaching here without SDL is
// a fault of ours, not of the system.
const Functions& functions() {
    const Loaded& loaded = theLibrary();
    if (!loaded.problem.empty()) {
        std::fprintf(stderr, "vantor: SDL called without its library: %s\n", loaded.problem.c_str());
        // Ends the process here, with the reason just printed, instead of going on to call through
        // a pointer that may be null.
        std::abort();
    }
    return loaded.functions;
}

// Runs `call` through the guard; `fallback()` where it does not run to its end.
template <typename Call, typename Fallback>
auto guarded(const Call& call, const Fallback& fallback) -> decltype(call()) {
    using Result = decltype(call());
    if constexpr (std::is_void_v<Result>) {
        // With no value to return, a call that was refused or left midway looks to the caller like
        // one that completed; only DisplayGuard::left() tells them apart.
        DisplayGuard::run(call);
    } else {
        Result result = fallback();
        // The lambda holds only references, as DisplayGuard::run requires: a jump out of a broken
        // call skips destructors. Once the display is left, run() refuses at once, so
        // SDL_WaitEvent answers 0 without waiting, and a loop around it must check
        // DisplayGuard::left() or it spins. A refused call also leaves its output parameters
        // untouched and sets no new SDL_GetError() text.
        if (!DisplayGuard::run([&result, &call] { result = call(); })) return fallback();
        return result;
    }
}

}  // namespace

// The first call does the opening; an empty answer means SDL may be called.
std::string loadSDL() {
    return theLibrary().problem;
}

}  // namespace display

// A call that may speak to the display runs through the guard; one that does not, straight to SDL.
#define VANTOR_SDL_FORWARD(ret, name, params, args, speaks, fallback)     \
    extern "C" ret name params {                                          \
        const auto call = [&] { return display::functions().name args; }; \
        if (!(speaks)) return call();                                     \
        return display::guarded(call, [] { return fallback; });           \
    }
// The "speaks" column is evaluated inside each forwarder, so it can depend on the arguments:
// SDL_InitSubSystem(SDL_INIT_AUDIO) gives false and still reaches SDL after the display is lost,
// while adding SDL_INIT_VIDEO to the flags sends it through the guard, which then answers -1. The
// pointer is fetched only when the call is really made. A new SDL function needs just one row in
// the list; a wrong false there would let it meet a broken connection unguarded.
VANTOR_SDL_FUNCTIONS(VANTOR_SDL_FORWARD)
#undef VANTOR_SDL_FORWARD
