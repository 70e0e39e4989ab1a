// The player casting, end to end: the playback container and the player screen cast to the receiver
// emulator (in process, over loopback TLS) against the local back end, on the manual clock. A title of
// the sample catalogue plays on the receiver to its cue point, where the receiver's own countdown
// folds the information panel and shows the countdown on the phone and the tablet, and at its end the
// receiver plays the next episode. The receiver's cue folds the panel, runs the countdown with "Watch
// Now" and "Watch Credits", and at its end the next episode is loaded on the receiver; a position from
// the receiver that is no number of seconds never replaces the resume point.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "API/VLHTTPClient.h"
#include "AppTestSupport.h"
#include "BackendTestServer.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaAudioTrack.h"
#include "Model/VLMediaContent.h"
#include "Model/VLSharedBookmarkCache.h"
#include "MoviePlayer/SubtitleAndAudioCollectionViewCell.h"
#include "MoviePlayer/SubtitleAndAudioCollectionViewController.h"
#include "MoviePlayer/TVChainPlayViewController.h"
#include "MoviePlayer/VLAirplayInformationView.h"
#include "MoviePlayer/VLChainPlayNextEpisodeView.h"
#include "MoviePlayer/VLChainPlayView.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLPlaybackViewController.h"
#include "MoviePlayer/VLVideoPlayerController.h"
#include "Receiver.h"
#include "Utilities/JInjector.h"
#include "app/RealScreens.h"
#include "app/ReceiverTestSupport.h"
#include "app/model/API/ApiTestSupport.h"
#include "app/model/Model/ClassificationTestSupport.h"
#include "cast/Channel.h"
#include "cast/DeviceManager.h"
#include "foundation/Device.h"
#include "foundation/UserDefaults.h"
#include "media/RemoteCommands.h"
#include "net/Reachability.h"
#include "security/PasswordStore.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/Render.h"
#include "ui/Window.h"

namespace {

using classtest::archived;
using classtest::content;
using classtest::group;

constexpr const char* kCastingUser = "demo@example.com";
constexpr const char* kCastingDeviceId = "DEVICE-CHAIN-CAST";

// An on-device engine that does nothing: the test counts how many the player makes.
struct IdleEngine : VLVideoPlayer {};

class ChainPlayListener : public cast::TextChannel {
  public:
    using TextChannel::TextChannel;
    void didReceiveTextMessage(const std::string& text) override { texts.push_back(text); }
    bool heard(const std::string& type) const {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& text) { return text.find(type) != std::string::npos; });
    }
    std::vector<std::string> texts;
};

class CastingPlayerTest : public vtest::AppFixture {
  protected:
    CastingPlayerTest() : AppFixture(vtest::Queues::Threaded) {}
    static void SetUpTestSuite() { server_ = vtest::startBackend("castplayer", stateDir_); }
    static void TearDownTestSuite() { vtest::stopBackend(server_, stateDir_); }

    void SetUp() override {
        AppFixture::SetUp();
        ::setenv("VANTOR_CA_FILE", server_->caFile().c_str(), 1);
        ui::Application::shared().resetForTesting();
        media::RemoteCommandCenter::shared().resetForTesting();
        VLSharedBookmarkCache::sharedCache()->resetCache();
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);

        ASSERT_EQ(vtest::startListedReceiverOnTheTestClock(receiver_, home() + "/receiver", server_->caFile(),
                                                           receiverLog_),
                  "");

