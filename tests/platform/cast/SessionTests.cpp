// The device session against the receiver emulator over loopback TLS: authentication before anything
// else, the application's launch and join, the heartbeat on the manual clock, and the events of a
// connection that has been replaced.
#include <gtest/gtest.h>

#include "CastTestSupport.h"
#include "cast/Errors.h"

namespace {

using namespace casttest;
using vantor::receiver::AuthMode;

class CastSession : public CastFixture {};

TEST_F(CastSession, ConnectsOnlyAfterTheReceiverProvesItIsTrusted) {
    auto events = std::make_shared<SessionEvents>();
    auto manager = startConnecting(events);
    EXPECT_EQ(manager->connectionState(), cast::ConnectionState::Connecting);
    ASSERT_TRUE(waitFor([&] { return events->has("connect") || events->has("fail"); }));
    ASSERT_TRUE(events->has("connect"));
    EXPECT_EQ(manager->connectionState(), cast::ConnectionState::Connected);
    // The challenge is the first thing the receiver heard; the virtual connection follows it.
    ASSERT_TRUE(waitFor(
        [&] { return receiver_->count("urn:x-cast:com.google.cast.tp.connection", "CONNECT") == 1; }));
    auto received = receiver_->received();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0].protocolNamespace, "urn:x-cast:com.google.cast.tp.deviceauth");
    EXPECT_TRUE(received[0].binary);
    EXPECT_EQ(receiver_->count("urn:x-cast:com.google.cast.tp.connection", "CONNECT"), 1u);
}

