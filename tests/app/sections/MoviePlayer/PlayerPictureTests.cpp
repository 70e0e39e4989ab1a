// What the player screen shows, with the on-device engine playing a title of the local back end over
// TLS on the manual clock, looked at in the rendered pixels: the subtitles chosen in the picker on the
// picture while their cues last (through seeks, a pause and a faster rate, and gone with "None"),
// captions rolling up in their region, and the picture laid out with the screen's view when the device
// turns, zoomed as the zoom button says, and the subtitles kept above the controls while they show.
// Cast to the receiver emulator and back, the subtitles chosen on one side are the ones on the other.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "AppTestSupport.h"
#include "Backend.h"
#include "BackendTestServer.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Model/VLMediaSubtitle.h"
#include "Model/VLSharedBookmarkCache.h"
#include "MoviePlayer/AVMediaSelectionOption+VLHelper.h"
#include "MoviePlayer/SubtitleAndAudioCollectionViewCell.h"
#include "MoviePlayer/SubtitleAndAudioCollectionViewController.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLPlaybackEngineSwitch.h"
#include "MoviePlayer/VLVideoPlayerController.h"
#include "Receiver.h"
#include "Utilities/JInjector.h"
#include "app/RealScreens.h"
#include "app/ReceiverTestSupport.h"
#include "app/model/API/ApiTestSupport.h"
#include "app/model/Model/ClassificationTestSupport.h"
#include "foundation/Device.h"
#include "foundation/UserDefaults.h"
#include "graphics/DrawingContext.h"
#include "media/MediaSelection.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/PlayerLayer.h"
#include "net/Reachability.h"
#include "platform/media/MediaTestSupport.h"
#include "security/PasswordStore.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/Render.h"
#include "ui/VideoLayer.h"
#include "ui/Window.h"

namespace {

// A title of the back end's catalogue.
struct PictureTitle {
    const char* guid;
    const char* assetId;
    const char* name;
    double length;
};
constexpr PictureTitle kAmberHarbour{"archive-amber-harbour-1948", "VA-100007", "The Amber Harbour", 7020};
// Its English captions roll up in a region of two lines (the back end's kRollUpCaptionsGuid).
constexpr PictureTitle kCrimsonOrchard{"archive-crimson-orchard-1962", "VA-100009", "Crimson Orchard", 6060};
constexpr const char* kPictureUser = "demo@example.com";
constexpr const char* kPictureDevice = "DEVICE-PICTURE";
// Drawn as the device's screen is, two pixels a point.
constexpr double kPictureScale = 2;

class PictureContainer : public PlaybackDelegate, public CastingEventDelegate {
  public:
    void cuePointHit(const std::shared_ptr<VLItem>&, int) override {}
    void dismissPlayer() override {}
};

bool captionWhite(gfx::RGBA8 p) {
    return p.r >= 220 && p.g >= 220 && p.b >= 220;
}
// The back end's pictures are of a dark colour of the title's own, never black.
bool pictureBlack(gfx::RGBA8 p) {
    return p.r < 8 && p.g < 8 && p.b < 8;
}

class PlayerPictureTest : public vtest::AppFixture {
  protected:
    PlayerPictureTest() : AppFixture(vtest::Queues::Threaded) {}
    static void SetUpTestSuite() { server_ = vtest::startBackend("picture", stateDir_); }
    static void TearDownTestSuite() { vtest::stopBackend(server_, stateDir_); }

