#pragma once
// The keychain's place: secret strings by service and account.
//
// Two back ends behind one interface. Where a Secret Service answers on the session bus (GNOME
// Keyring, KWallet, KeePassXC), the items live in the desktop's keyring: encrypted at rest, in the
// default collection, labelled for a person ("Vantor: device token") and found by the attributes
// "service" and "account". A file store found there is moved into the keyring (its files go once every
// item reads back). Otherwise one JSON file per service ("<data folder>/keychain/<service>.json", an
// object of account -> value), mode 0600 in a folder of mode 0700, replaced atomically on every
// change, protected by file permissions only; the log says so once. VANTOR_PASSWORD_STORE=keyring or
// =file chooses one; a keyring asked for and missing is an error, never a quiet fall back to the file.
//
// The keyring is read once, on a worker, when the store is first used; reads answer from memory after
// that, and writes and removes change that memory at once while the worker stores them in order. Their
// keyring outcome (a keyring that stayed locked, say) goes to the operation's own `stored` callback; an
// item it refused lasts for this run only. A keyring known to refuse already (locked, or asked for and
// missing) is the call's own error at once, and memory still changes for the run. Values are never
// logged.
//
//   auto& store = sec::PasswordStore::shared();
//   auto written = store.write("vantorlumeno", "vantorLumenoDeviceToken", token, [](fnd::ErrorPtr notKept) {
//       if (notKept) sayItLastsForThisRunOnly(notKept);
//   });
//   if (!written && sec::lastsForThisRunOnly(written.error())) sayItLastsForThisRunOnly(written.error());
//   else if (!written) report(written.error());
//   std::optional<std::string> token = store.read("vantorlumeno", "vantorLumenoDeviceToken");
//
// Thread-safe.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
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
inline constexpr int ReadFailed = 4;   // the service's file exists but cannot be read
inline constexpr int Locked = 5;       // the keyring is locked and was not unlocked
inline constexpr int Unavailable = 6;  // no keyring answers
}  // namespace PasswordStoreError

// A Locked or Unavailable error: the value was not stored, but lasts in memory for this run.
bool lastsForThisRunOnly(const fnd::ErrorPtr& error);

class PasswordStore {
  public:
    // The keyring's outcome of one write or remove (nothing: kept).
    using Stored = std::function<void(fnd::ErrorPtr)>;

    enum class Backend { File, Keyring };

    // The keyring is the Secret Service on the session bus of the environment (DBUS_SESSION_BUS_ADDRESS,
    // else the user's bus socket; none is launched). One bus for every store of the process.
    struct KeyringOptions {
        // When no Secret Service answers: the file store (said once in the log), else errors.
        bool fileWhenUnavailable = true;
        // Tests: called on the worker after each item moved from the file store into the keyring.
        std::function<void(std::size_t moved)> afterMovedItemForTesting;
        // Tests: called on the worker before it looks for the keyring (calls meanwhile are queued).
        std::function<void()> beforeConnectingForTesting;
    };

    // The process's store, its back end chosen by VANTOR_PASSWORD_STORE when first used; its file
    // store is the keychain folder of fnd::files::dataFolder() (looked up on every call, so a test's
    // home override applies).
    static PasswordStore& shared();
    // A file store in `folder` (tests, tools).
    explicit PasswordStore(std::string folder);
    // A keyring store; `folder` holds the file store that moves into it, or serves in its place.
    PasswordStore(std::string folder, KeyringOptions keyring);
    // Stores what is queued first.
    ~PasswordStore();
    PasswordStore(const PasswordStore&) = delete;
    PasswordStore& operator=(const PasswordStore&) = delete;

    // Starts the keyring's first read on the worker (any call does; this one does nothing else).
    void prepare() const { (void)backends(); }
    // Waits for the keyring's first read.
    Backend backend() const;
    // `ready` runs on the main queue once reads answer from memory without waiting (at once when they
    // do already). The start-up waits for it instead of blocking in its first read.
    void whenReady(std::function<void()> ready);

    // Nothing when the item does not exist; an empty string is a stored empty value.
    std::optional<std::string> read(std::string_view service, std::string_view account) const;
    // `stored` runs on the main queue with this operation's keyring outcome once it is stored (at once
    // on the file store); only when the call itself succeeded, whose error is the outcome otherwise.
    fnd::Result<void> write(std::string_view service, std::string_view account, std::string_view value,
                            Stored stored = {});
    // Removing an item that does not exist succeeds.
    fnd::Result<void> remove(std::string_view service, std::string_view account, Stored stored = {});
    // `done` runs on the main queue once every write and remove made before is stored, with the first
    // error of those without a `stored` callback of their own since the last report (nothing stored
    // then outlives this run); at once on the file store.
    void whenStored(std::function<void(fnd::ErrorPtr)> done);
    // Locked or Unavailable once the keyring's first read found it so (what is written lasts for this
    // run only, and nothing stored could be read); nothing while it serves, is still read, or on files.
    fnd::ErrorPtr keyringRefusal() const;

    // Tests: while on, write() and remove() fail without touching the store.
    void setFailWritesForTesting(bool fail) { failWrites_ = fail; }
    // Tests: the shared store starts again, on the file store, or on the keyring given; or as at the
    // program's start, VANTOR_PASSWORD_STORE choosing.
    static void resetSharedForTesting(std::optional<KeyringOptions> keyring = std::nullopt);
    static void resetSharedAsAtStartForTesting();

    // The file that holds (or held, before it moved into the keyring) a service's items.
    std::string pathForService(std::string_view service) const;

  private:
    struct Backends;
    PasswordStore();
    std::shared_ptr<Backends> backends() const;

    std::optional<std::string> folder_;  // nothing: the data folder's "keychain"
    std::atomic<bool> failWrites_{false};
    mutable std::mutex mutex_;
    mutable std::shared_ptr<Backends> backends_;  // made when first used
};

}  // namespace sec
