// The player's controls under a person's touches, case by case (the walk met them): a press on a
// control just after a tap on the picture, the phone's cast sheet turned with the device, a receiver
// chosen as the countdown folds the player, and the zoom after a double tap upright.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "GoogleCast/VLCastManager.h"
#include "GoogleCast/VLChromecastActionSheet.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLPlaybackViewController.h"
#include "MoviePlayer/VLVideoPlayerController.h"
#include "Playback/VLVideoPlayer.h"
#include "PlayerTouchTestSupport.h"
#include "foundation/Clock.h"
#include "foundation/Device.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/PlayerLayer.h"
#include "platform/media/MediaTestSupport.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/Render.h"
#include "ui/Window.h"

namespace {

using namespace playertouch;

// ---- A tap on the picture, and at once a press on a control ----

// The single tap on the picture waits for the double tap to fail, which it does by its timer while the
// finger is already on the control: the controls stay up under it, and once it lifts, playing on, they
// leave 6 s later as after any touch (a press on play/pause pauses: then they stay).
struct PressCase {
    const char* name;
    bool pad;
    const char* control;
    bool drag;  // along the bar, else held where it went down
    bool hidesAfter;
};

void PrintTo(const PressCase& c, std::ostream* os) {
    *os << c.name;
}

class PressAfterATapTest : public PlayerTouchTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(PressAfterATapTest, TheControlsStayWhileTheFingerHoldsOneAndLeave6sAfter) {
    const PressCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(device(c.pad));
    ASSERT_TRUE(openContainer());
    auto screen = player();
    ASSERT_FALSE(screen->controlsHidden());
    auto control = shown(c.control);
    ASSERT_TRUE(control) << ui::Driver().dump();
    const gfx::Point at = thumbOf(control).value_or(middle(inWindow(*control)));
    Dice dice(7);
    tapAt(pictureSpot(dice));
    settle(0.1);
    down(at);
    for (int i = 1; i <= 10; ++i) {
        moveTo(c.drag ? gfx::Point{at.x + 6.0 * i, at.y} : at, 0.1);
        ASSERT_FALSE(screen->controlsHidden())
            << "hidden under the finger " << 0.1 * i << " s into the press";
    }
    up(c.drag ? gfx::Point{at.x + 60, at.y} : at, 0.05);
    // The seek the drag asked for ends, and the title plays on (which starts the hide timer too).
    ASSERT_TRUE(waitForNetwork([&] { return c.drag ? engine()->player()->rate() != 0 : true; }));
    wait(1);
    ASSERT_FALSE(screen->controlsHidden());
    if (c.hidesAfter) {
        const auto& timer = screen->hideControlsTimer();
        ASSERT_TRUE(timer && timer->isValid()) << "the hide timer runs again";
        EXPECT_LE(timer->fireDate(),
                  fnd::currentClock().now() + VLDRMVideoPlayerViewController::kHideControlsDelay);
    }
    wait(VLDRMVideoPlayerViewController::kHideControlsDelay + kSlide);
    EXPECT_EQ(screen->controlsHidden(), c.hidesAfter);
}

const PressCase kPressCases[] = {
    {"TheSeekBarsThumbDragged", false, "seekSlider", true, true},
    {"PlayPauseHeldPauses", false, "playPauseButton", false, false},
    {"TheVolumeDraggedOnATablet", true, "volumeView", true, true},
};

INSTANTIATE_TEST_SUITE_P(Presses, PressAfterATapTest, ::testing::ValuesIn(kPressCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The phone's cast sheet turned ----

// The device turned while the cast sheet is up (or still sliding in): the sheet fills the turned
// window, its Cancel is where a tap reaches it, and once it is closed the player's controls take taps.
struct SheetTurnCase {
    const char* name;
    double after;  // from the tap on the cast button to the turn
};

void PrintTo(const SheetTurnCase& c, std::ostream* os) {
    *os << c.name;
}

class SheetTurnTest : public PlayerTouchTest, public ::testing::WithParamInterface<SheetTurnCase> {};

TEST_P(SheetTurnTest, TheCastSheetFillsTheTurnedWindowAndCloses) {
    ASSERT_NO_FATAL_FAILURE(receiverFound());
    ASSERT_NO_FATAL_FAILURE(device(false));
    ASSERT_TRUE(openContainer());
    Dice dice(5);
    std::string said;
    auto button = reach("playerCastButton", dice, said);
    ASSERT_TRUE(button) << said;
    tapAt(middle(inWindow(*button)));
    settle(GetParam().after);
    turn();
    wait(1);
    auto wrapper = root_->presentedViewController();
    auto sheet = std::dynamic_pointer_cast<VLChromecastActionSheet>(wrapper->presentedViewController());
    ASSERT_TRUE(sheet) << ui::Driver().dump();
    const auto laid = inWindow(*sheet->view());
    EXPECT_EQ(laid, windowBounds()) << "the sheet " << laid.width() << "x" << laid.height() << " in a window "
                                    << windowBounds().width() << "x" << windowBounds().height();
    if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
        EXPECT_TRUE(
            ui::writeKeyWindowPNG(std::string(dir) + "/cast-sheet-turned-" + GetParam().name + ".png"));
    }
    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::text("Cancel"))) << driver.lastError() << "\n" << tree();
    wait(1);
    EXPECT_EQ(openOverThePlayer(), "");
    EXPECT_EQ(broken(), "");
    auto play = reach("playPauseButton", dice, said);
    ASSERT_TRUE(play) << said;
    tapAt(middle(inWindow(*play)));
    EXPECT_EQ(player()->userPlayerState(), VLUserPlayerState::Paused) << "play/pause took the tap";
}

