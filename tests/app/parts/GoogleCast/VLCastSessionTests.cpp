// The cast manager against the receiver emulator over loopback TLS: connecting and launching, the
// remembered receiver and session rejoined by a new manager, the tear-down, a receiver that fails
// authentication, and the receiver's messages reaching the player delegate.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "Backend.h"
#include "GoogleCast/VLCastManager.h"
#include "GoogleCast/VLChromecastActionSheet.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Model/VLSharedBookmarkCache.h"
#include "Utilities/JInjector.h"
#include "Utilities/VLAppEnvironment.h"
#include "app/model/Model/ClassificationTestSupport.h"
#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "graphics/Image.h"
#include "platform/cast/CastTestSupport.h"
#include "security/PasswordStore.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Render.h"
#include "ui/Slider.h"
#include "ui/Window.h"

namespace {

using namespace casttest;

// Records what the cast engine tells the player.
struct RecordingPlayer : VLCastVideoPlayerDelegate {
    std::vector<std::string> events;
    std::vector<double> countdowns;
    void playerRateChanged(float rate) override { events.push_back("rate " + std::to_string(int(rate))); }
    void playerSetupComplete(double) override { events.push_back("setupComplete"); }
    void externalPlaybackIsActive(bool active) override { events.push_back(active ? "external" : "local"); }
    void playerReachedEnd() override { events.push_back("end"); }
    void externalPlaybackFailedToLoad() override { events.push_back("failedToLoad"); }
    void chainPlayDidDismiss() override { events.push_back("dismissed"); }
    void cuePointHit(const std::string& guid, double countdown) override {
        events.push_back("cue " + guid);
        countdowns.push_back(countdown);
    }
    bool has(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
};

class CastManagerSession : public CastFixture {
  protected:
    void SetUp() override {
        CastFixture::SetUp();
        ::setenv("VANTOR_CAST_RECEIVERS", receiver_->hostAndPort().c_str(), 1);
    }
    void TearDown() override {
        for (auto& manager : castManagers_) {
            manager->stopScanning();
            manager->cleanupDeviceConnection();
        }
        castManagers_.clear();
        // A back-end request still running reports before the loop is reset: a report left for a later
        // test would run there.
        if (auto client = VLHTTPClient::sharedClient()) {
            client->invalidateSessionCancelingTasks(true);
            EXPECT_TRUE(waitFor([client] { return client->runningTasks().empty(); }));
        }
        // Set by the tests that reach the back end; also after one that failed half-way.
        ::unsetenv("VANTOR_CA_FILE");
        if (service_) {
            JInjector::defaultInjector()->removeAllObjectsForTesting();
            service_->invalidate();
        }
        service_.reset();
        VLAppEnvironment::current().resetForTesting();
        CastFixture::TearDown();
    }

    std::shared_ptr<VLCastManager> scanningManager() {
        auto manager = VLCastManager::create();
        castManagers_.push_back(manager);
        manager->startScanning();
        EXPECT_TRUE(waitFor([&] { return manager->devicesExist(); }));
        return manager;
    }

    std::shared_ptr<VLCastManager> connectedManager() {
        auto manager = scanningManager();
        manager->connectToDevice(manager->deviceScanner()->devices().front());
        EXPECT_EQ(manager->castState(), VLCastState::Connecting);
        EXPECT_TRUE(waitFor([&] { return manager->castState() != VLCastState::Connecting; }));
        EXPECT_EQ(manager->castState(), VLCastState::Connected);
        return manager;
    }

    // The movie as a stored item (an item outside a store keeps no attributes).
    std::shared_ptr<VLItem> storedMovie() {
        if (!service_) {
            service_ = VLCoreDataService::create(VLCoreDataService::defaultConfiguration()).valueOr(nullptr);
            // The application's store, where the manager looks up the items the receiver names.
            JInjector::defaultInjector()->setObjectForClass<VLCoreDataService>(service_);
        }
        EXPECT_TRUE(service_);
        auto item = VLItem::insertInManagedObjectContext(*service_->mainContext());
        item->setGuid(kMovie);
        item->setTitle("The Cartographer's Daughter");
        return item;
    }

    // The shared back-end client of the signed-in device, trusting the back end's test CA.
    void signIn() {
        ::setenv("VANTOR_CA_FILE", server_->caFile().c_str(), 1);
        ASSERT_TRUE(
            sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount, kDeviceID));
        VLHTTPClient::initSharedClientWithHost(server_->hostAndPort())->setDeviceToken(token_);
    }
    // The stored movie with its stream for receivers, whose playback session the back end closes.
    std::shared_ptr<VLItem> castableMovie() {
        auto item = storedMovie();
        item->setValue("groupData", classtest::archived(classtest::group({classtest::content(
                                        "video", "VTLM-SMOOTH-PlayReady", movieStreamURL(), 1800)})));
        return item;
    }
    static std::string movieStreamURL() {
        return server_->baseURL() + "/smooth/" + kMovie + "/manifest?assetId=" + kMovieAsset;
    }

