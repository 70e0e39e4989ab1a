#pragma once
// The desktop's keyring through the Secret Service API (libsecret, opened when first connected, so a
// start without it still works). Items live in the default collection under a schema of our own with
// the attributes "service" and "account". Calls block (D-Bus round trips, an unlock prompt): they are
// made by the password store's worker only. Values never reach a log or an error text.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Result.h"

namespace sec::detail {

inline constexpr const char* kSecretSchemaName = "com.vantorlumeno.Password";

struct KeyringItem {
    std::string service;
    std::string account;
    std::string value;
};

class SecretServiceConnection {
  public:
    // Connects to the Secret Service on the session bus of the environment (DBUS_SESSION_BUS_ADDRESS,
    // else the user's bus socket). Fails when libsecret, the bus or a service answering on it is
    // missing.
    static fnd::Result<std::unique_ptr<SecretServiceConnection>> connect();
    ~SecretServiceConnection();
    SecretServiceConnection(const SecretServiceConnection&) = delete;
    SecretServiceConnection& operator=(const SecretServiceConnection&) = delete;

    // Every item of our schema, unlocking the keyring first (which may ask the user). An error with
    // PasswordStoreError::Locked when it stays locked.
    fnd::Result<std::vector<KeyringItem>> loadAll();
    // Creates or replaces the item in the default collection.
    fnd::Result<void> store(const std::string& service, const std::string& account, const std::string& value,
                            const std::string& label);
    fnd::Result<std::optional<std::string>> lookup(const std::string& service, const std::string& account);
    // Removing an item that does not exist succeeds.
    fnd::Result<void> clear(const std::string& service, const std::string& account);

  private:
    struct Impl;
    explicit SecretServiceConnection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace sec::detail
