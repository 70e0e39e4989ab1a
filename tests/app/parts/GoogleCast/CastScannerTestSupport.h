#pragma once
// The cast manager's device scanner in tests: a plain one, made by the environment's factory, that
// finds only what a test announces (deviceDidComeOnline), never the network.
//
//   casttest::usePlainDeviceScanner();
//   manager->startScanning();
//   manager->deviceScanner()->deviceDidComeOnline({"tv-1", "Den", "TV"});

#include <memory>
#include <string>

#include "GoogleCast/VLCastManager.h"
#include "Utilities/VLAppEnvironment.h"

namespace casttest {

inline void usePlainDeviceScanner() {
    VLAppEnvironment::current().factories().castDeviceScanner = [](const std::string& id) {
        return std::make_shared<VLCastDeviceScanner>(id);
    };
}

}  // namespace casttest
