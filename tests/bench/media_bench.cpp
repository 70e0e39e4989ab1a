// Ten minutes of the back end's middle variant (640x360 H.264), and four of its top one (1280x720),
// played by the engine on the manual clock, a frame at a time: media playlist and segments fetched over
// loopback TLS, the key through the key server, each segment decrypted, demuxed from memory and decoded on
// the engine's worker, every frame made current at its time (and with argument 1 converted to the graphics
// layer's format). Next to it, the floor in the same run: libavcodec decoding the same title's clear segments
// from memory with nothing else (its decoder set up as the engine's). The two alternate minute by minute of
// content, each minute played followed by the floor decoding the same minute, so that both meet the same load
// of a shared machine; a round is the whole stretch, and the figures are those of the round whose ratio is
// the median of three, in CPU seconds (every thread of the process but the floor's own time) per minute of
// content. The back end encodes segments in this process: its cache is filled before anything is
// measured, so its encoding is not counted, and the CPU of its threads (serving TLS, encrypting) is
// taken out of the engine's figure.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Backend.h"
#include "PlaybackFigures.h"
#include "Streams.h"
#include "foundation/Clock.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "media/Asset.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/ResourceLoader.h"
#include "media/detail/Fetch.h"
#include "platform/media/MediaTestSupport.h"

