#pragma once
// Small persistent settings, one JSON file in the data folder ("UserDefaults.json", Json.h's format).
//
//   auto& defaults = fnd::UserDefaults::standard();
//   defaults.setBool("inKidsMode", true);
//   if (defaults.objectForKey("inKidsMode").isAbsent()) ...   // never stored, unlike false
//
// Every change is written at once (temporary file, fsync, rename), so the file always holds the old
// or the new settings and a crash loses nothing that a setter returned from. Thread-safe.
// Values are the JSON-representable kinds of fnd::Value (with dates and bytes); objects cannot be
// stored: setObject refuses a value that holds one and logs an error.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Result.h"
#include "foundation/Value.h"

namespace fnd {

class UserDefaults {
  public:
    static UserDefaults& standard();

    // Absent when nothing is stored under the key.
    Value objectForKey(std::string_view key) const;
    // A stored string; a stored number reads as its text; anything else gives nothing.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // The platform's readings of a stored number or text (Value::boolValue and friends); anything
    // else, or nothing stored, gives false / 0.
    bool boolForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;

    // An absent value removes the key. Returns false (and stores nothing) for a value holding an
    // object; a failed write is logged and retried by the next change or synchronize().
    bool setObject(std::string_view key, Value value);
    void setBool(std::string_view key, bool value) { setObject(key, Value(value)); }
    void setInteger(std::string_view key, std::int64_t value) { setObject(key, Value(value)); }
    void setDouble(std::string_view key, double value) { setObject(key, Value(value)); }
    void setString(std::string_view key, std::string value) { setObject(key, Value(std::move(value))); }
    void removeObjectForKey(std::string_view key);
    // Writes any change not yet on disk; says whether the file is up to date.
    bool synchronize();

    // Every stored key and value.
    Dictionary dictionaryRepresentation() const;
    // Where the settings live (in the current data folder).
    std::string filePath() const;

    // Tests: re-reads the file from the (current) data folder, dropping what is in memory.
    void reloadFromDisk();
    // Tests: forgets every setting in memory and on disk.
    void resetForTesting();
    // Tests: a second instance over the same file, as the next run of the program would read it.
    static std::unique_ptr<UserDefaults> makeForTesting();

    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

  private:
    UserDefaults();

    void loadLocked() const;
    Result<void> writeLocked();

    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable std::string path_;
    mutable Dictionary values_;
    bool dirty_ = false;
};

}  // namespace fnd