    // Casts the item to a receiver that refuses its load: the manager holds the item with no media status.
    ::testing::AssertionResult castWithTheLoadRefused(const std::shared_ptr<VLCastManager>& manager,
                                                      const std::shared_ptr<VLItem>& item) {
        receiver_->setRefuseLoad(true);
        if (!manager->setupVideoSession(movie().contentID, "", item->title(), "", "", 0, true, item))
            return ::testing::AssertionFailure() << "the load was not sent";
        manager->setCurrentCastingItem(item);
        if (!waitFor([&] { return receiver_->count(kMediaNamespace, "LOAD") == 1; }))
            return ::testing::AssertionFailure() << "the receiver heard no load";
        if (manager->mediaChannel()->mediaStatus())
            return ::testing::AssertionFailure() << "the receiver reported media";
        receiver_->setRefuseLoad(false);
        return ::testing::AssertionSuccess();
    }
    // Casts the item from 120 s on and lets 5 s of it play.
    ::testing::AssertionResult castFrom120s(const std::shared_ptr<VLCastManager>& manager,
                                            const std::shared_ptr<VLItem>& item) {
        if (!manager->setupVideoSession(movie().contentID, "", item->title(), "", "", 120, true, item))
            return ::testing::AssertionFailure() << "the load was not sent";
        manager->setCurrentCastingItem(item);
        if (!waitFor([&] { return manager->isPlaying(); }))
            return ::testing::AssertionFailure() << "the receiver does not play";
        advanceConnected(*manager->deviceManager(), 5);
        return ::testing::AssertionSuccess();
    }
    static constexpr const char* kMediaNamespace = "urn:x-cast:com.google.cast.media";

    std::vector<std::shared_ptr<VLCastManager>> castManagers_;
    std::shared_ptr<VLCoreDataService> service_;
};

TEST_F(CastManagerSession, LaunchesThenANewManagerRejoinsTheRememberedSessionAndTearsItDown) {
    auto first = connectedManager();
    ASSERT_TRUE(first->mediaChannel());
    ASSERT_TRUE(first->chainPlayChannel());
    auto& defaults = fnd::UserDefaults::standard();
    const auto session = receiver_->sessionID();
    ASSERT_TRUE(session);
    EXPECT_EQ(defaults.stringForKey(kVTLMLastConnectedChromecastSessionId), session);
    EXPECT_EQ(receiver_->count("urn:x-cast:com.google.cast.receiver", "LAUNCH"), 1u);

    // The client restarts: a new manager finds the receiver and joins the session without any tap.
    first->deviceManager()->setDelegate({});
    first->deviceManager()->disconnect();
    auto second = scanningManager();
    EXPECT_TRUE(waitFor([&] { return second->castState() == VLCastState::Connected; }));
    EXPECT_EQ(receiver_->count("urn:x-cast:com.google.cast.receiver", "LAUNCH"), 1u)
        << "joined, not relaunched";
    EXPECT_EQ(receiver_->sessionID(), session);

    second->disconnectFromDevice(true);
    EXPECT_EQ(second->castState(), VLCastState::Connected) << "the disconnect runs on a later turn";
    ASSERT_TRUE(waitFor([&] { return receiver_->receivedContains("disconnect"); }));
    EXPECT_EQ(second->castState(), VLCastState::Idle);
    EXPECT_FALSE(defaults.stringForKey(kVTLMLastConnectedChromecastId));
    EXPECT_FALSE(defaults.stringForKey(kVTLMLastConnectedChromecastSessionId));
}

// "Disconnect" while an item casts: the media is stopped, the receiver told to tear down, and the
// back end's playback session closed with the position; without the tear-down neither of the last two.
TEST_F(CastManagerSession, DisconnectingWithTearDownClosesTheBackEndSessionAtThePosition) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto item = castableMovie();
    const char* media = "urn:x-cast:com.google.cast.media";
    std::size_t seen = server_->requests().size();
    auto closedAt = [&]() -> std::optional<std::string> {
        const auto requests = server_->requests();
        for (std::size_t i = seen; i < requests.size(); ++i)
            if (const auto& request = requests[i];
                request.method == "DELETE" && request.path == std::string("/smooth/") + kMovie + "/manifest")
                return request.param("bookmarkSecs");
        return std::nullopt;
    };
    for (const bool tearDown : {false, true}) {
        SCOPED_TRACE(tearDown ? "tear down" : "leave the receiver");
        receiver_->clearReceived();
        seen = server_->requests().size();
        auto manager = connectedManager();
        ASSERT_TRUE(castFrom120s(manager, item));
        manager->disconnectFromDevice(tearDown);
        ASSERT_TRUE(waitFor([&] { return manager->castState() == VLCastState::Idle; }));
        if (tearDown) {
            EXPECT_TRUE(closedAt()) << "idle once the back end has closed the session";
        }
        EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*item), 125);
        ASSERT_TRUE(waitFor([&] { return receiver_->count(media, "STOP") == 1; }));
        if (tearDown) {
            ASSERT_TRUE(waitFor([&] { return closedAt().has_value(); }));
            EXPECT_EQ(closedAt(), std::optional<std::string>("125"));
            EXPECT_TRUE(receiver_->receivedContains("disconnect"));
        } else {
            ASSERT_TRUE(waitUntilQuiet());
            EXPECT_FALSE(closedAt());
            EXPECT_FALSE(receiver_->receivedContains("disconnect"));
        }
        EXPECT_FALSE(manager->currentCastingItem());
    }
}

