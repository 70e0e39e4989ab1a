#include "security/detail/KeyringStore.h"

#include <cctype>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "security/detail/FileStore.h"
#include "security/detail/SecretServiceConnection.h"

namespace sec::detail {

namespace {

// What a person reads in their password manager: "Vantor: device token" for the account
// "vantorLumenoDeviceToken" of the service "vantorlumeno" (the service's name at the front of the
// account is left out, and its words are split where a capital starts one).
std::string labelFor(std::string_view service, std::string_view account) {
    std::string_view rest = account;
    if (rest.size() > service.size()) {
        bool same = true;
        for (std::size_t i = 0; i < service.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(rest[i])) ==
                   std::tolower(static_cast<unsigned char>(service[i]));
        if (same) rest.remove_prefix(service.size());
    }
    std::string words;
    for (char c : rest) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isupper(u)) {
            if (!words.empty() && words.back() != ' ') words += ' ';
            words += static_cast<char>(std::tolower(u));
        } else {
            words += c;
        }
    }
    return "Vantor: " + words;
}

}  // namespace

KeyringStore::KeyringStore(PasswordStore::KeyringOptions options, FileStore& file)
    : options_(std::move(options)), file_(file), worker_([this] { run(); }) {}

KeyringStore::~KeyringStore() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

KeyringStore::State KeyringStore::waitUntilLoaded() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return state_ != State::Loading; });
    return state_;
}

void KeyringStore::whenLoaded(std::function<void()> loaded) {
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Loading) {
            whenLoaded_.push_back(std::move(loaded));
            return;
        }
    }
    loaded();
}

std::optional<std::string> KeyringStore::read(std::string_view service, std::string_view account) const {
    const Key key{std::string(service), std::string(account)};
    std::unique_lock lock(mutex_);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    changed_.wait(lock, [this] { return state_ != State::Loading; });
    if (state_ == State::File) {
        lock.unlock();
        return file_.read(service, account);
    }
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    return std::nullopt;
}

fnd::Result<void> KeyringStore::write(std::string_view service, std::string_view account,
                                      std::string_view value, PasswordStore::Stored stored) {
    return queue({Operation::Kind::Store,
                  {std::string(service), std::string(account)},
                  std::string(value),
                  std::move(stored)},
                 std::string(value));
}

fnd::Result<void> KeyringStore::remove(std::string_view service, std::string_view account,
                                       PasswordStore::Stored stored) {
    return queue(
        {Operation::Kind::Clear, {std::string(service), std::string(account)}, {}, std::move(stored)},
        std::nullopt);
}

fnd::ErrorPtr KeyringStore::refusalIn(State state) {
    switch (state) {
        case State::Locked:
            return storeError(PasswordStoreError::Locked, "The keyring is locked and was not unlocked.");
        case State::Unavailable:
            return storeError(PasswordStoreError::Unavailable, "No keyring answers.");
        default:
            return nullptr;
    }
}

fnd::ErrorPtr KeyringStore::refusal() const {
    std::lock_guard lock(mutex_);
    return refusalIn(state_);
}

void KeyringStore::whenStored(std::function<void(fnd::ErrorPtr)> done) {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::File) {
            queue_.push_back({Operation::Kind::Report, {}, {}, std::move(done)});
            changed_.notify_all();
            return;
        }
    }
    done(nullptr);
}

fnd::Result<void> KeyringStore::queue(Operation operation, const std::optional<std::string>& cached) {
    std::unique_lock lock(mutex_);
    if (state_ == State::File) {
        lock.unlock();
        auto done = operation.kind == Operation::Kind::Store
                        ? file_.write(operation.key.first, operation.key.second, operation.value)
                        : file_.remove(operation.key.first, operation.key.second);
        if (done && operation.done) operation.done(nullptr);
        return done;
    }
    cache_[operation.key] = cached;
    // Refused already: the caller hears it now, and the worker still logs it (and clears a remove
    // from a file store that stays).
    fnd::ErrorPtr refused = refusalIn(state_);
    if (refused) operation.done = nullptr;
    queue_.push_back(std::move(operation));
    changed_.notify_all();
    if (refused) return refused;
    return fnd::success();
}

void KeyringStore::run() {
    if (options_.beforeConnectingForTesting) options_.beforeConnectingForTesting();
    auto connected = SecretServiceConnection::connect();
    if (connected) {
        load(connected->get());
    } else if (options_.fileWhenUnavailable) {
        VLOG_WARNING("No keyring answers (", connected.error()->localizedDescription(),
                     "): secrets are kept in files under ", file_.folder(),
                     ", protected by file permissions only");
        finishLoading(State::File);
    } else {
        VLOG_ERROR("The keyring was asked for, but none answers (", connected.error()->localizedDescription(),
                   "): secrets are kept for this run only");
        keepFileItems();
        finishLoading(State::Unavailable);
    }
    SecretServiceConnection* keyring = connected ? connected->get() : nullptr;

    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        Operation operation = std::move(queue_.front());
        queue_.pop_front();
        const State state = state_;
        lock.unlock();
        perform(state, keyring, operation);
        lock.lock();
    }
}