const SheetTurnCase kSheetTurnCases[] = {
    {"WhileItSlidesIn", 0.1},
    {"OnceItIsUp", 0.6},
};

INSTANTIATE_TEST_SUITE_P(Turns, SheetTurnTest, ::testing::ValuesIn(kSheetTurnCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The cast menu open as the countdown folds the player ----

// The cast menu open near the credits, the countdown folds the player under it, and a receiver is
// chosen from it: casting, Watch Credits gives the player back whole, its seek bar and play/pause and
// its taps. The return went the receiver's way, which gave back none of what the fold without a
// receiver had put away: the player had neither seek bar nor play/pause, and its show/hide tap stayed
// off (on a tablet, on without its delegate), also once the cast had ended and it played on the
// device: once its top toolbar had slid away no tap brought anything back, Done included.
class CastFromTheCountdownTest : public PlayerTouchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CastFromTheCountdownTest, WatchCreditsGivesThePlayerBackWhole) {
    const bool pad = GetParam();
    ASSERT_NO_FATAL_FAILURE(receiverFound());
    ASSERT_NO_FATAL_FAILURE(device(pad));
    ASSERT_TRUE(openContainer());
    auto native = engine();
    auto& item = *native->player()->currentItem();
    const double credits = item.duration().seconds() - 30;
    auto sought = std::make_shared<bool>(false);
    native->seekToTime(credits - 3, [sought](bool) { *sought = true; });
    ASSERT_TRUE(waitForNetwork([&] { return *sought; }, 30));
    ASSERT_TRUE(mtest::playTo(*native->player(), item, credits - 1.5));
    pump();
    Dice dice(1);
    std::string said;
    auto button = reach("playerCastButton", dice, said);
    ASSERT_TRUE(button) << said;
    tapAt(middle(inWindow(*button)));
    wait(0.6);
    ASSERT_NE(openOverThePlayer(), "");
    ASSERT_TRUE(mtest::playTo(*native->player(), item, credits + 1));
    ASSERT_TRUE(passUntil([&] { return container()->chainPlayFocus(); }, 5));
    wait(1);
    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::text(receiverName_))) << driver.lastError();
    // The receiver, the back end and the engine heard between steps of the clock. The receiver's
    // replies are not the client's requests: each step first gives them 2 s of real time, else a busy
    // machine let the clock run out the application's launch before the receiver answered.
    const auto until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 60 && !done(); ++i) {
            waitForNetwork([&] { return done() || clientIdle(); }, 5);
            waitForNetwork(done, 2);
            if (!done()) wait(0.5);
        }
        return done();
    };
    ASSERT_TRUE(until([&] { return manager_->isCasting(); }));
    wait(3);
    // Folded, the show/hide tap stays off when the menu goes.
    EXPECT_EQ(broken(), "");
    auto credit = shown("watchCreditsButton");
    ASSERT_TRUE(credit) << ui::Driver().dump();
    tapAt(middle(inWindow(*credit)));
    wait(2);
    auto screen = player();
    ASSERT_FALSE(container()->chainPlayFocus());
    ASSERT_TRUE(screen->isPrimaryViewController());
    EXPECT_TRUE(drawn(screen->bottomToolbar())) << "casting, the seek bar and play/pause are back";
    EXPECT_EQ(broken(), "");
    // The controls take their taps: play/pause pauses the receiver's title.
    auto play = shown("playPauseButton");
    ASSERT_TRUE(play) << tree();
    tapAt(middle(inWindow(*play)));
    wait(0.6);
    EXPECT_EQ(screen->userPlayerState(), VLUserPlayerState::Paused);
}