// A tear-down the service answers with its error document leaves the position unsent on the device,
// to go out again when the service next answers; one it takes leaves nothing unsent.
TEST_F(CastManagerSession, ATearDownTheServiceDidNotTakeLeavesThePositionUnsent) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    // The receiver's playback session of the movie, as the feed gives it.
    auto item = storedMovie();
    item->setValue(
        "groupData",
        classtest::archived(classtest::group({classtest::content(
            "video", "VTLM-SMOOTH-PlayReady",
            server_->baseURL() + "/tsoffice/client/cast/session/" + kMovie + "?assetId=" + kMovieAsset,
            1800)})));
    for (const bool serviceError : {false, true}) {
        SCOPED_TRACE(serviceError ? "the service's error document" : "taken");
        VLSharedBookmarkCache::sharedCache()->resetCache();
        server_->setFaultMode(vantor::backend::FaultMode::None);
        auto manager = connectedManager();
        ASSERT_TRUE(castFrom120s(manager, item));
        // The receiver has its media: only the tear-down meets the fault.
        if (serviceError) server_->setFaultMode(vantor::backend::FaultMode::ServiceError);
        manager->disconnectFromDevice(true);
        ASSERT_TRUE(waitFor([&] { return manager->castState() == VLCastState::Idle; }));
        ASSERT_TRUE(waitUntilQuiet());
        EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->unsentSeconds(kMovie),
                  serviceError ? std::optional<std::int64_t>(125) : std::nullopt);
    }
    server_->setFaultMode(vantor::backend::FaultMode::None);
}

// A receiver that cannot prove it is a trusted device ends the connection, is not remembered for a
// rejoin, and hears nothing but the challenge (so never a device token).
TEST_F(CastManagerSession, AReceiverFailingAuthenticationIsForgottenAndHearsNothing) {
    receiver_->setAuthMode(vantor::receiver::AuthMode::Untrusted);
    auto manager = scanningManager();
    manager->connectToDevice(manager->deviceScanner()->devices().front());
    ASSERT_TRUE(waitFor([&] { return manager->castState() == VLCastState::Idle; }));
    EXPECT_FALSE(manager->deviceManager());
    EXPECT_FALSE(fnd::UserDefaults::standard().stringForKey(kVTLMLastConnectedChromecastId));
    ASSERT_TRUE(waitUntilQuiet());
    for (const auto& message : receiver_->received())
        EXPECT_EQ(message.protocolNamespace, "urn:x-cast:com.google.cast.tp.deviceauth");
}

TEST_F(CastManagerSession, ARepeatConnectToTheSameReceiverKeepsTheSession) {
    auto manager = connectedManager();
    auto session = manager->deviceManager();
    manager->connectToDevice(manager->deviceScanner()->devices().front());
    EXPECT_EQ(manager->deviceManager(), session);
    EXPECT_EQ(manager->castState(), VLCastState::Connected);
}

// The receiver's custom namespaces reach the player delegate; a seek without a media status reports
// that nothing was sent.
TEST_F(CastManagerSession, ReceiverMessagesReachThePlayerDelegate) {
    auto manager = connectedManager();
    auto player = std::make_shared<RecordingPlayer>();
    manager->setPlayerDelegate(player);
    manager->setCurrentCastingItem(std::make_shared<VLItem>());
    ASSERT_TRUE(waitUntilQuiet());

    std::optional<bool> sought;
    if (!manager->mediaChannel()->mediaStatus()) {
        manager->seekToTime(10, [&](bool sent) { sought = sent; });
        EXPECT_FALSE(sought) << "never inline";
        runUntilIdle();
        EXPECT_EQ(sought, false);
    }

    manager->chainPlayChannel()->didReceiveTextMessage(R"({"type": "DISMISSED"})");
    EXPECT_TRUE(player->has("dismissed"));
    // An item guid that is not a plain one is never looked up.
    manager->chainPlayChannel()->didReceiveTextMessage(
        R"({"type": "START", "media": {"customData": {"item": {"guid": "../../admin?x=1"}}}})");
    EXPECT_TRUE(player->countdowns.empty());
    manager->chainPlayChannel()->didReceiveTextMessage(
        R"({"type": "NEXT_MEDIA_KNOWN", "isChainplay": false})");
    EXPECT_TRUE(player->has("setupComplete"));
    EXPECT_TRUE(player->has("external"));

    // The receiver's idle object ends the item before any status pass.
    manager->mediaChannel()->didReceiveTextMessage(
        R"({"type": "MEDIA_STATUS", "status": [{"mediaSessionId": 1, "playerState": "IDLE", "idleReason": {"idle": 2}}]})");
    EXPECT_TRUE(player->has("end"));
    EXPECT_FALSE(manager->currentCastingItem());

    manager->setCurrentCastingItem(std::make_shared<VLItem>());
    manager->errorChannel()->didReceiveTextMessage(R"({"errorCode": "TS1", "userMessage": "No"})");
    EXPECT_TRUE(player->has("failedToLoad"));
    EXPECT_FALSE(manager->currentCastingItem());
    EXPECT_EQ(manager->castState(), VLCastState::Connected);
}

