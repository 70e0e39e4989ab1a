#pragma once
// An append-only file of JSON lines under the data folder, bounded in size: when the next write would
// pass the limit, the file is renamed to "<name>.1" (replacing the older one) and a new file begins, so
// the pair never holds much more than twice the limit. Files are private to the user (0600).
//
//   svc::JsonLinesFile file("analytics", "hits.jsonl", 1 << 20);
//   file.append({line1, line2});  // each line is one JSON object, without the newline
//
// The path is resolved at every write, so a test that points VANTOR_HOME elsewhere gets its own file.
// Thread-safe.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Result.h"

namespace svc {

class JsonLinesFile {
  public:
    JsonLinesFile(std::string folderName, std::string fileName, std::size_t maxBytes);

    // <data folder>/<folderName>/<fileName>, and the previous file after a rotation.
    std::string path() const;
    std::string rotatedPath() const;
    std::size_t maxBytes() const { return maxBytes_; }

    // Appends each line followed by "\n" in one write; rotates first when the file would pass the limit.
    fnd::Result<void> append(const std::vector<std::string>& lines);

  private:
    std::string folderName_;
    std::string fileName_;
    std::size_t maxBytes_;
    std::mutex mutex_;
};

// Appends all of `data` to an open descriptor, retrying short writes and EINTR. Async-signal-safe.
bool writeFully(int fd, const char* data, std::size_t size);

}  // namespace svc
