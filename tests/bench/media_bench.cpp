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

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the calling thread, in nanoseconds.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The threads of this process now, by id.
std::set<long> threadIds() {
    std::set<long> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(std::stol(entry.path().filename().string()));
    return ids;
}

// CPU seconds the given threads have used, those that still run: the scheduler's own count in
// nanoseconds (/proc's utime and stime are whole clock ticks, 10 ms apiece per thread).
double threadsCpuSeconds(const std::set<long>& ids) {
    double total = 0;
    for (long id : ids) {
        std::ifstream in("/proc/self/task/" + std::to_string(id) + "/schedstat");
        double ns = 0;
        if (in >> ns) total += ns / 1e9;
    }
    return total;
}

// How often the given threads gave up the processor (waiting) or were taken off it, and moved between
// processors (0 where the kernel does not say).
struct Switches {
    long waits = 0, preempted = 0, migrations = 0;
};
Switches threadsSwitches(const std::set<long>& ids) {
    Switches total;
    for (long id : ids) {
        const std::string task = "/proc/self/task/" + std::to_string(id);
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:")) total.waits += std::stol(line.substr(24));
            if (line.starts_with("nonvoluntary_ctxt_switches:"))
                total.preempted += std::stol(line.substr(27));
        }
        std::ifstream sched(task + "/sched");
        for (std::string line; std::getline(sched, line);)
            if (line.starts_with("se.nr_migrations"))
                total.migrations += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

struct Reader {
    const std::string* bytes;
    std::size_t pos = 0;
    static int read(void* opaque, std::uint8_t* buf, int size) {
        auto* r = static_cast<Reader*>(opaque);
        const std::size_t n = std::min(std::size_t(size), r->bytes->size() - r->pos);
        if (n == 0) return AVERROR_EOF;
        std::memcpy(buf, r->bytes->data() + r->pos, n);
        r->pos += n;
        return int(n);
    }
};

// The floor: every video frame of the segments decoded, one decoder across them, each frame let go as
// soon as it is out.
class FloorDecoder {
  public:
    FloorDecoder() : pkt_(av_packet_alloc()), frame_(av_frame_alloc()) {}
    ~FloorDecoder() {
        av_frame_free(&frame_);
        av_packet_free(&pkt_);
        avcodec_free_context(&codec_);
    }
    FloorDecoder(const FloorDecoder&) = delete;
    FloorDecoder& operator=(const FloorDecoder&) = delete;

    // Answers the frames decoded.
    long decode(const std::vector<std::string>& segments, std::size_t begin, std::size_t end) {
        long frames = 0;
        for (std::size_t i = begin; i < end && i < segments.size(); ++i) {
            Reader reader{&segments[i]};
            auto* buffer = static_cast<std::uint8_t*>(av_malloc(32 * 1024));
            AVIOContext* io =
                avio_alloc_context(buffer, 32 * 1024, 0, &reader, &Reader::read, nullptr, nullptr);
            AVFormatContext* format = avformat_alloc_context();
            format->pb = io;
            format->flags |= AVFMT_FLAG_CUSTOM_IO;
            if (avformat_open_input(&format, nullptr, av_find_input_format("mpegts"), nullptr) == 0) {
                while (av_read_frame(format, pkt_) == 0) {
                    AVStream* stream = format->streams[pkt_->stream_index];
                    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                        if (!codec_) open(stream);
                        avcodec_send_packet(codec_, pkt_);
                        while (avcodec_receive_frame(codec_, frame_) == 0) ++frames;
                    }
                    av_packet_unref(pkt_);
                }
                avformat_close_input(&format);
            }
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        return frames;
    }

  private:
    void open(AVStream* stream) {
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        codec_ = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec_, stream->codecpar);
        // Set up as the player's decoder is: one thread, and damage reported rather than concealed (the
        // player fails a damaged segment).
        codec_->pkt_timebase = stream->time_base;
        codec_->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK | AV_EF_BITSTREAM;
        codec_->thread_count = 1;
        avcodec_open2(codec_, decoder, nullptr);
    }

    AVCodecContext* codec_ = nullptr;
    AVPacket* pkt_;
    AVFrame* frame_;
};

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
    const std::set<long> before = threadIds();
    if (!server.start(0, stateDir, vantor::backend::Server::defaultCatalogueDir(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The back end's threads (its accept loop and request pool) are the ones its start made: their CPU
    // (serving TLS, encrypting) is the server's, not the player's, and is taken out of the engine's.
    // Its request pool starts just after the accept loop reports running: wait until the new threads
    // stop changing.
    std::set<long> serverThreads;
    for (int i = 0; i < 200; ++i) {
        std::set<long> now;
        for (long id : threadIds())
            if (!before.contains(id)) now.insert(id);
        if (now.size() >= 2 && now == serverThreads) break;
        serverThreads = std::move(now);
        usleep(10000);
    }
    ::setenv("VANTOR_CA_FILE", server.caFile().c_str(), 1);
    const std::string token = server.signInDevice("demo@example.com", "BENCH");
    const std::string base = server.baseURL() + "/streams/" + kGuid + "/v" + std::to_string(variant) + "/";
    fnd::SerialQueue drm("DRM Queue");

    // The back end's cache, filled before anything is measured: the minutes played and the segments the
    // player's forward buffer fetches beyond them (encoded meanwhile on the same core, they would
    // evict the decoder's caches).
    const int fetched =
        segments + int(media::PlayerItem::kForwardBufferSeconds) / streams::kSegmentSeconds + 1;
    std::atomic<int> warmed{0};
    for (int i = 0; i < fetched; ++i)
        media::detail::fetch(base + "seg" + std::to_string(i) + ".ts",
                             [&warmed](media::detail::FetchResult) { ++warmed; });
    while (warmed < fetched) usleep(10000);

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
            const double serverStart = threadsCpuSeconds(serverThreads);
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
            round.server = threadsCpuSeconds(serverThreads) - serverStart;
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
        const bool shown = fnd::RunLoop::main().runUntil(
            [&] {
                return item->currentVideoFrameTime() >= 0 ||
                       item->status() == media::PlayerItemStatus::Failed;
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
