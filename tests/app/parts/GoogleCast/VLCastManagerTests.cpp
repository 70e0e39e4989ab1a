// The cast manager keeps one receiver scanner and reports receivers coming and going.
#include <gtest/gtest.h>

#include "GoogleCast/VLCastManager.h"
#include "TestSupport.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "foundation/NotificationCenter.h"
#include "ui/Application.h"

namespace {

// Feeds a cast manager's scanner with receivers by hand and checks two things: the notifications
// posted, in order, and what the manager's getters answer afterwards. TearDown resets the device,
// the app delegates and the application before the base fixture's own, because these are shared by
// the whole process and the next test would inherit them.
class CastManagerTest : public vtest::Fixture {
  protected:
    void TearDown() override {
        fnd::Device::current().resetForTesting();
        VLAppEnvironment::current().forgetAppDelegates();
        ui::Application::shared().resetForTesting();
        Fixture::TearDown();
    }
};

TEST_F(CastManagerTest, CastManagerKeepsOneScannerAndReportsReceivers) {
    std::vector<std::string> posted;
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::vector<fnd::ObserverToken> tokens;
    for (const char* name :
         {kVTLMCastNoDevicesAvailable, kVTLMCastDeviceCameOnline, kVTLMCastDeviceWentOffline})
        tokens.push_back(
            center.addObserver(name, nullptr, [&](const fnd::Notification& n) { posted.push_back(n.name); }));

    auto manager = VLCastManager::create();
    EXPECT_FALSE(manager->deviceScanner());
    manager->startScanning();
    auto scanner = manager->deviceScanner();
    // With no receiver online, a second start keeps the scanner but announces the lack of devices
    // again, hence two equal entries below.
    manager->startScanning();
    EXPECT_EQ(manager->deviceScanner(), scanner) << "one scanner per manager";
    EXPECT_EQ(scanner->applicationId(), kVTLMReceiverAppId);
    EXPECT_EQ(posted, (std::vector<std::string>{kVTLMCastNoDevicesAvailable, kVTLMCastNoDevicesAvailable}));
    EXPECT_FALSE(manager->devicesExist());
    EXPECT_EQ(manager->castState(), VLCastState::Idle);

    posted.clear();
    scanner->deviceDidComeOnline({"tv-1", "Living Room", "Receiver"});
    EXPECT_TRUE(manager->devicesExist());
    // Starting again with tv-1 online must post nothing: the list below goes straight from online
    // to offline.
    manager->startScanning();
    scanner->deviceDidGoOffline("tv-1");
    EXPECT_EQ(posted, (std::vector<std::string>{kVTLMCastDeviceCameOnline, kVTLMCastDeviceWentOffline,
                                                kVTLMCastNoDevicesAvailable}));

    manager->stopScanning();
    // The local handle lets the scanner be questioned after the manager has dropped it.
    EXPECT_FALSE(manager->deviceScanner());
    EXPECT_FALSE(scanner->isScanning());
}

}  // namespace