        service_ = VLCoreDataService::create(VLCoreDataService::defaultConfiguration()).valueOr(nullptr);
        ASSERT_TRUE(service_);
        // The store the cast manager and the player look the receiver's items up in.
        JInjector::defaultInjector()->setObjectForClass<VLCoreDataService>(service_);
        ASSERT_TRUE(sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount,
                                                       kCastingDeviceId));
        const auto token = server_->signInDevice(kCastingUser, kCastingDeviceId);
        apitest::storeSignIn(token);
        // The receiver fetches the playback session with the device's own token.
        VLHTTPClient::initSharedClientWithHost(server_->hostAndPort())->setDeviceToken(token);
        VLDRMVideoPlayerViewController::registerNib();
        VLChainPlayView::registerNib();
        // Casting from the start: no on-device engine is ever made.
        VLDRMVideoPlayerViewController::setNativePlayerFactory([this] {  // capture: the test's own count
            ++nativeEngines_;
            return std::make_shared<IdleEngine>();
        });
        window_ = ui::Window::create();
        window_->makeKeyAndVisible();
        root_ = ui::ViewController::create();
        window_->setRootViewController(root_);
        runUntilIdle();
    }

    void TearDown() override {
        vtest::endCastManager(manager_);
        window_.reset();
        root_.reset();
        VLDRMVideoPlayerViewController::setNativePlayerFactory(nullptr);
        ui::Nib::resetForTesting();
        waitForNetwork([] { return clientIdle(); });
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        if (service_) service_->invalidate();
        service_.reset();
        vtest::stopListedReceiver(receiver_);
        ::unsetenv("VANTOR_CA_FILE");
        VLSharedBookmarkCache::sharedCache()->resetCache();
        media::RemoteCommandCenter::shared().resetForTesting();
        ui::Application::shared().resetForTesting();
        AppFixture::TearDown();
    }

    // The episode's playback sessions: the device's, and the receiver's, which the receiver sets up
    // and the sender closes.
    static std::string sessionURL(int episode) {
        return server_->baseURL() + "/tsoffice/client/ios/session/glass-orchard-s1e" +
               std::to_string(episode) + "?assetId=VA-" + std::to_string(100088 + episode);
    }
    static std::string castSessionURL(int episode) {
        return server_->baseURL() + "/tsoffice/client/cast/session/glass-orchard-s1e" +
               std::to_string(episode) + "?assetId=VA-" + std::to_string(100088 + episode);
    }
    // An episode of the sample series, stored, with its stream for the device and for the receiver.
    std::shared_ptr<VLItem> episode(int number, const std::string& title) {
        const std::string guid = "glass-orchard-s1e" + std::to_string(number);
        auto it = VLItem::insertInManagedObjectContext(*service_->mainContext());
        it->setValue("itemID", "C-" + guid);
        it->setValue("guid", guid);
        it->setValue("title", title);
        it->setValue("analyticsLabel", guid);
        it->setValue("series", std::string("The Glass Orchard"));
        it->setValue("season", std::string("1"));
        it->setValue("episodeInSeason", number);
        it->setValue(
            "groupData",
            archived(group({content("video", "VTLM-HLS-FPS", sessionURL(number), 2700),
                            content("video", "VTLM-SMOOTH-PlayReady", castSessionURL(number), 2700)})));
        return it;
    }

    // A cast manager connected to the receiver and ready, as the application's.
    void connect() {
        manager_ = vtest::scanningCastManager();
        ASSERT_TRUE(manager_->devicesExist());
        manager_->connectToDevice(manager_->deviceScanner()->devices().front());
        ASSERT_TRUE(waitForNetwork([&] { return manager_->castState() == VLCastState::Connected; }));
    }

    // The receiver answers a status request, which keeps the connection's heartbeat answered within
    // the manual second.
    void statusHeard() {
        auto device = manager_->deviceManager();
        ASSERT_TRUE(device && manager_->mediaChannel());
        const auto heard = device->messagesReceived();
        ASSERT_NE(manager_->mediaChannel()->requestStatus(), cast::kInvalidRequestID);
        ASSERT_TRUE(waitForNetwork([&] { return device->messagesReceived() > heard; }));
        runUntilIdle();
    }
    // One second of the manual clock, with the receiver heard within it.
    void tick() {
        settle(1);
        ASSERT_NO_FATAL_FAILURE(statusHeard());
    }

    // Seconds of the manual clock, one at a time: the receiver does what its clock has reached (it is
    // in-process on the test's clock, so it hears of the time from here), then is heard.
    void receiverPlaysOn(int seconds) {
        for (int second = 0; second < seconds; ++second) {
            advance(1);
            receiver_->runDue();
            runUntilIdle();
            ASSERT_NO_FATAL_FAILURE(statusHeard());
        }
    }

    std::string castingNow() const {
        auto media = receiver_->media();
        return media ? media->contentID : std::string();
    }
    static std::string countdownText() {
        return ui::Driver().textOf(ui::Query::id("nextEpisodeCountdown")).value_or("");
    }
    // The receiver's own next-episode countdown begins for the episode; the sender has heard it.
    void receiverCues(int number, int seconds) {
        if (!chainPlay_) {
            chainPlay_ = std::make_shared<ChainPlayListener>(vantor::receiver::kChainPlayNamespace);
            manager_->deviceManager()->addChannel(chainPlay_);
        }
        chainPlay_->texts.clear();
        receiver_->sendToSenders(
            vantor::receiver::kChainPlayNamespace,
            R"({"type": "START", "media": {"customData": {"item": {"guid": "glass-orchard-s1e)" +
                std::to_string(number) + R"("}, "chainplayTimerStart": )" + std::to_string(seconds) + "}}}");
        ASSERT_TRUE(waitForNetwork([&] { return chainPlay_->heard("START"); }));
        runUntilIdle();
    }
    std::shared_ptr<VLItem> catalogueTitle(const std::string& folder, const std::string& guid) {
        return apitest::browsedTitle(*service_, folder, guid);
    }
    // The stream a title is cast with: its Smooth content.
    static std::string castStream(const VLItem& item) {
        auto content =
            VLItemClassification::movieMediaContentForType(item, VLMediaContentType::SmoothPlayReady);
        return content ? content->url() : std::string();
    }
    // The container presented with the player of `item`, casting it.
    std::shared_ptr<VLPlaybackViewController> castFromPlayer(const std::shared_ptr<VLItem>& item,
                                                             int number) {
        return castFromPlayer(item, castSessionURL(number));
    }
    std::shared_ptr<VLPlaybackViewController> castFromPlayer(const std::shared_ptr<VLItem>& item,
                                                             const std::string& stream) {
        auto playback = ui::ViewController::create<VLPlaybackViewController>();
        auto navigation = ui::NavigationController::create(playback);
        navigation->setNavigationBarHidden(true);
        playback->configureWithItem(item, nullptr);
        root_->presentViewController(navigation, false);
        runUntilIdle();
        EXPECT_TRUE(waitForNetwork([&] { return castingNow() == stream; }));
        EXPECT_TRUE(waitForNetwork([&] { return manager_->isPlaying(); }));
        runUntilIdle();
        return playback;
    }
    void close(const std::shared_ptr<VLPlaybackViewController>& playback) {
        playback->dismissPlayer();
        ASSERT_TRUE(networkIdle());
        settle(3);
        runUntilIdle();
    }
    // Chain play has the screen: the panel folded and the countdown running.
    void chainPlayShown(const std::shared_ptr<VLPlaybackViewController>& playback) {
        ASSERT_TRUE(waitForNetwork([&] { return playback->chainPlayFocus(); }));
        runUntilIdle();
        settle(VLAirplayInformationView::kAnimationDuration);
        runUntilIdle();
    }
    // What the receiver said on the chain-play channel since the last cue, heard beside the manager.
    bool receiverSaid(const std::string& type) const { return chainPlay_ && chainPlay_->heard(type); }

    static vantor::backend::Server* server_;
    static std::filesystem::path stateDir_;
    std::unique_ptr<vantor::receiver::Receiver> receiver_;
    std::shared_ptr<VLCoreDataService> service_;
    std::shared_ptr<VLCastManager> manager_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
    int nativeEngines_ = 0;
    std::shared_ptr<ChainPlayListener> chainPlay_;
    std::shared_ptr<vtest::ReceiverLog> receiverLog_ = std::make_shared<vtest::ReceiverLog>();
};