// The engine side against the emulator: the load carries the device's custom data to the
// authenticated receiver, the position follows the receiver's clock, pause and seek reach it.
TEST_F(CastManagerSession, LoadsTheItemAtItsPositionAndFollowsTheReceiver) {
    fnd::LogCapture log;
    ASSERT_TRUE(
        sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount, kDeviceID));
    auto client = VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
    client->setDeviceToken(token_);
    auto manager = connectedManager();
    auto player = std::make_shared<RecordingPlayer>();
    manager->setPlayerDelegate(player);
    auto item = storedMovie();

    ASSERT_TRUE(
        manager->setupVideoSession(movie().contentID, "ignored", item->title(), "", "", 120, true, item));
    manager->setCurrentCastingItem(item);
    EXPECT_EQ(manager->castState(), VLCastState::Casting);
    ASSERT_TRUE(waitFor([&] { return player->has("setupComplete"); }));
    auto media = receiver_->media();
    ASSERT_TRUE(media);
    EXPECT_EQ(media->contentID, movie().contentID);
    EXPECT_EQ(media->position, 120);
    EXPECT_NE(media->customDataJSON.find(token_), std::string::npos);
    EXPECT_NE(media->customDataJSON.find(kDeviceID), std::string::npos);
    // The analytics tags travel with the load, with the receiver's own keys.
    const auto custom = nlohmann::json::parse(media->customDataJSON);
    ASSERT_TRUE(custom["convivaMetadata"].is_object());
    EXPECT_EQ(custom["convivaMetadata"]["Operator"], "Vantor Lumeno");
    EXPECT_EQ(custom["convivaMetadata"]["IsTrailer"], "false");
    EXPECT_EQ(custom["convivaMetadata"]["DeviceId"], kDeviceID);
    EXPECT_TRUE(manager->isPlaying());
    EXPECT_TRUE(player->has("rate 1"));

    advanceConnected(*manager->deviceManager(), 10);
    EXPECT_NEAR(manager->currentPosition(), 130, 0.01);

    manager->pause();
    ASSERT_TRUE(waitFor([&] { return !manager->isPlaying(); }));
    EXPECT_EQ(receiver_->media()->playerState, "PAUSED");
    EXPECT_TRUE(player->has("rate 0"));

    std::optional<bool> sought;
    manager->seekToTime(300, [&](bool sent) { sought = sent; });
    ASSERT_TRUE(waitFor([&] { return sought.has_value() && receiver_->media()->position == 300; }));
    EXPECT_EQ(sought, true);
    ASSERT_TRUE(waitFor([&] { return manager->currentPosition() == 300; }));

    EXPECT_FALSE(log.contains(token_)) << "the custom data is never logged";

    // Setting up the item the receiver already has rejoins it without a second load.
    const auto loads = receiver_->count("urn:x-cast:com.google.cast.media", "LOAD");
    EXPECT_TRUE(manager->setupVideoSession(movie().contentID, "", item->title(), "", "", 0, true, item));
    EXPECT_EQ(receiver_->count("urn:x-cast:com.google.cast.media", "LOAD"), loads);

    // A disconnect right after a seek: the stop and the tear-down still reach the receiver, although
    // the manager lets go of the connection (and with it the cast engine) on the same turn.
    manager->seekToTime(200, {});
    manager->disconnectFromDevice(true);
    ASSERT_TRUE(waitFor([&] { return manager->castState() == VLCastState::Idle; }));
    EXPECT_FALSE(manager->deviceManager());
    ASSERT_TRUE(waitFor([&] {
        return receiver_->count("urn:x-cast:com.google.cast.media", "STOP") == 1 &&
               receiver_->receivedContains("disconnect");
    }));
}

// A receiver that vanishes under a casting item hears nothing more, but the back end still closes the
// item's playback session with the position. A connect to another receiver ends the first session
// without telling its receiver to tear down.
TEST_F(CastManagerSession, ALostReceiverStillClosesTheBackEndSessionAndAnotherConnectLeavesTheFirst) {
    ::setenv("VANTOR_CA_FILE", server_->caFile().c_str(), 1);
    auto client = VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
    client->setDeviceToken(token_);
    auto service = VLCoreDataService::create(VLCoreDataService::defaultConfiguration()).valueOr(nullptr);
    ASSERT_TRUE(service);
    auto item = VLItem::insertInManagedObjectContext(*service->mainContext());
    item->setGuid(kMovie);
    const std::string smooth = server_->baseURL() + "/smooth/" + kMovie + "/manifest?assetId=" + kMovieAsset;
    item->setValue("groupData", classtest::archived(classtest::group(
                                    {classtest::content("video", "VTLM-SMOOTH-PlayReady", smooth, 1800)})));
    VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(75, *item);

    auto manager = connectedManager();
    auto first = manager->deviceManager();
    manager->connectToDevice({"elsewhere", "Elsewhere", "Receiver"});
    EXPECT_NE(manager->deviceManager(), first);
    ASSERT_TRUE(waitFor([&] { return manager->castState() == VLCastState::Idle; }));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_FALSE(receiver_->receivedContains("disconnect"));

    manager->connectToDevice(manager->deviceScanner()->devices().front());
    ASSERT_TRUE(waitFor([&] { return manager->castState() == VLCastState::Connected; }));
    manager->setCurrentCastingItem(item);
    receiver_->dropConnections();
    ASSERT_TRUE(waitFor([&] { return manager->castState() == VLCastState::Idle; }));
    auto closed = [&] {
        for (const auto& request : server_->requests())
            if (request.method == "DELETE" &&
                request.path == std::string("/smooth/") + kMovie + "/manifest" &&
                request.param("bookmarkSecs") == std::optional<std::string>("75"))
                return true;
        return false;
    };
    EXPECT_TRUE(waitFor(closed));
    service->invalidate();
}

