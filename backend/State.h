#pragma once

// Accounts, signed-in devices and per-account data (settings, watchlist, bookmarks).
//
// Accounts (with their passwords) live in memory only: the program sets up the demo accounts at
// every start. Devices and per-account data are kept in "state.json" of the state folder once
// attach() has been called, so a client stays signed in across restarts of the server. Device tokens
// are stored as SHA-256 digests, never in clear. All operations lock; any thread may call them.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Backend.h"

namespace vantor::backend {

struct DeviceSession {
    std::string userName;  // lower-cased
    std::string deviceId;
};

class State {
  public:
    State();

    // Loads the saved state of the file (a missing file is an empty state) and saves there from now on.
    bool attach(const std::filesystem::path& file, std::string& error);

    void addAccount(const Account& account);
    void removeAllAccounts();
    std::optional<Account> account(const std::string& userName) const;
    bool checkPassword(const std::string& userName, const std::string& password) const;
    static std::string accountGuid(const std::string& userName);
    static std::string identityGuid(const std::string& userName);

    std::string signIn(const std::string& userName, const std::string& deviceId);
    std::optional<DeviceSession> session(const std::string& token) const;
    void signOut(const std::string& token);

    std::map<std::string, std::string> settings(const std::string& userName) const;
    // Applies every change at once; a nullopt value removes the setting.
    void updateSettings(const std::string& userName,
                        const std::vector<std::pair<std::string, std::optional<std::string>>>& changes);

    std::vector<std::string> watchlist(const std::string& userName) const;  // most recent first
    bool isSaved(const std::string& userName, const std::string& guid) const;
    void addToWatchlist(const std::string& userName, const std::string& guid);
    void removeFromWatchlist(const std::string& userName, const std::string& guid);

    std::optional<int> bookmark(const std::string& userName, const std::string& guid) const;
    void setBookmark(const std::string& userName, const std::string& guid, int seconds);
    std::vector<std::string> recentlyWatched(const std::string& userName) const;  // most recent first

  private:
    struct Bookmark {
        int seconds = 0;
        long long sequence = 0;  // larger is more recent
    };
    struct UserData {
        std::map<std::string, std::string> settings;
        std::vector<std::string> watchlist;
        std::map<std::string, Bookmark> bookmarks;
    };
    struct StoredAccount {
        Account account;
        std::string passwordDigest;
    };

    void saveLocked();
    const UserData* userLocked(const std::string& key) const;

    mutable std::mutex mutex_;
    std::filesystem::path file_;
    std::map<std::string, StoredAccount> accounts_;
    std::map<std::string, DeviceSession> devices_;  // token digest -> session
    std::map<std::string, UserData> users_;
    long long sequence_ = 0;
};

std::string normalizedUserName(const std::string& userName);

}  // namespace vantor::backend
