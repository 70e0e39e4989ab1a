// 1280x720 playback with every picture drawn as `vantor app --window` draws it: the back end's top
// variant (H.264 1280x720, 25 fps) played by the engine on the manual clock a frame at a time (media
// playlist and segments over loopback TLS, the key through the key server, decryption, demuxing and
// decoding on the engine's worker), each new picture drawing the screen of a phone turned to landscape
// (1334 x 750 pixels: the picture at about its own size) through display::WindowHost into an SDL
// window, hidden (SDL's dummy video driver where no display is set): the layout, the tree rendered, the
// picture handed to the window. Next to it, the floor in the same run: libavcodec decoding the same
// segments alone (tests/bench/PlaybackFigures.h), a minute of it after each minute played so that both
// meet the same load of the machine. A round is one content minute; the figures are those of the round
// whose ratio is the median of three, in CPU seconds (every thread of the process but the back end's
// and the floor's own time) per minute of content, and the main thread's time for each picture drawn:
// its worst, in CPU and in real time, apart from the process's first three pictures (which make the
// window's surface and the converter's tables), shown on their own.
#include <benchmark/benchmark.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Backend.h"
#include "PlaybackFigures.h"
#include "Streams.h"
#include "display/WindowHost.h"
#include "foundation/Clock.h"
#include "foundation/Device.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "media/Asset.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/PlayerLayer.h"
#include "media/ResourceLoader.h"
#include "media/detail/Fetch.h"
#include "platform/media/MediaTestSupport.h"
#include "ui/VideoLayer.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace {

namespace streams = vantor::backend::streams;

constexpr const char* kGuid = "archive-hollow-garden-1992";
constexpr double kSeconds = 60;
constexpr int kSegments = int(kSeconds) / streams::kSegmentSeconds;
constexpr int kRounds = 3;
constexpr int kFirstPictures = 3;

struct Round {
    double engine = 0, floor = 0;
    double worstDrawCpu = 0, worstDrawWall = 0, p99DrawCpu = 0;
    long presented = 0, drawn = 0;
};

