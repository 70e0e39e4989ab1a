// The device sheet (phone), the device popover (tablet) and the cast introduction, driven as a user
// meets them, with receivers reported by a test scanner.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "GoogleCast/CircleMask.h"
#include "GoogleCast/VLCastBar.h"
#include "GoogleCast/VLCastIntroductionViewController.h"
#include "GoogleCast/VLCastManager.h"
#include "GoogleCast/VLChromecastActionSheet.h"
#include "GoogleCast/VLChromecastPopover.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "TestSupport.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "app/parts/GoogleCast/CastScannerTestSupport.h"
#include "foundation/Device.h"
#include "foundation/NotificationCenter.h"
#include "graphics/Image.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/NavigationController.h"
#include "ui/Render.h"
#include "ui/Window.h"

namespace {

// Drives the cast screens through a real window: start() builds a manager with three receivers and
// a root controller, then a test asks the manager to show the device selector in a view and taps
// by text, view or point. Animations and dismissals move on when a test calls advance(), so they
// can be caught halfway. On the phone the selector is a sheet presented by a controller; on the
// tablet it is a popover the manager holds and the next call closes. Casting tests swap in a
// manager whose state they set by hand, and the introduction tests present their controller
// directly.
struct MenuRecorder : VLCastMenuDelegate {
    int shown = 0;
    void displayPlaybackControls() override { ++shown; }
};

// A test has to call start() before it touches manager, window or root, which are null until then.
// The call is left to the test body, not to SetUp, because the idiom differs between tests and
// some must set the screen or create an item first.
class CastScreens : public vtest::Fixture {
  protected:
    // The order matters: the idiom comes before the window because the window takes its size from
    // the device's screen bounds, and the plain scanner is chosen before the manager starts
    // scanning. Receivers are announced before any sheet or popover exists, so a selector opened
    // later finds tv-1 to tv-3, named Room 1 to Room 3, already there.
    void start(fnd::UserInterfaceIdiom idiom) {
        fnd::Device::current().setUserInterfaceIdiom(idiom);
        auto& env = VLAppEnvironment::current();
        casttest::usePlainDeviceScanner();
        manager = VLCastManager::create();
        env.setCastManager(manager);
        manager->startScanning();
        for (int i = 1; i <= 3; ++i)
            manager->deviceScanner()->deviceDidComeOnline(
                {"tv-" + std::to_string(i), "Room " + std::to_string(i), "Receiver"});
        auto screen = fnd::Device::current().mainScreenBounds();
        window = ui::Window::create(gfx::Rect{screen.x, screen.y, screen.width, screen.height});
        root = ui::ViewController::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The null check covers a test that ended before start(), for instance on a failed
        // assertion about the data service. Scanning stops while the manager is still held, and
        // the window and its root are let go before the shared environment, device and application
        // are reset.
        if (manager) manager->stopScanning();
        manager.reset();
        window.reset();
        root.reset();
        VLAppEnvironment::current().resetForTesting();
        fnd::Device::current().resetForTesting();
        ui::Application::shared().resetForTesting();
        Fixture::TearDown();
    }
    // Writes the picture where VANTOR_SNAPSHOT_DIR asks, so it can be looked at.
    void snapshot(const std::string& name) {
        window->layoutIfNeeded();
        auto image = ui::renderScreen();
        // A failed ASSERT in a helper leaves just the helper: the failure is recorded and the
        // calling test goes on.
        ASSERT_TRUE(image);
        const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR");
        // Without the variable nothing is written, but the screen has still been laid out and
        // rendered, so a run without pictures also tests the drawing.
        if (!dir) return;
        auto png = image->pngData();
        ASSERT_TRUE(png);
        std::ofstream(std::string(dir) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    }

    // Also registered in the app environment. A test that replaces it stops the old one's scanning
    // first, registers the new one, and announces receivers again, since the new manager starts
    // with a scanner of its own.
    std::shared_ptr<VLCastManager> manager;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    ui::Driver driver;
};

TEST_F(CastScreens, TheSheetListsReceiversConnectsAndShowsOnlyTheSessionsReceiverWhileConnected) {
    start(fnd::UserInterfaceIdiom::Phone);
    auto menu = std::make_shared<MenuRecorder>();
    manager->showDeviceSelectorInView(root->view(), menu);
    advance(1);
    auto sheet = std::dynamic_pointer_cast<VLChromecastActionSheet>(root->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->numberOfItemsInTableView(), 3u);
    // Three receivers at 57 points each plus another 57 make 228, the same height the popover
    // gives its list for three.
    EXPECT_EQ(sheet->tableHeightConstraint()->constant(), 228);
    // No session yet, so the panel for the running cast is transparent and the list has the sheet
    // to itself.
    EXPECT_EQ(sheet->castHeaderContainer()->alpha(), 0);
    EXPECT_TRUE(driver.exists(ui::Query::text("Connect to Device")));
    EXPECT_TRUE(driver.exists(ui::Query::text("Room 2")));
    snapshot("cast-sheet-phone.png");

    std::vector<VLCastState> states;
    // The state is read at the moment of each notice. Connecting is short-lived, and by the time
    // the checks below run the manager is back at Idle, so asking it then would miss that step.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kVTLMCastStateChanged, nullptr,
        [&](const fnd::Notification&) { states.push_back(manager->castState()); });
    ASSERT_TRUE(driver.tap(ui::Query::text("Room 2")));
    advance(1);
    // The check is on the type, not on null, because the failure alert may already be presented
    // where the sheet was; the OK tapped further down belongs to that alert.
    EXPECT_FALSE(std::dynamic_pointer_cast<VLChromecastActionSheet>(root->presentedViewController()))
        << "choosing a receiver closes the sheet";
    // The test receivers have no address: the connection starts, fails and is cleaned up.
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), VLCastState::Connecting);
    EXPECT_EQ(manager->castState(), VLCastState::Idle);
    ASSERT_TRUE(driver.tap(ui::Query::text("OK")));
    advance(1);
    EXPECT_FALSE(root->presentedViewController());

    // Ten openings leave no periodic observer behind.
    std::weak_ptr<VLPeriodicTimeObserver> observer;
    for (int i = 0; i < 10; ++i) {
        manager->showDeviceSelectorInView(root->view(), menu);
        advance(1);
        auto again = std::dynamic_pointer_cast<VLChromecastActionSheet>(root->presentedViewController());
        ASSERT_TRUE(again);
        // Overwritten in every round, so after the loop it stands for the tenth sheet's observer.
        // It is checked there and not here because the local handle to the sheet keeps the sheet
        // alive until the round ends.
        observer = again->periodicObserver();
        ASSERT_TRUE(driver.tap(ui::Query::text("Cancel")));
        advance(1);
        EXPECT_FALSE(root->presentedViewController());
    }
    EXPECT_TRUE(observer.expired());
}

