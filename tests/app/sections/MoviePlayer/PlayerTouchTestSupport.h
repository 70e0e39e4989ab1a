#pragma once
// The player's controls under a person's touches, what the walk and the cases share: the playback
// container with the on-device engine playing an episode of the local back end over TLS, the receiver
// emulator found so that the cast button shows, on the manual clock, phone and tablet; a finger that
// touches, moves and lifts; and what must hold of the controls whenever no finger is down (broken()).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "AppTestSupport.h"
#include "GoogleCast/VLCastManager.h"
#include "GoogleCast/VLChromecastActionSheet.h"
#include "GoogleCast/VLChromecastPopover.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "MoviePlayer/TVChainPlayViewController.h"
#include "MoviePlayer/VLChainPlayView.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLPlaybackViewController.h"
#include "MoviePlayer/VLVideoPlayerController.h"
#include "Receiver.h"
#include "SignedInBackendFixture.h"
#include "Utilities/JInjector.h"
#include "Utilities/VLAppEnvironment.h"
#include "app/RealScreens.h"
#include "app/ReceiverTestSupport.h"
#include "app/model/API/ApiTestSupport.h"
#include "foundation/Device.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/PlayerLayer.h"
#include "media/RemoteCommands.h"
#include "net/Session.h"
#include "platform/media/MediaTestSupport.h"
#include "ui/AlertRegistry.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/GestureRecognizer.h"
#include "ui/InputRouter.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/Slider.h"
#include "ui/Window.h"
#include "ui/detail/TouchDelivery.h"

namespace playertouch {

// The slide of the toolbars.
constexpr double kSlide = 0.5;

// The walk's dice: the same seed, the same walk (std's distributions may differ between libraries).
class Dice {
  public:
    explicit Dice(std::uint64_t seed) : engine_(seed) {}
    int below(int n) { return n <= 1 ? 0 : int(engine_() % std::uint64_t(n)); }
    double between(double low, double high) {
        return low + (high - low) * double(engine_() % 1000000) / 1000000.0;
    }
    bool chance(double p) { return between(0, 1) < p; }

