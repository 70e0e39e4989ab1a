#pragma once
// What the playback benchmarks measure with: the back end started in the process with its own threads
// known, CPU time of the process, of one thread and of a set of threads (the back end's, the
// player's), their switches, and the floor they are set against: the back end's segments decoded by
// libavcodec alone, set up as the player's decoder is.
//
//   vantor::backend::Server server;
//   auto serverThreads = bench::startBackend(server, stateDir, &error);
//   bench::fetchOnce(base, 12);  // the segments encoded and cached before anything is measured
//   FloorDecoder floor;
//   const double start = threadCpuSeconds();
//   long frames = floor.decode(clearSegments, 0, 10);
//   double floorSeconds = threadCpuSeconds() - start;

#include <sys/resource.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Backend.h"
#include "media/detail/Fetch.h"

namespace bench {

// CPU seconds of the whole process.
inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the calling thread, in nanoseconds.
inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The threads of this process now, by id.
inline std::set<long> threadIds() {
    std::set<long> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(std::stol(entry.path().filename().string()));
    return ids;
}

// CPU seconds the given threads have used, those that still run: the scheduler's own count in
// nanoseconds (/proc's utime and stime are whole clock ticks, 10 ms apiece per thread).
inline double threadsCpuSeconds(const std::set<long>& ids) {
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
inline Switches threadsSwitches(const std::set<long>& ids) {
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

// Starts the back end in this process and answers its own threads (its accept loop and request pool):
// their CPU (serving TLS, encrypting) is the server's, not the player's. Nothing when it cannot start.
// The client trusts its test CA.
inline std::optional<std::set<long>> startBackend(vantor::backend::Server& server,
                                                  const std::filesystem::path& stateDir, std::string* error) {
    const std::set<long> before = threadIds();
    if (!server.start(0, stateDir, vantor::backend::Server::defaultCatalogueDir(), error))
        return std::nullopt;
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
    return serverThreads;
}

// Fetches "seg0.ts" to "seg<count - 1>.ts" under `base` once: the back end encodes and caches them
// before anything is measured (its encoding is the stand-in's cost, not the player's).
inline void fetchOnce(const std::string& base, int count) {
    std::atomic<int> fetched{0};
    for (int i = 0; i < count; ++i)
        media::detail::fetch(base + "seg" + std::to_string(i) + ".ts",
                             [&fetched](media::detail::FetchResult) { ++fetched; });
    while (fetched < count) usleep(10000);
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

}  // namespace bench