vantor::backend::Server* CastingPlayerTest::server_ = nullptr;
std::filesystem::path CastingPlayerTest::stateDir_;

TEST_F(CastingPlayerTest, TheReceiversCueFoldsThePanelCountsDownAndLoadsTheNextEpisodeThere) {
    auto first = episode(1, "Frost Fruit");
    episode(2, "The Grafting Knife");
    ASSERT_NO_FATAL_FAILURE(connect());

    auto playback = castFromPlayer(first, 1);
    auto player = playback->playerController();
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->airplayInformationView()) << "the picture plays on the receiver";
    ASSERT_TRUE(player->castButtonView());

    // The receiver starts its countdown: the panel folds, the countdown runs with both choices.
    ASSERT_NO_FATAL_FAILURE(receiverCues(2, 10));
    ASSERT_NO_FATAL_FAILURE(chainPlayShown(playback));
    EXPECT_EQ(playback->nextItem()->guid(), "glass-orchard-s1e2");
    EXPECT_TRUE(player->airplayInformationView()->compactMode());
    EXPECT_FALSE(player->isPrimaryViewController());
    EXPECT_TRUE(player->castButtonView()->isHidden()) << "the toolbar's cast button is not live";
    ui::Driver driver;
    EXPECT_TRUE(driver.exists(ui::Query::text("Watch Now")));
    EXPECT_TRUE(driver.exists(ui::Query::text("Watch Credits")));
    EXPECT_EQ(countdownText(), "Next Episode Starts in 10 seconds");
    ASSERT_NO_FATAL_FAILURE(tick());
    EXPECT_EQ(countdownText(), "Next Episode Starts in 9 seconds");
    if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
        EXPECT_TRUE(ui::writeKeyWindowPNG(std::string(dir) + "/chain-play-casting-phone.png"));
    }

    // "Watch Credits": the receiver is told and confirms that it dismissed its countdown, which asks
    // for the same while the panel unfolds; the player has the screen again.
    ASSERT_TRUE(driver.tap(ui::Query::text("Watch Credits"))) << driver.lastError();
    ASSERT_TRUE(waitForNetwork([&] { return receiverSaid("DISMISSED"); }));
    runUntilIdle();
    settle(VLAirplayInformationView::kAnimationDuration);
    EXPECT_FALSE(playback->chainPlayFocus());
    EXPECT_FALSE(player->airplayInformationView()->compactMode());
    EXPECT_TRUE(player->isPrimaryViewController());
    EXPECT_FALSE(player->castButtonView()->isHidden());
    EXPECT_EQ(castingNow(), castSessionURL(1)) << "the credits go on";

    // Cued again, and dismissed again; the receiver cues once more while the panel still unfolds: the
    // panel folds again, and no return left over from before gives the screen back.
    ASSERT_NO_FATAL_FAILURE(receiverCues(2, 10));
    ASSERT_NO_FATAL_FAILURE(chainPlayShown(playback));
    ASSERT_TRUE(driver.tap(ui::Query::text("Watch Credits"))) << driver.lastError();
    ASSERT_TRUE(waitForNetwork([&] { return receiverSaid("DISMISSED"); }));
    runUntilIdle();
    settle(VLAirplayInformationView::kAnimationDuration / 2);
    ASSERT_NO_FATAL_FAILURE(receiverCues(2, 3));
    ASSERT_NO_FATAL_FAILURE(chainPlayShown(playback));
    settle(VLAirplayInformationView::kAnimationDuration);
    EXPECT_TRUE(playback->chainPlayFocus());
    EXPECT_FALSE(player->isPrimaryViewController());
    EXPECT_TRUE(player->airplayInformationView()->compactMode());

    // This time the countdown runs out: the next episode plays on the receiver.
    EXPECT_EQ(countdownText(), "Next Episode Starts in 3 seconds");
    for (int second = 0; second < 3; ++second) ASSERT_NO_FATAL_FAILURE(tick());
    settle(VLAirplayInformationView::kAnimationDuration);
    ASSERT_TRUE(waitForNetwork([&] { return castingNow() == castSessionURL(2); }));
    runUntilIdle();
    auto second = playback->playerController();
    ASSERT_TRUE(second);
    EXPECT_NE(second, player);
    EXPECT_EQ(playback->currentItem()->guid(), "glass-orchard-s1e2");
    EXPECT_EQ(second->assetItem()->guid(), "glass-orchard-s1e2");
    EXPECT_FALSE(playback->chainPlayFocus());
    EXPECT_LT(receiver_->media()->position, 1) << "a chained title starts from the beginning";
    EXPECT_EQ(nativeEngines_, 0);

    close(playback);
}