// The receiver can go twice: discovery loses it and the connection reports its loss before the
// disconnect that the first report queued has run. The back end's session is closed once.
TEST_F(CastManagerSession, ALostReceiverClosesTheBackEndSessionOnce) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto item = castableMovie();
    VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(75, *item);
    auto manager = connectedManager();
    manager->setCurrentCastingItem(item);
    const auto mark = server_->requests().size();
    auto closes = [&] {
        const auto requests = server_->requests();
        std::size_t n = 0;
        for (std::size_t i = mark; i < requests.size(); ++i)
            n += requests[i].method == "DELETE" &&
                 requests[i].path == std::string("/smooth/") + kMovie + "/manifest";
        return n;
    };

    auto session = manager->deviceManager();
    manager->deviceScanner()->deviceDidGoOffline(manager->connectedDevice()->deviceID);
    manager->deviceManagerDidDisconnect(*session, fnd::Error::make(cast::kErrorDomain, 1, "connection lost"));
    ASSERT_TRUE(waitFor([&] { return manager->castState() == VLCastState::Idle && closes() > 0; }));
    ASSERT_TRUE(waitFor([] { return VLHTTPClient::sharedClient()->runningTasks().empty(); }));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(closes(), 1u);
}

// Every media status names the item on the receiver. One that neither the store nor the back end knows
// is asked of the back end once, not at every status.
TEST_F(CastManagerSession, AnItemTheReceiverNamesThatNobodyKnowsIsLookedUpOnce) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto manager = connectedManager();
    auto item = storedMovie();
    item->setGuid("title-nobody-knows");
    ASSERT_TRUE(manager->setupVideoSession(movie().contentID, "", item->title(), "", "", 0, true, item));
    // The manager holds no item, as after a restart, and the store has forgotten it.
    JInjector::defaultInjector()->removeAllObjectsForTesting();
    const auto mark = server_->requests().size();
    auto lookups = [&] {
        const auto requests = server_->requests();
        std::size_t n = 0;
        for (std::size_t i = mark; i < requests.size(); ++i)
            n += requests[i].path.ends_with("/browse/title-nobody-knows");
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return manager->isPlaying(); }));
    auto device = manager->deviceManager();
    for (int status = 0; status < 3; ++status) {
        const auto heard = device->messagesReceived();
        ASSERT_NE(manager->mediaChannel()->requestStatus(), cast::kInvalidRequestID);
        ASSERT_TRUE(waitFor([&] { return device->messagesReceived() > heard; }));
    }
    ASSERT_TRUE(waitFor([&] { return lookups() > 0; }));
    ASSERT_TRUE(waitFor([] { return VLHTTPClient::sharedClient()->runningTasks().empty(); }));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(lookups(), 1u);
    EXPECT_FALSE(manager->currentCastingItem());
    EXPECT_EQ(manager->castState(), VLCastState::Casting);
}

// A load that cannot leave (the session has no media channel to carry it) is no success: nothing is
// casting and nothing is kept to load again.
TEST_F(CastManagerSession, ALoadThatCannotBeSentIsReportedAsAFailure) {
    auto manager = connectedManager();
    auto item = storedMovie();
    manager->deviceManager()->removeChannel(manager->mediaChannel());
    EXPECT_FALSE(manager->setupVideoSession(movie().contentID, "", item->title(), "", "", 0, true, item));
    EXPECT_EQ(manager->castState(), VLCastState::Connected);
    EXPECT_FALSE(manager->mediaInformation());
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(receiver_->count("urn:x-cast:com.google.cast.media", "LOAD"), 0u);
}

// "Watch Credits" while casting tells the receiver in exactly the text its application reads.
TEST_F(CastManagerSession, TheChainPlayDismissalIsTheReceiversExactText) {
    auto manager = connectedManager();
    auto player = std::make_shared<RecordingPlayer>();
    manager->setPlayerDelegate(player);
    manager->dismissChainPlay();
    ASSERT_TRUE(waitFor([&] { return receiver_->count(vantor::receiver::kChainPlayNamespace) > 0; }));
    std::vector<std::string> sent;
    for (const auto& message : receiver_->received())
        if (message.protocolNamespace == vantor::receiver::kChainPlayNamespace)
            sent.push_back(message.payload);
    EXPECT_EQ(sent, std::vector<std::string>{R"({"type" : "DISMISS"})"});
    ASSERT_TRUE(waitFor([&] { return player->has("dismissed"); })) << "the receiver answers";
}

