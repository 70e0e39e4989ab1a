// The player's controls under a seeded walk of touches, as a restless person gives them, phone and
// tablet, the receiver emulator around: each step is a touch (taps, slow taps and double taps on the
// picture, on the toolbars and on each control, seek drags into the credits and back, a tap and at once
// a press on a control, the edge swipe), a turn, the cast menu (casting and its end), Escape or a wait.
// After every step, with no finger down, broken() must find nothing: controls drawn on the screen take
// a tap at their middle, what is presented over the player lies in the window, and while the title
// plays with nothing open over them their hide timer runs (they leave within 6 s). A failing walk
// names its seed and its steps; VANTOR_WALK_SEEDS=N walks N more seeds, VANTOR_WALK_SEED one,
// VANTOR_WALK_TRACE=1 (2: with the view tree) prints each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GoogleCast/VLCastManager.h"
#include "GoogleCast/VLChromecastActionSheet.h"
#include "GoogleCast/VLChromecastPopover.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLPlaybackViewController.h"
#include "PlayerTouchTestSupport.h"
#include "Receiver.h"
#include "foundation/Device.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"
#include "ui/InputRouter.h"
#include "ui/Label.h"
#include "ui/Slider.h"
#include "ui/Window.h"

namespace {

using namespace playertouch;

class PlayerWalkTest : public PlayerTouchTest {
  protected:
    void walk(std::uint64_t seed, int steps);
    std::string step(Dice& dice);
    void pictureStep(Dice& dice, std::string& said);
    void controlStep(Dice& dice, std::string& said);
    void tapThenPress(Dice& dice, std::string& said);
    void seekDrag(Dice& dice, std::string& said);
    void castMenu(Dice& dice, std::string& said);
};

void PlayerWalkTest::seekDrag(Dice& dice, std::string& said) {
    auto view = shown("seekSlider");
    auto slider = std::dynamic_pointer_cast<ui::Slider>(view);
    auto from = thumbOf(view);
    if (!slider || !from) {
        said += " (no seek bar)";
        return;
    }
    const double length = slider->maximumValue();
    const double credits = length - 30;
    switch (dice.below(3)) {
        case 0: {  // somewhere in the title
            const double to = dice.between(0, length);
            said += " to " + std::to_string(int(to));
            dragFromTo(*from, thumbFor(*slider, to), dice.between(0.1, 1.5), 1 + dice.below(12));
            return;
        }
        case 1: {  // into the credits, held there, and back
            const double back = dice.between(0, credits - 5);
            said += " into the credits and back to " + std::to_string(int(back));
            down(*from);
            moveTo(thumbFor(*slider, credits + dice.between(1, 20)), 0.2);
            moveTo(thumbFor(*slider, credits + dice.between(1, 20)), dice.between(0.1, 2.5));
            moveTo(thumbFor(*slider, back), dice.between(0.1, 1));
            up(thumbFor(*slider, back), 0.05);
            return;
        }
        default: {  // let go in the credits
            const double to = credits + dice.between(0.5, 25);
            said += " into the credits to " + std::to_string(int(to));
            dragFromTo(*from, thumbFor(*slider, to), dice.between(0.1, 1), 1 + dice.below(6));
            return;
        }
    }
}

void PlayerWalkTest::castMenu(Dice& dice, std::string& said) {
    auto button = reach("playerCastButton", dice, said);
    if (!button) return;
    tapAt(middle(inWindow(*button)));
    if (dice.chance(0.1)) {
        said += ", tapped twice";
        settle(dice.between(0.05, 0.3));
        tapAt(middle(inWindow(*button)));
    }
    wait(dice.chance(0.5) ? 0.6 : dice.between(0.05, 0.4));
    if (dice.chance(0.1)) {
        said += ", turned";
        turn();
        wait(0.6);
    }
    ui::Driver driver;
    const bool connected = manager_->castState() != VLCastState::Idle;
    switch (dice.below(6)) {
        case 0:
        case 1:
            if (!connected) {
                said += ", the receiver";
                if (!driver.tap(ui::Query::text(receiverName_))) {
                    said += " (not shown)";
                    return;
                }
                waitForNetwork([&] { return manager_->castState() != VLCastState::Connecting; }, 5);
            } else {
                said += ", Disconnect";
                if (!driver.tap(ui::Query::text("Disconnect"))) {
                    said += " (not shown)";
                    return;
                }
                waitForNetwork([&] { return manager_->castState() == VLCastState::Idle; }, 5);
            }
            pump();
            return;
        case 2:
            said += ", Escape";
            input_.key(ui::InputRouter::Key::Escape);
            runUntilIdle();
            return;
        case 3:
            if (pad_) {
                said += ", the cast button again";
                if (auto again = shown("playerCastButton")) tapAt(middle(inWindow(*again)));
            } else {
                said += ", Cancel";
                if (!driver.tap(ui::Query::text("Cancel"))) said += " (not shown)";
            }
            return;
        case 4:
            said += ", a tap on the picture";
            tapAt(pictureSpot(dice));
            return;
        default:
            // While casting the menu shows the title: a tap on it brings the player's controls.
            said += ", the title in the menu";
            std::shared_ptr<ui::View> title;
            if (manager_->actionPopover()) title = manager_->actionPopover()->titleLabel();
            auto wrapper = root_->presentedViewController();
            if (auto sheet = std::dynamic_pointer_cast<VLChromecastActionSheet>(
                    wrapper ? wrapper->presentedViewController() : nullptr))
                title = sheet->itemImageView();
            if (drawn(title))
                tapAt(middle(inWindow(*title)));
            else
                said += " (not shown)";
            return;
    }
}

void PlayerWalkTest::pictureStep(Dice& dice, std::string& said) {
    const auto at = pictureSpot(dice);
    switch (dice.below(5)) {
        case 0:
        case 1:
            said = "tap on the picture";
            tapAt(at);
            return;
        case 2:
            said = "double tap on the picture";
            tapAt(at);
            settle(dice.between(0.05, 0.3));
            tapAt({at.x + dice.between(-8, 8), at.y + dice.between(-8, 8)});
            return;
        case 3:
            said = "a tap on the picture, then one where Done shows";
            tapAt(at);
            settle(dice.between(0.05, 0.4));
            tapAt({40, 32});
            return;
        default:
            said = "a slow tap on the picture";
            down(at);
            up(at, dice.between(0.2, 1.2));
            return;
    }
}

void PlayerWalkTest::controlStep(Dice& dice, std::string& said) {
    const char* controls[] = {"playPauseButton", "subtitleButton", "zoomButton", "seekSlider", "doneButton"};
    const char* id = controls[dice.below(dice.chance(0.1) ? 5 : 4)];
    said = std::string("tap on ") + id;
    auto view = reach(id, dice, said);
    if (!view) return;
    gfx::Point at = middle(inWindow(*view));
    if (std::string(id) == "seekSlider")
        at.x = inWindow(*view).minX() + dice.between(4, inWindow(*view).width() - 4);
    const bool slow = dice.chance(0.2);
    if (slow) said += ", held";
    down(at);
    up(at, slow ? dice.between(0.3, 1.5) : 0.05);
    if (dice.chance(0.15)) {
        said += ", turned at once";
        turn();
    }
    wait(0.6);
    // The picker opened: closed again with its Done.
    if (openOverThePlayer().rfind("presented", 0) == 0 && std::string(id) == "subtitleButton") {
        ui::Driver driver;
        for (const auto& button : driver.findAll(ui::Query::text("Done")))
            if (button->accessibilityIdentifier() != "doneButton" && driver.tap(button)) break;
        wait(0.6);
    }
}

void PlayerWalkTest::tapThenPress(Dice& dice, std::string& said) {
    const char* controls[] = {"seekSlider", "playPauseButton", "volumeView", "subtitleButton"};
    const char* id = controls[dice.below(4)];
    said = std::string("a tap on the picture, then a press on ") + id;
    auto view = reach(id, dice, said);
    if (!view) return;
    tapAt(pictureSpot(dice));
    settle(dice.between(0.02, 0.3));
    view = shown(id);
    auto thumb = thumbOf(view);
    // The controls stay while the finger holds one of them (one that takes the touch: the seek bar
    // takes none before the title has set up).
    bool takes = false;
    const auto held = [&] {
        if (takes && player() && player()->controlsHidden() && heldWrong_.empty())
            heldWrong_ = std::string("the controls hid while a finger held ") + id;
    };
    const auto press = [&](gfx::Point at) {
        // The window in front takes the touch (an alert's, say).
        gfx::Point inFront;
        auto window = ui::InputRouter::windowAt(at, &inFront);
        auto hit = window ? window->hitTest(inFront) : nullptr;
        takes = hit && view && hit->isDescendantOfView(view.get());
        down(at);
    };
    if (!view) {
        said += " (gone)";
    } else if (thumb) {
        const double dx = dice.between(-120, 120);
        press(*thumb);
        for (int i = 1; i <= 8; ++i) {
            moveTo({thumb->x + dx * i / 8, thumb->y}, 0.1);
            held();
        }
        up({thumb->x + dx, thumb->y}, 0.05);
    } else {
        const auto at = middle(inWindow(*view));
        press(at);
        settle(dice.between(0.1, 1));
        held();
        up(at, 0.02);
        wait(0.6);
        if (openOverThePlayer().rfind("presented", 0) == 0) {
            input_.key(ui::InputRouter::Key::Escape);
            wait(0.6);
        }
    }
}

std::string PlayerWalkTest::step(Dice& dice) {
    auto playback = container();
    if (!open()) {
        // Closed (Done, the end of the series, a failure): once it has gone, the episode again.
        if (root_->presentedViewController()) {
            wait(1);
            return "the player closing";
        }
        if (!openContainer()) return "the container did not open again";
        return "opened again";
    }
    std::string said;
    const int roll = dice.below(100);
    if (playback->chainPlayFocus() && roll < 25) {
        const char* choices[] = {"chainPlayVideoContainer", "watchCreditsButton", "watchEpisodeButton"};
        const char* choice = choices[dice.below(3)];
        said = std::string("in the countdown, ") + choice;
        if (auto view = shown(choice))
            tapAt(middle(inWindow(*view)));
        else
            said += " (not shown)";
    } else if (roll < 24) {
        pictureStep(dice, said);
    } else if (roll < 29) {
        const bool top = dice.chance(0.5);
        said = top ? "tap on the top toolbar" : "tap on the bottom toolbar";
        if (auto bar = reach(top ? "topToolbar" : "bottomToolbar", dice, said)) {
            const auto r = inWindow(*bar);
            tapAt(top ? gfx::Point{r.midX() - 40, r.midY()} : gfx::Point{r.minX() + 82, r.midY()});
        }
    } else if (roll < 43) {
        controlStep(dice, said);
    } else if (roll < 51) {
        tapThenPress(dice, said);
    } else if (roll < 61) {
        said = "seek drag";
        if (reach("seekSlider", dice, said)) seekDrag(dice, said);
    } else if (roll < 64) {
        said = "edge swipe";
        const double y = dice.between(100, windowBounds().height() - 100);
        dragFromTo({2, y}, {300, y + dice.between(-20, 20)}, dice.between(0.15, 0.6), 8);
    } else if (roll < 69) {
        said = "turn";
        turn();
    } else if (roll < 79) {
        said = "cast menu";
        castMenu(dice, said);
    } else if (roll < 81) {
        said = "Escape";
        input_.key(ui::InputRouter::Key::Escape);
        runUntilIdle();
    } else if (roll < 83 && manager_->castState() != VLCastState::Idle) {
        said = "the receiver stops";
        receiver_->stopApplication();
        waitForNetwork([&] { return manager_->castState() == VLCastState::Idle; }, 2);
    } else {
        const double seconds = dice.chance(0.3) ? dice.between(6, 9) : dice.between(0.05, 2);
        said = "wait " + std::to_string(seconds).substr(0, 4) + " s";
        wait(seconds);
    }
    pump();
    return said;
}

void PlayerWalkTest::walk(std::uint64_t seed, int steps) {
    Dice dice(seed);
    std::vector<std::string> done;
    ASSERT_TRUE(openContainer()) << "seed " << seed;
    for (int i = 0; i < steps; ++i) {
        const auto started = std::chrono::steady_clock::now();
        done.push_back(step(dice));
        if (std::getenv("VANTOR_WALK_TRACE")) {
            auto native = engine();
            auto item = native && native->player() ? native->player()->currentItem() : nullptr;
            std::cerr << "step " << i + 1 << ": " << done.back() << " ["
                      << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
                      << " s real; at " << (item ? item->currentTime().seconds() : -1) << ", rate "
                      << (native && native->player() ? native->player()->rate() : -1) << "]\n";
            if (std::string(std::getenv("VANTOR_WALK_TRACE")) == "2") std::cerr << tree();
        }
        const std::string wrong = broken();
        if (!wrong.empty()) {
            std::ostringstream story;
            for (std::size_t n = 0; n < done.size(); ++n) story << "  " << n + 1 << ". " << done[n] << "\n";
            ADD_FAILURE() << (pad_ ? "tablet" : "phone") << " walk of seed " << seed << ", after step "
                          << i + 1 << ": " << wrong << "\n"
                          << story.str() << ui::Driver().dump() << tree();
            break;
        }
    }
    closeContainer();
}

// The seeds of a run: VANTOR_WALK_SEED alone; else the walks that once met a fault, then (with
// VANTOR_WALK_SEEDS=N) N more from `first`.
std::vector<std::uint64_t> seeds(std::vector<std::uint64_t> kept, std::uint64_t first) {
    if (const char* one = std::getenv("VANTOR_WALK_SEED")) return {std::strtoull(one, nullptr, 10)};
    if (const char* many = std::getenv("VANTOR_WALK_SEEDS"))
        for (int i = 0; i < std::atoi(many); ++i) kept.push_back(first + std::uint64_t(i));
    return kept;
}

TEST_F(PlayerWalkTest, OnAPhoneTheControlsDrawnAnswerAndHide) {
    ASSERT_NO_FATAL_FAILURE(receiverFound());
    ASSERT_NO_FATAL_FAILURE(device(false));
    // 1000: the controls hid under a finger holding a control; 1004: the cast sheet turned with the
    // device ran off the window; 1007: back from the next-episode panel the show/hide tap had no
    // delegate.
    for (auto seed : seeds({1000, 1004, 1007}, 1000)) {
        walk(seed, 30);
        if (HasFailure()) break;
    }
}

TEST_F(PlayerWalkTest, OnATabletTheControlsDrawnAnswerAndHide) {
    ASSERT_NO_FATAL_FAILURE(receiverFound());
    ASSERT_NO_FATAL_FAILURE(device(true));
    // 2000: the controls hid under a finger holding a control; 2003: the show/hide tap without delegate.
    for (auto seed : seeds({2000, 2003, 2001}, 2000)) {
        walk(seed, 30);
        if (HasFailure()) break;
    }
}

}  // namespace
