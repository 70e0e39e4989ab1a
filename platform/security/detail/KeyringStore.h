#pragma once
// The password store's keyring back end. A worker of its own connects to the Secret Service, reads
// every item of ours once (moving a file store into the keyring on the way) and then stores the
// writes and removes in the order they were made. read() answers from the memory it filled, so no
// keyring call waits on the caller's thread once that first read is done; write() and remove() change
// the memory at once and queue the keyring's part, whose outcome goes to the operation's own callback,
// or else to the next whenStored().

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/Result.h"
#include "security/PasswordStore.h"

namespace sec::detail {

class FileStore;
class SecretServiceConnection;

class KeyringStore {
  public:
    enum class State {
        Loading,
        Keyring,      // connected, every item read
        Locked,       // the keyring stayed locked: what is written lasts for this run only
        Unavailable,  // forced, but no keyring: the same, with an error for every write
        File,         // no Secret Service answered: the file store serves every call
    };

    // `file` is the store that is moved into the keyring, and that serves in its place when no Secret
    // Service answers and the options allow it. It outlives this store.
    KeyringStore(PasswordStore::KeyringOptions options, FileStore& file);
    // Stores what is queued, then stops the worker.
    ~KeyringStore();
    KeyringStore(const KeyringStore&) = delete;
    KeyringStore& operator=(const KeyringStore&) = delete;

    State waitUntilLoaded() const;
    // `loaded` runs on the main queue once the first read is done (at once when it is).
    void whenLoaded(std::function<void()> loaded);

    std::optional<std::string> read(std::string_view service, std::string_view account) const;
    // Names and values are checked by the caller. A keyring already known to refuse (Locked,
    // Unavailable) is the answer at once; memory still changes, for this run.
    fnd::Result<void> write(std::string_view service, std::string_view account, std::string_view value,
                            PasswordStore::Stored stored);
    fnd::Result<void> remove(std::string_view service, std::string_view account,
                             PasswordStore::Stored stored);
    void whenStored(std::function<void(fnd::ErrorPtr)> done);
    // Locked or Unavailable once the first read found the keyring so; nothing otherwise.
    fnd::ErrorPtr refusal() const;

  private:
    using Key = std::pair<std::string, std::string>;
    struct Operation {
        enum class Kind { Store, Clear, Report } kind;
        Key key;
        std::string value;
        std::function<void(fnd::ErrorPtr)> done;
    };

    void run();
    void load(SecretServiceConnection* keyring);
    bool migrate(SecretServiceConnection& keyring, const std::map<Key, std::string>& inKeyring);
    void keepFileItems();
    void finishLoading(State state);
    void perform(State state, SecretServiceConnection* keyring, Operation& operation);
    fnd::Result<void> queue(Operation operation, const std::optional<std::string>& cached);
    static fnd::ErrorPtr refusalIn(State state);
    // The worker's: an operation's outcome to its own callback, or kept for the next report.
    void answer(Operation& operation, fnd::ErrorPtr error);

    PasswordStore::KeyringOptions options_;
    FileStore& file_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    State state_ = State::Loading;
    // What read() answers; nothing for an item known to be absent.
    std::map<Key, std::optional<std::string>> cache_;
    std::deque<Operation> queue_;
    std::vector<std::function<void()>> whenLoaded_;
    bool stopping_ = false;

    // The worker's own: the first error of an operation without a callback of its own since the last
    // report, whether the file store is still there.
    fnd::ErrorPtr unreported_;
    bool fileRemains_ = false;

    std::thread worker_;
};

}  // namespace sec::detail