    void SetUp() override {
        AppFixture::SetUp();
        ::setenv("VANTOR_CA_FILE", server_->caFile().c_str(), 1);
        ui::Application::shared().resetForTesting();
        VLSharedBookmarkCache::sharedCache()->resetCache();
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
        service_ = VLCoreDataService::create(VLCoreDataService::defaultConfiguration()).valueOr(nullptr);
        ASSERT_TRUE(service_);
        ASSERT_TRUE(sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount,
                                                       kPictureDevice));
        token_ = server_->signInDevice(kPictureUser, kPictureDevice);
        apitest::storeSignIn(token_);
        // No choice left at the back end by an earlier test of the suite.
        for (const char* setting : {"subtitle", "audioTrack"})
            server_->setSetting(kPictureUser, setting, std::nullopt);
        ASSERT_TRUE(
            sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainUserNameAccount, kPictureUser));
        VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
        VLDRMVideoPlayerViewController::registerNib();
        container_ = std::make_shared<PictureContainer>();
    }
    void TearDown() override {
        if (screen_ && !screen_->tearingDown()) screen_->tearDown();
        vtest::endCastManager(manager_);
        window_.reset();
        screen_.reset();
        ui::Nib::unregisterNib(VLDRMVideoPlayerViewController::kNibName);
        waitForNetwork([] { return clientIdle(); });
        EXPECT_TRUE(waitUntilNetworkQuiet(15)) << "a transfer of this test has not reported";
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        if (service_) service_->invalidate();
        service_.reset();
        vtest::stopListedReceiver(receiver_);
        VLSharedBookmarkCache::sharedCache()->resetCache();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().setScreen(fnd::ScreenEnvironment{});
        AppFixture::TearDown();
    }

    // The title on the screen of a device (the window takes its screen), its engine playing the first
    // half second.
    void play(bool pad = false, const PictureTitle& title = kAmberHarbour) {
        if (pad) fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
        auto item = VLItem::insertInManagedObjectContext(*service_->mainContext());
        item->setValue("itemID", std::string("C-") + title.guid);
        item->setValue("guid", std::string(title.guid));
        item->setValue("title", std::string(title.name));
        const std::string session =
            server_->baseURL() + "/tsoffice/client/ios/session/" + title.guid + "?assetId=" + title.assetId;
        item->setValue("groupData", classtest::archived(classtest::group({classtest::content(
                                        "video", "VTLM-HLS-FPS", session, title.length)})));
        play(item);
    }
    void play(const std::shared_ptr<VLItem>& item) {
        window_ = ui::Window::create();
        window_->makeKeyAndVisible();
        screen_ = VLVideoPlayerController::create(item, container_, container_, false);
        window_->setRootViewController(screen_);
        runUntilIdle();
        ASSERT_TRUE(waitForNetwork(
            [&] { return engine() && engine()->player() && engine()->player()->currentItem(); }, 30));
        playTo(0.5);
    }
    std::shared_ptr<VLNativeVideoPlayer> engine() const {
        return screen_ ? std::dynamic_pointer_cast<VLNativeVideoPlayer>(screen_->nativePlayer()) : nullptr;
    }
    media::PlayerItem& item() const { return *engine()->player()->currentItem(); }
    // Seeks as the screen's seek bar does (to the whole second) and plays on to `seconds`.
    void seekTo(double seconds) {
        auto finished = std::make_shared<int>(0);
        engine()->seekToTime(seconds, [finished](bool done) { *finished = done ? 1 : 2; });
        ASSERT_TRUE(waitForNetwork([&] { return *finished != 0; }, 15));
        ASSERT_EQ(*finished, 1);
        playTo(seconds);
    }
    void playTo(double seconds) {
        ASSERT_TRUE(mtest::playTo(*engine()->player(), item(), seconds)) << "playing to " << seconds;
        runUntilIdle();
    }

    // Opens the picker with the subtitle button, taps the row and Done, as a person does.
    void choose(const std::string& row) {
        ui::Driver driver(ui::Application::shared());
        if (screen_->controlsHidden()) {
            ASSERT_TRUE(driver.tap(ui::Query::id("playerView")));
            driver.wait(0.6);
        }
        ASSERT_TRUE(driver.tap(ui::Query::id("subtitleButton"))) << driver.lastError();
        driver.wait(0.6);
        // In the subtitles' list, the upper one (an audio track may bear the same name).
        std::shared_ptr<ui::View> label;
        for (const auto& found : driver.findAll(ui::Query::text(row)))
            if (found->accessibilityIdentifier() == "pickerLanguageLabel" &&
                (!label || found->convertRectToView(found->bounds(), nullptr).minY() <
                               label->convertRectToView(label->bounds(), nullptr).minY()))
                label = found;
        ASSERT_TRUE(label && driver.tap(label)) << row << "\n" << driver.dump();
        bool done = false;
        for (const auto& button : driver.findAll(ui::Query::text("Done")))
            if (button->accessibilityIdentifier() != "doneButton") done = done || driver.tap(button);
        ASSERT_TRUE(done) << driver.dump();
        driver.wait(0.6);
    }
    std::string english() const { return subtitleName("en"); }
    // The row of the stream's subtitles in `language`.
    std::string subtitleName(const std::string& language) const {
        for (const auto& option : engine()->subtitleGroup()->options())
            if (option->languageCode() == language) return VLHelper::vtlm_localizedDisplayName(*option);
        return "(no subtitles in " + language + ")";
    }

    // ---- Casting ----
    // The receiver emulator on the test's clock, the application's cast manager that has found it,
    // and the tenant as the local back end names it: the stream's subtitles then carry the tenant's
    // suffix ("sv_vtlm"), where the feed's records of the same title name the language bare ("sv").
    void receiverFound() {
        ASSERT_EQ(vtest::startListedReceiverOnTheTestClock(receiver_, home() + "/receiver", server_->caFile(),
                                                           receiverLog_),
                  "");
        // The player presents the picker and the device sheet over itself, as the program does.
        vtest::useRealScreens();
        // The store in which the cast manager looks up what the receiver plays.
        JInjector::defaultInjector()->setObjectForClass<VLCoreDataService>(service_);

        auto discriminator = apitest::discoveredTenant(server_->hostAndPort());
        ASSERT_TRUE(discriminator);
        ASSERT_EQ(discriminator->currentTenant(), VLRegionTenant::Lumeno);
        // The receiver sets its playback session up with the device's own token.
        VLHTTPClient::initSharedClientWithHost(discriminator->url())->setDeviceToken(token_);

        manager_ = vtest::scanningCastManager();
        ASSERT_TRUE(manager_->devicesExist());
    }
    std::shared_ptr<VLItem> catalogueTitle(const std::string& folder, const std::string& guid) {
        return apitest::browsedTitle(*service_, folder, guid);
    }
    static std::string subtitleFile(const VLItem& item, const std::string& lang) {
        for (const auto& record : item.subtitles())
            if (record && record->lang() == lang) return record->url();
        return "(no record " + lang + ")";
    }
    std::string receiverSubtitle() const {
        auto media = receiver_->media();
        return media ? media->subtitle : std::string();
    }
    void showControls(ui::Driver& driver) {
        if (!screen_->controlsHidden()) return;
        ASSERT_TRUE(driver.tap(ui::Query::id("playerView")));
        driver.wait(0.6);
    }
    // As a person casts: the cast button, then the receiver's row. The device's session closes with
    // its position, and the receiver plays the title from there.
    void castWithTheButton() {
        ui::Driver driver(ui::Application::shared());
        ASSERT_NO_FATAL_FAILURE(showControls(driver));
        ASSERT_TRUE(driver.tap(ui::Query::id("playerCastButton"))) << driver.lastError();
        driver.wait(0.6);
        const std::string receiverName = manager_->deviceScanner()->devices().front().friendlyName;
        ASSERT_TRUE(driver.tap(ui::Query::text(receiverName))) << driver.dump();
        ASSERT_TRUE(waitForNetwork([&] { return manager_->castState() != VLCastState::Connecting; }));
        ASSERT_TRUE(networkIdle());
        settle(VLDRMVideoPlayerViewController::kTearDownSettleDelay);
        ASSERT_TRUE(waitForNetwork([&] { return manager_->isPlaying(); }, 15));
        ASSERT_TRUE(networkIdle());
        driver.wait(0.6);
    }
    // The cast ends as a person ends it: the player's cast button, then "Disconnect". 2 s later the
    // device plays the title again.
    void disconnectWithTheButton() {
        ui::Driver driver(ui::Application::shared());
        ASSERT_NO_FATAL_FAILURE(showControls(driver));
        ASSERT_TRUE(driver.tap(ui::Query::id("playerCastButton"))) << driver.lastError();
        driver.wait(0.6);
        ASSERT_TRUE(driver.tap(ui::Query::text("Disconnect"))) << driver.dump();
        ASSERT_TRUE(waitForNetwork([&] { return manager_->castState() == VLCastState::Idle; }));
        driver.wait(0.6);
        settle(VLPlaybackEngineSwitch::kBackToDeviceDelay);
        ASSERT_TRUE(waitForNetwork(
            [&] { return engine() && engine()->player() && engine()->player()->currentItem(); }, 30));
        playTo(item().currentTime().seconds() + 0.5);
    }
    // The picker over the player, opened with the subtitle button: its subtitle rows, " *" after the
    // marked one (written as `snapshot` when VANTOR_SNAPSHOT_DIR names a folder). Closed again with Done.
    std::vector<std::string> subtitleRowsInThePicker(const std::string& snapshot) {
        ui::Driver driver(ui::Application::shared());
        if (!driver.tap(ui::Query::id("subtitleButton"))) return {"no subtitle button"};
        driver.wait(0.6);
        std::shared_ptr<ui::ViewController> shown = window_->rootViewController();
        while (shown && shown->presentedViewController()) shown = shown->presentedViewController();
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(shown);
        auto picker = std::dynamic_pointer_cast<SubtitleAndAudioCollectionViewController>(
            navigation ? navigation->topViewController() : nullptr);
        if (!picker) return {"no picker"};
        std::vector<std::string> rows;
        auto list = picker->collectionView();
        for (std::size_t i = 0; i < list->numberOfItemsInSection(0); ++i) {
            auto cell = std::dynamic_pointer_cast<SubtitleAndAudioCollectionViewCell>(
                list->cellForItemAtIndexPath(ui::IndexPath{0, i}));
            rows.push_back(cell ? cell->languageLabel()->text() + (cell->isMarked() ? " *" : "") : "?");
        }
        if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::writeKeyWindowPNG(std::string(dir) + "/" + snapshot + ".png"));
        }
        for (const auto& button : driver.findAll(ui::Query::text("Done")))
            if (button->accessibilityIdentifier() != "doneButton") driver.tap(button);
        driver.wait(0.6);
        return rows;
    }

    // The screen as the device shows it, and the picture's rectangle on it.
    gfx::ImagePtr screenPicture() const { return ui::render(*window_, kPictureScale); }
    gfx::Rect pictureRect(const gfx::Image& frame) const {
        auto layer = engine()->videoLayer();
        const gfx::Rect shown = screen_->view()->convertRectToView(layer->frame(), nullptr);
        const gfx::Rect r =
            gfx::videoFrameRect(frame.size(), shown, engine()->playerLayer()->videoFrameGravity());
        // On whole pixels, as the layer draws it.
        auto pixel = [](double points) { return std::round(points * kPictureScale) / kPictureScale; };
        return {pixel(r.minX()), pixel(r.minY()), pixel(r.maxX()) - pixel(r.minX()),
                pixel(r.maxY()) - pixel(r.minY())};
    }
    // The caption's text on the screen: white pixels in the picture's lower half where the frame drawn
    // alone has none.
    int captionPixels() const { return captionPixelsBetween(0, 1e9, true); }
    // The same between two heights of the window (points), over the picture's lower half or all of it.
    int captionPixelsBetween(double top, double bottom, bool lowerHalfOnly = false) const {
        auto full = item().currentVideoFrame();
        if (!full) return -1;
        const auto screen = screenPicture();
        const gfx::Rect picture = pictureRect(*full);
        // The frame as the layer draws it: converted at the pixels it covers.
        auto frame = item().currentVideoFrame({int(std::lround(picture.width() * kPictureScale)),
                                               int(std::lround(picture.height() * kPictureScale))});
        if (!frame) return -1;
        auto alone = gfx::DrawingContext::beginImage(window_->bounds().size, true, kPictureScale);
        alone->clipToRect(window_->bounds());
        alone->drawImage(*frame, picture);
        const auto reference = alone->makeImage();
        int count = 0;
        const gfx::Rect shown = picture.intersection(window_->bounds());
        const double from = std::max(lowerHalfOnly ? shown.midY() : shown.minY(), top);
        const double to = std::min(shown.maxY(), bottom);
        for (int y = int(from * kPictureScale); y < int(to * kPictureScale); ++y)
            for (int x = int(shown.minX() * kPictureScale); x < int(shown.maxX() * kPictureScale); ++x)
                count += captionWhite(screen->pixel(x, y)) && !captionWhite(reference->pixel(x, y));
        return count;
    }
    void turnAndZoom(bool pad);
    std::string captionText() const {
        std::string text;
        for (const auto& caption : engine()->playerLayer()->currentCaptions()) text += caption.plainText();
        return text;
    }

    static vantor::backend::Server* server_;
    static std::filesystem::path stateDir_;
    std::shared_ptr<VLCoreDataService> service_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<VLVideoPlayerController> screen_;
    std::shared_ptr<PictureContainer> container_;
    std::string token_;
    std::unique_ptr<vantor::receiver::Receiver> receiver_;
    std::shared_ptr<vtest::ReceiverLog> receiverLog_ = std::make_shared<vtest::ReceiverLog>();
    std::shared_ptr<VLCastManager> manager_;
};

