/*
 * Reads and replaces whole files and creates private folders. A write goes to a neighbouring
 * temporary file that is renamed over the target once complete, so a reader finds the old content
 * or the new, not a mixture.
 */
#include "FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vantor::backend::fileio {

std::optional<std::string> read(const std::filesystem::path& path, size_t maxBytes) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    // The size is checked before opening, so an oversized file is never loaded.
    if (ec || size > maxBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return out.str();
}

bool writeAtomically(const std::filesystem::path& path, const std::string& data, mode_t mode,
                     std::string& error) {
    // Rename replaces a file atomically only within one file system, hence the same folder. The
    // name is fixed per target, so callers must not write one path concurrently.
    std::string tmp = path.string() + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        error = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    ::fchmod(fd, mode);  // the umask may have narrowed or an old file widened it
    size_t done = 0;
    while (done < data.size()) {
        // A write may take only part of the data, so done advances by what was accepted.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The message is built before the clean-up calls, which may change errno.
            error = "cannot write " + tmp + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += size_t(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        error = "cannot write " + tmp + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path.string() + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool ensurePrivateFolder(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return true;
    // Parents get default permissions; only the leaf is made with 0700, and a folder that already
    // exists keeps its mode.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace vantor::backend::fileio
