#pragma once
// FFmpeg's libraries are opened when the first player item needs them, not at launch: the program does
// not list them, so a run that plays nothing never loads them and the hundred libraries they bring.
// MediaLibraries.cpp defines the functions the engine calls, each forwarding to the library's own.

#include <string>
#include <vector>

#include "foundation/Error.h"

namespace media::detail {

// Opens the libraries once and resolves every function the engine calls. Empty when they are in, else
// why not (the same answer on every call). Any thread; an engine is made only once this said yes.
fnd::ErrorPtr loadMediaLibraries();

// Whether they are already in, without waiting for a load under way.
bool mediaLibrariesReady();

// While alive, loadMediaLibraries() answers for these library names instead: a system without them.
class MediaLibrariesForTesting {
  public:
    explicit MediaLibrariesForTesting(std::vector<std::string> names);
    ~MediaLibrariesForTesting();
    MediaLibrariesForTesting(const MediaLibrariesForTesting&) = delete;
    MediaLibrariesForTesting& operator=(const MediaLibrariesForTesting&) = delete;
};

}  // namespace media::detail