namespace {

namespace streams = vantor::backend::streams;

constexpr const char* kGuid = "archive-hollow-garden-1992";

using bench::cpuSeconds;
using bench::FloorDecoder;
using bench::Switches;
using bench::threadCpuSeconds;
using bench::threadIds;
using bench::threadsCpuSeconds;
using bench::threadsSwitches;

// `seconds` of one variant's media playlist played and beside it its floor, as the top of the file says;
// with `convert` every frame is also converted to an image, as a display drawing each one would.
void playOneVariant(benchmark::State& state, std::size_t variant, double seconds, bool convert) {
    const int segments = int(seconds) / streams::kSegmentSeconds;
    av_log_set_level(AV_LOG_ERROR);  // the back end's encoders report their statistics
    const auto stateDir = std::filesystem::temp_directory_path() /
                          ("vantor-media-bench-" + std::to_string(getpid()) + "-" + std::to_string(variant) +
                           "-" + std::to_string(int(convert)));
    vantor::backend::Server server;
    std::string error;
    // The back end's threads are taken out of the engine's figure.
    const auto serverThreads = bench::startBackend(server, stateDir, &error);
    if (!serverThreads) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string token = server.signInDevice("demo@example.com", "BENCH");
    const std::string base = server.baseURL() + "/streams/" + kGuid + "/v" + std::to_string(variant) + "/";
    fnd::SerialQueue drm("DRM Queue");

    // The back end's cache, filled before anything is measured: the minutes played and the segments the
    // player's forward buffer fetches beyond them (encoded meanwhile on the same core, they would
    // evict the decoder's caches).
    bench::fetchOnce(base,
                     segments + int(media::PlayerItem::kForwardBufferSeconds) / streams::kSegmentSeconds + 1);

    long presented = 0, dropped = 0, floorFrames = 0;
    std::vector<std::string> clear;
    for (int i = 0; i < segments; ++i)
        clear.push_back(streams::encodeVideoSegment({kGuid, "The Hollow Garden", streams::kVariants[variant],
                                                     streams::firstFrame(i),
                                                     streams::kSegmentSeconds * streams::kFrameRate}));
    {
        FloorDecoder warm;  // the decoder's code and tables in before anything is measured
        warm.decode(clear, 0, 1);
    }
    struct Round {
        double engine = 0, floor = 0, server = 0, threads = 0, main = 0;
        Switches worker, mainSwitches;
    };
    std::vector<Round> rounds;
    // The player's play and the floor alternate minute by minute of content: each minute played is
    // followed by the floor decoding the same minute, so that both meet the same load of the machine
    // (on a shared machine the CPU time of the same work drifts by half from one second to the next,
    // and the engine's decoded pictures, a few megabytes that live in the shared cache, feel a busy
    // neighbour more than the floor's). A round is ten such pairs; the figures are those of the round
    // whose ratio is the median.
    constexpr int kRounds = 3;
    constexpr int kChunkSegments = 60 / streams::kSegmentSeconds;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            Round round;
            auto clock = std::make_shared<fnd::ManualClock>();
            fnd::setCurrentClock(clock);
            fnd::RunLoop::main().reset();
            fnd::setDeterministicQueues(false);
            auto loader = std::make_shared<mtest::TestKeyLoader>(server.baseURL(), kGuid, "BENCH", token);
            FloorDecoder floor;
            long frames = 0;
            const std::set<long> threadsBefore = threadIds();
            const double start = cpuSeconds();
            const double serverStart = threadsCpuSeconds(*serverThreads);
            const double mainStart = threadsCpuSeconds({long(gettid())});
            const Switches mainSwitchesStart = threadsSwitches({long(gettid())});
            auto asset = media::URLAsset::create(base + "index.m3u8");
            asset->resourceLoader()->setDelegate(loader, &drm);
            auto item = media::PlayerItem::create(asset);
            auto player = media::Player::create(item);
            fnd::RunLoop::main().runUntil([&] { return item->status() != media::PlayerItemStatus::Unknown; },
                                          30);
            // A frame at a time, each one converted as a display would; after each minute, the floor's.
            const double step = 1.0 / streams::kFrameRate;
            const int steps = int(seconds) * streams::kFrameRate;
            const int chunkSteps = kChunkSegments * streams::kSegmentSeconds * streams::kFrameRate;
            presented = 0;
            for (int i = 1; i <= steps && item->status() != media::PlayerItemStatus::Failed; ++i) {
                mtest::playTo(*player, *item, i * step, step);
                if (convert ? item->currentVideoFrame() != nullptr : item->currentVideoFrameTime() >= 0)
                    ++presented;
                if (i % chunkSteps == 0) {
                    const double floorStart = threadCpuSeconds();
                    frames += floor.decode(clear, std::size_t(i / chunkSteps - 1) * kChunkSegments,
                                           std::size_t(i / chunkSteps) * kChunkSegments);
                    round.floor += threadCpuSeconds() - floorStart;
                }
            }
            floorFrames = frames;
            round.server = threadsCpuSeconds(*serverThreads) - serverStart;
            round.main = threadsCpuSeconds({long(gettid())}) - mainStart - round.floor;
            // The threads the player started (its decoding worker above all) and the main thread's
            // presenting, apart: the rest of the engine's figure is the network thread's fetching.
            std::set<long> started;
            for (long id : threadIds())
                if (!threadsBefore.contains(id)) started.insert(id);
            round.threads = threadsCpuSeconds(started);
            round.worker = threadsSwitches(started);
            const Switches mainSwitchesEnd = threadsSwitches({long(gettid())});
            round.mainSwitches = {mainSwitchesEnd.waits - mainSwitchesStart.waits,
                                  mainSwitchesEnd.preempted - mainSwitchesStart.preempted,
                                  mainSwitchesEnd.migrations - mainSwitchesStart.migrations};
            round.engine = cpuSeconds() - start - round.server - round.floor;
            const bool failed = item->status() == media::PlayerItemStatus::Failed;
            dropped = item->accessLog().events.back().numberOfDroppedVideoFrames;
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
    const double perMinute = seconds / 60.0;
    state.counters["engine_cpu_s_per_content_min"] = middle.engine / perMinute;
    state.counters["floor_cpu_s_per_content_min"] = middle.floor / perMinute;
    state.counters["server_cpu_s_per_content_min"] = middle.server / perMinute;
    state.counters["engine_threads_cpu_s_per_content_min"] = middle.threads / perMinute;
    state.counters["engine_main_thread_cpu_s_per_content_min"] = middle.main / perMinute;
    state.counters["engine_over_floor"] = middle.floor > 0 ? middle.engine / middle.floor : 0;
    state.counters["engine_over_floor_min"] =
        rounds.empty() ? 0 : rounds.front().engine / rounds.front().floor;
    state.counters["engine_over_floor_max"] = rounds.empty() ? 0 : rounds.back().engine / rounds.back().floor;
    // Where a round's time went: the player's threads waiting (each a wake-up), taken off the processor
    // by others, moved between processors; the main thread's waits.
    state.counters["engine_threads_waits"] = double(middle.worker.waits);
    state.counters["engine_threads_preempted"] = double(middle.worker.preempted);
    state.counters["engine_threads_migrations"] = double(middle.worker.migrations);
    state.counters["engine_main_thread_waits"] = double(middle.mainSwitches.waits);
    state.counters["frames_presented"] = double(presented);
    state.counters["frames_dropped"] = double(dropped);
    state.counters["floor_frames"] = double(floorFrames);
    server.stop();
    std::filesystem::remove_all(stateDir);
}

void BM_PlayTenMinutesOfTheMiddleVariant(benchmark::State& state) {
    playOneVariant(state, 1, 600, state.range(0) != 0);
}

// The same of 1280x720, four minutes.
void BM_PlayFourMinutesOfTheTopVariant(benchmark::State& state) {
    playOneVariant(state, 2, 240, false);
}

// The back end in this process with a device signed in, its segment cache filled with the segments a
// benchmark measures (their encoding is the stand-in's cost, not the client's).
class LocalBackEnd {
  public:
    bool start(benchmark::State& state, const std::string& tag) {
        av_log_set_level(AV_LOG_ERROR);  // the back end's encoders report their statistics
        stateDir_ = std::filesystem::temp_directory_path() /
                    ("vantor-media-" + tag + "-bench-" + std::to_string(getpid()));
        std::string error;
        if (!server_.start(0, stateDir_, vantor::backend::Server::defaultCatalogueDir(), &error)) {
            state.SkipWithError(error.c_str());
            return false;
        }
        ::setenv("VANTOR_CA_FILE", server_.caFile().c_str(), 1);
        token_ = server_.signInDevice("demo@example.com", "BENCH");
        return true;
    }
    ~LocalBackEnd() {
        server_.stop();
        std::filesystem::remove_all(stateDir_);
    }

