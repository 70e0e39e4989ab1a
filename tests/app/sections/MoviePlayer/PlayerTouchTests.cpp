// The player's controls under a person's touches: the playback container with the on-device engine
// playing an episode of the local back end over TLS, the receiver emulator found so that the cast
// button shows, on the manual clock, phone and tablet.
//
// A seeded walk: each step is a touch (taps, slow taps and double taps on the picture, on the toolbars
// and on each control, seek drags into the credits and back, a tap and at once a press on a control,
// the edge swipe), a turn, the cast menu (casting and its end), Escape or a wait. After every step, with
// no finger down: controls drawn on the screen take a tap at their middle, and while the title plays
// with nothing open over them their hide timer runs (they leave within 6 s). A failing walk names its
// seed and its steps; VANTOR_WALK_SEEDS=N walks N seeds, VANTOR_WALK_SEED one, VANTOR_WALK_TRACE=1 (2:
// with the view tree) prints each step.
//
// Then the cases the walk met, one by one: a press on a control just after a tap on the picture, and
// the zoom after a double tap upright.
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
#include "API/VLDiscriminatorClient.h"
#include "API/VLHTTPClient.h"
#include "AppTestSupport.h"
#include "Backend.h"
#include "BackendTestServer.h"
#include "GoogleCast/VLCastManager.h"
#include "GoogleCast/VLChromecastActionSheet.h"
#include "GoogleCast/VLChromecastPopover.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Model/VLSharedBookmarkCache.h"
#include "MoviePlayer/TVChainPlayViewController.h"
#include "MoviePlayer/VLChainPlayView.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLPlaybackViewController.h"
#include "MoviePlayer/VLVideoPlayerController.h"
#include "Receiver.h"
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
#include "net/Reachability.h"
#include "net/Session.h"
#include "platform/media/MediaTestSupport.h"
#include "security/PasswordStore.h"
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

namespace {

constexpr const char* kWalkUser = "demo@example.com";
constexpr const char* kWalkDevice = "DEVICE-WALK";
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

gfx::Rect inWindow(const ui::View& view) {
    return view.convertRectToView(view.bounds(), nullptr);
}

// Drawn: in a window, neither it nor an ancestor hidden or transparent, and some of it on the screen.
bool drawn(const std::shared_ptr<ui::View>& view) {
    if (!view || !view->window()) return false;
    for (auto v = view; v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01) return false;
    const auto window = view->window();
    const auto shown = inWindow(*view).intersection(window->bounds());
    return shown.width() > 2 && shown.height() > 2;
}

// Every view of the tree with its frame and state, for a failure's report.
void outline(const std::shared_ptr<ui::View>& view, int depth, std::ostringstream& out) {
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

gfx::Point middle(const gfx::Rect& r) {
    return {r.midX(), r.midY()};
}

class PlayerTouchTest : public vtest::AppFixture {
  protected:
    PlayerTouchTest() : AppFixture(vtest::Queues::Threaded) {}
    static void SetUpTestSuite() { server_ = vtest::startBackend("controls-walk", stateDir_); }
    static void TearDownTestSuite() { vtest::stopBackend(server_, stateDir_); }

    void SetUp() override {
        AppFixture::SetUp();
        ::setenv("VANTOR_CA_FILE", server_->caFile().c_str(), 1);
        ui::Application::shared().resetForTesting();
        media::RemoteCommandCenter::shared().resetForTesting();
        VLSharedBookmarkCache::sharedCache()->resetCache();
        net::ReachabilityManager::shared().setStatusForTesting(net::ReachabilityStatus::ReachableViaWiFi);
        service_ = VLCoreDataService::create(VLCoreDataService::defaultConfiguration()).valueOr(nullptr);
        ASSERT_TRUE(service_);
        JInjector::defaultInjector()->setObjectForClass<VLCoreDataService>(service_);
        ASSERT_TRUE(
            sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceIdAccount, kWalkDevice));
        token_ = server_->signInDevice(kWalkUser, kWalkDevice);
        apitest::storeSignIn(token_);
        ASSERT_TRUE(
            sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainUserNameAccount, kWalkUser));
        VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
        VLDRMVideoPlayerViewController::registerNib();
        VLChainPlayView::registerNib();
    }

    void TearDown() override {
        closeContainer();
        if (manager_) {
            manager_->stopScanning();
            manager_->cleanupDeviceConnection();
        }
        window_.reset();
        root_.reset();
        manager_.reset();
        ui::Nib::resetForTesting();
        waitForNetwork([] { return clientIdle(); });
        EXPECT_TRUE(waitUntilNetworkQuiet(15)) << "a transfer of this test has not reported";
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        if (service_) service_->invalidate();
        service_.reset();
        if (receiver_) {
            receiver_->stop();
            receiver_.reset();
            ::unsetenv("VANTOR_CAST_TRUST_ROOTS");
            ::unsetenv("VANTOR_CAST_RECEIVERS");
        }
        VLSharedBookmarkCache::sharedCache()->resetCache();
        media::RemoteCommandCenter::shared().resetForTesting();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
        AppFixture::TearDown();
    }

