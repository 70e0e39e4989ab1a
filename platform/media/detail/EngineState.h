#pragma once
// The engine's state, shared by the files that do its work: Engine.cpp (the public face: pushes,
// flushes, a failed segment's replacement and the presentation on the main thread) and
// EngineDecoding.cpp (the worker: segments demuxed and decoded, their timestamps put on the lane's
// timeline, pictures and sound queued). Internal to the media module; FFmpeg stays in these files.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/Result.h"
#include "media/ContentKey.h"
#include "media/detail/Demux.h"
#include "media/detail/Engine.h"
#include "media/detail/FFmpegInput.h"
#include "media/detail/PictureConverter.h"

namespace media::detail {

inline constexpr double kEngineEpsilon = 1e-4;
// How far the audio lane may decode beyond the video decoded so far.
inline constexpr double kAudioAheadOfVideo = 1.0;

struct Picture {
    AVFrame* frame = nullptr;  // owned; unreferenced when back in the pool
    double time = 0;
    double duration = 0;
    bool shown = false;
};

struct Sound {
    std::vector<float> samples;  // interleaved, output format
    double time = 0;
    std::size_t consumed = 0;  // frames already written
};

struct Decoder {
    AVCodecContext* ctx = nullptr;
    AVCodecID id = AV_CODEC_ID_NONE;
    int streamIndex = -1;
    double frameDuration = 0;  // video: from the stream's rate, a fallback for frames without one
    std::int64_t bytes = 0;
    double seconds = 0;

    ~Decoder() { avcodec_free_context(&ctx); }
};

// One lane's demuxing state: the segment being read and the decoders, kept across segments.
struct LaneState {
    std::deque<EngineSegment> pending;
    // The open segment.
    std::optional<EngineSegment> current;
    MemoryReader reader;
    AVPacket* packet = nullptr;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    SegmentContents contents;  // of the open segment
    bool needOrigin = true;
    // What ends before these is decoded but never queued: a seek's target, or where a failed segment's
    // decoded media ended (for the segment that replaces it).
    double skipPicturesBefore = -1, skipSoundBefore = -1;
    // A segment failed: the lane waits for the one that takes its place, decoded from these times on.
    bool awaitingReplacement = false, replacing = false;
    double resumePicturesAt = -1, resumeSoundAt = -1;
    double offset = 0;                          // seconds added to the stream's timestamps
    std::optional<TimestampOrigin> tookOrigin;  // by the step under way, published once it counts
    // Each segment's demuxer corrects a wrap of the 33-bit clock within the segment only, in the
    // direction its first timestamp suggests: the turns of the clock added to the open segment's
    // timestamps bring them next to where the lane's last timestamp was (item time).
    std::int64_t wraps = 0;
    bool unwrapPending = false;  // the open segment's turns are still to be found
    double lastStamp = 0;
    double decodedEnd = -1;
    double lastVideoTime = -1;
    std::unique_ptr<Decoder> video, audio;
    SwrContext* resampler = nullptr;
    int resamplerRate = 0;
    AVChannelLayout resamplerLayout{};
    int resamplerFormat = -1;

    void closeSegment() {
        if (format) avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        current.reset();
        reader = {};
    }
    void reset() {
        closeSegment();
        pending.clear();
        video.reset();
        audio.reset();
        swr_free(&resampler);
        av_channel_layout_uninit(&resamplerLayout);
        resamplerRate = 0;
        resamplerFormat = -1;
        needOrigin = true;
        wraps = 0;
        unwrapPending = false;
        skipPicturesBefore = skipSoundBefore = -1;
        awaitingReplacement = replacing = false;
        resumePicturesAt = resumeSoundAt = -1;
        decodedEnd = -1;
        lastVideoTime = -1;
    }
    ~LaneState() {
        reset();
        av_packet_free(&packet);
    }
};

struct Engine::Impl {
    std::function<void()> wake;
    AudioOutput* output = nullptr;
    AudioFormat format;