// "The Tide Table" of the sample catalogue, cast from its player at the resume point 140 s before its
// end: the receiver sets its playback session up with the device's token, plays the Smooth stream on
// its own clock and reaches the session's cue point (30 s before the end) by itself. Its countdown
// folds the panel and shows the phone's (or the tablet's) countdown with both choices; at its end the
// receiver loads "Salt in the Wires" itself, and the player follows it without loading it again.
class CatalogueCastTest : public CastingPlayerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CatalogueCastTest, TheReceiverReachesTheCueByItselfCountsDownAndPlaysTheNextEpisode) {
    const bool pad = GetParam();
    if (pad) {
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
        window_ = ui::Window::create();
        window_->makeKeyAndVisible();
        root_ = ui::ViewController::create();
        window_->setRootViewController(root_);
        runUntilIdle();
    }
    auto tide = catalogueTitle("harbour-lights-s1", "harbour-lights-s1e1");
    ASSERT_TRUE(tide);
    ASSERT_EQ(tide->title(), "The Tide Table");
    const std::string stream = castStream(*tide);
    EXPECT_EQ(stream,
              server_->baseURL() + "/tsoffice/client/cast/session/harbour-lights-s1e1?assetId=VA-100082");
    VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(2560, *tide);
    ASSERT_NO_FATAL_FAILURE(connect());

