#pragma once

#include <sys/types.h>
#include <filesystem>
#include <optional>
#include <string>

namespace vantor::backend::fileio {

// Reads a whole file of at most maxBytes; nullopt when it is missing, unreadable or too large.
std::optional<std::string> read(const std::filesystem::path& path, size_t maxBytes = 16 << 20);
// Writes through a temporary file in the same folder, fsync and rename, with the given mode.
bool writeAtomically(const std::filesystem::path& path, const std::string& data, mode_t mode,
                     std::string& error);
// Creates the folder (and parents) when missing, with mode 0700 for a new leaf folder.
bool ensurePrivateFolder(const std::filesystem::path& path, std::string& error);

}  // namespace vantor::backend::fileio