void BM_PlayAndDraw720p(benchmark::State& state) {
    av_log_set_level(AV_LOG_ERROR);  // the back end's encoders report their statistics
    if (!std::getenv("DISPLAY")) ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    const auto stateDir =
        std::filesystem::temp_directory_path() / ("vantor-window-playback-bench-" + std::to_string(getpid()));
    vantor::backend::Server server;
    std::string error;
    // The back end's threads are taken out of the figure.
    const auto serverThreads = bench::startBackend(server, stateDir, &error);
    if (!serverThreads) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string token = server.signInDevice("demo@example.com", "BENCH");
    const std::string base = server.baseURL() + "/streams/" + kGuid + "/v2/";
    fnd::SerialQueue drm("DRM Queue");

    bench::fetchOnce(
        base, kSegments + int(media::PlayerItem::kForwardBufferSeconds) / streams::kSegmentSeconds + 1);
    std::vector<std::string> clear;
    for (int i = 0; i < kSegments; ++i)
        clear.push_back(streams::encodeVideoSegment({kGuid, "The Hollow Garden", streams::kVariants[2],
                                                     streams::firstFrame(i),
                                                     streams::kSegmentSeconds * streams::kFrameRate}));
    {
        bench::FloorDecoder warm;
        warm.decode(clear, 0, 1);
    }

    // The phone turned to landscape, its window on the display.
    fnd::Device::current().setStatusBarOrientation(fnd::InterfaceOrientation::LandscapeLeft);
    std::string problem;
    auto host = display::WindowHost::open({"bench", 2, true}, &problem);
    if (!host) {
        state.SkipWithError(("no window: " + problem).c_str());
        return;
    }
    // Each picture is drawn as soon as it is presented, by the benchmark itself, so that every one is
    // timed: the host's own drawing while the loop waits stays out.
    fnd::RunLoop::main().setWaiter(std::nullopt);
    auto window = ui::Window::create();
    auto screen = ui::ViewController::create<ui::ViewController>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    screen->view()->setBackgroundColor(gfx::Color::black());

    std::vector<Round> rounds;
    double firstPictures = 0;
    long drawnInProcess = 0;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            Round round;
            auto clock = std::make_shared<fnd::ManualClock>();
            fnd::setCurrentClock(clock);
            fnd::setDeterministicQueues(false);
            auto loader = std::make_shared<mtest::TestKeyLoader>(server.baseURL(), kGuid, "BENCH", token);
            bench::FloorDecoder floor;
            const double start = bench::cpuSeconds();
            const double serverStart = bench::threadsCpuSeconds(*serverThreads);
            auto asset = media::URLAsset::create(base + "index.m3u8");
            asset->resourceLoader()->setDelegate(loader, &drm);
            auto item = media::PlayerItem::create(asset);
            auto player = media::Player::create(item);
            auto source = media::PlayerLayer::create(player);
            auto video = ui::VideoLayer::create();
            video->setSource(source);
            video->setFrame(screen->view()->bounds());
            screen->view()->layer()->insertSublayer(video, 0);
            fnd::RunLoop::main().runUntil([&] { return item->status() != media::PlayerItemStatus::Unknown; },
                                          30);
            const double step = 1.0 / streams::kFrameRate;
            const int steps = int(kSeconds) * streams::kFrameRate;
            const int chunkSteps = int(kSeconds) * streams::kFrameRate;
            std::vector<double> drawCpu;
            for (int i = 1; i <= steps && item->status() != media::PlayerItemStatus::Failed; ++i) {
                mtest::playTo(*player, *item, i * step, step);
                if (item->currentVideoFrameTime() >= 0) ++round.presented;
                const double cpu = bench::threadCpuSeconds();
                const auto wall = std::chrono::steady_clock::now();
                if (host->drawIfNeeded()) {
                    drawCpu.push_back(bench::threadCpuSeconds() - cpu);
                    if (++drawnInProcess > kFirstPictures)
                        round.worstDrawWall = std::max(
                            round.worstDrawWall,
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count());
                }
                if (i % chunkSteps == 0) {
                    const double floorStart = bench::threadCpuSeconds();
                    floor.decode(clear, std::size_t(i / chunkSteps - 1) * kSegments,
                                 std::size_t(i / chunkSteps) * kSegments);
                    round.floor += bench::threadCpuSeconds() - floorStart;
                }
            }
            const bool failed = item->status() == media::PlayerItemStatus::Failed;
            round.engine = bench::cpuSeconds() - start -
                           (bench::threadsCpuSeconds(*serverThreads) - serverStart) - round.floor;
            round.drawn = long(drawCpu.size());
            // The process's first pictures make the window's surface and the converter's tables: apart.
            if (r == 0 && !drawCpu.empty()) {
                const auto warm =
                    drawCpu.begin() + std::min<std::ptrdiff_t>(kFirstPictures, std::ssize(drawCpu));
                firstPictures = *std::max_element(drawCpu.begin(), warm);
                drawCpu.erase(drawCpu.begin(), warm);
            }
            std::sort(drawCpu.begin(), drawCpu.end());
            if (!drawCpu.empty()) {
                round.worstDrawCpu = drawCpu.back();
                round.p99DrawCpu = drawCpu[drawCpu.size() * 99 / 100];
            }
            video->removeFromSuperlayer();
            player.reset();
            item.reset();
            fnd::RunLoop::main().reset();
            fnd::setCurrentClock(nullptr);
            if (failed) {
                state.SkipWithError("playback failed");
                break;
            }
            rounds.push_back(round);
        }
    }
    std::sort(rounds.begin(), rounds.end(),
              [](const Round& a, const Round& b) { return a.engine / a.floor < b.engine / b.floor; });
    const Round middle = rounds.empty() ? Round{} : rounds[rounds.size() / 2];
    double worstCpu = 0, worstWall = 0;
    for (const auto& round : rounds) {
        worstCpu = std::max(worstCpu, round.worstDrawCpu);
        worstWall = std::max(worstWall, round.worstDrawWall);
    }
    const double minutes = kSeconds / 60.0;
    state.counters["drawn_cpu_s_per_content_min"] = middle.engine / minutes;
    state.counters["floor_cpu_s_per_content_min"] = middle.floor / minutes;
    state.counters["drawn_over_floor"] = middle.floor > 0 ? middle.engine / middle.floor : 0;
    state.counters["draw_main_thread_cpu_ms_max"] = worstCpu * 1000;
    state.counters["draw_main_thread_cpu_ms_p99"] = middle.p99DrawCpu * 1000;
    state.counters["draw_wall_ms_max"] = worstWall * 1000;
    state.counters["draw_first_pictures_ms_max"] = firstPictures * 1000;
    state.counters["frames_presented"] = double(middle.presented);
    state.counters["frames_drawn"] = double(middle.drawn);
    window.reset();
    host.reset();
    fnd::Device::current().setStatusBarOrientation(fnd::InterfaceOrientation::Portrait);
    server.stop();
    std::filesystem::remove_all(stateDir);
}

BENCHMARK(BM_PlayAndDraw720p)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
