/*
 * Locates the program's data, cache and temporary folders and wraps POSIX file calls so that
 * failures come back as results rather than exceptions. A home override beats VANTOR_HOME, which
 * beats the XDG and TMPDIR variables; the folder functions only compute paths and create nothing.
 * writeAtomically is the central path: it writes a temporary file beside the target, flushes it,
 * renames it over the target and then flushes the folder.
 */
#include "foundation/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

namespace fnd::files {

namespace {

std::mutex gHomeMutex;
std::string gHomeOverride;
std::atomic<bool> gFailNextWrite{false};

std::string homeOverride() {
    std::lock_guard lock(gHomeMutex);
    // Returns a copy made under the lock, so a caller never reads the string while setHomeOverride
    // replaces it.
    return gHomeOverride;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The user's home for the XDG defaults; "/tmp" when neither HOME nor the password entry says.
std::string userHome() {
    std::string home = env("HOME");
    return home.empty() ? std::string("/tmp") : home;
}

// VANTOR_HOME (or the test override) when set, else empty.
std::string vantorHome() {
    std::string home = homeOverride();
    if (!home.empty()) return home;
    return env("VANTOR_HOME");
}

// Takes the error number as an argument because errno may change before the message is built;
// callers save it before any cleanup.
ErrorPtr posixError(int err, const std::string& what, const std::string& path) {
    Dictionary info;
    info.set(kLocalizedDescriptionKey, what + " " + path + ": " + std::strerror(err));
    info.set("NSFilePath", path);
    info.set("NSPOSIXErrorCode", err);
    return Error::make("NSPOSIXErrorDomain", err, std::move(info));
}

std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    // "a.txt" gives ".", "/a" gives "/" and "/x/y" gives "/x".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        // write may accept only part of the data, so the loop advances by what was taken. An
        // interrupted call wrote nothing and is simply repeated.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string randomSuffix() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    // The process id separates processes and the counter separates calls within one, even if the
    // random number repeats.
    return std::to_string(::getpid()) + "." + std::to_string(rd()) + "." + std::to_string(counter++);
}

}  // namespace

std::string dataFolder() {
    std::string home = vantorHome();
    if (!home.empty()) return join(home, "data");
    std::string xdg = env("XDG_DATA_HOME");
    if (xdg.empty()) xdg = join(userHome(), ".local/share");
    return join(xdg, "vantor");
}

std::string cachesFolder() {
    std::string home = vantorHome();
    if (!home.empty()) return join(home, "caches");
    std::string xdg = env("XDG_CACHE_HOME");
    if (xdg.empty()) xdg = join(userHome(), ".cache");
    return join(xdg, "vantor");
}

std::string tempFolder() {
    std::string home = vantorHome();
    if (!home.empty()) return join(home, "tmp");
    std::string tmp = env("TMPDIR");
    if (tmp.empty()) tmp = "/tmp";
    // The user id keeps users apart, since the default /tmp is shared between them.
    return join(tmp, "vantor-" + std::to_string(::getuid()));
}

void setHomeOverride(std::string home) {
    std::lock_guard lock(gHomeMutex);
    gHomeOverride = std::move(home);
}

std::string join(std::string_view a, std::string_view b) {
    // With one side empty the other is returned unchanged, so join("", "/a") stays "/a".
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    while (a.size() > 1 && a.back() == '/') a.remove_suffix(1);
    while (!b.empty() && b.front() == '/') b.remove_prefix(1);
    std::string out(a);
    // A lone "/" survives the trimming above and needs no second slash: join("/", "a") gives "/a",
    // and join("a/", "/b") gives "a/b".
    if (out.back() != '/') out += '/';
    out += b;
    return out;
}

Result<void> createDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) return posixError(ENOENT, "Cannot create folder", path);
    std::string current;
    std::size_t pos = 0;
    // Creates each prefix in turn. For "/a/b" the prefixes are "" (skipped), "/a" and "/a/b"; then
    // pos is 5, past the size of 4, and the loop ends.
    while (pos <= path.size()) {
        auto next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        current = path.substr(0, next);
        pos = next + 1;
        if (current.empty() || current == "/") continue;
        if (::mkdir(current.c_str(), static_cast<mode_t>(mode)) != 0) {
            // Saved first, because isDirectory below makes a system call that can overwrite errno.
            int err = errno;
            if (err == EEXIST) {
                // An existing folder is fine, even one another process has just made, but a file
                // of that name is an error.
                if (!isDirectory(current)) return posixError(ENOTDIR, "Cannot create folder", current);
                continue;
            }
            return posixError(err, "Cannot create folder", current);
        }
    }
    return success();
}

Result<void> writeAtomically(const std::string& path, std::string_view contents, unsigned mode) {
    const std::string folder = parentOf(path);
    if (!isDirectory(folder)) VANTOR_TRY(createDirectories(folder));
    std::string base =
        path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    // The temporary file sits in the target's own folder because rename cannot move a file across
    // file systems.
    const std::string temp = join(folder, "." + base + ".tmp." + randomSuffix());

    // O_EXCL refuses a name that already exists, so no other writer's temporary file is opened or
    // truncated.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return posixError(errno, "Cannot create", temp);
    // The creation mode is filtered by the umask; the caller asked for this one exactly (0600 secrets).
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || !writeAll(fd, contents) || ::fsync(fd) != 0) {
        // Kept before close and unlink, which may change errno.
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return posixError(err, "Cannot write", temp);
    }
    // close can still report a delayed write error. The descriptor is not closed again, since
    // Linux releases it even then.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return posixError(err, "Cannot write", temp);
    }
    // The exchange clears the flag as it reads it, so one request fails a single write.
    if (gFailNextWrite.exchange(false)) {
        // As a crash between writing and renaming would: the temporary file stays, the target is intact.
        return posixError(EIO, "Simulated failure writing", path);
    }
    // The rename swaps the file in one step: a reader opening the path finds the old contents or
    // the new, never a mixture. The fsync above must come first, or a crash could leave the new
    // name on unwritten data.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return posixError(err, "Cannot replace", path);
    }
    // Flushing the folder makes the rename itself last through a crash. Its failure is not
    // reported, as the new contents are already in place.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return success();
}

std::optional<std::string> readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Opening a folder read-only succeeds, so it has to be turned away here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    // The size is only a hint for the allocation; the loop reads until end of file, so a file that
    // reports size 0 or grows is still read. An empty file gives an empty string, not nullopt.
    if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

Result<void> removeRecursively(const std::string& path) {
    if (path.empty()) return success();
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    // A path that is already gone counts as removed.
    if (ec && ec != std::errc::no_such_file_or_directory)
        return posixError(ec.value(), "Cannot remove", path);
    return success();
}

bool exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link exists here, while isDirectory
    // follows links and accepts one that leads to a folder.
    return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void failNextAtomicWriteForTesting(bool fail) {
    // The request waits for the next writeAtomically that gets as far as the rename; passing false
    // withdraws it.
    gFailNextWrite.store(fail);
}

}  // namespace fnd::files