// The phone's sheet during a session: the session's own receiver as the one row (choosing it again
// changes nothing), the panel while connected and while casting, and "Disconnect".
TEST_F(CastManagerSession, TheSheetFollowsTheSessionAndDisconnects) {
    ASSERT_TRUE(
        sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount, kDeviceID));
    VLHTTPClient::initSharedClientWithHost(server_->hostAndPort())->setDeviceToken(token_);
    auto manager = connectedManager();
    VLAppEnvironment::current().setCastManager(manager);
    auto screen = fnd::Device::current().mainScreenBounds();
    auto window = ui::Window::create(gfx::Rect{screen.x, screen.y, screen.width, screen.height});
    auto root = ui::ViewController::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    ui::Driver driver;

    manager->showDeviceSelectorInView(root->view(), nullptr);
    advance(1);
    auto sheet = std::dynamic_pointer_cast<VLChromecastActionSheet>(root->presentedViewController());
    ASSERT_TRUE(sheet);
    const std::string name = manager->connectedDevice()->friendlyName;
    EXPECT_EQ(sheet->castHeaderHeight()->constant(), 145);
    EXPECT_TRUE(driver.exists(ui::Query::text("Ready to Cast")));
    EXPECT_EQ(driver.textOf(ui::Query::text(name)), name);
    EXPECT_EQ(sheet->numberOfItemsInTableView(), 1u);
    EXPECT_EQ(sheet->disconnectButtonHeight()->constant(), 44);
    EXPECT_EQ(manager->volume(), 1) << "the receiver's first reported level, although unchanged";
    advance(0.5);
    EXPECT_EQ(sheet->castVolumeSlider()->value(), 1);

    auto item = storedMovie();
    ASSERT_TRUE(manager->setupVideoSession(movie().contentID, "", item->title(), "", "", 0, true, item));
    manager->setCurrentCastingItem(item);
    ASSERT_TRUE(waitFor([&] { return manager->isPlaying(); }));
    EXPECT_EQ(sheet->castHeaderHeight()->constant(), 292);
    EXPECT_EQ(sheet->tableHeightConstraint()->constant(), 0);
    EXPECT_EQ(sheet->readyToCastLabel()->alpha(), 0);
    EXPECT_EQ(sheet->titleLabel()->attributedText().string(), "The Cartographer's Daughter");
    window->layoutIfNeeded();
    if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR"))
        if (auto png = ui::renderScreen()->pngData())
            std::ofstream(std::string(dir) + "/cast-sheet-casting-phone.png", std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));

    // The slider moved to half sends that level to the receiver.
    sheet->castVolumeSlider()->setValue(0.5);
    sheet->castVolumeSlider()->sendActionsForControlEvents(ui::ControlEvents::ValueChanged);
    EXPECT_TRUE(waitFor([&] { return volumeSetTo(0.5); }));

    // Play/pause reaches the receiver; the image flips at once and then follows the receiver.
    const char* media = "urn:x-cast:com.google.cast.media";
    window->layoutIfNeeded();
    ASSERT_TRUE(driver.tap(sheet->playPauseButton())) << driver.lastError();
    EXPECT_EQ(sheet->playPauseButton()->imageForState(ui::ControlState::Normal),
              gfx::Image::named("btn_play"));
    ASSERT_TRUE(
        waitFor([&] { return receiver_->media()->playerState == "PAUSED" && !manager->isPlaying(); }));
    EXPECT_EQ(receiver_->count(media, "PAUSE"), 1u);
    ASSERT_TRUE(driver.tap(sheet->playPauseButton())) << driver.lastError();
    EXPECT_EQ(sheet->playPauseButton()->imageForState(ui::ControlState::Normal),
              gfx::Image::named("btn_pause_blue"));
    ASSERT_TRUE(waitFor([&] { return manager->isPlaying(); }));
    EXPECT_EQ(receiver_->media()->playerState, "PLAYING");

    ASSERT_TRUE(driver.tap(ui::Query::text("Disconnect")));
    ASSERT_TRUE(waitFor([&] { return manager->castState() == VLCastState::Idle; }));
    EXPECT_FALSE(manager->deviceManager());
    advance(1);
    EXPECT_FALSE(root->presentedViewController());
    window.reset();
    ui::Application::shared().resetForTesting();
}

// `play` before any media status (the first load was refused) loads the item again at its cached
// bookmark with autoplay.
TEST_F(CastManagerSession, PlayWithoutAStatusReloadsAtTheBookmark) {
    ASSERT_TRUE(
        sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount, kDeviceID));
    VLHTTPClient::initSharedClientWithHost(server_->hostAndPort())->setDeviceToken(token_);
    auto manager = connectedManager();
    auto item = storedMovie();
    const char* media = kMediaNamespace;
    ASSERT_TRUE(castWithTheLoadRefused(manager, item));

    VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(75, *item);
    manager->play();
    EXPECT_EQ(manager->castState(), VLCastState::Casting);
    ASSERT_TRUE(waitFor([&] { return receiver_->media() && receiver_->media()->position == 75; }));
    EXPECT_EQ(receiver_->count(media, "LOAD"), 2u);
    EXPECT_EQ(receiver_->media()->playerState, "PLAYING");
    ASSERT_TRUE(waitFor([&] { return manager->isPlaying(); }));
}

