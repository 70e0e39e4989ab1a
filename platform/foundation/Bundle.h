#pragma once
// The application bundle: its information dictionary, its resources and its localized strings.
//
//   fnd::Bundle::main().objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
//   auto cert = fnd::Bundle::main().pathForResource("vantorlumeno", "der");
//   std::string text = fnd::Bundle::main().localizedString("Incorrect Password.");
//
// Resources live in <folder of the executable>/resources when that folder exists (an installed
// program), else in the source tree's resources/ (builds and tests). Localized strings come from
// resources/<language>.lproj/Localizable.json, a JSON object of English text -> translation, looked
// up for each preferred language ("sv-SE", then "sv"); the key itself is the fallback.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Value.h"

namespace fnd {

inline constexpr const char* kBundleNameKey = "CFBundleName";
inline constexpr const char* kBundleShortVersionKey = "CFBundleShortVersionString";
inline constexpr const char* kBundleVersionKey = "CFBundleVersion";
inline constexpr const char* kBundleIdentifierKey = "CFBundleIdentifier";

class Bundle {
  public:
    static Bundle& main();

    const Dictionary& infoDictionary() const { return info_; }
    Value objectForInfoDictionaryKey(std::string_view key) const { return info_.get(key); }
    std::string bundleIdentifier() const;
    std::string bundleName() const;

    // The resources folder (may not exist).
    std::string resourcePath() const;
    // "<name>.<type>" (just "<name>" when the type is empty) in `subdirectory` of the resources, else in
    // the .lproj folder of a preferred language. Nothing when missing or when the name would leave the
    // resources folder.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type,
                                               std::string_view subdirectory = {}) const;
    // The languages that have a "<language>.lproj" folder.
    std::vector<std::string> localizations() const;

    // The translation of `key` in table `table` for the first preferred language that has it, else
    // `fallback` when given, else the key.
    std::string localizedString(std::string_view key, std::string_view table = "Localizable",
                                std::optional<std::string_view> fallback = std::nullopt) const;

    // Tests: reads resources from `path` instead; empty restores the default. Clears cached tables.
    void setResourcePathForTesting(std::string path);

    Bundle();
    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

  private:
    const Dictionary& tableLocked(const std::string& language, std::string_view table) const;
    std::string resourcePathLocked() const;

    Dictionary info_;
    mutable std::mutex mutex_;
    std::string resourcePath_;
    std::string resourcePathOverride_;
    // (language/table) -> loaded table; a missing or unreadable table caches as an empty one.
    mutable std::map<std::string, Dictionary, std::less<>> tables_;
};

}  // namespace fnd