vantor::backend::Server* PlayerPictureTest::server_ = nullptr;
std::filesystem::path PlayerPictureTest::stateDir_;

// The back end's subtitles: "Line n" from 10 n - 9 s for 3 s.
TEST_F(PlayerPictureTest, AChosenSubtitleIsOnThePictureWhileItsCueLasts) {
    play();
    EXPECT_EQ(captionPixels(), 0);
    choose(english());
    ASSERT_TRUE(waitForNetwork([&] { return !item().subtitleCues().empty(); }, 15));
    seekTo(0.5);
    struct Case {
        double at;
        const char* text;
    };
    for (const Case& c : {Case{0.9, ""}, Case{1.1, "Line 1"}, Case{3.9, "Line 1"}, Case{4.1, ""}}) {
        SCOPED_TRACE(c.at);
        playTo(c.at);
        EXPECT_EQ(captionText(), c.text);
        if (*c.text) {
            EXPECT_GT(captionPixels(), 40);
        } else {
            EXPECT_EQ(captionPixels(), 0);
        }
    }

    // Past a cue: the next one. Paused, it stays; at twice the speed the one after comes at its time.
    seekTo(21.6);
    EXPECT_EQ(captionText(), "Line 3");
    EXPECT_GT(captionPixels(), 40);
    engine()->pause();
    advance(5);
    runUntilIdle();
    EXPECT_EQ(captionText(), "Line 3");
    EXPECT_GT(captionPixels(), 40);
    engine()->setRate(2);
    playTo(31.2);
    EXPECT_EQ(captionText(), "Line 4");
    EXPECT_GT(captionPixels(), 40);

    // "None" takes it away, in the middle of a cue.
    choose("None");
    ASSERT_LT(item().currentTime().seconds(), 34);
    EXPECT_EQ(captionText(), "");
    EXPECT_EQ(captionPixels(), 0);
}

