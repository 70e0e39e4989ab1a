#pragma once
// End-to-end cast fixture: the back end once per suite, a fresh receiver emulator per test on a free
// loopback port, its trust root in VANTOR_CAST_TRUST_ROOTS, and recorders for what the library
// reports. The receiver reads the test's manual clock, so positions advance only with advance().

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BackendTestServer.h"
#include "Receiver.h"
#include "TestSupport.h"
#include "cast/Channel.h"
#include "cast/DeviceManager.h"
#include "cast/MediaChannel.h"

namespace casttest {

inline constexpr const char* kAppID = "5C3F8D21";
inline constexpr const char* kDeviceID = "DEVICE-CAST";
inline constexpr const char* kMovie = "movie-cartographers-daughter";
inline constexpr const char* kMovieAsset = "VA-100001";

struct SessionEvents : cast::DeviceManagerDelegate {
    std::vector<std::string> events;
    fnd::ErrorPtr error;
    cast::ApplicationMetadata application;
    bool launched = false;
    float volume = -1;

    void deviceManagerDidConnect(cast::DeviceManager&) override { events.push_back("connect"); }
    void deviceManagerDidConnectToCastApplication(cast::DeviceManager&,
                                                  const cast::ApplicationMetadata& metadata,
                                                  const std::string&, bool launchedApplication) override {
        events.push_back("app");
        application = metadata;
        launched = launchedApplication;
    }
    void deviceManagerDidFailToConnectToApplication(cast::DeviceManager&, const fnd::ErrorPtr& e) override {
        events.push_back("appFail");
        error = e;
    }
    void deviceManagerDidFailToConnect(cast::DeviceManager&, const fnd::ErrorPtr& e) override {
        events.push_back("fail");
        error = e;
    }
    void deviceManagerDidDisconnect(cast::DeviceManager&, const fnd::ErrorPtr& e) override {
        events.push_back("disconnect");
        error = e;
    }
    void deviceManagerDidDisconnectFromApplication(cast::DeviceManager&, const fnd::ErrorPtr& e) override {
        events.push_back("appDisconnect");
        error = e;
    }
    void deviceManagerVolumeDidChange(cast::DeviceManager&, float level, bool) override {
        events.push_back("volume");
        volume = level;
    }
    std::size_t count(const std::string& event) const {
        return std::count(events.begin(), events.end(), event);
    }
    bool has(const std::string& event) const { return count(event) > 0; }
    int errorCode() const { return error ? error->code() : 0; }
};

struct MediaEvents : cast::MediaChannelDelegate {
    int loads = 0;
    int loadFailures = 0;
    int statuses = 0;
    std::vector<int> requestFailures;  // error codes
    void mediaChannelDidCompleteLoad(cast::MediaChannel&, const std::string&) override { ++loads; }
    void mediaChannelDidFailToLoad(cast::MediaChannel&, const fnd::ErrorPtr&) override { ++loadFailures; }
    void mediaChannelDidUpdateStatus(cast::MediaChannel&) override { ++statuses; }
    void mediaChannelRequestDidFail(cast::MediaChannel&, long long, const fnd::ErrorPtr& e) override {
        requestFailures.push_back(e ? e->code() : 0);
    }
};

class TextRecorder : public cast::TextChannel {
  public:
    using TextChannel::TextChannel;
    std::vector<std::string> texts;
    void didReceiveTextMessage(const std::string& text) override { texts.push_back(text); }
};

class CastFixture : public vtest::Fixture {
  protected:
    static void SetUpTestSuite() {
        server_ = vtest::startBackend("cast", stateDir_);
        token_ = server_->signInDevice("demo@example.com", kDeviceID);
    }
    static void TearDownTestSuite() { vtest::stopBackend(server_, stateDir_); }

    void SetUp() override {
        Fixture::SetUp();
        // The back end lives for the suite: each test reads the requests of its own run only.
        server_->clearRequests();
        receiver_ = std::make_unique<vantor::receiver::Receiver>();
        vantor::receiver::Options options;
        options.stateDir = home() + "/receiver";
        options.backendCaFile = server_->caFile();
        options.announce = false;
        options.clock = [] { return fnd::currentClock().now(); };
        // Tests waiting on what the receiver saw are woken when it sees something.
        options.onMessage = [] { fnd::RunLoop::main().wakeUp(); };
        std::string error;
        ASSERT_TRUE(receiver_->start(0, options, &error)) << error;
        ::setenv("VANTOR_CAST_TRUST_ROOTS", receiver_->trustRootFile().c_str(), 1);
    }

    void TearDown() override {
        managers_.clear();
        receiver_->stop();
        receiver_.reset();
        ::unsetenv("VANTOR_CAST_TRUST_ROOTS");
        ::unsetenv("VANTOR_CAST_RECEIVERS");
        Fixture::TearDown();
    }

