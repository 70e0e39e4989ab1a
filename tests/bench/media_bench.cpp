// Playing two hours of a title on the manual clock: master and media playlists, every segment fetched
// over loopback TLS from the in-process back end, the key through the key server, each segment
// decrypted and checked. Reports CPU seconds per minute of content (the whole process: the back end's
// segment making and encryption run in it too, so the client's share is lower).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "Backend.h"
#include "foundation/Clock.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "platform/media/MediaTestSupport.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_PlayTwoHours(benchmark::State& state) {
    const auto stateDir =
        std::filesystem::temp_directory_path() / ("vantor-media-bench-" + std::to_string(getpid()));
    vantor::backend::Server server;
    std::string error;
    if (!server.start(0, stateDir, vantor::backend::Server::defaultCatalogueDir(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ::setenv("VANTOR_CA_FILE", server.caFile().c_str(), 1);
    const std::string token = server.signInDevice("demo@example.com", "BENCH");
    fnd::SerialQueue drm("DRM Queue");
    constexpr double kDuration = 7200;
    double cpu = 0, segments = 0;
    for (auto _ : state) {
        auto clock = std::make_shared<fnd::ManualClock>();
        fnd::setCurrentClock(clock);
        fnd::RunLoop::main().reset();
        fnd::setDeterministicQueues(false);
        auto loader = std::make_shared<mtest::TestKeyLoader>(server.baseURL(), "archive-hollow-garden-1992",
                                                             "BENCH", token);
        const double before = cpuSeconds();
        auto asset =
            media::URLAsset::create(server.baseURL() + "/streams/archive-hollow-garden-1992/master.m3u8");
        asset->resourceLoader()->setDelegate(loader, &drm);
        auto item = media::PlayerItem::create(asset);
        auto player = media::Player::create(item);
        player->play();
        auto& loop = fnd::RunLoop::main();
        auto bufferedTo = [&](double t) {
            auto ranges = item->loadedTimeRanges();
            return item->status() == media::PlayerItemStatus::Failed ||
                   (!ranges.empty() && ranges.back().end().seconds() >= std::min(t, kDuration));
        };
        while (item->currentTime().seconds() < kDuration &&
               item->status() != media::PlayerItemStatus::Failed) {
            const double target =
                item->currentTime().seconds() + media::PlayerItem::kForwardBufferSeconds - 0.5;
            while (!loop.runUntil([&] { return bufferedTo(target); }, 0.005)) {
            }
            loop.runUntilIdle();
            loop.advance(24);
        }
        cpu = cpuSeconds() - before;
        if (item->status() == media::PlayerItemStatus::Failed) state.SkipWithError("playback failed");
        segments = double(item->accessLog().events.back().numberOfMediaRequests);
        player.reset();
        item.reset();
        fnd::RunLoop::main().reset();
        fnd::setCurrentClock(nullptr);
    }
    state.counters["cpu_s_per_content_min"] = cpu / (kDuration / 60.0);
    state.counters["cpu_s_total"] = cpu;
    state.counters["segments"] = segments;
    server.stop();
    std::filesystem::remove_all(stateDir);
}

BENCHMARK(BM_PlayTwoHours)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