    mutable std::mutex mutex;
    std::condition_variable cv;
    std::thread worker;
    bool stopping = false;
    std::uint64_t generation = 1;
    std::uint64_t audioGeneration = 1;
    // Read by the worker while it decodes outside the lock.
    std::atomic<bool> separateAudio{false};
    bool audioDone = false;  // the audio lane decoded its stream's last segment
    std::optional<EngineError> error;
    StreamInfo info;
    std::deque<TimestampOrigin> origins;  // the main lane's latest
    std::uint64_t originsTaken = 0;
    bool busy = false;  // the worker holds a lane's state outside the lock

    LaneState lanes[2];
    std::deque<Picture> pictures;  // decoded, not yet current
    std::deque<Sound> sounds;      // decoded, not yet written
    // Frames the presentation is done with, still holding their pictures: the worker lets the pictures
    // go (back to the decoder's buffer pool, from the thread that takes them again) and reuses the frames.
    std::vector<AVFrame*> returned;
    // Worker only: empty frames to decode into, and returned ones being let go.
    std::vector<AVFrame*> spareFrames;
    std::vector<AVFrame*> releasing;
    std::vector<std::vector<float>> soundPool;
    bool drained = true;    // the presentation found nothing decoded ahead: wake on the next frame
    bool refilling = true;  // the window is filling to the top (false from full down to kRefillFrames)
    double wakeAt = -1;     // wake once decoded media reaches this time
    double lastPosition = 0;

    // Main thread only.
    Picture current;
    long presented = 0;
    gfx::ImagePtr picture;
    bool pictureStale = true;
    long drawnStraight = 0;  // the last frame (by `presented`) converted straight into a drawing
    PictureConverter converter;
    AVFrame* scratch = nullptr;
    double soundWrittenTo = -1;  // the time up to which sound went to the output
    std::vector<std::pair<const float*, std::size_t>> writes;  // present()'s, kept: no allocation a frame
    bool outputStarted = false;
    bool outputPaused = true;
    double outputRate = 1;

    ~Impl() {
        for (auto* frames : {&returned, &spareFrames, &releasing})
            for (AVFrame* f : *frames) av_frame_free(&f);
        for (auto& p : pictures) av_frame_free(&p.frame);
        av_frame_free(&current.frame);
        av_frame_free(&scratch);
    }

    // Worker only.
    AVFrame* takeFrame() {
        if (spareFrames.empty()) return av_frame_alloc();
        AVFrame* f = spareFrames.back();
        spareFrames.pop_back();
        return f;
    }
    void recycleLocked(AVFrame*& f) {
        if (!f) return;
        // A worker that stays asleep does not hold many pictures back.
        if (returned.size() >= std::size_t(2 * kMaxQueuedFrames)) av_frame_unref(f);
        returned.push_back(f);
        f = nullptr;
    }
    std::vector<float> takeSamplesLocked() {
        if (soundPool.empty()) return {};
        auto v = std::move(soundPool.back());
        soundPool.pop_back();
        v.clear();
        return v;
    }
    void clearDecodedLocked(bool video, bool audio) {
        if (video) {
            for (auto& p : pictures) recycleLocked(p.frame);
            pictures.clear();
        }
        if (audio) {
            for (auto& s : sounds) soundPool.push_back(std::move(s.samples));
            sounds.clear();
        }
    }

    // Everything queued or decoded on both lanes goes, and a failure of it; decoding starts again from
    // what is pushed next. The worker clears a lane it holds once it sees the new generation, so this
    // waits until it is not busy.
    void dropQueuedLocked(std::unique_lock<std::mutex>& lock) {
        ++generation;
        ++audioGeneration;
        cv.wait(lock, [&] { return !busy; });
        error.reset();
        lanes[0].reset();
        lanes[1].reset();
        audioDone = false;
        clearDecodedLocked(true, true);
        drained = true;
        refilling = true;
    }

    // Where both video and, while a rendition of its own plays, its audio are decoded to.
    double combinedEndLocked() const {
        double end = lanes[0].decodedEnd;
        if (current.frame) end = std::max(end, current.time + current.duration);
        if (separateAudio && !audioDone) end = std::min(end, lanes[1].decodedEnd);
        return end;
    }
    bool reachedWakeLocked() {
        if (wakeAt < 0 || combinedEndLocked() < wakeAt) return false;
        wakeAt = -1;
        return true;
    }