// A connection that fails while the sheet is still going (a receiver that refuses at once) shows its
// alert once the sheet has gone, over the screen the sheet was on, and OK closes it: over a content
// screen and over the player presented on it.
TEST_F(CastScreens, AConnectionRefusedWhileTheSheetGoesShowsAnAlertThatCloses) {
    start(fnd::UserInterfaceIdiom::Phone);
    // Both rounds share one manager and one root, so each must end as it began: state Idle and
    // nothing presented on root.
    for (bool overPlayer : {false, true}) {
        SCOPED_TRACE(overPlayer ? "over the player" : "over a content screen");
        // Root itself in the first round; in the second, a navigation controller presented on root
        // plays the part of the player. The sheet and the alert are then expected on this
        // controller, not on the one beneath it.
        auto screen = root;
        if (overPlayer) {
            screen = ui::NavigationController::create(ui::ViewController::create());
            root->presentViewController(screen, false);
            advance(1);
        }
        manager->showDeviceSelectorInView(screen->view(), std::make_shared<MenuRecorder>());
        advance(1);
        ASSERT_TRUE(std::dynamic_pointer_cast<VLChromecastActionSheet>(screen->presentedViewController()));
        ASSERT_TRUE(driver.tap(ui::Query::text("Room 1")));
        // The clock stands still: the failure comes while the sheet is being dismissed.
        ASSERT_TRUE(waitForNetwork([&] { return manager->castState() == VLCastState::Idle; }));
        // The overlap this test is about: the manager is already Idle after the failure, yet the
        // sheet is still presented and on its way out, so the alert cannot take its place yet.
        ASSERT_TRUE(screen->presentedViewController());
        EXPECT_TRUE(screen->presentedViewController()->isBeingDismissed());

        // Moving the clock lets the dismissal finish, after which the alert is expected on the
        // same controller that had presented the sheet.
        advance(1);
        auto alert = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
        ASSERT_TRUE(alert) << driver.dump();
        EXPECT_EQ(alert->message(), "Problem communicating with the Chromecast Device");
        EXPECT_EQ(alert->presentingViewController(), screen);
        snapshot(overPlayer ? "cast-refused-alert-player.png" : "cast-refused-alert.png");
        ASSERT_TRUE(driver.tap(ui::Query::text("OK"))) << driver.dump();
        advance(1);
        EXPECT_FALSE(screen->presentedViewController());
        EXPECT_FALSE(driver.exists(ui::Query::text("Problem communicating with the Chromecast Device")));
        EXPECT_EQ(manager->castState(), VLCastState::Idle);
        if (overPlayer) {
            root->dismissViewControllerAnimated(false);
            advance(1);
        }
        EXPECT_FALSE(root->presentedViewController());
    }
}

