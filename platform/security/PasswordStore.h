#pragma once
// The keychain's place: secret strings by service and account.
//
// One JSON file per service ("<data folder>/keychain/<service>.json", an object of account -> value),
// mode 0600 in a folder of mode 0700, replaced atomically on every change. The secrets are protected
// by file permissions only, not encrypted. Values are never logged.
//
//   auto& store = sec::PasswordStore::shared();
//   if (auto written = store.write("vantorlumeno", "vantorLumenoDeviceToken", token); !written)
//       report(written.error());
//   std::optional<std::string> token = store.read("vantorlumeno", "vantorLumenoDeviceToken");
//
// Thread-safe.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Error.h"
#include "foundation/Result.h"

namespace sec {

inline constexpr const char* kPasswordStoreErrorDomain = "VantorPasswordStoreErrorDomain";

namespace PasswordStoreError {
inline constexpr int InvalidName = 1;   // an empty service or account
inline constexpr int InvalidValue = 2;  // not UTF-8
inline constexpr int WriteFailed = 3;
inline constexpr int ReadFailed = 4;  // the service's file exists but cannot be read
}  // namespace PasswordStoreError

class PasswordStore {
  public:
    // The process's store, in the keychain folder of fnd::files::dataFolder() (looked up on every
    // call, so a test's home override applies).
    static PasswordStore& shared();
    // A store in `folder` (tests, tools).
    explicit PasswordStore(std::string folder);

    // Nothing when the item does not exist; an empty string is a stored empty value.
    std::optional<std::string> read(std::string_view service, std::string_view account) const;
    fnd::Result<void> write(std::string_view service, std::string_view account, std::string_view value);
    // Removing an item that does not exist succeeds.
    fnd::Result<void> remove(std::string_view service, std::string_view account);

    // Tests: while on, write() and remove() fail without touching the files.
    void setFailWritesForTesting(bool fail) { failWrites_ = fail; }

    // The file that holds a service's items.
    std::string pathForService(std::string_view service) const;

  private:
    PasswordStore() = default;
    std::string folder() const;
    fnd::Result<void> update(std::string_view service, std::string_view account,
                             const std::optional<std::string_view>& value);

    std::optional<std::string> folder_;  // nothing: the data folder's "keychain"
    std::atomic<bool> failWrites_{false};
    mutable std::mutex mutex_;
};

}  // namespace sec