// Captions in a region of two lines at 10%,90% of the picture, 6 % of its height a line, "Line n" from
// 2 n s for 4 s: two lines show; as the next comes in, the one below moves up to make room for it, on
// the clock, from the moment it is drawn.
TEST_F(PlayerPictureTest, CaptionsRollUpInTheirRegionOnThePicture) {
    play(false, kCrimsonOrchard);
    choose(english());
    ASSERT_TRUE(waitForNetwork([&] { return !item().subtitleCues().empty(); }, 15));
    seekTo(4.5);
    ASSERT_EQ(captionText(), "Line 1Line 2");
    const auto frame = item().currentVideoFrame();
    ASSERT_TRUE(frame);
    const gfx::Rect picture = pictureRect(*frame);
    const double line = picture.height() * 0.06, top = picture.minY() + picture.height() * 0.78;
    auto upper = [&] { return captionPixelsBetween(top, top + line); };
    auto lower = [&] { return captionPixelsBetween(top + line, top + 2 * line); };
    EXPECT_GT(upper(), 40);
    EXPECT_GT(lower(), 40);
    EXPECT_EQ(captionPixelsBetween(picture.minY(), top), 0) << "nothing above the region";
    const char* snapshots = std::getenv("VANTOR_SNAPSHOT_DIR");
    if (snapshots) {
        EXPECT_TRUE(ui::writeKeyWindowPNG(std::string(snapshots) + "/captions-two-lines-phone.png"));
    }

    // Line 3 comes as line 1 ends: line 2 starts from the lower line, line 3 below the region.
    playTo(6.2);
    engine()->pause();
    ASSERT_EQ(captionText(), "Line 2Line 3");
    EXPECT_EQ(upper(), 0);
    EXPECT_GT(lower(), 40);
    // Then they roll up, paused or not.
    advance(0.1);
    runUntilIdle();
    if (snapshots) {
        EXPECT_TRUE(ui::writeKeyWindowPNG(std::string(snapshots) + "/captions-rolling-up-phone.png"));
    }
    advance(0.4);
    runUntilIdle();
    EXPECT_GT(upper(), 40);
    EXPECT_GT(lower(), 40);
    if (snapshots) {
        EXPECT_TRUE(ui::writeKeyWindowPNG(std::string(snapshots) + "/captions-rolled-up-phone.png"));
    }
    EXPECT_EQ(captionPixelsBetween(top + 2 * line, picture.maxY()), 0) << "nothing below the region";
}

