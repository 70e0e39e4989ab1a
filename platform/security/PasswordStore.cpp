/*
 * Routes reads, writes and removes to the keyring store when there is one, else to the file store.
 * Both live in one shared object made on first use under the mutex; a call takes its own reference
 * to it and then works without that lock. Writes and removes check their arguments before they
 * touch a back end. Their return value tells what is known at once, and the callback tells what
 * the keyring settles later.
 */
#include "security/PasswordStore.h"

#include <cstdlib>

#include "foundation/Files.h"
#include "foundation/Log.h"
#include "security/detail/FileStore.h"
#include "security/detail/KeyringStore.h"

namespace sec {

using detail::storeError;

struct PasswordStore::Backends {
    Backends(std::function<std::string()> folder, const std::optional<KeyringOptions>& options)
        : file(std::move(folder)) {
        // The file store is declared first and so already built, which lets the keyring store be
        // given it here. Without options the pointer stays null, and the methods below test it to
        // pick the back end.
        if (options) keyring = std::make_unique<detail::KeyringStore>(*options, file);
    }
    detail::FileStore file;
    std::unique_ptr<detail::KeyringStore> keyring;  // goes first: it uses the file store
};

namespace {

std::string dataFolderStore() {
    return fnd::files::join(fnd::files::dataFolder(), "keychain");
}

// VANTOR_PASSWORD_STORE: "file", "keyring", or unset for the keyring where one answers.
std::optional<PasswordStore::KeyringOptions> chosenBackend() {
    const char* chosen = std::getenv("VANTOR_PASSWORD_STORE");
    const std::string choice = chosen ? chosen : "";
    // Nothing means files only; the other choices return options, with fileWhenUnavailable left
    // true unless the keyring was asked for by name.
    if (choice == "file") return std::nullopt;
    PasswordStore::KeyringOptions options;
    if (choice == "keyring") {
        options.fileWhenUnavailable = false;
    } else if (!choice.empty()) {
        VLOG_WARNING(
            "VANTOR_PASSWORD_STORE is neither \"keyring\" nor \"file\"; the keyring is used where one "
            "answers");
    }
    return options;
}

// The file store's outcome is the call's own: a callback hears it at once, as from a keyring that kept it.
fnd::Result<void> answeredAtOnce(fnd::Result<void> done, const PasswordStore::Stored& stored) {
    // A failed call skips the callback: its error is already the return value, so the caller does
    // not hear it twice.
    if (done && stored) stored(nullptr);
    return done;
}

}  // namespace

// The domain is compared too, since code 5 or 6 from another domain would mean something else; a
// null error gives false.
bool lastsForThisRunOnly(const fnd::ErrorPtr& error) {
    return error && error->domain() == kPasswordStoreErrorDomain &&
           (error->code() == PasswordStoreError::Locked || error->code() == PasswordStoreError::Unavailable);
}

PasswordStore& PasswordStore::shared() {
    static PasswordStore store;
    return store;
}

PasswordStore::PasswordStore() = default;

PasswordStore::PasswordStore(std::string folder)
    : folder_(folder), backends_(std::make_shared<Backends>([folder] { return folder; }, std::nullopt)) {}

PasswordStore::PasswordStore(std::string folder, KeyringOptions keyring)
    : folder_(folder),
      backends_(std::make_shared<Backends>([folder] { return folder; }, std::move(keyring))) {}

PasswordStore::~PasswordStore() = default;

// The returned copy keeps the back ends of a running call alive even when a reset swaps them
// meanwhile.
std::shared_ptr<PasswordStore::Backends> PasswordStore::backends() const {
    std::lock_guard lock(mutex_);
    if (!backends_) backends_ = std::make_shared<Backends>(dataFolderStore, chosenBackend());
    return backends_;
}

// The lock spans the whole swap, so a call that arrives meanwhile waits in backends() and then
// gets the new store.
void PasswordStore::resetSharedForTesting(std::optional<KeyringOptions> keyring) {
    PasswordStore& store = shared();
    std::lock_guard lock(store.mutex_);
    // The old store stores what it has queued and lets go of the bus before the new one connects.
    store.backends_.reset();
    store.backends_ = std::make_shared<Backends>(dataFolderStore, std::move(keyring));
    store.failWrites_ = false;
}

void PasswordStore::resetSharedAsAtStartForTesting() {
    resetSharedForTesting(chosenBackend());
}

PasswordStore::Backend PasswordStore::backend() const {
    auto b = backends();
    if (!b->keyring) return Backend::File;
    // Blocks until the first read is over; a state other than File is reported as Keyring.
    return b->keyring->waitUntilLoaded() == detail::KeyringStore::State::File ? Backend::File
                                                                              : Backend::Keyring;
}

void PasswordStore::whenReady(std::function<void()> ready) {
    auto b = backends();
    if (b->keyring) return b->keyring->whenLoaded(std::move(ready));
    // With no keyring there is nothing to load, so this runs on the calling thread before
    // whenReady() returns.
    ready();
}

std::string PasswordStore::pathForService(std::string_view service) const {
    return backends()->file.pathForService(service);
}

std::optional<std::string> PasswordStore::read(std::string_view service, std::string_view account) const {
    // An empty name gives the same answer as a missing item, whereas write() and remove() report
    // InvalidName.
    if (service.empty() || account.empty()) return std::nullopt;
    auto b = backends();
    return b->keyring ? b->keyring->read(service, account) : b->file.read(service, account);
}

fnd::Result<void> PasswordStore::write(std::string_view service, std::string_view account,
                                       std::string_view value, Stored stored) {
    // The checks come before backends(), so a call refused here neither creates the stores nor
    // runs the callback.
    if (failWrites_)
        return storeError(PasswordStoreError::WriteFailed, "Writing to the password store is switched off.");
    if (service.empty() || account.empty())
        return storeError(PasswordStoreError::InvalidName, "The service and the account must not be empty.");
    if (!detail::isUTF8(value))
        return storeError(PasswordStoreError::InvalidValue, "The value is not valid UTF-8 text.");
    auto b = backends();
    if (b->keyring) return b->keyring->write(service, account, value, std::move(stored));
    return answeredAtOnce(b->file.write(service, account, value), stored);
}

fnd::Result<void> PasswordStore::remove(std::string_view service, std::string_view account, Stored stored) {
    if (failWrites_)
        return storeError(PasswordStoreError::WriteFailed, "Writing to the password store is switched off.");
    if (service.empty() || account.empty())
        return storeError(PasswordStoreError::InvalidName, "The service and the account must not be empty.");
    auto b = backends();
    if (b->keyring) return b->keyring->remove(service, account, std::move(stored));
    return answeredAtOnce(b->file.remove(service, account), stored);
}

fnd::ErrorPtr PasswordStore::keyringRefusal() const {
    auto b = backends();
    // Null also covers the case without a keyring, so it does not prove that one is in use.
    return b->keyring ? b->keyring->refusal() : nullptr;
}

void PasswordStore::whenStored(std::function<void(fnd::ErrorPtr)> done) {
    auto b = backends();
    if (b->keyring) return b->keyring->whenStored(std::move(done));
    // A file write has its outcome when its call returns, so nothing is left to wait for or to
    // report.
    done(nullptr);
}

}  // namespace sec