    const auto mark = server_->requests().size();
    auto playback = castFromPlayer(tide, stream);
    auto player = playback->playerController();
    ASSERT_TRUE(player);
    auto media = receiver_->media();
    ASSERT_TRUE(media);
    EXPECT_EQ(media->playerState, "PLAYING");
    EXPECT_EQ(media->position, 2560) << "cast from the resume point";
    EXPECT_EQ(media->duration, 2700);
    auto fetched = [&](const std::string& path) {
        const auto requests = server_->requests();
        return std::any_of(requests.begin() + std::ptrdiff_t(mark), requests.end(), [&](const auto& request) {
            return request.method == "GET" && request.path == path && request.status == 200;
        });
    };
    EXPECT_TRUE(fetched("/tsoffice/client/cast/session/harbour-lights-s1e1")) << "the receiver's session";
    EXPECT_TRUE(fetched("/smooth/harbour-lights-s1e1/manifest")) << "the stream it names";

    // 109 s on, a second before the cue, the receiver plays on; at the cue its countdown begins.
    ASSERT_NO_FATAL_FAILURE(receiverPlaysOn(109));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_FALSE(playback->chainPlayFocus());
    EXPECT_FALSE(receiverLog_->says("cue point"));
    EXPECT_EQ(receiver_->media()->contentID, stream);
    ASSERT_NO_FATAL_FAILURE(receiverPlaysOn(1));
    ASSERT_NO_FATAL_FAILURE(chainPlayShown(playback));
    EXPECT_TRUE(receiverLog_->says("cue point at 2670 s: next harbour-lights-s1e2"));
    EXPECT_EQ(playback->nextItem()->guid(), "harbour-lights-s1e2");
    EXPECT_TRUE(player->airplayInformationView()->compactMode());
    ui::Driver driver;
    EXPECT_TRUE(driver.exists(ui::Query::text("Watch Now")));
    EXPECT_TRUE(driver.exists(ui::Query::text("Watch Credits")));
    EXPECT_EQ(countdownText(), "Next Episode Starts in 15 seconds");
    ASSERT_NO_FATAL_FAILURE(receiverPlaysOn(1));
    EXPECT_EQ(countdownText(), "Next Episode Starts in 14 seconds");
    if (pad) {
        window_->layoutIfNeeded();
        const auto& panel = playback->chainPlayController()->chainPlayView()->countdownView;
        const auto watch = panel->watchEpisodeButton->frame();
        const auto credits = panel->castingWatchCreditsButton->frame();
        EXPECT_EQ(credits.origin.y, watch.origin.y) << "side by side";
        EXPECT_DOUBLE_EQ(credits.origin.x, watch.origin.x + watch.size.width + 20);
    }
    if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
        EXPECT_TRUE(ui::writeKeyWindowPNG(std::string(dir) + "/catalogue-cast-countdown-" +
                                          (pad ? "tablet" : "phone") + ".png"));
    }

    // The receiver's countdown runs out: it loads the next episode itself, and the player follows.
    const std::string next =
        server_->baseURL() + "/tsoffice/client/cast/session/harbour-lights-s1e2?assetId=VA-100083";
    ASSERT_NO_FATAL_FAILURE(receiverPlaysOn(13));
    EXPECT_EQ(castingNow(), stream) << "the countdown still runs";
    ASSERT_NO_FATAL_FAILURE(receiverPlaysOn(1));
    ASSERT_TRUE(waitForNetwork([&] { return castingNow() == next; }));
    EXPECT_TRUE(receiverLog_->says("countdown over: loading harbour-lights-s1e2"));
    ASSERT_TRUE(passUntil([&] {
        auto current = playback->playerController();
        return current && current != player && current->assetItem() &&
               current->assetItem()->guid() == "harbour-lights-s1e2" && !playback->chainPlayFocus();
    }));
    EXPECT_EQ(playback->currentItem()->title(), "Salt in the Wires");
    EXPECT_EQ(manager_->currentCastingItem()->guid(), "harbour-lights-s1e2");
    EXPECT_LT(receiver_->media()->position, 3) << "a chained title starts from the beginning";
    EXPECT_EQ(receiver_->media()->playerState, "PLAYING");
    EXPECT_EQ(nativeEngines_, 0);
    settle(VLAirplayInformationView::kAnimationDuration);  // the panel of the first episode has faded out
    if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
        EXPECT_TRUE(ui::writeKeyWindowPNG(std::string(dir) + "/catalogue-cast-next-" +
                                          (pad ? "tablet" : "phone") + ".png"));
    }
    close(playback);
}