// Sideways on a phone the picture fills the screen and the bottom toolbar lies over it: while the
// controls show, the subtitle sits above the toolbar; it stays there while the toolbar slides away and
// comes down to the picture's bottom once it has gone, and back up when the controls return.
TEST_F(PlayerPictureTest, SubtitlesSitAboveTheControlsWhileTheyShow) {
    play();
    choose(english());
    ASSERT_TRUE(waitForNetwork([&] { return !item().subtitleCues().empty(); }, 15));
    auto& application = ui::Application::shared();
    ui::Driver driver(application);
    application.setStatusBarOrientation(fnd::InterfaceOrientation::LandscapeLeft, true);
    driver.wait(1);
    seekTo(1.2);
    ASSERT_EQ(captionText(), "Line 1");
    if (screen_->controlsHidden()) {
        ASSERT_TRUE(driver.tap(ui::Query::id("playerView")));
        driver.wait(0.6);
    }
    ASSERT_FALSE(screen_->controlsHidden());
    const gfx::Rect toolbar =
        screen_->bottomToolbar()->convertRectToView(screen_->bottomToolbar()->bounds(), nullptr);
    const double bottom = window_->bounds().maxY();
    ASSERT_NEAR(toolbar.maxY(), bottom, 0.5);
    // Just above the toolbar, not under it (the lower half of the screen: the top toolbar's white
    // titles lie over the picture too).
    const double middle = window_->bounds().midY();
    EXPECT_GT(captionPixelsBetween(toolbar.minY() - 40, toolbar.minY()), 40);
    EXPECT_EQ(captionPixelsBetween(middle, toolbar.minY() - 40), 0);

    // The toolbar slides away: the subtitle waits above it, then comes down into the strip it left.
    const auto toggleControls = [&] {
        const bool hidden = screen_->controlsHidden();
        ASSERT_TRUE(driver.tap(ui::Query::id("playerView")));
        for (int i = 0; i < 40 && screen_->controlsHidden() == hidden; ++i) driver.wait(0.02);
        ASSERT_NE(screen_->controlsHidden(), hidden);
    };
    toggleControls();
    driver.wait(0.2);
    EXPECT_GT(captionPixelsBetween(toolbar.minY() - 40, toolbar.minY()), 40);
    driver.wait(0.4);
    ASSERT_EQ(captionText(), "Line 1");
    EXPECT_GT(captionPixelsBetween(toolbar.minY(), bottom), 40);
    EXPECT_EQ(captionPixelsBetween(middle, toolbar.minY() - 4), 0);
    // Nothing of the top toolbar stays at the screen's top edge.
    {
        const auto shown = screenPicture();
        const int x = shown->pixelWidth() / 2;
        const auto edge = shown->pixel(x, 0), below = shown->pixel(x, 8);
        EXPECT_NEAR(edge.r, below.r, 4);
        EXPECT_NEAR(edge.g, below.g, 4);
    }

    // Back with the controls, back above them at once.
    toggleControls();
    ASSERT_EQ(captionText(), "Line 1");
    EXPECT_GT(captionPixelsBetween(toolbar.minY() - 40, toolbar.minY()), 40);
    EXPECT_EQ(captionPixelsBetween(toolbar.minY(), bottom), 0);
    application.setStatusBarOrientation(fnd::InterfaceOrientation::Portrait, true);
    driver.wait(1);
}

