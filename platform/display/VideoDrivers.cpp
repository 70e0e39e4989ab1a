/*
 * Reads the environment afresh on each call to settle which SDL video drivers may be tried, and
 * words the failure when no display opens. The window's host asks before SDL's set-up which driver
 * to hint and which displays to prepare for, and afterwards whether the driver SDL took shows
 * nothing. The functions keep no state, so their answers agree only while the environment stays
 * unchanged between calls.
 */
#include "display/VideoDrivers.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace display {

namespace {

// A variable set to nothing reads the same as one not set.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A Wayland display named within XDG_RUNTIME_DIR while that names no folder: there is no socket to try.
bool waylandRuntimeDirMissing(const std::string& name) {
    // The name must not be empty, as its first character is read; a name that is itself an
    // absolute path needs no folder.
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    return name.front() != '/' && (runtime.empty() || runtime.front() != '/');
}

}  // namespace

std::string videoDriversAsked() {
    return environment("SDL_VIDEODRIVER");
}

bool showsNothing(std::string_view driver) {
    return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

bool askedForByName(std::string_view driver) {
    const std::string asked = environment("SDL_VIDEODRIVER");
    std::string_view names = asked;
    // For "x11,Wayland" the first pass compares "x11", the second "Wayland"; with no comma left,
    // the rest is the last name.
    while (!names.empty()) {
        const auto comma = names.find(',');
        std::string_view name = names.substr(0, comma);
        if (name.size() == driver.size() &&
            std::equal(name.begin(), name.end(), driver.begin(), [](char a, char b) {
                // The casts matter: tolower is undefined for a negative char.
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return true;
        if (comma == std::string_view::npos) break;
        names.remove_prefix(comma + 1);
    }
    return false;
}

std::optional<const char*> driverForTheDisplay() {
    const bool x = !environment("DISPLAY").empty(), wayland = !environment("WAYLAND_DISPLAY").empty();
    if (!x && !wayland) return std::nullopt;
    // A null pointer inside a filled optional, which the caller tells apart from the empty one
    // above.
    if (x && wayland) return nullptr;
    return x ? "x11" : "wayland";
}

std::string noDisplay(const std::string& asked) {
    const std::string x = environment("DISPLAY"), wayland = environment("WAYLAND_DISPLAY");
    bool tryX = !x.empty(), tryWayland = !wayland.empty();
    if (!asked.empty()) {
        tryX = askedForByName("x11");
        tryWayland = askedForByName("wayland");
        if (!tryX && !tryWayland) return "no display: SDL_VIDEODRIVER=" + asked + ": " + SDL_GetError();
    } else if (!tryX && !tryWayland) {
        // Trying both makes the text below name both variables as not set.
        tryX = tryWayland = true;
    }
    std::vector<std::string> named, unset, notes;
    if (tryX) {
        if (x.empty())
            unset.push_back("DISPLAY");
        else
            named.push_back("the X display \"" + x + "\"");
    }
    if (tryWayland) {
        if (wayland.empty()) {
            unset.push_back("WAYLAND_DISPLAY");
        } else {
            named.push_back("the Wayland display \"" + wayland + "\"");
            if (waylandRuntimeDirMissing(wayland)) notes.push_back("XDG_RUNTIME_DIR is not set");
        }
    }
    std::string why;
    if (named.empty()) {
        // At least one display is tried here, so with none named, unset has a first entry.
        why = unset.front() + " is not set" + (unset.size() > 1 ? " (nor " + unset.back() + ")" : "");
    } else {
        why = named.size() == 1 ? named.front() + " could not be opened"
                                : "neither " + named.front() + " nor " + named.back() + " could be opened";
        // With "x11,wayland" asked for and only DISPLAY=:0 set, the reason reads: the X display
        // ":0" could not be opened (WAYLAND_DISPLAY is not set).
        for (const auto& name : unset) notes.push_back(name + " is not set");
        for (std::size_t i = 0; i < notes.size(); ++i) why += (i == 0 ? " (" : ", ") + notes[i];
        if (!notes.empty()) why += ")";
    }
    return (asked.empty() ? "no display: " : "no display for SDL_VIDEODRIVER=" + asked + ": ") + why;
}

bool mayTryWayland(const std::string& asked) {
    // Asked for by name, Wayland counts even with WAYLAND_DISPLAY unset, whereas X below always
    // needs DISPLAY.
    return asked.empty() ? !environment("WAYLAND_DISPLAY").empty() : askedForByName("wayland");
}

bool mayTryX(const std::string& asked) {
    if (environment("DISPLAY").empty()) return false;
    return asked.empty() || askedForByName("x11");
}

}  // namespace display