    // Which lane the worker may decode now: room in its window and something to read.
    bool decodedEverythingLocked() const {
        const LaneState& main = lanes[0];
        const LaneState& audio = lanes[1];
        return !busy && !main.current && main.pending.empty() && !main.awaitingReplacement &&
               (!separateAudio || (!audio.current && audio.pending.empty() && !audio.awaitingReplacement));
    }

    bool saturatedLocked() const {
        const LaneState& main = lanes[0];
        // A failure holds everything until the owner has dealt with it.
        return !busy && (error || (pickLaneLocked() < 0 &&
                                   (int(pictures.size()) >= kMaxQueuedFrames || main.awaitingReplacement ||
                                    (!main.current && main.pending.empty()))));
    }

    int pickLaneLocked() const {
        const LaneState& main = lanes[0];
        const LaneState& aud = lanes[1];
        const bool mainWork = (main.current || !main.pending.empty()) && !main.awaitingReplacement &&
                              int(pictures.size()) < kMaxQueuedFrames && (refilling || wakeAt >= 0) &&
                              soundsAheadOk(main);
        const bool audioWork =
            separateAudio && (aud.current || !aud.pending.empty()) && !aud.awaitingReplacement &&
            (aud.decodedEnd < 0 ||
             aud.decodedEnd < std::max(main.decodedEnd, lastPosition) + kAudioAheadOfVideo);
        if (mainWork && audioWork) return aud.decodedEnd < main.decodedEnd ? 1 : 0;
        if (mainWork) return 0;
        if (audioWork) return 1;
        return -1;
    }
    // After a presentation's writes: lets go of the sound written whole; whether the worker has work.
    bool settlePresentationLocked() {
        const std::size_t channels = std::size_t(format.channels);
        while (!sounds.empty() && sounds.front().consumed * channels >= sounds.front().samples.size()) {
            soundPool.push_back(std::move(sounds.front().samples));
            sounds.pop_front();
        }
        return pickLaneLocked() >= 0;
    }
    // An audio-only main lane is bounded by its decoded sound instead of pictures.
    bool soundsAheadOk(const LaneState& main) const {
        if (info.hasVideo || main.decodedEnd < 0) return true;
        return main.decodedEnd < lastPosition + 2.0;
    }

    void run();
    fnd::Result<void> openSegment(LaneState& lane, Lane which, std::uint64_t gen);
    // Puts the packet on the lane's timeline across the clock's wrap: the segment's first timestamp
    // decides how many turns of the clock its timestamps get (none at a new origin).
    static void unwrap(LaneState& lane, const AVStream& stream, AVPacket& pkt);
    // Reads and decodes one packet: true while the segment has more, false at its end (or once a flush
    // made the work stale).
    fnd::Result<bool> step(LaneState& lane, Lane which, std::uint64_t gen);
    fnd::Result<void> decode(LaneState& lane, Decoder& dec, AVPacket* pkt, Lane which, std::uint64_t gen);
    enum class Emit { Taken, Skipped, Stale };
    Emit emitVideo(LaneState& lane, Decoder& dec, AVFrame* frame, std::uint64_t gen);
    // True when the sound was taken, false when a flush made it stale.
    fnd::Result<bool> emitAudio(LaneState& lane, AVFrame* frame, Lane which, std::uint64_t gen);
    void failLocked(const std::optional<EngineSegment>& segment, Lane which, const fnd::ErrorPtr& cause) {
        if (error) return;
        // The cause says what failed: "could not be demuxed: ..." or "could not be decoded: ...".
        const std::string name = segment ? segment->name : std::string();
        error =
            EngineError{name,
                        fnd::Error::make(kMediaErrorDomain, MediaError::DecodingFailed,
                                         "The segment " + name + " " + cause->localizedDescription() + "."),
                        which, segment ? segment->startTime : 0.0, segment ? segment->duration : 0.0};
    }
};

}  // namespace media::detail
