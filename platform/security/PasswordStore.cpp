#include "security/PasswordStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "foundation/Files.h"
#include "foundation/Log.h"

namespace sec {

namespace {

using Json = nlohmann::json;

fnd::ErrorPtr storeError(int code, std::string description) {
    return fnd::Error::make(kPasswordStoreErrorDomain, code, std::move(description));
}

// Service names become file names: letters, digits, "-" and "_" as they are, everything else
// percent-encoded, so no name can leave the folder or hide as a dot file.
std::string encodedFileName(std::string_view service) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : service) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out + ".json";
}

enum class LoadState { Loaded, Missing, Unreadable, Damaged };

struct Loaded {
    LoadState state;
    Json items = Json::object();
};

Loaded load(const std::string& path) {
    if (!fnd::files::exists(path)) return {LoadState::Missing};
    std::optional<std::string> contents = fnd::files::readFile(path);
    if (!contents) return {LoadState::Unreadable};
    Json parsed = Json::parse(*contents, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return {LoadState::Damaged};
    return {LoadState::Loaded, std::move(parsed)};
}

}  // namespace

PasswordStore& PasswordStore::shared() {
    static PasswordStore store;
    return store;
}

PasswordStore::PasswordStore(std::string folder) : folder_(std::move(folder)) {}

std::string PasswordStore::folder() const {
    return folder_ ? *folder_ : fnd::files::join(fnd::files::dataFolder(), "keychain");
}

std::string PasswordStore::pathForService(std::string_view service) const {
    return fnd::files::join(folder(), encodedFileName(service));
}

std::optional<std::string> PasswordStore::read(std::string_view service, std::string_view account) const {
    if (service.empty() || account.empty()) return std::nullopt;
    const std::string path = pathForService(service);
    std::lock_guard lock(mutex_);
    Loaded loaded = load(path);
    if (loaded.state == LoadState::Unreadable || loaded.state == LoadState::Damaged) {
        VLOG_ERROR("password store file cannot be read: ", path);
        return std::nullopt;
    }
    auto it = loaded.items.find(std::string(account));
    if (it == loaded.items.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

fnd::Result<void> PasswordStore::write(std::string_view service, std::string_view account,
                                       std::string_view value) {
    if (failWrites_)
        return storeError(PasswordStoreError::WriteFailed, "Writing to the password store is switched off.");
    return update(service, account, value);
}

fnd::Result<void> PasswordStore::remove(std::string_view service, std::string_view account) {
    if (failWrites_)
        return storeError(PasswordStoreError::WriteFailed, "Writing to the password store is switched off.");
    return update(service, account, std::nullopt);
}

fnd::Result<void> PasswordStore::update(std::string_view service, std::string_view account,
                                        const std::optional<std::string_view>& value) {
    if (service.empty() || account.empty())
        return storeError(PasswordStoreError::InvalidName, "The service and the account must not be empty.");
    const std::string dir = folder();
    const std::string path = pathForService(service);

    std::lock_guard lock(mutex_);
    Loaded loaded = load(path);
    switch (loaded.state) {
        case LoadState::Unreadable:
            // Replacing a file we could not read would lose its other items.
            VLOG_ERROR("password store file cannot be read: ", path);
            return storeError(PasswordStoreError::ReadFailed, "The password store cannot be read.");
        case LoadState::Damaged:
            VLOG_ERROR("password store file is damaged and is replaced: ", path);
            break;
        case LoadState::Missing:
            if (!value) return fnd::success();
            break;
        case LoadState::Loaded:
            break;
    }

    Json& items = loaded.items;
    if (value) {
        items[std::string(account)] = std::string(*value);
    } else if (items.erase(std::string(account)) == 0 && loaded.state == LoadState::Loaded) {
        return fnd::success();
    }

    if (items.empty()) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            VLOG_ERROR("password store file cannot be removed: ", path, ": ", std::strerror(errno));
            return storeError(PasswordStoreError::WriteFailed, "The password store cannot be written.");
        }
        return fnd::success();
    }

    std::string contents;
    try {
        contents = items.dump();
    } catch (const Json::exception&) {
        return storeError(PasswordStoreError::InvalidValue, "The value is not valid UTF-8 text.");
    }
    if (auto created = fnd::files::createDirectories(dir, 0700); !created) {
        VLOG_ERROR("password store folder cannot be created: ", dir);
        return created;
    }
    // A folder made earlier by someone else keeps its mode otherwise.
    ::chmod(dir.c_str(), 0700);
    if (auto written = fnd::files::writeAtomically(path, contents, 0600); !written) {
        VLOG_ERROR("password store item ", account, " of ", service,
                   " cannot be written: ", written.error()->description());
        return written;
    }
    return fnd::success();
}

}  // namespace sec
