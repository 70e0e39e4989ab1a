/*
 * Finds resource files and translated strings under one resource folder, and keeps a dictionary of
 * the program's name, identifier and version. The folder is settled at construction, and a path
 * set for tests takes its place. Files and strings are both searched through the same list of
 * languages; a string table is parsed at its first use and then served from a cache. The mutex
 * guards the test path and that cache, and the methods ending in Locked expect their caller to
 * hold it.
 */
#include "foundation/Bundle.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/Locale.h"
#include "foundation/Log.h"

#include "VantorBuildConfig.h"

namespace fnd {

namespace {

constexpr const char* kBundleName = "VantorLumeno";
constexpr const char* kBundleIdentifier = "com.vantorlumeno.client";

std::string executableFolder() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so the length it returned bounds the string.
    std::string path(buffer, static_cast<std::size_t>(n));
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string defaultResourcePath() {
    std::string beside = executableFolder();
    if (!beside.empty()) {
        beside = files::join(beside, "resources");
        // The folder beside the executable counts only if it exists; otherwise the source tree's
        // is taken, without a check.
        if (files::isDirectory(beside)) return beside;
    }
    return files::join(VANTOR_SOURCE_DIR, "resources");
}

// A relative path that stays inside its folder: no "..", no leading "/".
bool isContained(std::string_view path) {
    if (path.empty()) return true;
    if (path.front() == '/') return false;
    std::size_t start = 0;
    // A start equal to the size is still a valid, empty segment, as after the slash of "a/"; the
    // last segment moves start past the size and ends the loop.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        // Whole segments are compared: "a/../b" is refused, while "..a" passes.
        if (path.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// "sv-SE" -> {"sv-SE", "sv_SE", "sv"}, then English last of all.
std::vector<std::string> lookupLanguages() {
    std::vector<std::string> out;
    // Keeps the first place of a repeated language: for "fr" the underscored form is the same and
    // is dropped, so no folder is tried twice.
    auto add = [&](std::string language) {
        if (!language.empty() && std::find(out.begin(), out.end(), language) == out.end())
            out.push_back(std::move(language));
    };
    for (const auto& language : Locale::preferredLanguages()) {
        add(language);
        std::string underscored = language;
        std::replace(underscored.begin(), underscored.end(), '-', '_');
        add(underscored);
        add(Locale::languageCode(language));
    }
    add("en");
    add("Base");
    return out;
}

}  // namespace

Bundle& Bundle::main() {
    // Allocated and never deleted, so it can still be used while the process exits.
    static Bundle* instance = new Bundle;
    return *instance;
}

Bundle::Bundle() : resourcePath_(defaultResourcePath()) {
    info_.set(kBundleNameKey, kBundleName);
    info_.set("CFBundleDisplayName", kBundleName);
    info_.set(kBundleIdentifierKey, kBundleIdentifier);
    // "0.1.0": short version "0.1", build "0", so the client version reads "0.1.0" again.
    const std::string version = VANTOR_VERSION;
    // Split at the last dot; a version without one, such as "7", becomes short version "7" and
    // build "0".
    const auto lastDot = version.rfind('.');
    info_.set(kBundleShortVersionKey, lastDot == std::string::npos ? version : version.substr(0, lastDot));
    info_.set(kBundleVersionKey,
              lastDot == std::string::npos ? std::string("0") : version.substr(lastDot + 1));
    info_.set("CFBundleExecutable", "vantor");
}

Bundle::~Bundle() = default;

std::string Bundle::bundleIdentifier() const {
    return info_.get(kBundleIdentifierKey).stringValue();
}
std::string Bundle::bundleName() const {
    return info_.get(kBundleNameKey).stringValue();
}

std::string Bundle::resourcePathLocked() const {
    // An empty override means none, so setting an empty path brings the default folder back.
    return resourcePathOverride_.empty() ? resourcePath_ : resourcePathOverride_;
}

std::string Bundle::resourcePath() const {
    std::lock_guard lock(mutex_);
    return resourcePathLocked();
}

void Bundle::setResourcePathForTesting(std::string path) {
    std::lock_guard lock(mutex_);
    resourcePathOverride_ = std::move(path);
    // Cache keys hold language and table but not the folder, so tables read from the former folder
    // would otherwise still be served.
    tables_.clear();
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                   std::string_view subdirectory) const {
    // An empty subdirectory is accepted and an empty name is not. The type may hold no slash at
    // all, since it is appended to the file name after these checks.
    if (name.empty() || !isContained(name) || !isContained(subdirectory) ||
        type.find('/') != std::string_view::npos)
        return std::nullopt;
    std::string file(name);
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    // Takes a copy under the lock, which is free again during the disk checks below.
    const std::string root = resourcePath();
    std::string direct = files::join(files::join(root, subdirectory), file);
    if (files::exists(direct) && !files::isDirectory(direct)) return direct;
    for (const auto& language : lookupLanguages()) {
        std::string localized =
            files::join(files::join(files::join(root, language + ".lproj"), subdirectory), file);
        if (files::exists(localized) && !files::isDirectory(localized)) return localized;
    }
    return std::nullopt;
}

std::vector<std::string> Bundle::localizations() const {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(resourcePath(), ec)) {
        std::string name = entry.path().filename().string();
        // "sv.lproj" yields "sv"; the length test drops a folder named just ".lproj", which would
        // yield an empty language.
        if (entry.is_directory(ec) && name.size() > 6 && name.ends_with(".lproj"))
            out.push_back(name.substr(0, name.size() - 6));
    }
    // Directory order is unspecified, so sorting makes the result stable.
    std::sort(out.begin(), out.end());
    return out;
}

// The reference points into the cache, which a change of the test path clears, so it may be used
// only while the lock is held.
const Dictionary& Bundle::tableLocked(const std::string& language, std::string_view table) const {
    std::string cacheKey = language + "/" + std::string(table);
    auto it = tables_.find(cacheKey);
    if (it != tables_.end()) return it->second;
    Dictionary loaded;
    std::string path =
        files::join(files::join(resourcePathLocked(), language + ".lproj"), std::string(table) + ".json");
    if (auto text = files::readFile(path)) {
        auto parsed = parseJSON(*text);
        if (parsed && parsed->isDictionary()) {
            loaded = *parsed->asDictionary();
        } else {
            VLOG_ERROR("unreadable strings table ", path);
        }
    }
    // A missing or unreadable table is stored too, as an empty one: later lookups neither read the
    // disk nor log again.
    return tables_.emplace(std::move(cacheKey), std::move(loaded)).first->second;
}

std::string Bundle::localizedString(std::string_view key, std::string_view table,
                                    std::optional<std::string_view> fallback) const {
    if (!isContained(table) || table.empty()) return std::string(fallback.value_or(key));
    // Gathered before locking, so the locale is not queried with the mutex held.
    auto languages = lookupLanguages();
    std::lock_guard lock(mutex_);
    for (const auto& language : languages) {
        const Value& translation = tableLocked(language, table).get(key);
        // Languages fall through key by key: a key missing from the "sv" table, or not a string
        // there, is still found in "en".
        if (translation.isString()) return *translation.asString();
    }
    // The key stands in only when no fallback was passed; an empty fallback is returned as it is.
    return std::string(fallback.value_or(key));
}

}  // namespace fnd