    std::string titleURL() const { return server_.baseURL() + "/streams/" + kGuid + "/"; }
    // The first `count` segments of each track.
    void warm(std::initializer_list<const char*> tracks, int count) {
        std::vector<std::string> urls;
        for (const char* track : tracks)
            for (int i = 0; i < count; ++i)
                urls.push_back(titleURL() + track + "/seg" + std::to_string(i) + ".ts");
        std::atomic<int> warmed{0};
        for (const auto& url : urls)
            media::detail::fetch(url, [&warmed](media::detail::FetchResult) { ++warmed; });
        while (warmed < int(urls.size())) usleep(10000);
    }
    // A new item of the title's master playlist, its keys through the key server (the loader, held
    // weakly by the asset, lives as long as the playback), in a new player, playing.
    struct Playback {
        std::shared_ptr<mtest::TestKeyLoader> loader;
        media::PlayerItemPtr item;
        media::PlayerPtr player;
    };
    Playback play(fnd::SerialQueue& drm) {
        Playback p;
        p.loader = std::make_shared<mtest::TestKeyLoader>(server_.baseURL(), kGuid, "BENCH", token_);
        auto asset = media::URLAsset::create(titleURL() + "master.m3u8");
        asset->resourceLoader()->setDelegate(p.loader, &drm);
        p.item = media::PlayerItem::create(asset);
        p.player = media::Player::create(p.item);
        p.player->play();
        return p;
    }

  private:
    vantor::backend::Server server_;
    std::filesystem::path stateDir_;
    std::string token_;
};

// Playback start on the real clock: from the play button's player (a new asset of the title's master
// playlist, played at once) to its first decoded picture: master and media playlists, the key through
// the key server, the first segments fetched, decrypted and decoded. Wall time. The HTTP layer's
// connections stay open across iterations, as they do in the client once it has browsed.
void BM_PlaybackStartToFirstPicture(benchmark::State& state) {
    LocalBackEnd backEnd;
    if (!backEnd.start(state, "start")) return;
    backEnd.warm({"v0", "v1", "v2", "audio/sv", "audio/en"}, 4);
    fnd::SerialQueue drm("DRM Queue");
    fnd::setCurrentClock(nullptr);
    fnd::RunLoop::main().reset();
    fnd::setDeterministicQueues(false);
    double first = -1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto [loader, item, player] = backEnd.play(drm);
        // A lambda may not capture a structured binding (clang before 16).
        const auto& playing = item;
        const bool shown = fnd::RunLoop::main().runUntil(
            [&] {
                return playing->currentVideoFrameTime() >= 0 ||
                       playing->status() == media::PlayerItemStatus::Failed;
            },
            30);
        const auto end = std::chrono::steady_clock::now();
        if (!shown || item->status() == media::PlayerItemStatus::Failed) {
            state.SkipWithError("no first picture");
            break;
        }
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        // The first start of the process: its key request opens its connection.
        if (first < 0) first = seconds;
        player.reset();
        item.reset();
        fnd::RunLoop::main().runUntilIdle();
    }
    state.counters["first_start_ms"] = first * 1000;
    fnd::RunLoop::main().reset();
}

// On an open link, from a new item of the title's master playlist, played at once, to its first
// 1280x720 picture: the first variant's first segment, the switch, the top variant's playlist and
// segments. The clock is manual and moves a frame at a time as fast as fetching and decoding allow, so
// the time is the client's own work (wall), and the counter content_s the content played by then.
void BM_OpenLinkToFirstTopPicture(benchmark::State& state) {
    LocalBackEnd backEnd;
    if (!backEnd.start(state, "top")) return;
    backEnd.warm({"v0", "v2", "audio/sv"}, 8);
    fnd::SerialQueue drm("DRM Queue");
    fnd::setDeterministicQueues(false);
    double content = 0;
    for (auto _ : state) {
        fnd::setCurrentClock(std::make_shared<fnd::ManualClock>());
        fnd::RunLoop::main().reset();
        const auto start = std::chrono::steady_clock::now();
        auto [loader, item, player] = backEnd.play(drm);
        const double frame = 1.0 / streams::kFrameRate;
        bool top = false;
        for (int i = 1; i <= 20 * streams::kFrameRate && !top; ++i) {
            if (!mtest::playTo(*player, *item, i * frame, frame)) break;
            top = item->presentationSize() == media::Resolution{1280, 720};
        }
        const auto end = std::chrono::steady_clock::now();
        content = item->currentTime().seconds();
        player.reset();
        item.reset();
        fnd::RunLoop::main().reset();
        fnd::setCurrentClock(nullptr);
        if (!top) {
            state.SkipWithError("no 1280x720 picture within 20 s of content");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["content_s"] = content;
}

BENCHMARK(BM_PlaybackStartToFirstPicture)->Iterations(15)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK(BM_OpenLinkToFirstTopPicture)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK(BM_PlayTenMinutesOfTheMiddleVariant)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK(BM_PlayFourMinutesOfTheTopVariant)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