// Turned to landscape during playback the picture takes the turned view, edge to edge, and the zoom
// button is offered only where filling the screen changes the picture; zoomed, it fills the view.
// Turned back, the whole picture shows again.
void PlayerPictureTest::turnAndZoom(bool pad) {
    play(pad);
    // The device turns (the screen is the window's root here, not the container that allows it).
    auto& application = ui::Application::shared();
    ui::Driver driver(application);
    application.setStatusBarOrientation(fnd::InterfaceOrientation::LandscapeLeft, true);
    driver.wait(1);
    const gfx::Rect view = screen_->view()->bounds();
    EXPECT_GT(view.width(), view.height());
    EXPECT_EQ(engine()->videoLayer()->frame(), view);
    EXPECT_EQ(engine()->videoIsZoomable(), pad);
    EXPECT_EQ(screen_->zoomButton()->alpha(), pad ? 1 : 0);
    // Once the controls have hidden themselves.
    playTo(item().currentTime().seconds() + 7);
    auto picture = screenPicture();
    const int middle = int(view.midY() * kPictureScale);
    EXPECT_FALSE(pictureBlack(picture->pixel(2, middle)));
    EXPECT_FALSE(pictureBlack(picture->pixel(int(view.maxX() * kPictureScale) - 3, middle)));
    EXPECT_EQ(pictureBlack(picture->pixel(int(view.midX() * kPictureScale), 2)), pad)
        << "bars above the picture";
    if (pad) {
        ASSERT_TRUE(driver.tap(ui::Query::id("playerView")));
        driver.wait(0.6);
        ASSERT_TRUE(driver.tap(ui::Query::id("zoomButton")));
        EXPECT_EQ(engine()->playerLayer()->videoGravity(), kVLVideoGravityResizeAspectFill);
        playTo(item().currentTime().seconds() + 7);
        picture = screenPicture();
        EXPECT_FALSE(pictureBlack(picture->pixel(int(view.midX() * kPictureScale), 2))) << "zoomed: no bars";
    }
    application.setStatusBarOrientation(fnd::InterfaceOrientation::Portrait, true);
    driver.wait(1);
    EXPECT_EQ(engine()->videoLayer()->frame(), screen_->view()->bounds());
    EXPECT_EQ(engine()->playerLayer()->videoGravity(), kVLVideoGravityResizeAspect);
}