// The picker the player presents over a cast title, or none.
std::shared_ptr<SubtitleAndAudioCollectionViewController> shownPicker() {
    auto key = ui::Application::shared().keyWindow();
    ui::ViewControllerPtr shown = key ? key->rootViewController() : nullptr;
    while (shown && shown->presentedViewController()) shown = shown->presentedViewController();
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(shown);
    return std::dynamic_pointer_cast<SubtitleAndAudioCollectionViewController>(
        navigation ? navigation->topViewController() : nullptr);
}

// The picker's rows as shown, " *" after a marked one.
std::vector<std::string> pickerRows(const SubtitleAndAudioCollectionViewController& picker) {
    std::vector<std::string> out;
    auto list = picker.collectionView();
    for (std::size_t s = 0; s < list->numberOfSections(); ++s)
        for (std::size_t i = 0; i < list->numberOfItemsInSection(s); ++i) {
            auto cell = std::dynamic_pointer_cast<SubtitleAndAudioCollectionViewCell>(
                list->cellForItemAtIndexPath(ui::IndexPath{s, i}));
            out.push_back(cell ? cell->languageLabel()->text() + (cell->isMarked() ? " *" : "") : "?");
        }
    return out;
}

// While casting, the audio track chosen in the picker is kept by its name, as the receiver names its
// dubbings: the picker opened again marks it, and a Done that changes only the subtitles leaves the
// receiver's dubbing as it is and remembers the name.
TEST_F(CastingPlayerTest, TheReceiversAudioChoiceIsKeptByNameAndSurvivesReopeningThePicker) {
    // The player presents the picker over itself, as the program does.
    vtest::useRealScreens();
    auto first = episode(1, "Frost Fruit");
    first->setValue("subtitleData", archived(fnd::Value(fnd::Array{fnd::Value::dictionary(
                                        {{"lang", "fi_vtlm"}, {"url", "https://cast.example/fi.vtt"}})})));
    ASSERT_NO_FATAL_FAILURE(connect());
    auto playback = castFromPlayer(first, 1);
    // The receiver names its dubbings once the title plays: Svenska (playing) and English.
    ASSERT_TRUE(waitForNetwork([&] { return first->audioTracks().size() == 2; }));
    runUntilIdle();
    auto dubbings = [&] {
        std::vector<std::string> sent;
        for (const auto& message : receiver_->received())
            if (message.protocolNamespace == vantor::receiver::kDubbingNamespace)
                sent.push_back(message.payload);
        return sent;
    };

    ui::Driver driver;
    // The picker as a person opens it, and what it shows.
    auto openPicker = [&]() -> std::vector<std::string> {
        if (!driver.tap(ui::Query::id("subtitleButton"))) return {"no subtitle button"};
        settle(1);
        auto picker = shownPicker();
        return picker ? pickerRows(*picker) : std::vector<std::string>{"no picker"};
    };
    auto choose = [&](const std::string& row) {
        const bool tapped = driver.tap(ui::Query::text(row)) && driver.tap(ui::Query::text("Done"));
        settle(1);
        return tapped;
    };
    EXPECT_EQ(openPicker(), (std::vector<std::string>{"None *", "Suomi", "English", "Svenska *"}));
    ASSERT_TRUE(choose("English")) << driver.lastError();
    ASSERT_TRUE(waitForNetwork([&] { return receiver_->media()->audioTrack == "English"; }));
    EXPECT_EQ(manager_->audioTrackKey(), "English");

    EXPECT_EQ(openPicker(), (std::vector<std::string>{"None *", "Suomi", "English *", "Svenska"}));
    if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
        EXPECT_TRUE(ui::writeKeyWindowPNG(std::string(dir) + "/cast-picker-reopened-phone.png"));
    }
    const std::size_t sent = dubbings().size();
    ASSERT_TRUE(choose("Suomi")) << driver.lastError();
    ASSERT_TRUE(
        waitForNetwork([&] { return receiver_->media()->subtitle == "https://cast.example/fi.vtt"; }));
    ASSERT_TRUE(waitForNetwork([&] { return dubbings().size() > sent; }));
    EXPECT_EQ(dubbings().back(), R"({"audioTrack": "English"})") << "not \"off\"";
    EXPECT_EQ(receiver_->media()->audioTrack, "English");
    EXPECT_EQ(manager_->audioTrackKey(), "English");
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey(kVLLastSelectedAudioTrackDefaultsKey), "English");
    close(playback);
}

