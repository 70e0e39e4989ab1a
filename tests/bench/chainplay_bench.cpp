// From the end of the next-episode countdown to the next episode's first picture, on the real clock
// against the local back end: the playback container plays episode 1 of a series with the on-device
// engine; chain play is entered for episode 2 and its countdown ends; the time runs until the new
// player's engine has decoded a picture of episode 2. In between: the return animation (0.4 s), the
// old session's tear-down (bookmark DELETE, then the player's 2-s settle), the new back-end session,
// the key and the first segments. Reported per stage.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "API/VLHTTPClient.h"
#include "Backend.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "MoviePlayer/TVChainPlayViewController.h"
#include "MoviePlayer/VLChainPlayView.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLPlaybackViewController.h"
#include "MoviePlayer/VLVideoPlayerController.h"
#include "Root/VLAppDelegate.h"
#include "Utilities/JInjector.h"
#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/Packed.h"
#include "foundation/RunLoop.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "security/PasswordStore.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Whether the player's on-device engine has a decoded picture.
bool hasPicture(const std::shared_ptr<VLVideoPlayerController>& player) {
    if (!player) return false;
    auto engine = std::dynamic_pointer_cast<VLNativeVideoPlayer>(player->nativePlayer());
    if (!engine || !engine->player()) return false;
    auto item = engine->player()->currentItem();
    return item && item->currentVideoFrameTime() >= 0;
}

void BM_CountdownEndToNextEpisodePicture(benchmark::State& state) {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/vantor-chain-bench-XXXXXX";
    const std::filesystem::path home = ::mkdtemp(pattern.data());
    fnd::files::setHomeOverride(home.string());
    vantor::backend::Server server;
    std::string error;
    if (!server.start(0, home / "backend", vantor::backend::Server::defaultCatalogueDir(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ::setenv("VANTOR_CA_FILE", server.caFile().c_str(), 1);
    // The file store in the temporary home, never the keyring of the desktop the bench runs on.
    ::setenv("VANTOR_PASSWORD_STORE", "file", 1);
    fnd::setCurrentClock(nullptr);  // the real clock
    auto& keychain = sec::PasswordStore::shared();
    const std::string device = "DEVICE-CHAIN-BENCH";
    (void)keychain.write(kVLKeychainService, kVLKeychainDeviceIdAccount, device);
    (void)keychain.write(kVLKeychainService, kVLKeychainDeviceTokenAccount,
                         server.signInDevice("demo@example.com", device));
    (void)keychain.write(kVLKeychainService, kVLKeychainIdentityGuidAccount, "identity-1");
    (void)keychain.write(kVLKeychainService, kVLKeychainAccountGuidAccount, "account-1");
    (void)keychain.write(kVLKeychainService, kVLKeychainUserNameAccount, "demo@example.com");
    VLHTTPClient::initSharedClientWithHost(server.hostAndPort());
    VLAppDelegate::sharedAppDelegate()->setupCoreDataStack();
    auto service = VLCoreDataService::registeredService();
    VLDRMVideoPlayerViewController::registerNib();
    VLChainPlayView::registerNib();
    auto window = ui::Window::create(gfx::Rect{0, 0, 375, 667});
    window->makeKeyAndVisible();
    auto root = ui::ViewController::create();
    window->setRootViewController(root);
    auto& loop = fnd::RunLoop::main();
    loop.runUntilIdle();

    auto first = VLItem::insertInManagedObjectContext(*service->mainContext());
    first->setValue("itemID", std::string("C-glass-orchard-s1e1"));
    first->setValue("guid", std::string("glass-orchard-s1e1"));
    first->setValue("title", std::string("Episode 1"));
    const std::string url =
        server.baseURL() + "/tsoffice/client/ios/session/glass-orchard-s1e1?assetId=VA-100089";
    fnd::Dictionary content{
        {"url", url}, {"medium", "video"}, {"profile", "VTLM-HLS-FPS"}, {"duration", 2700}};
    auto groupData = fnd::packed::pack(
        fnd::Value::dictionary({{"content", fnd::Value(fnd::Array{fnd::Value(std::move(content))})},
                                {"thumbnails", fnd::Value(fnd::Array{})}}));
    first->setValue("groupData", groupData ? fnd::Value(std::move(*groupData)) : fnd::Value());

    double animationAndTearDown = 0, sessionToPicture = 0;
    for (auto _ : state) {
        auto playback = ui::ViewController::create<VLPlaybackViewController>();
        auto navigation = ui::NavigationController::create(playback);
        navigation->setNavigationBarHidden(true);
        playback->configureWithItem(first, nullptr);
        root->presentViewController(navigation, false);
        auto player = playback->playerController();
        if (!loop.runUntil([&] { return hasPicture(player) && player->chainPlayItem(); }, 30)) {
            state.SkipWithError("episode 1 shows no picture");
            break;
        }
        // Chain play for episode 2 with a one-second countdown; its end is what is measured from.
        playback->cuePointHit(player->chainPlayItem(), 1);
        loop.runUntil([&] { return playback->chainPlayController()->timer() != nullptr; }, 10);
        const auto start = Clock::now();
        playback->chainPlayController()->countdownFinished();
        std::shared_ptr<VLVideoPlayerController> next;
        loop.runUntil(
            [&] {
                next = playback->playerController();
                return next && next != player;
            },
            30);
        const double replaced = secondsSince(start);
        if (!loop.runUntil([&] { return hasPicture(next); }, 30)) {
            state.SkipWithError("episode 2 shows no picture");
            break;
        }
        const double total = secondsSince(start);
        state.SetIterationTime(total);
        animationAndTearDown += replaced;
        sessionToPicture += total - replaced;

        // Leave playback before the next round.
        playback->dismissPlayer();
        loop.runUntil([&] { return !root->presentedViewController() && !playback->playerController(); }, 30);
    }
    const double n = double(state.iterations());
    if (n > 0) {
        state.counters["return_and_teardown_s"] = animationAndTearDown / n;
        state.counters["session_to_picture_s"] = sessionToPicture / n;
    }
    window.reset();
    root.reset();
    loop.runUntil([] { return false; }, 0.5);
    if (service) service->invalidate();
    server.stop();
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_CountdownEndToNextEpisodePicture)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