// A 16:9 title on a 16:9 phone: filling the screen would change nothing.
TEST_F(PlayerPictureTest, TurnedOnAPhoneThePictureFillsTheView) {
    turnAndZoom(false);
}

// On a 4:3 tablet it shows with bars until zoomed.
TEST_F(PlayerPictureTest, TurnedOnATabletThePictureFillsTheViewOnceZoomed) {
    turnAndZoom(true);
}

// Swedish subtitles chosen on the device go with the title to the receiver: the load names the choice,
// the receiver is given the feed's Swedish subtitles once it plays, and the picker opened while casting
// marks Svenska.
TEST_F(PlayerPictureTest, SubtitlesChosenOnTheDeviceAreTheReceiversAndMarkedInItsPicker) {
    ASSERT_NO_FATAL_FAILURE(receiverFound());
    auto tide = catalogueTitle("harbour-lights-s1", "harbour-lights-s1e1");
    ASSERT_TRUE(tide);
    ASSERT_NO_FATAL_FAILURE(play(tide));
    ASSERT_NO_FATAL_FAILURE(choose(subtitleName("sv")));
    ASSERT_TRUE(waitForNetwork([&] { return !item().subtitleCues().empty(); }, 15));
    seekTo(1.5);
    ASSERT_EQ(captionText(), "Replik 1");

    ASSERT_NO_FATAL_FAILURE(castWithTheButton());
    auto media = receiver_->media();
    ASSERT_TRUE(media);
    EXPECT_EQ(nlohmann::json::parse(media->customDataJSON).value("subtitleLanguage", ""), "sv_vtlm");
    EXPECT_TRUE(waitForNetwork([&] { return receiverSubtitle() == subtitleFile(*tide, "sv"); }))
        << receiverSubtitle();
    EXPECT_EQ(subtitleRowsInThePicker("cast-picker-device-choice-phone"),
              (std::vector<std::string>{"None", "English", "Suomi", "Svenska *"}));
}