INSTANTIATE_TEST_SUITE_P(PhoneAndTablet, CatalogueCastTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Tablet" : "Phone";
                         });

// The receiver reports a position no title has (1e300 s): the resume point stays where it was, in the
// cache and in the back end's session closed with it, and the time labels show no garbage.
TEST_F(CastingPlayerTest, AHugePositionFromTheReceiverLeavesTheResumePointAsItWas) {
    auto first = episode(1, "Frost Fruit");
    VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(600, *first);
    ASSERT_NO_FATAL_FAILURE(connect());
    auto playback = castFromPlayer(first, 1);
    auto player = playback->playerController();
    ASSERT_TRUE(player);
    EXPECT_EQ(receiver_->media()->position, 600) << "cast from the resume point";

    auto device = manager_->deviceManager();
    const auto heard = device->messagesReceived();
    receiver_->sendToSenders(vantor::receiver::kMediaNamespace,
                             R"({"type": "MEDIA_STATUS", "requestId": 0, "status": [{"mediaSessionId": )" +
                                 std::to_string(receiver_->media()->mediaSessionID) +
                                 R"(, "playbackRate": 1, "playerState": "PAUSED", "currentTime": 1e300,
                                    "supportedMediaCommands": 15}]})");
    ASSERT_TRUE(waitForNetwork([&] { return device->messagesReceived() > heard; }));
    runUntilIdle();
    player->saveBookmarkForCurrentLocation();
    player->updateSeekBar();
    EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*first), 600);
    EXPECT_EQ(player->durationLabel()->text().find('-'), std::string::npos)
        << player->durationLabel()->text();

    const auto mark = server_->requests().size();
    manager_->disconnectFromDevice(true);
    ASSERT_TRUE(waitForNetwork([&] { return manager_->castState() == VLCastState::Idle; }));
    std::optional<std::string> closedAt;
    for (std::size_t i = mark; i < server_->requests().size(); ++i)
        if (const auto request = server_->requests()[i];
            request.method == "DELETE" && request.path == "/tsoffice/client/cast/session/glass-orchard-s1e1")
            closedAt = request.param("bookmarkSecs");
    EXPECT_EQ(closedAt, std::optional<std::string>("600"));
    EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*first), 600);
    close(playback);
}

}  // namespace