// The poster and the title are stacked in portrait and side by side in landscape, and return.
TEST_F(CastScreens, TheSheetPutsTitleBesideThePosterInLandscape) {
    start(fnd::UserInterfaceIdiom::Phone);
    manager->showDeviceSelectorInView(root->view(), std::make_shared<MenuRecorder>());
    advance(1);
    auto sheet = std::dynamic_pointer_cast<VLChromecastActionSheet>(root->presentedViewController());
    ASSERT_TRUE(sheet);
    // Stacked means the title starts at or below the poster's bottom edge and their middles differ
    // by less than one point. Layout is forced first because a rotation changes constraints, and
    // the frames are stale until the next pass.
    auto stacked = [&] {
        sheet->view()->layoutIfNeeded();
        const auto poster = sheet->itemImageView()->frame();
        const auto title = sheet->titleLabel()->frame();
        return title.minY() >= poster.maxY() && std::abs(title.midX() - poster.midX()) < 1;
    };
    // Beside means the title starts at or right of the poster's right edge, while its top is above
    // the poster's bottom. The second condition rules out a title that has moved right but still
    // sits below.
    auto besideEachOther = [&] {
        sheet->view()->layoutIfNeeded();
        const auto poster = sheet->itemImageView()->frame();
        const auto title = sheet->titleLabel()->frame();
        return title.minX() >= poster.maxX() && title.minY() < poster.maxY();
    };
    EXPECT_TRUE(stacked());
    for (auto orientation :
         {fnd::InterfaceOrientation::LandscapeLeft, fnd::InterfaceOrientation::LandscapeRight}) {
        // The sheet is told of the turn directly while the device and the window stay as they
        // were, so this tests its answer to the orientation it is given. Going back to portrait
        // after each side shows that no landscape constraint lingers.
        sheet->willRotateToInterfaceOrientation(orientation, 0);
        EXPECT_TRUE(besideEachOther());
        EXPECT_EQ(sheet->imageWidthConstraint()->constant(), 244);
        sheet->willRotateToInterfaceOrientation(fnd::InterfaceOrientation::Portrait, 0);
        EXPECT_TRUE(stacked());
    }
    ASSERT_TRUE(driver.tap(ui::Query::text("Cancel")));
    advance(1);
    EXPECT_FALSE(root->presentedViewController());
}

// A manager that casts without a receiver, for the sheet's casting face.
class CastingManager : public VLCastManager {
  public:
    // Returns the derived type, which the tests need in order to call the two setters made
    // available below. With those a test can name a connected receiver and enter Casting without
    // opening a connection.
    static std::shared_ptr<CastingManager> make() {
        return std::shared_ptr<CastingManager>(new CastingManager);
    }
    using VLCastManager::setCastState;
    using VLCastManager::setConnectedDevice;
};

