#pragma once
// Whether the device is signed in: the password store holds a device token (any value, an empty one
// too) for "vantorlumeno" / "vantorLumenoDeviceToken".

class SecurityManager {
  public:
    SecurityManager() = delete;
    static bool isUserAuthenticated();
};
