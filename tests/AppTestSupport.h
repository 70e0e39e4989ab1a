#pragma once
// The application fixture: every test of app/ starts from an empty application environment (no app
// delegate, no back-end client, no discriminator, an empty injector and so no store service, no cast
// manager, router or factories, empty caches) and empty user defaults in the test's own home, the
// preferred language "sv-SE", a phone, and the Adult profile; and it leaves it that way, after the queues are
// drained (vtest::Fixture).
//
//   class ScreenTest : public vtest::AppFixture {};
//   class EndToEndTest : public vtest::AppFixture {
//     protected:
//       EndToEndTest() : AppFixture(vtest::Queues::Threaded) {}
//   };

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "API/VLAccount.h"
#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "Model/ProfileManager.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLSharedBookmarkCache.h"
#include "TestSupport.h"
#include "Utilities/JInjector.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "foundation/Locale.h"
#include "foundation/UserDefaults.h"
#include "net/Reachability.h"
#include "net/Session.h"
#include "security/PasswordStore.h"

namespace vtest {

// A loopback port bound without listening: a connection to it is refused at once.
class RefusingPort {
  public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
            ADD_FAILURE() << "no loopback port to refuse connections on";
            return;
        }
        port_ = ntohs(addr.sin_port);
    }
    ~RefusingPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_;
    int port_ = 0;
};

// Waits in real time until no request of any session is running or has yet to report (a cancelled one
// too), no background work is left and nothing is posted: the wait before checking that a late or
// cancelled reply changed nothing. The manual clock does not move. Says whether that happened within
// `seconds`.
inline bool waitUntilNetworkQuiet(double seconds = 10) {
    return fnd::RunLoop::main().runUntil(
        [] {
            return net::DataTask::unreportedCount() == 0 && fnd::backgroundTaskCount() == 0 &&
                   fnd::RunLoop::main().pendingTaskCount() == 0;
        },
        seconds);
}

// The reachability monitor resolves the back end's host name: a test never asks a DNS server, so names
// answer nothing, as when the lookup fails, and only "localhost" resolves (from the hosts file).
// Installed once per process, at its first test's set-up, before a route table is known: installing it
// then changes no status.
inline void keepNameLookupsOnTheMachine() {
    static const bool installed = [] {
        net::ReachabilityManager::shared().setHostResolverForTesting([](const std::string& name) {
            return name == "localhost" ? net::resolveHostAddresses(name) : std::vector<net::HostAddress>{};
        });
        return true;
    }();
    (void)installed;
}

class AppFixture : public Fixture {
  protected:
    explicit AppFixture(Queues queues = Queues::Deterministic) : Fixture(queues) {}

    static constexpr const char* kLanguage = "sv-SE";

    void SetUp() override {
        Fixture::SetUp();
        vtest::keepNameLookupsOnTheMachine();
        resetSingletons();
        fnd::Locale::setPreferredLanguagesForTesting({kLanguage});
        fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Phone);
    }

    void TearDown() override {
        // Requests still running complete (cancelled) before the queues are drained.
        VLHTTPClient::releaseSharedClient();
        // Every transfer reports before the loop is reset (a picture download of a screen that went
        // away runs on): a report dropped with the loop would keep the count of unreported transfers
        // up, and every later wait for a quiet network in this process would fail.
        EXPECT_TRUE(waitUntilNetworkQuiet(60)) << "a transfer has not reported by the end of the test";
        resetSingletons();
        fnd::Locale::setPreferredLanguagesForTesting({});
        fnd::Device::current().resetForTesting();
        Fixture::TearDown();
        fnd::UserDefaults::standard().reloadFromDisk();
    }

    // Whether the shared back-end client has no request running (also when there is no client): the
    // condition to wait for with waitForNetwork() before the manual clock moves on.
    static bool clientIdle() {
        auto client = VLHTTPClient::sharedClient();
        return !client || client->runningTasks().empty();
    }

    bool waitUntilNetworkQuiet(double seconds = 10) { return vtest::waitUntilNetworkQuiet(seconds); }

    // No request of the shared client running, and what their replies started (imports, completions)
    // done. The manual clock does not move.
    bool networkIdle() {
        return waitForNetwork([] { return clientIdle(); }, 15) && waitUntilQuiet(15);
    }

    // The back end's replies and the background work come in real time, the screens' animations and
    // timers on the manual clock: the clock moves on (0.1 s at a time) only once no request (a picture's
    // too), background task or posted work is left, never in step with real waiting: on a busy machine
    // the clock would otherwise run out before a download ends. Says whether `done` held within
    // `seconds` of the manual clock (not when the network stays busy for 10 s of real time).
    bool passUntil(const std::function<bool()>& done, double seconds = 20) {
        for (double passed = 0; passed < seconds; passed += 0.1) {
            if (done()) return true;
            const auto idle = [&] {
                return done() ||
                       (clientIdle() && net::DataTask::unreportedCount() == 0 &&
                        fnd::backgroundTaskCount() == 0 && fnd::RunLoop::main().pendingTaskCount() == 0);
            };
            if (!waitForNetwork(idle)) return false;
            settle(0.1);
        }
        return done();
    }

  private:
    // The application's state is one object; the rest is the platform's.
    static void resetSingletons() {
        VLAppEnvironment::current().resetForTesting();
        fnd::UserDefaults::standard().reloadFromDisk();
        // The file store in the test's home: never the keyring of the desktop the tests run on.
        sec::PasswordStore::resetSharedForTesting();
        // The sign-in screen starts the monitor; left on, transfers would rewrite a status a test set.
        net::ReachabilityManager::shared().stopMonitoring();
    }
};

}  // namespace vtest