// Casting from a phone held in landscape (over the player): the episode's series and season beside the
// poster, with the constants of a 667-pt screen.
TEST_F(CastScreens, TheCastingSheetInLandscapeShowsTheEpisodeBesideThePoster) {
    // The size is given upright, 375 by 667, with the orientation beside it; turned, the sheet's
    // view is expected to be 667 wide. This must come before start(), which sizes the window from
    // the device. The status bar's orientation is a separate setting and has to be turned as well.
    fnd::Device::current().setScreen(
        {fnd::UserInterfaceIdiom::Phone, 375, 667, 2, 20, fnd::InterfaceOrientation::LandscapeRight});
    ui::Application::shared().setStatusBarOrientation(fnd::InterfaceOrientation::LandscapeRight);
    auto made = VLCoreDataService::create(VLCoreDataService::defaultConfiguration());
    ASSERT_TRUE(made.ok());
    auto service = *made;
    auto episode = VLItem::insertInManagedObjectContext(*service->mainContext());
    episode->setGuid("glass-orchard-s1e2");
    episode->setTitle("The Long Frost");
    // The label is built from these three values, not from the episode's title: series on the
    // first line, then season "1" and episode 2 as "Season 1 / Episode 2".
    episode->setValue(VLItemAttributes::series, fnd::Value("The Glass Orchard"));
    episode->setValue(VLItemAttributes::season, fnd::Value("1"));
    episode->setValue(VLItemAttributes::episodeInSeason, fnd::Value(std::int64_t{2}));
    start(fnd::UserInterfaceIdiom::Phone);
    auto casting = CastingManager::make();
    // Replaces the manager start() made. The receiver is announced again because the new scanner
    // knows none, and the connected device carries the same id, tv-1, as the one online.
    manager->stopScanning();
    manager = casting;
    VLAppEnvironment::current().setCastManager(manager);
    manager->startScanning();
    manager->deviceScanner()->deviceDidComeOnline({"tv-1", "Living Room", "Receiver"});
    casting->setConnectedDevice(VLCastDevice{"tv-1", "Living Room", "Receiver"});
    casting->setCurrentCastingItem(episode);
    casting->setCastState(VLCastState::Casting);

    manager->showDeviceSelectorInView(root->view(), std::make_shared<MenuRecorder>());
    advance(1);
    auto sheet = std::dynamic_pointer_cast<VLChromecastActionSheet>(root->presentedViewController());
    ASSERT_TRUE(sheet);
    // Set once before the sheet opened and once more with it on screen, so the constants below are
    // read after both the opening and a state set while the sheet shows.
    casting->setCastState(VLCastState::Casting);
    sheet->view()->layoutIfNeeded();
    EXPECT_EQ(sheet->view()->bounds().size.width, 667);
    EXPECT_EQ(sheet->titleLabelTopConstraint()->constant(), 41);
    EXPECT_EQ(sheet->titleWidthConstraint()->constant(), 152);
    EXPECT_EQ(sheet->imageWidthConstraint()->constant(), 244);
    EXPECT_EQ(sheet->imageHeightConstraint()->constant(), 138);
    EXPECT_EQ(sheet->castHeaderHeight()->constant(), 292);
    // The one receiver online is the session's own, so there is nothing else to choose and the
    // list takes no height.
    EXPECT_EQ(sheet->tableHeightConstraint()->constant(), 0);
    EXPECT_EQ(sheet->titleLabel()->attributedText().string(), "The Glass Orchard\nSeason 1 / Episode 2");
    const auto poster = sheet->itemImageView()->frame();
    const auto title = sheet->titleLabel()->frame();
    EXPECT_GE(title.minX(), poster.maxX());
    // The whole panel is on the screen, the receiver's name and the remote included.
    const auto panel = sheet->castHeaderContainer()->frame();
    // The panel is 292 points high on a screen 375 points high in landscape, so it fits, but with
    // just 83 points to spare; the check asks for at least 10 of them above it.
    EXPECT_GE(panel.minY(), 10);
    EXPECT_TRUE(driver.exists(ui::Query::text("Living Room")));
    // A frame is in its superview's coordinates, so the button's bottom is held against the
    // panel's height, not against the panel's own bottom edge on the screen.
    EXPECT_LE(sheet->playPauseButton()->frame().maxY(), panel.size.height);
    EXPECT_LE(poster.maxY(), sheet->playPauseButton()->frame().minY());
    snapshot("cast-sheet-casting-landscape-phone.png");
    ASSERT_TRUE(driver.tap(ui::Query::text("Cancel")));
    advance(1);
    EXPECT_FALSE(root->presentedViewController());
    // The manager lets go of the episode before the service it came from is invalidated, so it is
    // not left holding an item whose store has been shut down.
    casting->setCurrentCastingItem(nullptr);
    service->invalidate();
}