// A receiver that cannot prove it is a trusted device is never sent anything but the challenge: no
// virtual connection, no launch, and so never a load with the device token.
TEST_F(CastSession, AReceiverThatFailsAuthenticationGetsNothingButTheChallenge) {
    const struct {
        AuthMode mode;
        int code;
    } cases[] = {
        {AuthMode::Untrusted, cast::kErrorDeviceAuthentication},
        {AuthMode::WrongSignature, cast::kErrorDeviceAuthentication},
        {AuthMode::WrongNonce, cast::kErrorDeviceAuthentication},
        {AuthMode::Sha1, cast::kErrorDeviceAuthentication},
        {AuthMode::Error, cast::kErrorDeviceAuthentication},
        {AuthMode::Skip, cast::kErrorTimeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        receiver_->clearReceived();
        receiver_->setAuthMode(c.mode);
        auto events = std::make_shared<SessionEvents>();
        auto manager = startConnecting(events);
        ASSERT_TRUE(waitFor([&] { return receiver_->received().size() == 1; }));
        if (c.mode == AuthMode::Skip) {
            advance(cast::DeviceManager::kRequestTimeout - 1);
            EXPECT_FALSE(events->has("fail"));
            advance(1);
        }
        ASSERT_TRUE(waitFor([&] { return events->has("fail"); }));
        EXPECT_EQ(events->errorCode(), c.code);
        EXPECT_FALSE(events->has("connect"));
        EXPECT_EQ(manager->connectionState(), cast::ConnectionState::Disconnected);

        auto media = std::make_shared<cast::MediaChannel>();
        manager->addChannel(media);
        EXPECT_FALSE(manager->launchApplication(kAppID));
        EXPECT_EQ(media->loadMedia(movie(), true, 0, customData(token_)), cast::kInvalidRequestID);
        ASSERT_TRUE(waitUntilQuiet());
        for (const auto& message : receiver_->received())
            EXPECT_EQ(message.protocolNamespace, "urn:x-cast:com.google.cast.tp.deviceauth");
        EXPECT_FALSE(receiver_->receivedContains(token_));
    }
}

TEST_F(CastSession, TheTlsCertificateMustChainToTheTrustRootsAndNameTheReceiver) {
    // Roots of another authority (the back end's test CA).
    ::setenv("VANTOR_CAST_TRUST_ROOTS", server_->caFile().c_str(), 1);
    auto events = std::make_shared<SessionEvents>();
    startConnecting(events);
    ASSERT_TRUE(waitFor([&] { return events->has("fail"); }));
    EXPECT_EQ(events->errorCode(), cast::kErrorNetwork);

    // The right roots, another name.
    ::setenv("VANTOR_CAST_TRUST_ROOTS", receiver_->trustRootFile().c_str(), 1);
    auto misnamed = device();
    misnamed.certificateName = "other-receiver.example";
    auto second = std::make_shared<SessionEvents>();
    startConnecting(second, misnamed);
    ASSERT_TRUE(waitFor([&] { return second->has("fail"); }));
    EXPECT_EQ(second->errorCode(), cast::kErrorNetwork);

    // No roots at all.
    ::unsetenv("VANTOR_CAST_TRUST_ROOTS");
    auto third = std::make_shared<SessionEvents>();
    startConnecting(third);
    ASSERT_TRUE(waitFor([&] { return third->has("fail"); }));
    EXPECT_EQ(third->errorCode(), cast::kErrorDeviceAuthentication);
    EXPECT_TRUE(receiver_->received().empty());
}

TEST_F(CastSession, LaunchesOnceThenJoinsTheRunningSession) {
    auto first = std::make_shared<SessionEvents>();
    auto a = launched(first);
    EXPECT_TRUE(first->launched);
    const std::string session = first->application.sessionID;
    ASSERT_FALSE(session.empty());
    EXPECT_EQ(receiver_->sessionID(), session);
    EXPECT_EQ(a->applicationConnectionState(), cast::ConnectionState::Connected);

    // Launch without relaunch joins what runs.
    auto second = std::make_shared<SessionEvents>();
    auto b = launched(second);
    EXPECT_FALSE(second->launched);
    EXPECT_EQ(second->application.sessionID, session);
    EXPECT_EQ(receiver_->count("urn:x-cast:com.google.cast.receiver", "LAUNCH"), 1u);

    // Join by the remembered session id.
    auto third = std::make_shared<SessionEvents>();
    auto c = startConnecting(third);
    ASSERT_TRUE(waitFor([&] { return third->has("connect"); }));
    ASSERT_TRUE(c->joinApplication(kAppID, session));
    ASSERT_TRUE(waitFor([&] { return third->has("app") || third->has("appFail"); }));
    EXPECT_TRUE(third->has("app"));
    EXPECT_FALSE(third->launched);

    // A session that no longer runs: error 21.
    receiver_->stopApplication();
    ASSERT_TRUE(waitFor([&] { return first->has("appDisconnect"); }));
    ASSERT_TRUE(c->joinApplication(kAppID, session));
    ASSERT_TRUE(waitFor([&] { return third->has("appFail"); }));
    EXPECT_EQ(third->errorCode(), cast::kErrorApplicationNotRunning);
}

TEST_F(CastSession, LaunchOrJoinUnansweredForFifteenSecondsFails) {
    for (bool join : {false, true}) {
        SCOPED_TRACE(join ? "join" : "launch");
        receiver_->setSilent(false);
        auto events = std::make_shared<SessionEvents>();
        auto manager = startConnecting(events);
        ASSERT_TRUE(waitFor([&] { return events->has("connect"); }));
        receiver_->setSilent(true);
        const std::size_t asked = receiver_->count("urn:x-cast:com.google.cast.receiver", "GET_STATUS");
        ASSERT_TRUE(join ? manager->joinApplication(kAppID, "session-1")
                         : manager->launchApplication(kAppID));
        ASSERT_TRUE(waitFor(
            [&] { return receiver_->count("urn:x-cast:com.google.cast.receiver", "GET_STATUS") > asked; }));
        // The receiver still answers heartbeats, so only the request times out.
        advanceConnected(*manager, 10);
        advance(cast::DeviceManager::kRequestTimeout - 11);
        EXPECT_FALSE(events->has("appFail"));
        advance(1);
        EXPECT_TRUE(events->has("appFail"));
        EXPECT_EQ(manager->connectionState(), cast::ConnectionState::Connected);
        EXPECT_EQ(events->errorCode(), cast::kErrorTimeout);
        EXPECT_EQ(manager->applicationConnectionState(), cast::ConnectionState::Disconnected);
    }
}

TEST_F(CastSession, HeartbeatKeepsAnAnsweringReceiverAndLosesASilentOneWithinTwoBeats) {
    auto events = std::make_shared<SessionEvents>();
    auto manager = startConnecting(events);
    ASSERT_TRUE(waitFor([&] { return events->has("connect"); }));
    ASSERT_TRUE(waitFor([&] { return manager->messagesReceived() >= 2; }));  // challenge answer, status

    const char* kHeartbeat = "urn:x-cast:com.google.cast.tp.heartbeat";
    for (int beat = 1; beat <= 3; ++beat) {
        const std::size_t before = manager->messagesReceived();
        advance(cast::DeviceManager::kHeartbeatInterval);
        ASSERT_TRUE(waitFor([&] { return manager->messagesReceived() > before; }));  // the PONG
    }
    EXPECT_EQ(receiver_->count(kHeartbeat, "PING"), 3u);
    EXPECT_FALSE(events->has("disconnect"));

    receiver_->setAnswerHeartbeat(false);
    advance(cast::DeviceManager::kHeartbeatInterval);
    ASSERT_TRUE(waitFor([&] { return receiver_->count(kHeartbeat, "PING") == 4; }));
    EXPECT_FALSE(events->has("disconnect"));
    advance(cast::DeviceManager::kHeartbeatInterval);
    EXPECT_TRUE(events->has("disconnect"));
    EXPECT_EQ(events->errorCode(), cast::kErrorTimeout);
    EXPECT_EQ(manager->connectionState(), cast::ConnectionState::Disconnected);
}

TEST_F(CastSession, AReceiverThatDropsTheConnectionIsReportedLost) {
    auto events = std::make_shared<SessionEvents>();
    auto manager = launched(events);
    receiver_->dropConnections();
    ASSERT_TRUE(waitFor([&] { return events->has("disconnect"); }));
    EXPECT_EQ(events->errorCode(), cast::kErrorNetwork);
    EXPECT_EQ(manager->applicationConnectionState(), cast::ConnectionState::Disconnected);
}

TEST_F(CastSession, EventsOfAReplacedConnectionNeverArrive) {
    auto events = std::make_shared<SessionEvents>();
    auto manager = startConnecting(events);
    manager->connect();  // the first connection's events are stale now
    ASSERT_TRUE(waitFor([&] { return events->has("connect"); }));
    // A round trip on the live connection: anything the first one still had to say has come by now.
    manager->setVolume(0.25f);
    // (The receiver's first status may report its level before the change does.)
    ASSERT_TRUE(waitFor([&] { return events->has("volume") && events->volume == 0.25f; }));
    EXPECT_EQ(events->count("connect"), 1u);

    // A disconnect followed at once by a new connect: the old session's disconnect is dropped.
    manager->disconnect();
    manager->connect();
    ASSERT_TRUE(waitFor([&] { return events->count("connect") == 2; }));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_FALSE(events->has("disconnect"));
    EXPECT_FALSE(events->has("fail"));

    manager->disconnect();
    EXPECT_EQ(manager->connectionState(), cast::ConnectionState::Disconnected);
    ASSERT_TRUE(waitFor([&] { return events->has("disconnect"); }));
    EXPECT_EQ(events->error, nullptr);
}

}  // namespace
