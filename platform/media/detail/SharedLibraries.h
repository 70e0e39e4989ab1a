#pragma once
// Libraries opened at run time instead of listed by the program, so that what only some runs use (the
// player's decoders, the desktop window) is not loaded, relocated and bound at every start.

#include <cstddef>
#include <span>
#include <string>

namespace media::detail {

struct LibraryFunction {
    std::size_t library;  // index into the library names
    const char* name;
    void** address;  // filled only when every library and function is there
};

// Opens the libraries in order (each may need those before it) and resolves every function. Returns
// why not, naming the library or function missing; empty when all are there. They stay open.
std::string openLibraries(std::span<const std::string> names, std::span<const LibraryFunction> functions);

}  // namespace media::detail