TEST_F(CastScreens, ThePopoverTogglesAnnouncesItselfAndClosesOnAnOutsideTap) {
    start(fnd::UserInterfaceIdiom::Pad);
    std::vector<std::string> posted;
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Kept to the end of the test so that the notices of both openings and both closings are
    // recorded in one list.
    std::vector<fnd::Subscription> tokens;
    for (const char* name : {kVLCastPopoverIsVisibleNotification, kVLCastPopoverIsHiddenNotification})
        tokens.push_back(
            center.addObserver(name, nullptr, [&](const fnd::Notification& n) { posted.push_back(n.name); }));
    auto menu = std::make_shared<MenuRecorder>();
    manager->showDeviceSelectorInView(root->view(), menu);
    auto popover = manager->actionPopover();
    ASSERT_TRUE(popover);
    root->view()->layoutIfNeeded();
    EXPECT_EQ(popover->tableViewHeight()->constant(), 228);
    EXPECT_EQ(popover->playbackContainerHeight()->constant(), 0);
    EXPECT_EQ(popover->frame().size.width, 300);
    // The popover hangs 10 points in from the right edge: in a view 768 points wide it spans x 458
    // to 758. The outside tap further down, at x 40, is therefore well clear of it.
    EXPECT_EQ(popover->frame().maxX(), root->view()->bounds().maxX() - 10);
    snapshot("cast-popover-pad.png");

    // The same call closes an open popover. The local handle keeps the closed one alive, so it can
    // be asked whether it has left its superview.
    manager->showDeviceSelectorInView(root->view(), menu);
    EXPECT_FALSE(manager->actionPopover());
    EXPECT_FALSE(popover->superview());

    // Opens a new popover; the local handle still refers to the first one, so from here on the
    // manager is asked instead.
    manager->showDeviceSelectorInView(root->view(), menu);
    ASSERT_TRUE(manager->actionPopover());
    root->view()->layoutIfNeeded();
    ASSERT_TRUE(driver.tap(ui::Query::text("Connect to Device"))) << driver.lastError();
    EXPECT_TRUE(manager->actionPopover()) << "a tap inside keeps it";
    ASSERT_TRUE(driver.tapAt(window, {40, 900}));
    EXPECT_FALSE(manager->actionPopover()) << "an outside tap hides it and the manager forgets it";
    EXPECT_EQ(posted, (std::vector<std::string>{
                          kVLCastPopoverIsVisibleNotification, kVLCastPopoverIsHiddenNotification,
                          kVLCastPopoverIsVisibleNotification, kVLCastPopoverIsHiddenNotification}));
}

// A popover whose screen leaves the window (a pop-up closed by its Cancel, which is not on the screen
// the popover closes on a tap of) goes with it as a tap outside it would: its hidden notice follows the
// visible one, and the next press of a cast button opens a new popover rather than closing one nobody
// sees.
TEST_F(CastScreens, APopoverWhoseScreenLeavesTheWindowIsHiddenWithIt) {
    start(fnd::UserInterfaceIdiom::Pad);
    std::vector<std::string> posted;
    std::vector<fnd::Subscription> tokens;
    for (const char* name : {kVLCastPopoverIsVisibleNotification, kVLCastPopoverIsHiddenNotification})
        tokens.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&](const fnd::Notification& n) { posted.push_back(n.name); }));
    const std::vector<std::string> shownAndHidden{kVLCastPopoverIsVisibleNotification,
                                                  kVLCastPopoverIsHiddenNotification};
    // The two ways differ in reach: the first takes out just the view the popover was opened in,
    // the second takes the whole tree off the window while that view keeps its parent.
    struct Leave {
        const char* how;
        std::function<void(ui::View& screen)> act;
    } const leaves[] = {
        {"its view removed", [](ui::View& screen) { screen.removeFromSuperview(); }},
        {"the window's root replaced", [this](ui::View&) { window->setRootViewController(nullptr); }},
    };
    for (const Leave& leave : leaves) {
        SCOPED_TRACE(leave.how);
        // The press that checks the next opening, and the call that closes it, post a pair of
        // their own, which must not count in the following round.
        posted.clear();
        auto screen = ui::View::create(root->view()->bounds());
        root->view()->addSubview(screen);
        window->setRootViewController(root);
        manager->showDeviceSelectorInView(screen, std::make_shared<MenuRecorder>());
        auto popover = manager->actionPopover();
        ASSERT_TRUE(popover);
        leave.act(*screen);
        EXPECT_FALSE(manager->actionPopover());
        EXPECT_FALSE(popover->superview());
        EXPECT_EQ(posted, shownAndHidden);

        auto next = ui::View::create(root->view()->bounds());
        // Puts back the root that the second way of leaving removed; the new view has to be in the
        // window before a popover is opened in it.
        window->setRootViewController(root);
        root->view()->addSubview(next);
        // Had the manager kept the old popover, this call would have closed it and left none,
        // since the call toggles.
        manager->showDeviceSelectorInView(next, std::make_shared<MenuRecorder>());
        EXPECT_TRUE(manager->actionPopover()) << "the first press opens it";
        // Closes the popover by the toggle before its view goes, so the next round starts with
        // none open.
        manager->showDeviceSelectorInView(next, nullptr);
        next->removeFromSuperview();
    }
}