// `play` before any media status whose reload cannot leave claims no casting and sends nothing.
TEST_F(CastManagerSession, PlayWhoseReloadCannotBeSentDoesNotClaimCasting) {
    auto manager = connectedManager();
    auto item = storedMovie();
    const char* media = kMediaNamespace;
    ASSERT_TRUE(castWithTheLoadRefused(manager, item));

    manager->deviceManager()->removeChannel(manager->mediaChannel());
    std::vector<VLCastState> states;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kVTLMCastStateChanged, nullptr,
        [&](const fnd::Notification&) { states.push_back(manager->castState()); });
    manager->play();
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_TRUE(states.empty()) << "no casting is announced";
    EXPECT_EQ(receiver_->count(media, "LOAD"), 1u);
}

// A client that starts again while the receiver plays joins the running session and follows the
// receiver's position within 5 s of its start, without the playback being stopped or loaded again.
TEST_F(CastManagerSession, ARestartedClientRejoinsAPlayingReceiverAndFollowsIt) {
    ASSERT_TRUE(
        sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount, kDeviceID));
    VLHTTPClient::initSharedClientWithHost(server_->hostAndPort())->setDeviceToken(token_);
    const char* media = "urn:x-cast:com.google.cast.media";
    auto first = connectedManager();
    auto item = storedMovie();
    ASSERT_TRUE(first->setupVideoSession(movie().contentID, "", item->title(), "", "", 120, true, item));
    first->setCurrentCastingItem(item);
    ASSERT_TRUE(waitFor([&] { return first->isPlaying(); }));

    // The client goes away without a word; the receiver plays on.
    first->deviceManager()->setDelegate({});
    first->deviceManager()->disconnect();
    advance(10);
    ASSERT_EQ(receiver_->media()->playerState, "PLAYING");

    const auto start = std::chrono::steady_clock::now();
    auto second = VLCastManager::create();
    castManagers_.push_back(second);
    second->startScanning();
    ASSERT_TRUE(waitFor([&] {
        return second->isConnected() && second->mediaChannel() && second->mediaChannel()->mediaStatus();
    }));
    EXPECT_NEAR(second->currentPosition(), 130, 0.01);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5);
    std::printf("rejoined and following the receiver %.3f s after start-up\n", seconds);
    EXPECT_TRUE(second->isPlaying());
    advanceConnected(*second->deviceManager(), 5);
    EXPECT_NEAR(second->currentPosition(), 135, 0.01);
    EXPECT_EQ(receiver_->count(media, "LOAD"), 1u);
    EXPECT_EQ(receiver_->count(media, "STOP"), 0u);
    EXPECT_EQ(receiver_->media()->playerState, "PLAYING");
}

// The next item of chain play is found in the store, else fetched from the back end; its countdown is
// the receiver's value or 15 s.
TEST_F(CastManagerSession, ChainPlayCuesTheNextItemFromTheStoreOrTheBackEnd) {
    ::setenv("VANTOR_CA_FILE", server_->caFile().c_str(), 1);
    // The back end takes the token only with the device it was issued to.
    ASSERT_TRUE(
        sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount, kDeviceID));
    VLHTTPClient::initSharedClientWithHost(server_->hostAndPort())->setDeviceToken(token_);
    auto manager = connectedManager();
    auto player = std::make_shared<RecordingPlayer>();
    manager->setPlayerDelegate(player);
    auto made = VLCoreDataService::create(VLCoreDataService::defaultConfiguration());
    ASSERT_TRUE(made.ok());
    auto service = *made;
    JInjector::defaultInjector()->setObjectForClass<VLCoreDataService>(service);
    VLItem::insertInManagedObjectContext(*service->mainContext())->setGuid("stored-next-episode");
    auto item = [](const std::string& guid) {
        return R"("media": {"customData": {"item": {"guid": ")" + guid + R"("}, "chainplayTimerStart": 10}})";
    };
    struct Case {
        std::string message;
        std::string guid;
        double countdown;
    };
    for (const Case& c : {
             Case{R"({"type": "START", )" + item("stored-next-episode") + "}", "stored-next-episode", 10},
             Case{R"({"type": "START", "media": {"customData": {"item": {"guid": "stored-next-episode"}}}})",
                  "stored-next-episode", 15},
             Case{R"({"type": "NEXT_MEDIA_KNOWN", "isChainplay": true, "chainplayCountdownValue": 20, )" +
                      item("stored-next-episode") + "}",
                  "stored-next-episode", 20},
         }) {
        SCOPED_TRACE(c.message);
        player->events.clear();
        player->countdowns.clear();
        const auto requests = server_->requests().size();
        manager->chainPlayChannel()->didReceiveTextMessage(c.message);
        ASSERT_TRUE(waitFor([&] { return !player->countdowns.empty(); }));
        EXPECT_TRUE(player->has("cue " + c.guid));
        EXPECT_EQ(player->countdowns, std::vector<double>{c.countdown});
        EXPECT_EQ(server_->requests().size(), requests) << "found in the store";
    }
    // Sent by the receiver and not in the store: the item is fetched from the back end, stored, and cued.
    player->events.clear();
    player->countdowns.clear();
    receiver_->sendToSenders(vantor::receiver::kChainPlayNamespace,
                             R"({"type": "START", )" + item("glass-orchard-s1e2") + "}");
    ASSERT_TRUE(waitFor([&] { return !player->countdowns.empty(); }));
    EXPECT_TRUE(player->has("cue glass-orchard-s1e2"));
    EXPECT_EQ(player->countdowns, std::vector<double>{10});
    EXPECT_TRUE(VLItem::fetchFirstByAttribute(*service->mainContext(), VLItemAttributes::guid,
                                              std::string("glass-orchard-s1e2")));
    JInjector::defaultInjector()->removeAllObjectsForTesting();
    service->invalidate();
}