// English chosen in the picker while casting, then Disconnect: the device plays on with English
// subtitles on the picture, as chosen.
TEST_F(PlayerPictureTest, SubtitlesChosenWhileCastingAreOnThePictureAfterDisconnect) {
    ASSERT_NO_FATAL_FAILURE(receiverFound());
    auto tide = catalogueTitle("harbour-lights-s1", "harbour-lights-s1e1");
    ASSERT_TRUE(tide);
    ASSERT_NO_FATAL_FAILURE(play(tide));
    ASSERT_NO_FATAL_FAILURE(castWithTheButton());
    EXPECT_EQ(subtitleRowsInThePicker("cast-picker-nothing-chosen-phone"),
              (std::vector<std::string>{"None *", "English", "Suomi", "Svenska"}));
    ASSERT_NO_FATAL_FAILURE(choose("English"));
    ASSERT_TRUE(waitForNetwork([&] { return receiverSubtitle() == subtitleFile(*tide, "en"); }))
        << receiverSubtitle();

    ASSERT_NO_FATAL_FAILURE(disconnectWithTheButton());
    EXPECT_TRUE(waitForNetwork([&] { return !item().subtitleCues().empty(); }, 15)) << "no subtitles chosen";
    seekTo(21.6);
    EXPECT_EQ(captionText(), "Line 3");
    EXPECT_GT(captionPixels(), 40);
    // The choice outlives this playback, kept in the form that the check at launch and the back end's
    // settings take up again; the device's picker marks it.
    ASSERT_TRUE(networkIdle());
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey(kVLLastSelectedSubtitleDefaultsKey), "en_vtlm");
    auto settings = server_->settings(kPictureUser);
    EXPECT_EQ(settings["subtitle"], "en_vtlm");
    EXPECT_EQ(subtitleRowsInThePicker("device-picker-after-cast-phone"),
              (std::vector<std::string>{"None", "English *", "Svenska"}));
}

}  // namespace