INSTANTIATE_TEST_SUITE_P(Devices, CastFromTheCountdownTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Tablet" : "Phone"); });

// ---- Zoom ----

// Upright nothing is zoomed, so a double tap there changes nothing: the first zoom of the picture
// turned (the double tap or the zoom button) zooms it, the next one gives the whole picture back.
struct ZoomCase {
    const char* name;
    bool doubleTapUpright;
    bool withTheButton;  // turned, the zoom button, else double taps
};

void PrintTo(const ZoomCase& c, std::ostream* os) {
    *os << c.name;
}

class ZoomTest : public PlayerTouchTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomTest, TheFirstZoomTurnedZooms) {
    const ZoomCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(device(true));
    ASSERT_TRUE(openContainer());
    auto screen = player();
    const auto gravity = [&] { return std::string(engine()->playerLayer()->videoGravity()); };
    const auto doubleTap = [&] {
        const gfx::Point at{windowBounds().midX(), windowBounds().height() * 0.35};
        tapAt(at);
        settle(0.1);
        tapAt(at);
        settle(0.5);
    };
    if (c.doubleTapUpright) {
        doubleTap();
        EXPECT_FALSE(screen->isZoomEnabled()) << "upright nothing is zoomed";
        EXPECT_EQ(gravity(), kVLVideoGravityResizeAspect);
    }
    ASSERT_TRUE(ui::Driver().rotate(fnd::InterfaceOrientation::LandscapeLeft, true));
    wait(1);
    Dice dice(3);
    std::string said;
    const auto zoom = [&] {
        if (!c.withTheButton) return doubleTap();
        auto button = reach("zoomButton", dice, said);
        ASSERT_TRUE(button) << ui::Driver().dump();
        tapAt(middle(inWindow(*button)));
        settle(0.5);
    };
    zoom();
    EXPECT_TRUE(screen->isZoomEnabled());
    EXPECT_EQ(gravity(), kVLVideoGravityResizeAspectFill) << "the first zoom turned zooms";
    zoom();
    EXPECT_FALSE(screen->isZoomEnabled());
    EXPECT_EQ(gravity(), kVLVideoGravityResizeAspect);
}

const ZoomCase kZoomCases[] = {
    {"DoubleTapUprightThenTheButtonTurned", true, true},
    {"DoubleTapUprightThenADoubleTapTurned", true, false},
    {"DoubleTapsTurned", false, false},
};

INSTANTIATE_TEST_SUITE_P(Zooms, ZoomTest, ::testing::ValuesIn(kZoomCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