// The popover while an episode casts: the session panel with the series and season unshortened, no
// list; a receiver coming online opens the full list under it.
TEST_F(CastScreens, ThePopoverWhileCastingShowsTheSessionPanel) {
    auto made = VLCoreDataService::create(VLCoreDataService::defaultConfiguration());
    ASSERT_TRUE(made.ok());
    auto service = *made;
    auto episode = VLItem::insertInManagedObjectContext(*service->mainContext());
    episode->setGuid("glass-orchard-s1e2");
    episode->setTitle("The Long Frost");
    episode->setValue(VLItemAttributes::series,
                      fnd::Value("The Glass Orchard, an Unusually Long Series Name"));
    episode->setValue(VLItemAttributes::season, fnd::Value("1"));
    episode->setValue(VLItemAttributes::episodeInSeason, fnd::Value(std::int64_t{2}));
    start(fnd::UserInterfaceIdiom::Pad);
    auto casting = CastingManager::make();
    manager->stopScanning();
    manager = casting;
    VLAppEnvironment::current().setCastManager(manager);
    manager->startScanning();
    manager->deviceScanner()->deviceDidComeOnline({"tv-1", "Living Room", "Receiver"});
    casting->setConnectedDevice(VLCastDevice{"tv-1", "Living Room", "Receiver"});
    casting->setCurrentCastingItem(episode);
    casting->setCastState(VLCastState::Casting);

    manager->showDeviceSelectorInView(root->view(), std::make_shared<MenuRecorder>());
    auto popover = manager->actionPopover();
    ASSERT_TRUE(popover);
    root->view()->layoutIfNeeded();
    // While casting, the session panel has its height and the list has none; with no session, in
    // the test of the toggle, it is the other way round: 0 for the panel and 228 for the list.
    EXPECT_EQ(popover->playbackContainerHeight()->constant(), 204);
    EXPECT_EQ(popover->tableViewHeight()->constant(), 0);
    EXPECT_EQ(popover->titleLabel()->attributedText().string(),
              "The Glass Orchard, an Unusually Long Series Name\nSeason 1 / Episode 2");
    EXPECT_TRUE(driver.exists(ui::Query::text("Living Room")));
    EXPECT_TRUE(driver.exists(ui::Query::text("Disconnect")));
    snapshot("cast-popover-casting-pad.png");

    manager->deviceScanner()->deviceDidComeOnline({"tv-2", "Kitchen", "Receiver"});
    // Both receivers are listed, the connected one too: two rows of 57 plus another 57 make 171.
    // The constant is read without moving the clock, so the popover has to set it as soon as the
    // receiver is reported.
    EXPECT_EQ(popover->tableViewHeight()->constant(), 2 * 57 + 57);
    manager->showDeviceSelectorInView(root->view(), nullptr);
    EXPECT_FALSE(manager->actionPopover());
    casting->setCurrentCastingItem(nullptr);
    service->invalidate();
}