  private:
    std::mt19937_64 engine_;
};

inline gfx::Rect inWindow(const ui::View& view) {
    return view.convertRectToView(view.bounds(), nullptr);
}

// Drawn: in a window, neither it nor an ancestor hidden or transparent, and some of it on the screen.
inline bool drawn(const std::shared_ptr<ui::View>& view) {
    if (!view || !view->window()) return false;
    for (auto v = view; v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01) return false;
    const auto window = view->window();
    const auto shown = inWindow(*view).intersection(window->bounds());
    return shown.width() > 2 && shown.height() > 2;
}

// Every view of the tree with its frame and state, for a failure's report.
inline void outline(const std::shared_ptr<ui::View>& view, int depth, std::ostringstream& out) {
    const auto f = view->frame();
    out << std::string(std::size_t(depth) * 2, ' ') << view->className();
    if (!view->accessibilityIdentifier().empty()) out << " #" << view->accessibilityIdentifier();
    out << " (" << f.minX() << "," << f.minY() << " " << f.width() << "x" << f.height() << ")";
    if (view->isHidden()) out << " hidden";
    if (view->alpha() < 1) out << " alpha=" << view->alpha();
    if (!view->isUserInteractionEnabled()) out << " noninteractive";
    out << "\n";
    if (depth < 6)
        for (const auto& sub : view->subviews()) outline(sub, depth + 1, out);
}

inline gfx::Point middle(const gfx::Rect& r) {
    return {r.midX(), r.midY()};
}

// The thumb of the seek bar, drawn, in the window.
inline std::optional<gfx::Point> thumbOf(const std::shared_ptr<ui::View>& view) {
    auto slider = std::dynamic_pointer_cast<ui::Slider>(view);
    if (!slider || !drawn(slider)) return std::nullopt;
    const auto thumb = slider->thumbRectForBounds(
        slider->bounds(), slider->trackRectForBounds(slider->bounds()), slider->value());
    return slider->convertPointToView(middle(thumb), nullptr);
}

// Where the seek bar's thumb stands for `seconds`, in the window.
inline gfx::Point thumbFor(const ui::Slider& slider, double seconds) {
    const auto track = slider.trackRectForBounds(slider.bounds());
    const double span = slider.maximumValue() - slider.minimumValue();
    const double f = span > 0 ? std::clamp((seconds - slider.minimumValue()) / span, 0.0, 1.0) : 0;
    return slider.convertPointToView({track.minX() + track.width() * f, track.midY()}, nullptr);
}

class PlayerTouchTest : public vtest::SignedInBackendFixture<PlayerTouchTest> {
  public:
    static constexpr const char* kBackendName = "controls-walk";
    static constexpr const char* kDevice = "DEVICE-WALK";

  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SignedInBackendFixture::SetUp());
        media::RemoteCommandCenter::shared().resetForTesting();
        JInjector::defaultInjector()->setObjectForClass<VLCoreDataService>(service_);
        VLDRMVideoPlayerViewController::registerNib();
        VLChainPlayView::registerNib();
    }

    void TearDown() override {
        closeContainer();
        vtest::endCastManager(manager_);
        window_.reset();
        root_.reset();
        ui::Nib::resetForTesting();
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        vtest::stopListedReceiver(receiver_);
        media::RemoteCommandCenter::shared().resetForTesting();
        SignedInBackendFixture::TearDown();
    }

    // The receiver emulator on the test's clock and the application's cast manager that has found it;
    // the tenant as the back end names it (the receiver fetches its session with the device's token).
    void receiverFound() {
        ASSERT_EQ(vtest::startListedReceiverOnTheTestClock(receiver_, home() + "/receiver", server_->caFile(),
                                                           receiverLog_),
                  "");
        vtest::useRealScreens();
        auto discriminator = apitest::discoveredTenant(server_->hostAndPort());
        ASSERT_TRUE(discriminator);
        VLHTTPClient::initSharedClientWithHost(discriminator->url())->setDeviceToken(token_);
        manager_ = vtest::scanningCastManager();
        ASSERT_TRUE(manager_->devicesExist());
        receiverName_ = manager_->deviceScanner()->devices().front().friendlyName;
    }

    // The device, its window and the episode the walks play.
    void device(bool pad) {
        pad_ = pad;
        if (pad) fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
        window_ = ui::Window::create();
        window_->makeKeyAndVisible();
        root_ = ui::ViewController::create();
        window_->setRootViewController(root_);
        runUntilIdle();
        first_ = apitest::browsedTitle(*service_, "glass-orchard-s1", "glass-orchard-s1e1");
        ASSERT_TRUE(first_);
    }

    // ---- The container ----

    std::shared_ptr<VLPlaybackViewController> container() const { return playback_.lock(); }
    std::shared_ptr<VLVideoPlayerController> player() const {
        auto playback = container();
        return playback ? playback->playerController() : nullptr;
    }
    std::shared_ptr<VLNativeVideoPlayer> engine() const {
        auto screen = player();
        return screen ? std::dynamic_pointer_cast<VLNativeVideoPlayer>(screen->nativePlayer()) : nullptr;
    }
    // The container is presented, not on its way out, and shows a player.
    bool open() const {
        auto playback = container();
        auto wrapper = root_ ? root_->presentedViewController() : nullptr;
        return playback && playback->presentingViewController() && wrapper && !wrapper->isBeingDismissed() &&
               player();
    }

    // The first episode in a new container, presented as the episode page presents it, its picture up.
    bool openContainer() {
        VLAppEnvironment::current().setAllowLandscape(true);
        auto playback = ui::ViewController::create<VLPlaybackViewController>();
        auto navigation = ui::NavigationController::create(playback);
        navigation->setNavigationBarHidden(true);
        playback->configureWithItem(first_, nullptr);
        root_->presentViewController(navigation, true);
        playback_ = playback;
        held_ = playback;
        settle(1);
        // A receiver still connected takes the title instead.
        const auto playingOrCasting = [&] {
            return casting() || (engine() && engine()->player() && engine()->player()->currentItem());
        };
        bool up = waitForNetwork(playingOrCasting, 30);
        if (up && !casting())
            up = mtest::playTo(*engine()->player(), *engine()->player()->currentItem(), 0.5) &&
                 waitForNetwork([&] { return player()->playerSetupDone(); }, 10);
        pump();
        held_.reset();
        return up;
    }
    // Whatever is left of a walk goes: the cast ends, the container closes.
    void closeContainer() {
        if (manager_ && manager_->castState() != VLCastState::Idle) {
            manager_->disconnectFromDevice(true);
            waitForNetwork([&] { return manager_->castState() == VLCastState::Idle; });
        }
        fnd::UserDefaults::standard().removeObjectForKey(kVTLMLastConnectedChromecastId);
        if (auto playback = container()) playback->dismissPlayer();
        if (root_ && root_->presentedViewController()) root_->dismissViewControllerAnimated(false);
        settle(1);
        waitForNetwork([] { return clientIdle(); });
        settle(VLDRMVideoPlayerViewController::kTearDownSettleDelay);
        waitUntilNetworkQuiet(15);
        runUntilIdle();
        playback_.reset();
    }

    // ---- Time ----

    // What the back end, the engine and the receiver sent in the meantime arrives (a short real wait:
    // no more than a person's glance).
    void pump() {
        if (receiver_) receiver_->runDue();
        // The engine decodes what the next moments need, as a device that keeps up does.
        auto native = engine();
        auto item = native && native->player() ? native->player()->currentItem() : nullptr;
        double lead = 0;
        if (item && item->status() != media::PlayerItemStatus::Failed) {
            lead = item->currentTime().seconds() + 0.6;
            item->decodeAheadTo(lead);
        }
        waitForNetwork(
            [&] {
                if (fnd::backgroundTaskCount() != 0 || fnd::RunLoop::main().pendingTaskCount() != 0)
                    return false;
                if (!item || item->status() == media::PlayerItemStatus::Failed) return true;
                const double duration = item->duration().isNumeric() ? item->duration().seconds() : 1e300;
                return item->decodedEndSeconds() >= std::min(lead, duration - 1e-3);
            },
            0.03);
        runUntilIdle();
    }
    // Time passes in steps, the receiver and the network heard between them.
    void wait(double seconds) {
        for (double left = seconds; left > 1e-9; left -= 0.5) {
            settle(std::min(0.5, left));
            pump();
        }
    }

    // ---- The finger ----

    void down(gfx::Point p) {
        input_.pointerDown(p);
        runUntilIdle();
    }
    void moveTo(gfx::Point p, double after) {
        settle(after);
        input_.pointerMoved(p);
        runUntilIdle();
    }
    void up(gfx::Point p, double after) {
        settle(after);
        input_.pointerUp(p);
        runUntilIdle();
    }
    void tapAt(gfx::Point p) {
        down(p);
        up(p, 0.05);
    }
    // A drag along a straight line in `steps` samples over `seconds`.
    void dragFromTo(gfx::Point from, gfx::Point to, double seconds, int steps) {
        down(from);
        for (int i = 1; i <= steps; ++i) {
            const double f = double(i) / steps;
            moveTo({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f}, seconds / steps);
        }
        up(to, 0.02);
    }

    // ---- What is on the screen ----

    std::shared_ptr<ui::View> shown(const std::string& identifier) const {
        auto view = ui::Driver().find(ui::Query::id(identifier));
        return drawn(view) ? view : nullptr;
    }
    gfx::Rect windowBounds() const { return window_->bounds(); }
    // A point of the picture clear of both toolbars.
    gfx::Point pictureSpot(Dice& dice) const {
        const auto s = windowBounds();
        return {dice.between(40, s.width() - 40), dice.between(90, s.height() - 90)};
    }
    // Something presented over the container (the cast sheet, the picker), the tablet's cast popover or
    // an alert.
    std::string openOverThePlayer() const {
        auto playback = container();
        auto wrapper = root_->presentedViewController();
        if (wrapper && wrapper->presentedViewController())
            return "presented " + wrapper->presentedViewController()->className();
        if (manager_ && manager_->actionPopover() && manager_->actionPopover()->window()) return "popover";
        if (ui::AlertRegistry::shared().topAlert()) return "alert";
        return {};
    }
    bool casting() const {
        auto screen = player();
        return (manager_ && manager_->castState() != VLCastState::Idle) ||
               (screen && screen->currentVideoPlayer() &&
                screen->currentVideoPlayer()->externalPlaybackActive());
    }

    // ---- The invariant ----

    // Controls drawn on the screen answer a tap; playing, with nothing open over them, they leave
    // within 6 s. Empty when it holds, else what is wrong.
    std::string broken() const;
    // What went wrong while a finger was down (checked at once, reported after the step).
    std::string heldWrong_;
    std::string tree() const {
        std::ostringstream out;
        outline(window_, 0, out);
        return out.str();
    }

    // ---- As a person does it ----
    // The control on the screen, the controls brought back first when they have slid away.
    std::shared_ptr<ui::View> reach(const std::string& id, Dice& dice, std::string& said);
    // The device turned to the other orientation.
    void turn();

    std::unique_ptr<vantor::receiver::Receiver> receiver_;
    std::shared_ptr<vtest::ReceiverLog> receiverLog_ = std::make_shared<vtest::ReceiverLog>();
    std::shared_ptr<VLCastManager> manager_;
    std::string receiverName_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<VLItem> first_;
    std::weak_ptr<VLPlaybackViewController> playback_;
    std::shared_ptr<VLPlaybackViewController> held_;
    ui::InputRouter input_;
    bool pad_ = false;
};

