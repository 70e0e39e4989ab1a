// Discovery through DNS-SD: a receiver emulator announced by an Avahi daemon is found by the scanner
// of its application only, is reachable (authenticated, application launched) at the address
// discovery gives, and is reported offline when it goes away. It needs a daemon of its own, which
// scripts/test-mdns starts in a private network namespace; elsewhere it is skipped.
#include <gtest/gtest.h>

#include <cstdlib>

#include "CastTestSupport.h"
#include "cast/DeviceScanner.h"

namespace {

using namespace casttest;

struct Found : cast::DeviceScannerListener {
    std::vector<cast::Device> online;
    std::vector<std::string> offline;
    void deviceDidComeOnline(const cast::Device& device) override { online.push_back(device); }
    void deviceDidGoOffline(const cast::Device& device) override { offline.push_back(device.deviceID); }
};

class CastMdnsDiscovery : public CastFixture {
  protected:
    void SetUp() override {
        CastFixture::SetUp();
        if (!std::getenv("VANTOR_TEST_MDNS")) GTEST_SKIP() << "no private Avahi daemon (scripts/test-mdns)";
        ::unsetenv("VANTOR_CAST_RECEIVERS");
    }

    std::shared_ptr<cast::DeviceScanner> scanning(const std::string& applicationID,
                                                  const std::shared_ptr<Found>& listener) {
        auto scanner = cast::DeviceScanner::create(applicationID);
        listening_.push_back(scanner->addListener(listener));
        scanner->startScan();
        return scanner;
    }

    std::vector<fnd::Subscription> listening_;
};

TEST_F(CastMdnsDiscovery, AnAnnouncedReceiverIsFoundForItsApplicationAndReachedWhereItWasFound) {
    auto others = std::make_shared<Found>();
    auto otherScanner = scanning("0THER0AP", others);
    auto found = std::make_shared<Found>();
    auto scanner = scanning(kAppID, found);

    vantor::receiver::Receiver announced;
    vantor::receiver::Options options;
    options.stateDir = home() + "/announced";
    options.backendCaFile = server_->caFile();
    options.deviceID = "receiver-on-the-network";
    options.friendlyName = "Den";
    options.modelName = "Vantor Receiver Emulator";
    options.announce = true;
    options.onMessage = [] { fnd::RunLoop::main().wakeUp(); };
    std::string error;
    // Announced receivers have a fixed port; the private network namespace has every port free.
    ASSERT_TRUE(announced.start(8009, options, &error)) << error;
    ::setenv("VANTOR_CAST_TRUST_ROOTS", announced.trustRootFile().c_str(), 1);

    ASSERT_TRUE(waitFor([&] { return !found->online.empty(); }));
    const cast::Device device = found->online.front();
    EXPECT_EQ(device.deviceID, "receiver-on-the-network");
    EXPECT_EQ(device.friendlyName, "Den");
    EXPECT_EQ(device.modelName, "Vantor Receiver Emulator");
    EXPECT_EQ(device.port, 8009);
    EXPECT_NE(device.host, "127.0.0.1") << "the address the network announced";
    EXPECT_EQ(scanner->devices().size(), 1u) << "one receiver, whatever the number of its records";

    // Reached at the discovered address: authenticated and the application launched.
    auto events = std::make_shared<SessionEvents>();
    auto manager = startConnecting(events, device);
    ASSERT_TRUE(waitFor([&] { return events->has("connect") || events->has("fail"); }));
    ASSERT_TRUE(events->has("connect")) << (events->error ? events->error->localizedDescription() : "");
    EXPECT_TRUE(manager->launchApplication(kAppID));
    ASSERT_TRUE(waitFor([&] { return events->has("app") || events->has("appFail"); }));
    EXPECT_TRUE(events->has("app"));
    manager->disconnect();

    // A scanner of another application hears nothing of it.
    EXPECT_FALSE(loop().runUntil([&] { return !others->online.empty(); }, 1));
    EXPECT_TRUE(otherScanner->devices().empty());

    announced.stop();
    ASSERT_TRUE(waitFor([&] { return !found->offline.empty(); }));
    EXPECT_EQ(found->offline, std::vector<std::string>{"receiver-on-the-network"});
    EXPECT_TRUE(scanner->devices().empty());
    scanner->stopScan();
    otherScanner->stopScan();
}

}  // namespace