// The bar names the episode and the receiver; a touch on play/pause plays or pauses and does not also
// open the player.
TEST_F(CastScreens, TheCastBarTogglesPlaybackWithoutOpeningThePlayer) {
    start(fnd::UserInterfaceIdiom::Phone);
    auto bar = ui::View::create<VLCastBar>({{0, 0}, {375, 44}});
    bar->attachToSuperView(root->view(), nullptr);
    bar->setCastManager(manager);
    int opened = 0;
    // Counts openings through a pointer, since a local struct cannot reach the test's own
    // variables. The recognizer is given a weak pointer, so the shared one has to stay alive in
    // the test for the taps to arrive.
    struct Opener {
        int* count;
        void open() { ++*count; }
    };
    auto opener = std::make_shared<Opener>(Opener{&opened});
    bar->tapGestureRecognizer()->addTarget(std::weak_ptr<Opener>(opener), &Opener::open);
    window->layoutIfNeeded();
    ASSERT_TRUE(driver.tap(bar->playPauseButton())) << driver.lastError();
    EXPECT_EQ(opened, 0);
    // On a screen 667 points high a 44-point bar at the bottom spans y 623 to 667, and 645 is its
    // middle. The tap lands on the bar away from the button and must open once, which also shows
    // that the recognizer works and the 0 above was not for want of a target.
    ASSERT_TRUE(driver.tapAt(window, {40, 645}));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(bar->periodicObserver());
}

// On the tablet the spotlight starts from a circle wide enough for its screen.
TEST_F(CastScreens, TheTabletIntroductionStartsFromTheWholeScreen) {
    start(fnd::UserInterfaceIdiom::Pad);
    auto intro = ui::ViewController::create<VLCastIntroductionViewController>();
    intro->setCastIconCenterPoint({700, 42});
    root->presentViewController(intro, false);
    runUntilIdle();
    auto mask = intro->circleMask();
    ASSERT_TRUE(mask);
    // From (700, 42) the farthest corner of a 768 by 1024 screen is (0, 1024), about 1206 points
    // away, so a radius of 1500 leaves no corner covered at the start.
    EXPECT_EQ(mask->radius(), 1500);
    // A quarter of a second in, the circle must be strictly between its two ends, which shows that
    // it shrinks gradually instead of jumping; half a second later it has arrived.
    advance(0.25);
    EXPECT_LT(mask->drawnRadius(), 1500);
    EXPECT_GT(mask->drawnRadius(), 28);
    advance(0.5);
    EXPECT_EQ(mask->drawnRadius(), 28);
    snapshot("cast-introduction-pad.png");
}

TEST_F(CastScreens, TheIntroductionSpotlightShrinksOntoTheIcon) {
    start(fnd::UserInterfaceIdiom::Phone);
    auto intro = ui::ViewController::create<VLCastIntroductionViewController>();
    intro->setCastIconCenterPoint({331, 42});
    root->presentViewController(intro, false);
    runUntilIdle();
    auto mask = intro->circleMask();
    ASSERT_TRUE(mask);
    // The icon's distance from the right edge, 44 points, is what the controller keeps, and the
    // turn below relies on it.
    EXPECT_EQ(intro->rightCastButtonOffset(), 375 - 331);
    EXPECT_EQ(mask->radius(), 500);
    // radius() is the value the mask was given, drawnRadius() the one on screen at this moment, so
    // the animation shows in the second alone.
    advance(0.25);
    EXPECT_LT(mask->drawnRadius(), 500);
    EXPECT_GT(mask->drawnRadius(), 28);
    advance(0.5);
    EXPECT_EQ(mask->drawnRadius(), 28);
    EXPECT_EQ(mask->radius(), 500) << "the model keeps its value; the finished animation holds 28";
    snapshot("cast-introduction-phone.png");
    // Turned: the hole keeps its distance from the right edge and its height, and stays at 28.
    intro->viewWillTransitionToSize({667, 375}, nullptr);
    // Turned to 667 points wide, the centre moves to 667 - 44 = 623, while y stays at 42. The
    // drawn radius must not fall back to the mask's own 500, which would open the hole again.
    EXPECT_EQ(mask->centerPoint().x, 667 - (375 - 331));
    EXPECT_EQ(mask->centerPoint().y, 42);
    EXPECT_EQ(mask->drawnRadius(), 28);
    ASSERT_TRUE(driver.tap(ui::Query::text("OK")));
    advance(1);
    EXPECT_FALSE(root->presentedViewController());
}

