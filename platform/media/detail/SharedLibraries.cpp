/*
 * Opens the named libraries, looks up the requested functions among the handles, and hands out the
 * addresses in a last pass once none is missing.
 */
#include "media/detail/SharedLibraries.h"

#include <dlfcn.h>

#include <vector>

namespace media::detail {

std::string openLibraries(std::span<const std::string> names, std::span<const LibraryFunction> functions) {
    std::vector<void*> handles;
    for (const auto& name : names) {
        void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            return name + " could not be loaded" + (why ? std::string(": ") + why : std::string());
        }
        handles.push_back(handle);
    }
    std::vector<void*> found;
    for (const auto& f : functions) {
        // An index past the opened handles counts as a missing function: with two libraries, index
        // 2 gives null without reaching dlsym.
        void* address = f.library < handles.size() ? dlsym(handles[f.library], f.name) : nullptr;
        if (!address) {
            return std::string(f.name) + " is missing from " +
                   (f.library < names.size() ? names[f.library] : std::string("the libraries"));
        }
        found.push_back(address);
    }
    // Written only here, so a failed call leaves the caller's pointers as they were.
    for (std::size_t i = 0; i < functions.size(); ++i) *functions[i].address = found[i];
    return {};
}

}  // namespace media::detail
