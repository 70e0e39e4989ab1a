/*
 * Holds accounts, device sessions and per-user data in maps behind one mutex, and rewrites the
 * whole JSON file when sessions or per-user data change. User names are folded to one key before
 * they reach a map, so letter case never splits a user in two. Writers change the maps and then
 * call the save helper under the same lock; readers return copies. Until attach() has set a path,
 * saving does nothing and the state lives in memory only. Accounts are never written.
 */
#include "State.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "Catalogue.h"
#include "Codec.h"
#include "FileIO.h"

namespace vantor::backend {

namespace {

// Written into the file and compared on load. Raise it when the layout changes in a way attach()
// cannot read.
constexpr int kStateVersion = 1;

// The name is part of the hashed text, so it must already be folded: "Demo" and "demo" would give
// different digests. Both callers pass the map key.
std::string passwordDigest(const std::string& userName, const std::string& password) {
    return codec::sha256Hex("vantor-backend:" + userName + ":" + password);
}

// One ordinary account, one in another country and one suspended with payment due, so that these
// cases can be tried without setup.
std::vector<Account> demoAccounts() {
    Account demo;
    demo.userName = "demo@example.com";
    demo.password = "vantor-demo";
    demo.firstName = "Dana";
    demo.lastName = "Demo";
    demo.country = "SE";
    Account solara;
    solara.userName = "solara@example.com";
    solara.password = "vantor-demo";
    solara.firstName = "Sol";
    solara.lastName = "Ribera";
    solara.country = "ES";
    Account unpaid;
    unpaid.userName = "unpaid@example.com";
    unpaid.password = "vantor-demo";
    unpaid.firstName = "Uma";
    unpaid.lastName = "Unpaid";
    unpaid.accountState = "suspended";
    unpaid.paymentRequired = true;
    return {demo, solara, unpaid};
}

}  // namespace

std::string normalizedUserName(const std::string& userName) {
    return lowerAscii(userName);
}

// Goes through addAccount() so that the demo accounts get folded keys and digests like later ones.
State::State() {
    for (const auto& account : demoAccounts()) addAccount(account);
}

bool State::attach(const std::filesystem::path& file, std::string& error) {
    std::lock_guard lock(mutex_);
    // Set before the read, so later changes are saved here even if the file does not exist yet or
    // has another version.
    file_ = file;
    auto text = fileio::read(file);
    if (!text) return true;  // nothing saved yet
    try {
        auto json = nlohmann::json::parse(*text);
        // A file without a version counts as 0 and is passed over too; the next save then replaces
        // it.
        if (json.value("version", 0) != kStateVersion) return true;  // an old layout: start afresh
        devices_.clear();
        users_.clear();
        // The counter goes on from the saved value, so bookmarks set after a restart rank above
        // the loaded ones.
        sequence_ = json.value("sequence", 0LL);
        // at() throws on a missing key, unlike value(), so a file without this section ends in the
        // catch below.
        for (const auto& [digest, device] : json.at("devices").items())
            devices_[digest] = {device.at("user").get<std::string>(),
                                device.at("deviceId").get<std::string>()};
        for (const auto& [user, data] : json.at("users").items()) {
            UserData& u = users_[user];
            u.settings = data.at("settings").get<std::map<std::string, std::string>>();
            u.watchlist = data.at("watchlist").get<std::vector<std::string>>();
            for (const auto& [guid, mark] : data.at("bookmarks").items())
                u.bookmarks[guid] = {mark.at("seconds").get<int>(), mark.at("sequence").get<long long>()};
        }
    } catch (const std::exception& e) {
        error = file.string() + " is damaged (" + e.what() + "); move it away to start afresh";
        return false;
    }
    return true;
}

// The caller must hold mutex_, which is not recursive, so this takes no lock of its own.
void State::saveLocked() {
    if (file_.empty()) return;
    nlohmann::json json;
    json["version"] = kStateVersion;
    json["sequence"] = sequence_;
    // Without this line an empty map would leave the key out, and at() in attach() would throw at
    // the next start.
    json["devices"] = nlohmann::json::object();
    for (const auto& [digest, device] : devices_)
        json["devices"][digest] = {{"user", device.userName}, {"deviceId", device.deviceId}};
    json["users"] = nlohmann::json::object();
    for (const auto& [user, data] : users_) {
        nlohmann::json bookmarks = nlohmann::json::object();
        for (const auto& [guid, mark] : data.bookmarks)
            bookmarks[guid] = {{"seconds", mark.seconds}, {"sequence", mark.sequence}};
        json["users"][user] = {
            {"settings", data.settings}, {"watchlist", data.watchlist}, {"bookmarks", bookmarks}};
    }
    std::string error;
    // Mode 0600 limits the file to its owner. A failed write is only reported on stderr; the
    // change stays in memory and goes out with the next save that succeeds, since a save writes
    // everything.
    if (!fileio::writeAtomically(file_, json.dump(2) + "\n", 0600, error))
        std::fprintf(stderr, "vantor-backend: %s\n", error.c_str());
}

// Call with mutex_ held and use the pointer only while it is. Unlike users_[key] in the writers, a
// lookup here creates no entry.
const State::UserData* State::userLocked(const std::string& key) const {
    auto it = users_.find(key);
    return it == users_.end() ? nullptr : &it->second;
}

// A name that exists already, in whatever letter case, has its account and digest replaced.
void State::addAccount(const Account& account) {
    std::lock_guard lock(mutex_);
    const std::string key = normalizedUserName(account.userName);
    accounts_[key] = {account, passwordDigest(key, account.password)};
}

// Sessions and per-user data stay: a token given out earlier is still found by session().
void State::removeAllAccounts() {
    std::lock_guard lock(mutex_);
    accounts_.clear();
}

std::optional<Account> State::account(const std::string& userName) const {
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(normalizedUserName(userName));
    if (it == accounts_.end()) return std::nullopt;
    return it->second.account;
}

bool State::checkPassword(const std::string& userName, const std::string& password) const {
    const std::string key = normalizedUserName(userName);
    const std::string given = passwordDigest(key, password);
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(key);
    if (it == accounts_.end()) return false;
    // CRYPTO_memcmp takes the same time wherever the first difference lies. Both digests come from
    // passwordDigest(), so one length serves for both.
    return CRYPTO_memcmp(given.data(), it->second.passwordDigest.data(), given.size()) == 0;
}

std::string State::accountGuid(const std::string& userName) {
    return codec::guidFromName("account:" + normalizedUserName(userName));
}

std::string State::identityGuid(const std::string& userName) {
    return codec::guidFromName("identity:" + normalizedUserName(userName));
}

// Checks neither password nor account; the caller does that first. The clear token leaves only
// through the return value, as the map keeps its digest.
std::string State::signIn(const std::string& userName, const std::string& deviceId) {
    std::string token = codec::randomHex(32);
    std::lock_guard lock(mutex_);
    const std::string key = normalizedUserName(userName);
    // One token per device and account: signing in again replaces the device's earlier token.
    for (auto it = devices_.begin(); it != devices_.end();)
        it = (it->second.userName == key && it->second.deviceId == deviceId) ? devices_.erase(it)
                                                                             : std::next(it);
    devices_[codec::sha256Hex(token)] = {key, deviceId};
    saveLocked();
    return token;
}

std::optional<DeviceSession> State::session(const std::string& token) const {
    if (token.empty()) return std::nullopt;
    const std::string digest = codec::sha256Hex(token);
    std::lock_guard lock(mutex_);
    auto it = devices_.find(digest);
    if (it == devices_.end()) return std::nullopt;
    return it->second;
}

void State::signOut(const std::string& token) {
    const std::string digest = codec::sha256Hex(token);
    std::lock_guard lock(mutex_);
    // An unknown token erases nothing, so the file is not rewritten.
    if (devices_.erase(digest)) saveLocked();
}

std::map<std::string, std::string> State::settings(const std::string& userName) const {
    std::lock_guard lock(mutex_);
    const UserData* user = userLocked(normalizedUserName(userName));
    return user ? user->settings : std::map<std::string, std::string>{};
}

void State::updateSettings(const std::string& userName,
                           const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
    std::lock_guard lock(mutex_);
    UserData& user = users_[normalizedUserName(userName)];
    // Changes apply in order, so the last one wins if a name comes twice. One save follows them
    // all.
    for (const auto& [name, value] : changes) {
        if (value)
            user.settings[name] = *value;
        else
            user.settings.erase(name);
    }
    saveLocked();
}

std::vector<std::string> State::watchlist(const std::string& userName) const {
    std::lock_guard lock(mutex_);
    const UserData* user = userLocked(normalizedUserName(userName));
    return user ? user->watchlist : std::vector<std::string>{};
}

bool State::isSaved(const std::string& userName, const std::string& guid) const {
    std::lock_guard lock(mutex_);
    const UserData* user = userLocked(normalizedUserName(userName));
    return user && std::find(user->watchlist.begin(), user->watchlist.end(), guid) != user->watchlist.end();
}

void State::addToWatchlist(const std::string& userName, const std::string& guid) {
    std::lock_guard lock(mutex_);
    auto& list = users_[normalizedUserName(userName)].watchlist;
    // Removed before it is put in front, so a guid is listed once: adding A to [B, A, C] gives [A,
    // B, C].
    list.erase(std::remove(list.begin(), list.end(), guid), list.end());
    list.insert(list.begin(), guid);
    saveLocked();
}

void State::removeFromWatchlist(const std::string& userName, const std::string& guid) {
    std::lock_guard lock(mutex_);
    auto& list = users_[normalizedUserName(userName)].watchlist;
    list.erase(std::remove(list.begin(), list.end(), guid), list.end());
    saveLocked();
}

std::optional<int> State::bookmark(const std::string& userName, const std::string& guid) const {
    std::lock_guard lock(mutex_);
    const UserData* user = userLocked(normalizedUserName(userName));
    if (!user) return std::nullopt;
    auto it = user->bookmarks.find(guid);
    if (it == user->bookmarks.end()) return std::nullopt;
    return it->second.seconds;
}

void State::setBookmark(const std::string& userName, const std::string& guid, int seconds) {
    std::lock_guard lock(mutex_);
    // The counter is shared by all users and raised first, so a first bookmark gets 1. Setting a
    // guid again gives it a new number and moves it to the front of recentlyWatched().
    users_[normalizedUserName(userName)].bookmarks[guid] = {seconds, ++sequence_};
    saveLocked();
}

std::vector<std::string> State::recentlyWatched(const std::string& userName) const {
    std::lock_guard lock(mutex_);
    const UserData* user = userLocked(normalizedUserName(userName));
    if (!user) return {};
    std::vector<std::pair<long long, std::string>> marks;
    // A bookmark at second 0 does not count as watched, though bookmark() still returns it.
    for (const auto& [guid, mark] : user->bookmarks)
        if (mark.seconds > 0) marks.emplace_back(mark.sequence, guid);
    // Highest sequence first: marks numbered 3, 7 and 5 come out as 7, 5, 3.
    std::sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> out;
    for (auto& [sequence, guid] : marks) out.push_back(std::move(guid));
    return out;
}

}  // namespace vantor::backend