inline std::string PlayerTouchTest::broken() const {
    if (!heldWrong_.empty()) return heldWrong_;
    if (ui::detail::hasTouchesDown()) return "a touch is still down";
    if (fnd::RunLoop::main().isTracking()) return "the run loop is left tracking";
    auto screen = player();
    if (!open() || !screen || !screen->isViewLoaded()) return {};
    auto root = screen->view();
    for (const auto& recognizer : ui::gestureRecognizers(*root)) {
        if (recognizer->numberOfTouches() > 0)
            return recognizer->className() + " of the player keeps a touch that has ended";
        // The show/hide tap leaves the controls' touches to them (its delegate says so).
        auto tap = std::dynamic_pointer_cast<ui::TapGestureRecognizer>(recognizer);
        if (tap && tap->numberOfTapsRequired() == 1 && tap->isEnabled() && !tap->delegate())
            return "the show/hide tap takes the controls' touches too (it has no delegate)";
    }
    if (screen->controlsHeld()) return "the screen holds its controls for a finger that has lifted";
    const std::string over = openOverThePlayer();
    // At full screen, with nothing over it, a tap brings back the controls that slid away, and they come
    // whole: the top toolbar with the bottom one (its seek bar and play/pause). A player on its way out
    // (the next episode's comes) hears no more of the cast menu.
    auto playback = container();
    if (over.empty() && screen->isPrimaryViewController() && playback && !playback->chainPlayFocus() &&
        !screen->tearingDown()) {
        for (const auto& recognizer : ui::gestureRecognizers(*root)) {
            auto tap = std::dynamic_pointer_cast<ui::TapGestureRecognizer>(recognizer);
            if (tap && tap->className() == "TapGestureRecognizer" && !tap->isEnabled())
                return std::string("at full screen the ") +
                       (tap->numberOfTapsRequired() == 1 ? "show/hide tap" : "double tap") + " is off";
        }
        if (drawn(screen->topToolbar()) && !drawn(screen->bottomToolbar()))
            return "the top toolbar is drawn without the bottom one";
    }
    // What is presented over the player lies in the window, so that its own way out can be reached.
    for (auto presented = root_->presentedViewController(); presented;
         presented = presented->presentedViewController()) {
        if (presented->isBeingPresented() || presented->isBeingDismissed() || !presented->isViewLoaded())
            break;
        const auto frame = inWindow(*presented->view());
        const auto window = windowBounds();
        if (frame.minX() < window.minX() - 0.5 || frame.minY() < window.minY() - 0.5 ||
            frame.maxX() > window.maxX() + 0.5 || frame.maxY() > window.maxY() + 0.5)
            return presented->className() + " runs off the window: " + std::to_string(frame.width()) + "x" +
                   std::to_string(frame.height()) + " in " + std::to_string(window.width()) + "x" +
                   std::to_string(window.height());
    }
    // Each control drawn takes a tap at its middle (the seek bar at its thumb).
    if (over.empty()) {
        for (const char* id : {"doneButton", "playPauseButton", "subtitleButton", "zoomButton",
                               "playerCastButton", "seekSlider", "volumeView"}) {
            auto control = std::dynamic_pointer_cast<ui::Control>(ui::Driver().find(ui::Query::id(id)));
            if (!control || !drawn(control) || control->window() != window_) continue;
            // No seeking before the engine has set up.
            if (std::string(id) == "seekSlider" && !screen->playerSetupDone()) continue;
            gfx::Point at = middle(inWindow(*control));
            if (auto slider = std::dynamic_pointer_cast<ui::Slider>(control)) {
                const auto thumb = slider->thumbRectForBounds(
                    slider->bounds(), slider->trackRectForBounds(slider->bounds()), slider->value());
                at = slider->convertPointToView(middle(thumb), nullptr);
            }
            if (!windowBounds().contains(at)) continue;
            auto hit = window_->hitTest(at);
            if (!hit || !hit->isDescendantOfView(control.get()))
                return std::string(id) + " is drawn but a tap at it reaches " +
                       (hit ? hit->className() + " #" + hit->accessibilityIdentifier()
                            : std::string("nothing"));
            if (!control->isEnabled()) return std::string(id) + " is drawn but disabled";
        }
    }
    // On their way out: playing on the device, the screen its own, nothing over it.
    const bool controlsDrawn = drawn(screen->topToolbar()) || drawn(screen->bottomToolbar());
    if (!controlsDrawn || screen->controlsHidden()) {
        if (controlsDrawn && !screen->controlsHidden())
            return "the controls are drawn while the screen says they are hidden";
        return {};
    }
    // Playing: the user wants it, and the engine on the device has set up and runs.
    const auto& current = screen->currentVideoPlayer();
    const bool playing = screen->userPlayerState() == VLUserPlayerState::Playing &&
                         screen->playerSetupDone() && current && current == screen->nativePlayer() &&
                         current->rate() != 0;
    if (!over.empty() || !screen->isPrimaryViewController() || casting() || !playing || screen->tearingDown())
        return {};
    const auto& timer = screen->hideControlsTimer();
    const double now = fnd::currentClock().now();
    if (!timer || !timer->isValid()) return "playing with the controls up and no hide timer";
    if (timer->fireDate() > now + VLDRMVideoPlayerViewController::kHideControlsDelay + 1e-6)
        return "the hide timer is due in more than 6 s";
    return {};
}

// The controls up first, as a person brings them back to reach one.
inline std::shared_ptr<ui::View> PlayerTouchTest::reach(const std::string& id, Dice& dice,
                                                        std::string& said) {
    if (auto view = shown(id)) return view;
    auto screen = player();
    if (screen && screen->controlsHidden()) {
        said += " (the controls brought back first)";
        tapAt(pictureSpot(dice));
        wait(0.6);
    }
    auto view = shown(id);
    if (!view) said += " (not shown)";
    return view;
}

inline void PlayerTouchTest::turn() {
    const bool landscape = !fnd::isLandscape(ui::Application::shared().statusBarOrientation());
    ui::Driver().rotate(
        landscape ? fnd::InterfaceOrientation::LandscapeLeft : fnd::InterfaceOrientation::Portrait, true);
    runUntilIdle();
}

}  // namespace playertouch