    cast::Device device() const {
        cast::Device d;
        d.deviceID = "receiver-under-test";
        d.friendlyName = "Test Receiver";
        d.host = "127.0.0.1";
        d.port = receiver_->port();
        d.certificateName = "127.0.0.1";
        return d;
    }

    bool waitFor(const std::function<bool()>& predicate) { return loop().runUntil(predicate, 20); }

    // Runs the loop until the client has read the answers to all it sent the receiver application so
    // far. The receiver answers a connection's messages in order, so a status request sent now is
    // answered last.
    void awaitAnswers(cast::DeviceManager& manager) {
        auto probe = std::make_shared<TextRecorder>(cast::kMediaNamespace);
        manager.addChannel(probe);
        const long long id = manager.nextRequestID();
        ASSERT_TRUE(
            probe->sendTextMessage(R"({"type":"GET_STATUS","requestId":)" + std::to_string(id) + "}"));
        ASSERT_TRUE(waitFor([&] {
            return std::any_of(probe->texts.begin(), probe->texts.end(), [&](const std::string& text) {
                const auto answer = nlohmann::json::parse(text, nullptr, false);
                return answer.is_object() && answer.value("requestId", 0LL) == id;
            });
        }));
        manager.removeChannel(probe);
    }

    // Whether the receiver has been asked to set its volume to `level`.
    bool volumeSetTo(double level) const {
        for (const auto& m : receiver_->received()) {
            if (m.protocolNamespace != "urn:x-cast:com.google.cast.receiver") continue;
            auto body = nlohmann::json::parse(m.payload, nullptr, false);
            if (body.is_object() && body.value("type", "") == "SET_VOLUME" && body.contains("volume") &&
                body["volume"].value("level", -1.0) == level)
                return true;
        }
        return false;
    }

    // Moves the clock in heartbeat steps, letting the receiver answer each beat as real time would.
    // Answers still on their way are read first: one made before the move but read after it would
    // carry the old time (a status read late puts the position back).
    void advanceConnected(cast::DeviceManager& manager, double seconds) {
        ASSERT_EQ(std::fmod(seconds, cast::DeviceManager::kHeartbeatInterval), 0);
        if (manager.applicationConnectionState() == cast::ConnectionState::Connected) {
            ASSERT_NO_FATAL_FAILURE(awaitAnswers(manager));
        }
        for (double left = seconds; left > 0; left -= cast::DeviceManager::kHeartbeatInterval) {
            const std::size_t before = manager.messagesReceived();
            advance(cast::DeviceManager::kHeartbeatInterval);
            ASSERT_TRUE(waitFor([&] { return manager.messagesReceived() > before; }));
        }
    }

    // A manager that has started connecting, with `events` as its delegate.
    std::shared_ptr<cast::DeviceManager> startConnecting(const std::shared_ptr<SessionEvents>& events,
                                                         cast::Device d = {}) {
        if (d.host.empty()) d = device();
        auto manager = cast::DeviceManager::create(d, "com.vantorlumeno.tests");
        manager->setDelegate(events);
        manager->connect();
        managers_.push_back(manager);
        return manager;
    }

    // Connected, authenticated and joined to a launched application.
    std::shared_ptr<cast::DeviceManager> launched(const std::shared_ptr<SessionEvents>& events) {
        auto manager = startConnecting(events);
        EXPECT_TRUE(waitFor([&] { return events->has("connect") || events->has("fail"); }));
        EXPECT_TRUE(events->has("connect")) << (events->error ? events->error->localizedDescription() : "");
        EXPECT_TRUE(manager->launchApplication(kAppID));
        EXPECT_TRUE(waitFor([&] { return events->has("app") || events->has("appFail"); }));
        EXPECT_TRUE(events->has("app"));
        return manager;
    }

    static fnd::Value customData(const std::string& token) {
        return fnd::Value::dictionary(
            {{"deviceId", kDeviceID},
             {"deviceToken", token},
             {"assetId", kMovie},
             {"language", "sv"},
             {"subtitleLanguage", ""},
             {"audioTrack", ""},
             {"item", fnd::Value::dictionary({{"guid", kMovie}, {"title", "The Cartographer's Daughter"}})},
             {"convivaMetadata", fnd::Value::dictionary({})}});
    }

    static cast::MediaInformation movie() {
        cast::MediaInformation info;
        info.contentID =
            server_->baseURL() + "/tsoffice/client/ios/session/" + kMovie + "?assetId=" + kMovieAsset;
        info.contentType = "text/xml";
        info.metadata.title = "The Cartographer's Daughter";
        info.streamDuration = 1800;
        return info;
    }

    static inline vantor::backend::Server* server_ = nullptr;
    static inline std::filesystem::path stateDir_;
    static inline std::string token_;
    std::unique_ptr<vantor::receiver::Receiver> receiver_;
    std::vector<std::shared_ptr<cast::DeviceManager>> managers_;
};

}  // namespace casttest
