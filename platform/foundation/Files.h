#pragma once
// The program's folders and file helpers. Folders come from VANTOR_HOME, else the XDG variables:
//   data:   $VANTOR_HOME/data   or $XDG_DATA_HOME/vantor  (~/.local/share/vantor)
//   caches: $VANTOR_HOME/caches or $XDG_CACHE_HOME/vantor (~/.cache/vantor)
//   temp:   $VANTOR_HOME/tmp    or $TMPDIR/vantor-<uid>

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Result.h"

namespace fnd::files {

std::string dataFolder();  // the application-support folder
std::string cachesFolder();
std::string tempFolder();
// Tests: roots every folder under `home` (as VANTOR_HOME would); empty restores the environment's.
void setHomeOverride(std::string home);

// Joins path components with one "/".
std::string join(std::string_view a, std::string_view b);

// Creates the folder and its intermediates with `mode` (existing folders are left as they are).
Result<void> createDirectories(const std::string& path, unsigned mode = 0755);
// Writes a temporary file beside the target, fsyncs it, renames it over the target and fsyncs the
// folder: a reader sees the old contents or the new, never a damaged file.
Result<void> writeAtomically(const std::string& path, std::string_view contents, unsigned mode = 0644);
std::optional<std::string> readFile(const std::string& path);
// Removes a file or a folder with everything in it; a missing path is not an error.
Result<void> removeRecursively(const std::string& path);
bool exists(const std::string& path);
bool isDirectory(const std::string& path);

// Tests: makes writeAtomically fail after writing the temporary file (as a crash would), once armed.
void failNextAtomicWriteForTesting(bool fail);

}  // namespace fnd::files
