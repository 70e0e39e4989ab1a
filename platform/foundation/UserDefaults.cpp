/*
 * Keeps settings in a dictionary in memory, backed by one JSON file. The first access reads the
 * file, getters then answer from memory, and a setter that changes something rewrites the whole
 * file before it returns. One mutex guards the state: the methods ending in Locked expect it to be
 * held already, and loadLocked has to run before writeLocked because it sets the path. A failed
 * write leaves dirty_ set, which tells synchronize to try again.
 */
#include "foundation/UserDefaults.h"

#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/Log.h"

namespace fnd {

namespace {

constexpr const char* kFileName = "UserDefaults.json";

// Searches nested containers too, so the object in {"a": [object]} is found as well.
bool holdsObject(const Value& value) {
    switch (value.type()) {
        case Value::Type::Object:
            return true;
        case Value::Type::Array:
            for (const Value& item : value.arrayItems())
                if (holdsObject(item)) return true;
            return false;
        case Value::Type::Dictionary:
            for (const auto& entry : value.dictionaryItems())
                if (holdsObject(entry.second)) return true;
            return false;
        default:
            return false;
    }
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults* instance = new UserDefaults;  // lives to the end: used by late tear-downs
    return *instance;
}

UserDefaults::UserDefaults() = default;

std::unique_ptr<UserDefaults> UserDefaults::makeForTesting() {
    return std::unique_ptr<UserDefaults>(new UserDefaults);
}
UserDefaults::~UserDefaults() = default;

void UserDefaults::loadLocked() const {
    if (loaded_) return;
    // Set before reading, so that a missing or damaged file is not read again on each access;
    // values_ then stays empty.
    loaded_ = true;
    path_ = files::join(files::dataFolder(), kFileName);
    values_.clear();
    auto text = files::readFile(path_);
    if (!text) return;  // nothing stored yet
    auto parsed = parseJSON(*text);
    if (!parsed || !parsed->isDictionary()) {
        // Only an outside hand can damage the file (writes are atomic); start afresh rather than fail.
        VLOG_ERROR("user defaults at ", path_, " are unreadable; starting with none");
        return;
    }
    values_ = *parsed->asDictionary();
}

Result<void> UserDefaults::writeLocked() {
    std::string text = toJSON(Value(values_), true);
    auto written = files::writeAtomically(path_, text, 0600);
    // Success also settles earlier failed writes, since each write holds the full dictionary.
    dirty_ = !written;
    if (!written) VLOG_ERROR("cannot write user defaults: ", written.error()->localizedDescription());
    return written;
}

Value UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    loadLocked();
    return values_.get(key);
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    Value v = objectForKey(key);
    if (v.isString()) return *v.asString();
    if (v.isNumber()) return v.stringValue();
    return std::nullopt;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    Value v = objectForKey(key);
    return (v.isNumber() || v.isString()) && v.boolValue();
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    Value v = objectForKey(key);
    return v.isNumber() || v.isString() ? v.integerValue() : 0;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    Value v = objectForKey(key);
    return v.isNumber() || v.isString() ? v.doubleValue() : 0.0;
}

bool UserDefaults::setObject(std::string_view key, Value value) {
    if (value.isAbsent()) {
        // Runs before the lock is taken: removeObjectForKey locks mutex_ itself, and one thread
        // must not lock a std::mutex twice.
        removeObjectForKey(key);
        return true;
    }
    if (holdsObject(value)) {
        VLOG_ERROR("user defaults cannot store an object under ", key);
        return false;
    }
    std::lock_guard lock(mutex_);
    loadLocked();
    values_.set(std::string(key), std::move(value));
    (void)writeLocked();  // logged inside; the next change or synchronize() retries
    // True means that the value was accepted in memory, even when the write failed.
    return true;
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    loadLocked();
    // Removing a key that is not there leaves the file untouched.
    if (values_.remove(key)) (void)writeLocked();  // logged inside; retried by the next change
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    loadLocked();
    if (!dirty_) return true;
    return writeLocked().ok();
}

Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    loadLocked();
    return values_;
}

std::string UserDefaults::filePath() const {
    std::lock_guard lock(mutex_);
    loadLocked();
    return path_;
}

void UserDefaults::reloadFromDisk() {
    std::lock_guard lock(mutex_);
    // Clearing loaded_ makes loadLocked work out the path anew, so a changed data folder takes
    // effect.
    loaded_ = false;
    dirty_ = false;
    loadLocked();
}

void UserDefaults::resetForTesting() {
    std::lock_guard lock(mutex_);
    loaded_ = false;
    dirty_ = false;
    values_.clear();
    // Builds the path afresh, because path_ is empty before the first load and may name an earlier
    // data folder.
    if (auto removed = files::removeRecursively(files::join(files::dataFolder(), kFileName)); !removed)
        VLOG_ERROR("cannot remove the user defaults file: ", removed.error()->description());
}

}  // namespace fnd
