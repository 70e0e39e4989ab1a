/*
 * Reads the password store afresh on each call, so sign-in changes show immediately.
 */
#include "API/SecurityManager.h"

#include "API/VLHTTPClient.h"
#include "security/PasswordStore.h"

bool SecurityManager::isUserAuthenticated() {
    return sec::PasswordStore::shared().read(kVLKeychainService, kVLKeychainDeviceTokenAccount).has_value();
}
