/*
 * Keeps text values by service and account in JSON files, and turns service names into file names
 * and back. Changes go through update(), which loads the service's file, edits the object in
 * memory, then rewrites the file or unlinks it once nothing is left. Lookups and changes hold
 * mutex_ across their file access, so threads sharing one store see a file either before or after
 * a change. load() sorts its outcome into four states, and callers differ in what they accept: a
 * damaged file gives a reader nothing or an error, while update() starts over from an empty
 * object.
 */
#include "security/detail/FileStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "foundation/Files.h"
#include "foundation/Log.h"
#include "security/PasswordStore.h"

namespace sec::detail {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kSuffix = ".json";

// Service names become file names: letters, digits, "-" and "_" as they are, everything else
// percent-encoded, so no name can leave the folder or hide as a dot file.
std::string encodedFileName(std::string_view service) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char would make c >> 4 index outside the hex table. "/" is 0x2F
    // and becomes "%2F".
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
    return out + std::string(kSuffix);
}

// The service a file name of encodedFileName() stands for; nothing for any other name.
std::optional<std::string> decodedService(std::string_view fileName) {
    // A name that is only the suffix carries no service, so it is refused too.
    if (!fileName.ends_with(kSuffix) || fileName.size() == kSuffix.size()) return std::nullopt;
    fileName.remove_suffix(kSuffix.size());
    std::string out;
    for (std::size_t i = 0; i < fileName.size(); ++i) {
        if (fileName[i] != '%') {
            out += fileName[i];
            continue;
        }
        // Both digits must be there: "%2F" has size 3 and passes at i = 0 (2 < 3), "%2" has size 2
        // and is refused.
        if (i + 2 >= fileName.size()) return std::nullopt;
        unsigned value = 0;
        for (char c : fileName.substr(i + 1, 2)) {
            // The first digit ends up in the high half: for "2F", 2 becomes 32, and 32 | 15 is 47,
            // the code of "/".
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= unsigned(c - '0');
            else if (c >= 'A' && c <= 'F')
                value |= unsigned(c - 'A' + 10);
            else
                return std::nullopt;
        }
        out += static_cast<char>(value);
        i += 2;
    }
    // Encoding again keeps the mapping one to one. "%41.json" decodes to "A", whose own file is
    // "A.json", so it is refused; otherwise two files could claim one service, and
    // removeServices() would unlink a different path from the one read.
    if (encodedFileName(out) != std::string(fileName) + std::string(kSuffix)) return std::nullopt;
    return out;
}

// Unreadable means the file exists but gave no contents; Damaged means it was read but holds no
// JSON object. update() refuses the first and replaces the second.
enum class LoadState { Loaded, Missing, Unreadable, Damaged };

struct Loaded {
    LoadState state;
    // An empty object rather than null, so callers can search it or erase from it in any state;
    // erasing a key from a null Json throws.
    Json items = Json::object();
};

// Takes no lock itself; the callers hold mutex_.
Loaded load(const std::string& path) {
    if (!fnd::files::exists(path)) return {LoadState::Missing};
    std::optional<std::string> contents = fnd::files::readFile(path);
    if (!contents) return {LoadState::Unreadable};
    // With exceptions off, a syntax error comes back as a discarded value, an empty file included.
    Json parsed = Json::parse(*contents, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return {LoadState::Damaged};
    return {LoadState::Loaded, std::move(parsed)};
}

}  // namespace

fnd::ErrorPtr storeError(int code, std::string description) {
    return fnd::Error::make(kPasswordStoreErrorDomain, code, std::move(description));
}

// dump() throws on invalid UTF-8, so this applies the same test that update() meets when it
// serializes.
bool isUTF8(std::string_view text) {
    try {
        (void)Json(std::string(text)).dump();
        return true;
    } catch (const Json::exception&) {
        return false;
    }
}

std::string FileStore::pathForService(std::string_view service) const {
    return fnd::files::join(folder(), encodedFileName(service));
}

// A missing file, an absent account and a value that is not a string all give nothing, without a
// log line; only unreadable or damaged files are logged.
std::optional<std::string> FileStore::read(std::string_view service, std::string_view account) const {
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

fnd::Result<void> FileStore::write(std::string_view service, std::string_view account,
                                   std::string_view value) {
    return update(service, account, value);
}

fnd::Result<void> FileStore::remove(std::string_view service, std::string_view account) {
    // No value means erase; an empty string passed to write() is still stored as an item.
    return update(service, account, std::nullopt);
}

fnd::Result<FileStore::Items> FileStore::readAll() const {
    const std::string dir = folder();
    Items items;
    std::lock_guard lock(mutex_);
    std::error_code error;
    std::filesystem::directory_iterator entries(dir, error);
    if (error) {
        // A folder that does not exist is an empty store, not a failure.
        if (error == std::errc::no_such_file_or_directory) return items;
        return storeError(PasswordStoreError::ReadFailed, "The password store cannot be read.");
    }
    for (const auto& entry : entries) {
        auto service = decodedService(entry.path().filename().string());
        if (!service) continue;
        Loaded loaded = load(entry.path().string());
        if (loaded.state != LoadState::Loaded) {
            VLOG_ERROR("password store file cannot be read: ", entry.path().string());
            return storeError(PasswordStoreError::ReadFailed, "The password store cannot be read.");
        }
        // Creates the entry before looking at values, so a service without string values is still
        // listed and removeServices() unlinks its file.
        auto& accounts = items[*service];
        for (const auto& [account, value] : loaded.items.items())
            if (value.is_string()) accounts[account] = value.get<std::string>();
    }
    return items;
}

// Only the service names count here; the accounts are ignored and whole files go. The first
// failure ends the loop, with earlier files already gone.
fnd::Result<void> FileStore::removeServices(const Items& services) {
    const std::string dir = folder();
    std::lock_guard lock(mutex_);
    for (const auto& [service, accounts] : services) {
        const std::string path = pathForService(service);
        // A file already gone counts as removed, so a repeated call can succeed.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            VLOG_ERROR("password store file cannot be removed: ", path, ": ", std::strerror(errno));
            return storeError(PasswordStoreError::WriteFailed, "The password store cannot be written.");
        }
    }
    std::error_code ignored;
    // is_empty() gives false on error, so a missing folder is skipped, and one holding other files
    // stays.
    if (std::filesystem::is_empty(dir, ignored)) std::filesystem::remove(dir, ignored);
    return fnd::success();
}

fnd::Result<void> FileStore::update(std::string_view service, std::string_view account,
                                    const std::optional<std::string_view>& value) {
    const std::string dir = folder();
    const std::string path = pathForService(service);

    // Held from load to write, so two changes to one service cannot overwrite each other's items.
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
        // Nothing changed, so the file is not rewritten. A damaged file goes on instead, and is
        // unlinked below because its items are empty.
        return fnd::success();
    }

    // Removing the only account leaves an empty object, and the file goes with it.
    if (items.empty()) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            VLOG_ERROR("password store file cannot be removed: ", path, ": ", std::strerror(errno));
            return storeError(PasswordStoreError::WriteFailed, "The password store cannot be written.");
        }
        return fnd::success();
    }

    std::string contents;
    try {
        // Serialized before the disk is touched, so text that is not UTF-8 leaves the old file as
        // it was.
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
        // Names the item but leaves its value, a secret, out of the log.
        VLOG_ERROR("password store item ", account, " of ", service,
                   " cannot be written: ", written.error()->description());
        return written;
    }
    return fnd::success();
}

}  // namespace sec::detail