    // The receiver emulator on the test's clock and the application's cast manager that has found it;
    // the tenant as the back end names it (the receiver fetches its session with the device's token).
    void receiverFound() {
        receiver_ = std::make_unique<vantor::receiver::Receiver>();
        auto options = vtest::receiverOptions(home() + "/receiver", server_->caFile(), receiverLog_);
        options.clock = [] { return fnd::currentClock().now(); };
        options.onMessage = [] { fnd::RunLoop::main().wakeUp(); };
        ASSERT_EQ(vtest::startListedReceiver(*receiver_, options), "");
        vtest::useRealScreens();
        auto reply = std::make_shared<std::optional<fnd::Value>>();
        auto discovery = VLDiscriminatorClient::create(server_->hostAndPort());
        discovery->getTenantDiscriminatorWithCompletion([reply](fnd::ErrorPtr error, fnd::Value value) {
            *reply = error ? fnd::Value() : std::move(value);
        });
        ASSERT_TRUE(waitForNetwork([&] { return reply->has_value(); }));
        auto discriminator = VLDiscriminator::initSharedDiscriminatorWithJSON(**reply);
        VLHTTPClient::initSharedClientWithHost(discriminator->url())->setDeviceToken(token_);
        manager_ = VLCastManager::create();
        VLAppEnvironment::current().setCastManager(manager_);
        manager_->startScanning();
        ASSERT_TRUE(waitForNetwork([&] { return manager_->devicesExist(); }));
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

    // ---- The walk ----
    void walk(std::uint64_t seed, int steps);
    std::string step(Dice& dice);
    std::shared_ptr<ui::View> reach(const std::string& id, Dice& dice, std::string& said);
    void pictureStep(Dice& dice, std::string& said);
    void controlStep(Dice& dice, std::string& said);
    void tapThenPress(Dice& dice, std::string& said);
    void turn();
    void seekDrag(Dice& dice, std::string& said);
    void castMenu(Dice& dice, std::string& said);

    static vantor::backend::Server* server_;
    static std::filesystem::path stateDir_;
    std::shared_ptr<VLCoreDataService> service_;
    std::string token_;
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

vantor::backend::Server* PlayerTouchTest::server_ = nullptr;
std::filesystem::path PlayerTouchTest::stateDir_;

std::string PlayerTouchTest::broken() const {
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

// The thumb of the seek bar, drawn, in the window.
std::optional<gfx::Point> thumbOf(const std::shared_ptr<ui::View>& view) {
    auto slider = std::dynamic_pointer_cast<ui::Slider>(view);
    if (!slider || !drawn(slider)) return std::nullopt;
    const auto thumb = slider->thumbRectForBounds(
        slider->bounds(), slider->trackRectForBounds(slider->bounds()), slider->value());
    return slider->convertPointToView(middle(thumb), nullptr);
}

// Where the seek bar's thumb stands for `seconds`, in the window.
gfx::Point thumbFor(const ui::Slider& slider, double seconds) {
    const auto track = slider.trackRectForBounds(slider.bounds());
    const double span = slider.maximumValue() - slider.minimumValue();
    const double f = span > 0 ? std::clamp((seconds - slider.minimumValue()) / span, 0.0, 1.0) : 0;
    return slider.convertPointToView({track.minX() + track.width() * f, track.midY()}, nullptr);
}

void PlayerTouchTest::seekDrag(Dice& dice, std::string& said) {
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

void PlayerTouchTest::castMenu(Dice& dice, std::string& said) {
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

// The controls up first, as a person brings them back to reach one.
std::shared_ptr<ui::View> PlayerTouchTest::reach(const std::string& id, Dice& dice, std::string& said) {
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

void PlayerTouchTest::pictureStep(Dice& dice, std::string& said) {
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

void PlayerTouchTest::controlStep(Dice& dice, std::string& said) {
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

void PlayerTouchTest::tapThenPress(Dice& dice, std::string& said) {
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
        auto hit = window_->hitTest(at);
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

void PlayerTouchTest::turn() {
    const bool landscape = !fnd::isLandscape(ui::Application::shared().statusBarOrientation());
    ui::Driver().rotate(
        landscape ? fnd::InterfaceOrientation::LandscapeLeft : fnd::InterfaceOrientation::Portrait, true);
    runUntilIdle();
}

std::string PlayerTouchTest::step(Dice& dice) {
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

void PlayerTouchTest::walk(std::uint64_t seed, int steps) {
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

// The seeds of a run: VANTOR_WALK_SEED alone, else `count` from `first` (VANTOR_WALK_SEEDS more).
std::vector<std::uint64_t> seeds(std::uint64_t first, int count) {
    if (const char* one = std::getenv("VANTOR_WALK_SEED")) return {std::strtoull(one, nullptr, 10)};
    if (const char* many = std::getenv("VANTOR_WALK_SEEDS")) count = std::max(count, std::atoi(many));
    std::vector<std::uint64_t> out;
    for (int i = 0; i < count; ++i) out.push_back(first + std::uint64_t(i));
    return out;
}

TEST_F(PlayerTouchTest, OnAPhoneTheControlsDrawnAnswerAndHide) {
    ASSERT_NO_FATAL_FAILURE(receiverFound());
    ASSERT_NO_FATAL_FAILURE(device(false));
    for (auto seed : seeds(1000, 3)) {
        walk(seed, 30);
        if (HasFailure()) break;
    }
}

TEST_F(PlayerTouchTest, OnATabletTheControlsDrawnAnswerAndHide) {
    ASSERT_NO_FATAL_FAILURE(receiverFound());
    ASSERT_NO_FATAL_FAILURE(device(true));
    for (auto seed : seeds(2000, 3)) {
        walk(seed, 30);
        if (HasFailure()) break;
    }
}

}  // namespace