// A window whose root presents what the manager shows; the alert's text, or none.
struct AlertWindow {
    std::shared_ptr<ui::Window> window = ui::Window::create(gfx::Rect{0, 0, 375, 667});
    std::shared_ptr<ui::ViewController> root = ui::ViewController::create();
    AlertWindow() {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    std::optional<std::string> alert() const {
        auto shown = std::dynamic_pointer_cast<ui::AlertController>(root->presentedViewController());
        if (!shown) return std::nullopt;
        return shown->message().value_or("");
    }
    void dismiss() {
        if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
    }
};

// The receiver application's error message: the payment text wins over the receiver's own text, which
// wins over the general one. Each ends the item and returns to the connected state.
TEST_F(CastManagerSession, ReceiverErrorsShowTheirTextAndEndTheItem) {
    AlertWindow screen;
    auto manager = connectedManager();
    auto player = std::make_shared<RecordingPlayer>();
    manager->setPlayerDelegate(player);
    const std::string general = "There was an error playing the video.";
    const std::string payment = fnd::formatTemplate(
        "Please update your payment information to activate your subscription. Go to your settings on %@.",
        {VLDiscriminator::tenantUserURL()});
    struct Case {
        const char* message;
        std::string alert;
    };
    for (const Case& c :
         {Case{R"({"errorCode": "TS2002", "userMessage": "Card declined"})", payment},
          Case{R"({"errorCode": "TS1", "userMessage": "Not in your region"})", "Not in your region"},
          Case{R"({"errorCode": "TS1", "userMessage": ""})", general},
          Case{R"({"userMessage": null})", general}, Case{"not json", general}}) {
        SCOPED_TRACE(c.message);
        manager->setCurrentCastingItem(std::make_shared<VLItem>());
        player->events.clear();
        manager->errorChannel()->didReceiveTextMessage(c.message);
        runUntilIdle();
        EXPECT_EQ(screen.alert(), c.alert);
        EXPECT_TRUE(player->has("failedToLoad"));
        EXPECT_FALSE(manager->currentCastingItem());
        EXPECT_EQ(manager->castState(), VLCastState::Connected);
        screen.dismiss();
        advance(1);
    }
}

// A remembered session that no longer runs (library code 21) is forgotten with its own alert; a receiver
// that never answers fails after 15 s with the connection alert. Both end idle, never connecting.
TEST_F(CastManagerSession, AGoneSessionOrASilentReceiverEndsInAnAlertAndIdle) {
    AlertWindow screen;
    auto& defaults = fnd::UserDefaults::standard();

    defaults.setString(kVTLMLastConnectedChromecastId, receiver_->hostAndPort());
    defaults.setString(kVTLMLastConnectedChromecastSessionId, "session-long-gone");
    auto rejoining = scanningManager();
    ASSERT_TRUE(waitFor([&] { return screen.alert().has_value(); }));
    EXPECT_EQ(screen.alert(),
              "Unable to reconnect to the chromecast application as it is no longer running.");
    EXPECT_EQ(rejoining->castState(), VLCastState::Idle);
    EXPECT_FALSE(rejoining->deviceManager());
    EXPECT_FALSE(defaults.stringForKey(kVTLMLastConnectedChromecastId));
    EXPECT_FALSE(defaults.stringForKey(kVTLMLastConnectedChromecastSessionId));
    screen.dismiss();
    advance(1);

    receiver_->setSilent(true);
    auto manager = scanningManager();
    manager->connectToDevice(manager->deviceScanner()->devices().front());
    ASSERT_TRUE(waitUntilQuiet());
    advance(14);
    runUntilIdle();
    EXPECT_EQ(manager->castState(), VLCastState::Connecting);
    EXPECT_FALSE(screen.alert());
    advance(1.5);
    ASSERT_TRUE(waitFor([&] { return screen.alert().has_value(); }));
    EXPECT_EQ(screen.alert(), "Problem communicating with the Chromecast Device");
    EXPECT_EQ(manager->castState(), VLCastState::Idle);
    EXPECT_FALSE(manager->deviceManager());
}

TEST(CastManagerGuids, OnlyPlainBoundedGuidsAreLookedUp) {
    const struct {
        std::string guid;
        bool accepted;
    } cases[] = {{"movie-cartographers-daughter", true},
                 {"VA-100001", true},
                 {"a.b_c:d", true},
                 {"", false},
                 {"../etc/passwd", false},
                 {"a/b", false},
                 {"a b", false},
                 {"ä", false},
                 {std::string(VLCastManager::kMaximumGuidLength, 'a'), true},
                 {std::string(VLCastManager::kMaximumGuidLength + 1, 'a'), false}};
    for (const auto& c : cases) EXPECT_EQ(VLCastManager::isAcceptableGuid(c.guid), c.accepted) << c.guid;
}

}  // namespace
