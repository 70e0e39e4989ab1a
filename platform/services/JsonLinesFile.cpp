/*
 * Joins a batch of lines into one buffer and appends it to a file whose path is worked out anew
 * for each call, rotating the file first when the batch would not fit. One mutex covers the size
 * check, rename, open and write, so concurrent appends through the same object cannot mix.
 * Failures come back as errors that carry errno.
 */
#include "services/JsonLinesFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/Files.h"

namespace svc {

namespace {

fnd::ErrorPtr posixError(int err, const std::string& what, const std::string& path) {
    fnd::Dictionary info;
    info.set(fnd::kLocalizedDescriptionKey, what + " " + path + ": " + std::strerror(err));
    info.set("NSFilePath", path);
    return fnd::Error::make("NSPOSIXErrorDomain", err, std::move(info));
}

}  // namespace

bool writeFully(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // After a short write the rest is sent: of 100 bytes with 60 taken, data moves on by 60
        // and 40 remain.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

JsonLinesFile::JsonLinesFile(std::string folderName, std::string fileName, std::size_t maxBytes)
    : folderName_(std::move(folderName)), fileName_(std::move(fileName)), maxBytes_(maxBytes) {}

std::string JsonLinesFile::path() const {
    return fnd::files::join(fnd::files::join(fnd::files::dataFolder(), folderName_), fileName_);
}

std::string JsonLinesFile::rotatedPath() const {
    return path() + ".1";
}

fnd::Result<void> JsonLinesFile::append(const std::vector<std::string>& lines) {
    if (lines.empty()) return fnd::success();
    std::string data;
    for (const auto& line : lines) {
        data += line;
        data += '\n';
    }

    std::lock_guard lock(mutex_);
    const std::string folder = fnd::files::join(fnd::files::dataFolder(), folderName_);
    VANTOR_TRY(fnd::files::createDirectories(folder, 0700));
    const std::string target = fnd::files::join(folder, fileName_);

    struct stat st {};
    // A batch is kept whole: with a limit of 1000, a 900-byte file takes 100 more bytes but
    // rotates for 101. An empty file is not rotated, so a batch above the limit is still written.
    if (::stat(target.c_str(), &st) == 0 && st.st_size > 0 &&
        static_cast<std::size_t>(st.st_size) + data.size() > maxBytes_) {
        const std::string rotated = target + ".1";
        if (std::rename(target.c_str(), rotated.c_str()) != 0)
            return posixError(errno, "cannot rotate", target);
    }

    int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return posixError(errno, "cannot open", target);
    bool written = writeFully(fd, data.data(), data.size());
    // Saved before close, which may set errno itself.
    int err = errno;
    ::close(fd);
    if (!written) return posixError(err, "cannot write", target);
    return fnd::success();
}

}  // namespace svc