void KeyringStore::perform(State state, SecretServiceConnection* keyring, Operation& operation) {
    const auto& [service, account] = operation.key;
    // Once the keyring stayed locked (or none answered), nothing more is asked of it in this run.
    const fnd::ErrorPtr refused = refusalIn(state);
    fnd::Result<void> done;
    switch (operation.kind) {
        case Operation::Kind::Report:
            answer(operation, std::exchange(unreported_, {}));
            return;
        case Operation::Kind::Store:
            done = refused ? refused
                           : keyring->store(service, account, operation.value, labelFor(service, account));
            break;
        case Operation::Kind::Clear:
            done = refused ? refused : keyring->clear(service, account);
            // An item the file store still holds would come back with the next start's move.
            if (fileRemains_) (void)file_.remove(service, account);
            break;
    }
    if (done) return answer(operation, nullptr);
    if (operation.kind == Operation::Kind::Store)
        VLOG_ERROR("The keyring did not keep item ", account, " of ", service,
                   " (it lasts for this run only): ", done.error()->localizedDescription());
    else
        VLOG_ERROR("The keyring did not remove item ", account, " of ", service,
                   " (it is gone for this run only): ", done.error()->localizedDescription());
    answer(operation, done.error());
    if (done.error()->code() == PasswordStoreError::Locked) {
        // Asked once: the user is not asked to unlock again for each item.
        std::lock_guard lock(mutex_);
        if (state_ == State::Keyring) state_ = State::Locked;
    }
}

void KeyringStore::answer(Operation& operation, fnd::ErrorPtr error) {
    if (!operation.done) {
        if (!unreported_) unreported_ = std::move(error);
        return;
    }
    fnd::dispatchMain([done = std::move(operation.done), error = std::move(error)] { done(error); });
}

void KeyringStore::load(SecretServiceConnection* keyring) {
    auto loaded = keyring->loadAll();
    if (!loaded) {
        VLOG_ERROR("The keyring cannot be read (", loaded.error()->localizedDescription(),
                   "): secrets are kept for this run only");
        keepFileItems();
        finishLoading(loaded.error()->code() == PasswordStoreError::Locked ? State::Locked
                                                                           : State::Unavailable);
        return;
    }
    std::map<Key, std::string> inKeyring;
    for (auto& item : *loaded) inKeyring[{item.service, item.account}] = std::move(item.value);
    const bool locked = !migrate(*keyring, inKeyring);
    {
        // What was written or removed meanwhile is newer than what was read.
        std::lock_guard lock(mutex_);
        for (auto& [key, value] : inKeyring) cache_.emplace(key, std::move(value));
    }
    finishLoading(locked ? State::Locked : State::Keyring);
}

// The file store's items move into the keyring; its files go only once every item was stored and read
// back. An item the keyring already holds is newer (a move that stopped half-way, then a write) and stays.
// Answers false when the keyring turned out locked.
bool KeyringStore::migrate(SecretServiceConnection& keyring, const std::map<Key, std::string>& inKeyring) {
    auto items = file_.readAll();
    if (!items) {
        fileRemains_ = true;
        VLOG_ERROR("The password store file cannot be moved into the keyring: ",
                   items.error()->localizedDescription());
        return true;
    }
    if (items->empty()) return true;
    std::size_t moved = 0;
    fnd::ErrorPtr failed;
    for (const auto& [service, accounts] : *items) {
        for (const auto& [account, value] : accounts) {
            if (failed || inKeyring.count({service, account})) continue;
            if (auto stored = keyring.store(service, account, value, labelFor(service, account)); !stored) {
                failed = stored.error();
                continue;
            }
            auto readBack = keyring.lookup(service, account);
            if (!readBack || *readBack != std::optional<std::string>(value)) {
                failed = readBack ? storeError(PasswordStoreError::ReadFailed,
                                               "The stored item reads back differently.")
                                  : readBack.error();
                continue;
            }
            ++moved;
            if (options_.afterMovedItemForTesting) options_.afterMovedItemForTesting(moved);
        }
    }
    // Until the files go, their items are served from memory too (the keyring's own win).
    {
        std::lock_guard lock(mutex_);
        for (const auto& [service, accounts] : *items)
            for (const auto& [account, value] : accounts)
                if (!inKeyring.count({service, account})) cache_.emplace(Key{service, account}, value);
    }
    if (failed) {
        fileRemains_ = true;
        VLOG_ERROR("Moving the password store file into the keyring stopped after ", moved,
                   " items; the file stays: ", failed->localizedDescription());
        return failed->code() != PasswordStoreError::Locked;
    }
    if (auto removed = file_.removeServices(*items); !removed) {
        fileRemains_ = true;
        return true;
    }
    VLOG_INFO("The password store file moved into the keyring (", moved, " items)");
    return true;
}

// Without a keyring to move it into, a file store stays as it is for a later start, and its items are
// read from memory meanwhile (nothing new is written to it).
void KeyringStore::keepFileItems() {
    fileRemains_ = true;
    auto items = file_.readAll();
    if (!items) return;
    std::lock_guard lock(mutex_);
    for (const auto& [service, accounts] : *items)
        for (const auto& [account, value] : accounts) cache_.emplace(Key{service, account}, value);
}

void KeyringStore::finishLoading(State state) {
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(mutex_);
        if (state == State::File) {
            // What was written while the worker looked for a keyring goes to the file store, in order,
            // before any call reaches it directly; from then on it alone answers.
            // Their outcomes go to their waiters as the keyring's would.
            for (auto& operation : queue_) {
                const auto& [service, account] = operation.key;
                if (operation.kind == Operation::Kind::Report) {
                    answer(operation, std::exchange(unreported_, {}));
                    continue;
                }
                auto done = operation.kind == Operation::Kind::Store
                                ? file_.write(service, account, operation.value)
                                : file_.remove(service, account);
                answer(operation, done ? nullptr : done.error());
            }
            queue_.clear();
            cache_.clear();
        }
        state_ = state;
        waiting = std::move(whenLoaded_);
        whenLoaded_.clear();
    }
    changed_.notify_all();
    for (auto& loaded : waiting) fnd::dispatchMain(std::move(loaded));
}

}  // namespace sec::detail
