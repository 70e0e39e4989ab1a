#pragma once
// The password store's file back end: one JSON file per service ("<folder>/<service>.json", an object
// of account -> value), mode 0600 in a folder of mode 0700, replaced atomically on every change.
// Protected by file permissions only. Thread-safe.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Result.h"

namespace sec::detail {

fnd::ErrorPtr storeError(int code, std::string description);
bool isUTF8(std::string_view text);

class FileStore {
  public:
    // `folder` is asked on every call (the data folder can move under a test).
    explicit FileStore(std::function<std::string()> folder) : folder_(std::move(folder)) {}

    std::optional<std::string> read(std::string_view service, std::string_view account) const;
    fnd::Result<void> write(std::string_view service, std::string_view account, std::string_view value);
    fnd::Result<void> remove(std::string_view service, std::string_view account);

    std::string folder() const { return folder_(); }
    std::string pathForService(std::string_view service) const;

    // Every item of every service file: service -> account -> value. A file that cannot be read is an
    // error (its items would be lost by whoever acts on the rest).
    using Items = std::map<std::string, std::map<std::string, std::string>, std::less<>>;
    fnd::Result<Items> readAll() const;
    // Removes the files of these services and then the folder, when empty.
    fnd::Result<void> removeServices(const Items& services);

  private:
    fnd::Result<void> update(std::string_view service, std::string_view account,
                             const std::optional<std::string_view>& value);

    std::function<std::string()> folder_;
    mutable std::mutex mutex_;
};

}  // namespace sec::detail