// Where the cast icon is: the screen, and the icon's centre on it.
struct IconPlace {
    // Serves as the test's suffix and as part of the picture's file name. GoogleTest accepts only
    // letters, digits and underscores there, and the names must differ from one another.
    const char* name;
    fnd::ScreenEnvironment screen;
    // In points of the screen as it is turned: x 990 belongs to the tablet's landscape width of
    // 1024.
    gfx::Point icon;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IconPlace; without it a failure would print the parameter as raw bytes.
void PrintTo(const IconPlace& place, std::ostream* os) {
    *os << place.name;
}

// Adds a parameter to the fixture. start() runs in the test body, where the place's screen is
// known and already set.
class CastIntroductionRings : public CastScreens, public ::testing::WithParamInterface<IconPlace> {};

// The tablet's cast button is the bar's rightmost item, the point its presenter gives 34 points from the
// edge: the spotlight, shrunk onto it, keeps both rings on screen and the point in its hole. Elsewhere it
// stays on the point. (ContentScreenModalTests checks the whole icon of the bar's own button.)
TEST_P(CastIntroductionRings, TheRingsStayOnScreenWithTheIconInTheHole) {
    const IconPlace& c = GetParam();
    fnd::Device::current().setScreen(c.screen);
    start(c.screen.idiom);
    // White gives the page behind the introduction a known colour, so a pixel seen through the
    // clear hole can be compared exactly.
    root->view()->setBackgroundColor(gfx::Color::white());
    auto intro = ui::ViewController::create<VLCastIntroductionViewController>();
    intro->setCastIconCenterPoint(c.icon);
    // Over the page, as its presenter shows it.
    intro->setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
    root->presentViewController(intro, false);
    runUntilIdle();
    // The same 0.75 seconds the other introduction tests reach in two steps, by which time the
    // spotlight has come to rest at 28.
    advance(0.75);
    auto mask = intro->circleMask();
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->drawnRadius(), 28);
    window->layoutIfNeeded();
    // At scale 1 one pixel is one point, so positions in points can be used directly as pixel
    // positions below.
    auto drawn = ui::renderScreen(1);
    ASSERT_TRUE(drawn);
    const int width = static_cast<int>(fnd::Device::current().mainScreenBounds().width);
    // Where the spotlight ended, which may differ from the icon. Upright, the icon is at x 734,
    // and 734 + 40 = 774 lies beyond the last column, 767, so the centre has to move left to about
    // 726 or less. It may not go further than 22 points from the icon, that is, not below 712.
    const gfx::Point centre = mask->centerPoint();
    const gfx::Color tint = LumenoTheme::defaultTintColor();
    // Allows 8 steps of 255 per channel for blending at a ring's edge: a channel of 0.5 rounds to
    // 128 and matches 120 to 136.
    auto isTint = [&tint](gfx::RGBA8 p) {
        auto near = [](int channel, double value) {
            return std::abs(channel - std::lround(value * 255)) <= 8;
        };
        return near(p.r, tint.r) && near(p.g, tint.g) && near(p.b, tint.b);
    };
    // The outer ring's rightmost point is drawn, and no ring reaches the screen's edge.
    EXPECT_TRUE(isTint(drawn->pixel(static_cast<int>(centre.x) + 40, static_cast<int>(centre.y))));
    // The rings lie around y 42 and reach about 40 points up and down, so the first hundred rows
    // of the last column cover their whole height.
    for (int y = 0; y < 100; ++y)
        EXPECT_FALSE(isTint(drawn->pixel(width - 1, y))) << "a ring at the edge, y " << y;
    // The icon lies in the clear hole.
    EXPECT_LE(std::hypot(c.icon.x - centre.x, c.icon.y - centre.y), 28 - 6);
    // Looks at the page through the hole. The 6 points taken off the radius above keep this pixel
    // away from the hole's edge, where blending could tint it.
    EXPECT_EQ(drawn->pixel(static_cast<int>(c.icon.x), static_cast<int>(c.icon.y)),
              (gfx::RGBA8{255, 255, 255, 255}));
    snapshot(std::string("cast-introduction-rings-") + c.name + ".png");
}

// Both tablet icons are 34 points from the right edge (768 - 734 and 1024 - 990), too near for a
// ring reaching 40. The phone's is 90 points away (375 - 285), so its rings fit without a shift.
INSTANTIATE_TEST_SUITE_P(
    Places, CastIntroductionRings,
    ::testing::Values(IconPlace{"TabletUpright", fnd::ScreenEnvironment::pad768x1024(), {734, 42}},
                      IconPlace{"TabletTurned",
                                fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::LandscapeLeft),
                                {990, 42}},
                      IconPlace{"Phone", fnd::ScreenEnvironment::phone375x667(), {285, 42}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
