#include "media/detail/Engine.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Heap.h"
#include "foundation/Numbers.h"
#include "foundation/Result.h"
#include "media/ContentKey.h"
#include "media/detail/Demux.h"
#include "media/detail/FFmpegInput.h"
#include "media/detail/PictureConverter.h"

namespace media::detail {

namespace {

constexpr double kEngineEpsilon = 1e-4;
// How far the audio lane may decode beyond the video decoded so far.
constexpr double kAudioAheadOfVideo = 1.0;

void quietLibraries() {
    static std::once_flag once;
    // Damaged input is reported through the item's error, not on stderr.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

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

}  // namespace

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

fnd::Result<void> Engine::Impl::openSegment(LaneState& lane, Lane which, std::uint64_t gen) {
    if (lane.current->discontinuity || lane.current->newVariant) {
        // What the decoders still hold back (pictures waiting for reordering) belongs to the old
        // timeline: out before the origin moves.
        if (lane.video)
            if (auto drained = decode(lane, *lane.video, nullptr, which, gen); !drained) return drained;
        if (lane.audio)
            if (auto drained = decode(lane, *lane.audio, nullptr, which, gen); !drained) return drained;
    }
    if (lane.current->newVariant) {
        lane.video.reset();
        lane.audio.reset();
        // The next variant's pictures (another size: a buffer pool of their own) are about to fill the
        // window, while the heap still holds the pages freed since start-up (the screens before
        // playback, the transfers, an earlier variant's pictures): given back first, so that the process
        // does not grow by the new window beside them (8 MB less at the peak of a 1280x720 play). A
        // few milliseconds on this thread, once per switch.
        fnd::releaseFreedHeapPages();
    }
    lane.reader = MemoryReader{*lane.current->bytes, 0};
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIOBufferSize));
    lane.io = avio_alloc_context(buffer, kIOBufferSize, 0, &lane.reader, &MemoryReader::read, nullptr,
                                 &MemoryReader::seek);
    if (!lane.io) {
        av_free(buffer);
        return undecodable("out of memory");
    }
    lane.format = avformat_alloc_context();
    lane.format->pb = lane.io;
    lane.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    const AVInputFormat* ts = av_find_input_format("mpegts");
    int rc = avformat_open_input(&lane.format, nullptr, ts, nullptr);
    if (rc < 0) {
        // avformat_open_input frees the context on failure.
        return undemuxable("not a transport stream (" + avErrorText(rc) + ")");
    }
    lane.contents = {};
    if (lane.current->discontinuity) lane.needOrigin = true;
    lane.unwrapPending = true;
    if (lane.current->resumeAt >= 0) lane.skipPicturesBefore = lane.skipSoundBefore = lane.current->resumeAt;
    if (std::exchange(lane.replacing, false)) {
        lane.skipPicturesBefore = std::max(lane.skipPicturesBefore, lane.resumePicturesAt);
        lane.skipSoundBefore = std::max(lane.skipSoundBefore, lane.resumeSoundAt);
    }
    return fnd::success();
}

void Engine::Impl::unwrap(LaneState& lane, const AVStream& stream, AVPacket& pkt) {
    const std::int64_t ts = pkt.pts != AV_NOPTS_VALUE ? pkt.pts : pkt.dts;
    if (ts == AV_NOPTS_VALUE) return;
    const double tb = av_q2d(stream.time_base);
    if (lane.needOrigin) {
        lane.wraps = 0;
        lane.unwrapPending = false;
    } else if (lane.unwrapPending) {
        lane.unwrapPending = false;
        // The turns that bring the segment's start nearest to where the lane was; a gap within half a
        // turn is the stream's own. Bounded: a timestamp that is no number turns nothing.
        constexpr double kTurnSeconds = double(kTimestampWrap) / kTimestampClock;
        lane.wraps =
            fnd::clampedInteger<std::int64_t>(
                std::round((lane.lastStamp - (double(ts) * tb + lane.offset)) / kTurnSeconds), -1024, 1024)
                .value_or(0);
    }
    if (lane.wraps == 0) return;
    const std::int64_t turn =
        av_rescale_q(kTimestampWrap, AVRational{1, int(kTimestampClock)}, stream.time_base);
    if (pkt.pts != AV_NOPTS_VALUE) pkt.pts += lane.wraps * turn;
    if (pkt.dts != AV_NOPTS_VALUE) pkt.dts += lane.wraps * turn;
}

fnd::Result<bool> Engine::Impl::step(LaneState& lane, Lane which, std::uint64_t gen) {
    // One packet per lane, reused: emptied after every step.
    if (!lane.packet && !(lane.packet = av_packet_alloc())) return undecodable("out of memory");
    AVPacket* pkt = lane.packet;
    int rc = av_read_frame(lane.format, pkt);
    if (rc < 0) {
        av_packet_unref(pkt);
        if (rc != AVERROR_EOF) return undemuxable("unreadable (" + avErrorText(rc) + ")");
        // The segment's end: a segment that held nothing of what its lane carries is not media.
        fnd::ErrorPtr failure = lane.contents.verdict(lane.current->duration, which == Lane::Audio,
                                                      which == Lane::Main && info.hasVideo);
        if (lane.current->last) {
            // Drain what the decoders hold back; a drain that fails says why last.
            for (Decoder* dec : {lane.video.get(), lane.audio.get()}) {
                if (!dec) continue;
                if (auto drained = decode(lane, *dec, nullptr, which, gen); !drained)
                    failure = drained.releaseError();
            }
        }
        if (failure) return failure;
        return false;
    }
    if (pkt->flags & AV_PKT_FLAG_CORRUPT) {
        av_packet_unref(pkt);
        return undemuxable("damaged packets");
    }
    AVStream* stream = lane.format->streams[pkt->stream_index];
    const AVMediaType type = stream->codecpar->codec_type;
    lane.contents.add(*stream, *pkt);
    const bool takeAudio = which == Lane::Audio || !separateAudio;
    std::unique_ptr<Decoder>* slot = nullptr;
    if (type == AVMEDIA_TYPE_VIDEO && which == Lane::Main)
        slot = &lane.video;
    else if (type == AVMEDIA_TYPE_AUDIO && takeAudio)
        slot = &lane.audio;
    if (!slot) {
        if (type == AVMEDIA_TYPE_AUDIO) lane.contents.sawAudio = true;
        av_packet_unref(pkt);
        return true;
    }
    if (!*slot || (*slot)->id != stream->codecpar->codec_id) {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) {
            av_packet_unref(pkt);
            return undecodable(std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id));
        }
        auto dec = std::make_unique<Decoder>();
        dec->ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec->ctx, stream->codecpar);
        dec->ctx->pkt_timebase = stream->time_base;
        // Damage fails the segment instead of being concealed.
        dec->ctx->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK | AV_EF_BITSTREAM;
        dec->ctx->thread_count = 1;
        rc = avcodec_open2(dec->ctx, codec, nullptr);
        if (rc < 0) {
            av_packet_unref(pkt);
            return undecodable("decoder did not open (" + avErrorText(rc) + ")");
        }
        dec->id = stream->codecpar->codec_id;
        AVRational rate = stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate;
        dec->frameDuration = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0;
        *slot = std::move(dec);
    }
    Decoder& dec = **slot;
    dec.streamIndex = pkt->stream_index;
    if (type == AVMEDIA_TYPE_VIDEO) lane.contents.sawVideo = true;
    if (type == AVMEDIA_TYPE_AUDIO) lane.contents.sawAudio = true;
    unwrap(lane, *stream, *pkt);
    if (lane.needOrigin && pkt->pts != AV_NOPTS_VALUE) {
        lane.offset = lane.current->startTime - double(pkt->pts) * av_q2d(stream->time_base);
        lane.needOrigin = false;
        // The file's timestamp on the 90-kHz clock: a time base that makes it no number takes no origin.
        if (const auto pts = fnd::checkedInteger<std::int64_t>(
                std::round(double(pkt->pts) * av_q2d(stream->time_base) * kTimestampClock)))
            lane.tookOrigin = TimestampOrigin{lane.current->startTime,
                                              (*pts % kTimestampWrap + kTimestampWrap) % kTimestampWrap};
    }
    if (pkt->pts != AV_NOPTS_VALUE)
        lane.lastStamp = double(pkt->pts) * av_q2d(stream->time_base) + lane.offset;
    dec.bytes += pkt->size;
    if (pkt->duration > 0) dec.seconds += double(pkt->duration) * av_q2d(stream->time_base);
    auto decoded = decode(lane, dec, pkt, which, gen);
    av_packet_unref(pkt);
    if (!decoded) return decoded.releaseError();
    return true;
}

fnd::Result<void> Engine::Impl::decode(LaneState& lane, Decoder& dec, AVPacket* pkt, Lane which,
                                       std::uint64_t gen) {
    int rc = avcodec_send_packet(dec.ctx, pkt);
    if (rc < 0 && rc != AVERROR_EOF) return undecodable("undecodable (" + avErrorText(rc) + ")");
    AVFrame* frame = takeFrame();
    if (!frame) return undecodable("out of memory");
    fnd::Result<void> outcome;
    for (;;) {
        rc = avcodec_receive_frame(dec.ctx, frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
        if (rc < 0) {
            outcome = undecodable("undecodable (" + avErrorText(rc) + ")");
            break;
        }
        if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
            outcome = undecodable("damaged pictures");
            break;
        }
        if (dec.ctx->codec_type == AVMEDIA_TYPE_VIDEO) {
            const Emit emitted = emitVideo(lane, dec, frame, gen);
            if (emitted == Emit::Stale) break;
            if (emitted == Emit::Skipped) {
                av_frame_unref(frame);
                continue;
            }
            if (!(frame = takeFrame())) return undecodable("out of memory");
        } else {
            auto taken = emitAudio(lane, frame, which, gen);
            if (!taken) {
                outcome = taken.releaseError();
                break;
            }
            if (!*taken) break;  // stale: the flush that made it so clears the lane
            av_frame_unref(frame);
        }
    }
    if (rc == AVERROR_EOF) avcodec_flush_buffers(dec.ctx);
    av_frame_unref(frame);
    spareFrames.push_back(frame);
    return outcome;
}

// Takes the frame into the picture queue (the queue then owns it), or skips it before a seek's target.
Engine::Impl::Emit Engine::Impl::emitVideo(LaneState& lane, Decoder& dec, AVFrame* frame, std::uint64_t gen) {
    AVStream* stream = lane.format ? lane.format->streams[dec.streamIndex] : nullptr;
    const double tb = stream ? av_q2d(stream->time_base) : av_q2d(dec.ctx->pkt_timebase);
    const std::int64_t ts =
        frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    double duration = frame->pkt_duration > 0 ? double(frame->pkt_duration) * tb : dec.frameDuration;
    if (duration <= 0) duration = 1.0 / 25;
    double time = ts != AV_NOPTS_VALUE ? double(ts) * tb + lane.offset : lane.lastVideoTime + duration;
    bool wakeNow = false;
    {
        std::lock_guard lock(mutex);
        if (gen != generation) return Emit::Stale;
        lane.lastVideoTime = time;
        if (lane.skipPicturesBefore >= 0 && time + duration <= lane.skipPicturesBefore + kEngineEpsilon)
            return Emit::Skipped;
        lane.decodedEnd = std::max(lane.decodedEnd, time + duration);
        info.hasVideo = true;
        info.width = frame->width;
        info.height = frame->height;
        info.videoCodec = avcodec_get_name(dec.id);
        info.frameRate = duration > 0 ? 1.0 / duration : 0;
        if (dec.seconds > 0) info.videoDataRate = double(dec.bytes) * 8 / dec.seconds;
        pictures.push_back(Picture{frame, time, duration, false});
        if (int(pictures.size()) >= kMaxQueuedFrames) refilling = false;
        if (reachedWakeLocked()) {
            wakeNow = true;
            drained = false;
        } else if (drained && !(wakeAt >= 0 && wakeAt <= time + duration * kMaxQueuedFrames)) {
            // An owner waiting for a time the window reaches is told then, not at every picture before.
            wakeNow = true;
            drained = false;
        }
    }
    if (wakeNow && wake) wake();
    return Emit::Taken;
}

fnd::Result<bool> Engine::Impl::emitAudio(LaneState& lane, AVFrame* frame, Lane which, std::uint64_t gen) {
    if (!lane.resampler || lane.resamplerRate != frame->sample_rate ||
        lane.resamplerFormat != frame->format ||
        av_channel_layout_compare(&lane.resamplerLayout, &frame->ch_layout) != 0) {
        swr_free(&lane.resampler);
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, format.channels);
        int rc = swr_alloc_set_opts2(&lane.resampler, &outLayout, AV_SAMPLE_FMT_FLT, format.sampleRate,
                                     &frame->ch_layout, AVSampleFormat(frame->format), frame->sample_rate, 0,
                                     nullptr);
        av_channel_layout_uninit(&outLayout);
        if (rc < 0 || swr_init(lane.resampler) < 0) return undecodable("audio cannot be resampled");
        av_channel_layout_uninit(&lane.resamplerLayout);
        av_channel_layout_copy(&lane.resamplerLayout, &frame->ch_layout);
        lane.resamplerRate = frame->sample_rate;
        lane.resamplerFormat = frame->format;
    }
    AVStream* stream = nullptr;
    if (lane.format && lane.audio) stream = lane.format->streams[lane.audio->streamIndex];
    const double tb = stream       ? av_q2d(stream->time_base)
                      : lane.audio ? av_q2d(lane.audio->ctx->pkt_timebase)
                                   : 1.0 / kTimestampClock;
    const std::int64_t ts =
        frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    const int outFrames = swr_get_out_samples(lane.resampler, frame->nb_samples);
    std::vector<float> samples;
    {
        std::lock_guard lock(mutex);
        samples = takeSamplesLocked();
    }
    samples.resize(std::size_t(std::max(outFrames, 0)) * std::size_t(format.channels));
    auto* out = reinterpret_cast<std::uint8_t*>(samples.data());
    int got = swr_convert(lane.resampler, &out, outFrames,
                          const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got < 0) return undecodable("audio cannot be resampled");
    samples.resize(std::size_t(got) * std::size_t(format.channels));
    double time = ts != AV_NOPTS_VALUE ? double(ts) * tb + lane.offset : lane.decodedEnd;
    if (lane.skipSoundBefore >= 0 && time < lane.skipSoundBefore) {
        // Before a seek's target: only what reaches past it is kept.
        const std::size_t skip = std::size_t(
            fnd::clampedInteger<int>((lane.skipSoundBefore - time) * format.sampleRate, 0, got).value_or(0));
        samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(skip * std::size_t(format.channels)));
        time += double(skip) / format.sampleRate;
        got -= int(skip);
    }
    const double duration = double(got) / format.sampleRate;
    bool wakeNow = false;
    {
        std::lock_guard lock(mutex);
        const bool current = which == Lane::Audio ? gen == audioGeneration : gen == generation;
        if (!current) {
            soundPool.push_back(std::move(samples));
            return false;
        }
        info.hasAudio = true;
        info.sampleRate = frame->sample_rate;
        info.channels = frame->ch_layout.nb_channels;
        info.audioCodec = avcodec_get_name(lane.audio ? lane.audio->id : AV_CODEC_ID_NONE);
        if (lane.audio && lane.audio->seconds > 0)
            info.audioDataRate = double(lane.audio->bytes) * 8 / lane.audio->seconds;
        if (which == Lane::Audio || !info.hasVideo)
            lane.decodedEnd = std::max(lane.decodedEnd, time + duration);
        if (!samples.empty()) sounds.push_back(Sound{std::move(samples), time, 0});
        if (!info.hasVideo) wakeNow = std::exchange(drained, false);
        if (reachedWakeLocked()) wakeNow = true;
    }
    if (wakeNow && wake) wake();
    return true;
}

void Engine::Impl::run() {
    // Held but while decoding a step (and while waking the owner): the end of one step and the choice of
    // the next take the lock once.
    std::unique_lock lock(mutex);
    for (;;) {
        if (wakeAt >= 0 && (error || pickLaneLocked() < 0)) {
            // Nothing more to decode for now: whoever waits for more must not wait for us.
            wakeAt = -1;
            lock.unlock();
            if (wake) wake();
            lock.lock();
        }
        cv.wait(lock, [&] { return stopping || (!error && (wakeAt >= 0 || pickLaneLocked() >= 0)); });
        if (stopping) return;
        const int which = error ? -1 : pickLaneLocked();
        if (which < 0) continue;
        const std::uint64_t gen = which == 1 ? audioGeneration : generation;
        LaneState& lane = lanes[which];
        if (!lane.current) {
            lane.current = std::move(lane.pending.front());
            lane.pending.pop_front();
        }
        busy = true;
        releasing.swap(returned);
        lock.unlock();
        for (AVFrame* f : releasing) {
            av_frame_unref(f);
            spareFrames.push_back(f);
        }
        releasing.clear();
        // Built in one go: GCC sees the variant's move-assignment as reading uninitialised memory.
        fnd::Result<bool> more = [&]() -> fnd::Result<bool> {
            if (lane.format) return step(lane, Lane(which), gen);
            if (auto opened = openSegment(lane, Lane(which), gen); !opened) {
                lane.format = nullptr;  // freed by the failed open
                return opened.releaseError();
            }
            return true;
        }();
        bool wakeNow = false;
        lock.lock();
        busy = false;
        const std::uint64_t now = which == 1 ? audioGeneration : generation;
        const auto origin = std::exchange(lane.tookOrigin, std::nullopt);
        if (now != gen) {
            // Flushed meanwhile: the flush, waiting for this step, clears the lane.
            cv.notify_all();
            continue;
        }
        if (origin && which == 0) {
            if (origins.size() >= 8) origins.pop_front();
            origins.push_back(*origin);
            ++originsTaken;
        }
        if (!more) {
            // Nothing more is decoded until the owner replaces the segment (restartAfterFailure) or lets
            // go of what is queued (dropQueued): what is queued behind it is kept meanwhile.
            failLocked(lane.current, Lane(which), more.error());
            wakeAt = -1;
            wakeNow = true;
        } else if (!*more) {
            const bool empty = lane.pending.empty();
            if (which == 1 && lane.current && lane.current->last) {
                audioDone = true;
                reachedWakeLocked();
            }
            lane.closeSegment();
            // Everything pushed is decoded: the presentation may stop waiting for more.
            wakeNow = empty;
        }
        cv.notify_all();
        if (wakeNow && wake) {
            lock.unlock();
            wake();
            lock.lock();
        }
    }
}

Engine::Engine(std::function<void()> wake, std::unique_ptr<AudioOutput> output)
    : impl_(std::make_unique<Impl>()), output_(output ? std::move(output) : makeAudioOutput()) {
    quietLibraries();
    impl_->wake = std::move(wake);
    impl_->output = output_.get();
    Impl* impl = impl_.get();
    impl_->worker = std::thread([impl] { impl->run(); });
}

Engine::~Engine() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->cv.notify_all();
    impl_->worker.join();
    output_->flush();
    std::lock_guard lock(impl_->mutex);
    impl_->lanes[0].reset();
    impl_->lanes[1].reset();
    impl_->clearDecodedLocked(true, true);
}

void Engine::push(Lane lane, EngineSegment segment) {
    {
        // Kept behind a failed segment too: it may be replaced, and they then follow it.
        std::lock_guard lock(impl_->mutex);
        impl_->lanes[int(lane)].pending.push_back(std::move(segment));
    }
    impl_->cv.notify_all();
}

void Engine::wakeWhenDecodedTo(double time) {
    bool already;
    {
        std::lock_guard lock(impl_->mutex);
        // Already there: answered at once rather than by a picture more than asked for.
        already = impl_->combinedEndLocked() >= time;
        impl_->wakeAt = already ? -1 : time;
    }
    if (!already) return impl_->cv.notify_all();
    if (impl_->wake) impl_->wake();
}

void Engine::setSeparateAudio(bool separate) {
    std::lock_guard lock(impl_->mutex);
    impl_->separateAudio = separate;
    impl_->audioDone = false;
}

void Engine::flush() {
    {
        std::unique_lock lock(impl_->mutex);
        impl_->dropQueuedLocked(lock);
        impl_->recycleLocked(impl_->current.frame);
        impl_->current = {};
        impl_->picture.reset();
        impl_->soundWrittenTo = -1;
    }
    output_->flush();
    impl_->cv.notify_all();
}

double Engine::restartAfterFailure() {
    double resume = -1;
    {
        std::unique_lock lock(impl_->mutex);
        Impl& d = *impl_;
        if (!d.error) return -1;
        d.cv.wait(lock, [&] { return !d.busy; });
        const bool audioLane = d.error->lane == Lane::Audio;
        LaneState& lane = d.lanes[audioLane ? 1 : 0];
        // The decoders hold the damaged stream's state (and pictures held back for reordering, which the
        // replacement decodes again): they start afresh with it.
        lane.closeSegment();
        lane.video.reset();
        lane.audio.reset();
        // Where the lane's pictures and sound decoded or written so far end (a seek's target, when nothing
        // was decoded after it).
        double soundEnd = audioLane || !d.separateAudio ? d.soundWrittenTo : -1.0;
        if (audioLane || !d.separateAudio)
            for (const Sound& s : d.sounds)
                soundEnd =
                    std::max(soundEnd, s.time + double(s.samples.size() / std::size_t(d.format.channels)) /
                                                    d.format.sampleRate);
        lane.resumePicturesAt = std::max(lane.decodedEnd, lane.skipPicturesBefore);
        lane.resumeSoundAt = std::max(
            {soundEnd, audioLane || !d.info.hasVideo ? lane.decodedEnd : -1.0, lane.skipSoundBefore});
        lane.awaitingReplacement = true;
        lane.replacing = false;
        resume = audioLane || !d.info.hasVideo ? lane.resumeSoundAt : lane.resumePicturesAt;
        d.error.reset();
        d.drained = true;
    }
    impl_->cv.notify_all();
    return resume;
}

void Engine::replaceFailed(Lane which, EngineSegment segment) {
    {
        std::lock_guard lock(impl_->mutex);
        LaneState& lane = impl_->lanes[int(which)];
        if (!lane.awaitingReplacement) return;
        lane.awaitingReplacement = false;
        lane.replacing = true;
        // What is queued behind it came from where the failed segment did.
        if (segment.newVariant && !lane.pending.empty()) lane.pending.front().newVariant = true;
        lane.pending.push_front(std::move(segment));
    }
    impl_->cv.notify_all();
}

void Engine::dropQueuedBehindFailure(Lane which) {
    // The worker leaves a lane that waits for its replacement alone.
    std::lock_guard lock(impl_->mutex);
    LaneState& lane = impl_->lanes[int(which)];
    if (lane.awaitingReplacement) lane.pending.clear();
}

void Engine::dropQueued() {
    {
        // The current picture and soundWrittenTo stay.
        std::unique_lock lock(impl_->mutex);
        impl_->dropQueuedLocked(lock);
    }
    impl_->cv.notify_all();
}

void Engine::flushLane(Lane lane) {
    if (lane == Lane::Main) return flush();
    {
        std::unique_lock lock(impl_->mutex);
        ++impl_->audioGeneration;
        impl_->cv.wait(lock, [&] { return !impl_->busy; });
        impl_->lanes[1].reset();
        impl_->audioDone = false;
        if (impl_->separateAudio) impl_->clearDecodedLocked(false, true);
    }
    impl_->cv.notify_all();
}

std::optional<EngineError> Engine::error() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->error;
}

StreamInfo Engine::info() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->info;
}

double Engine::decodedEnd() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->combinedEndLocked();
}

bool Engine::hasDecodedEverything() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->decodedEverythingLocked();
}

bool Engine::isSaturated() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->saturatedLocked();
}

Engine::Progress Engine::progress() const {
    std::lock_guard lock(impl_->mutex);
    return Progress{impl_->error, impl_->combinedEndLocked(), impl_->decodedEverythingLocked(),
                    impl_->saturatedLocked()};
}

std::vector<TimestampOrigin> Engine::timestampOriginsSince(std::uint64_t& seen) const {
    std::lock_guard lock(impl_->mutex);
    const std::uint64_t fresh = std::min<std::uint64_t>(impl_->originsTaken - seen, impl_->origins.size());
    seen = impl_->originsTaken;
    return {impl_->origins.end() - std::ptrdiff_t(fresh), impl_->origins.end()};
}

double Engine::nextFrameTime() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->pictures.empty() ? -1 : impl_->pictures.front().time;
}

Engine::Presentation Engine::present(double position, bool playing, double rate) {
    Presentation result;
    Impl& d = *impl_;
    auto& writes = d.writes;
    writes.clear();
    bool work = false, settled = false;
    {
        std::lock_guard lock(d.mutex);
        d.lastPosition = position;
        while (!d.pictures.empty() && d.pictures.front().time <= position + kEngineEpsilon) {
            if (d.current.frame && !d.current.shown) ++result.dropped;
            d.recycleLocked(d.current.frame);
            d.current = d.pictures.front();
            d.pictures.pop_front();
        }
        if (d.current.frame && !d.current.shown) {
            d.current.shown = true;
            ++d.presented;
            result.frameChanged = true;
            d.pictureStale = true;
        }
        if (d.pictures.empty()) d.drained = true;
        if (int(d.pictures.size()) <= kRefillFrames) d.refilling = true;
        if (!d.pictures.empty()) result.nextFrameTime = d.pictures.front().time;
        if (result.frameChanged || result.dropped) {
            result.info = d.info;
            // The decoder may be a variant ahead of what is shown.
            if (d.current.frame) {
                result.info->width = d.current.frame->width;
                result.info->height = d.current.frame->height;
            }
        }
        // Sound: everything before the position is written in order, then up to the lead when playing;
        // what is far behind (a jump of the clock) is still written, as a device would have played it.
        const double until = position + (playing ? kAudioLeadSeconds * std::max(rate, 1.0) : 0.0);
        for (auto& s : d.sounds) {
            const std::size_t channels = std::size_t(d.format.channels);
            const std::size_t frames = s.samples.size() / channels;
            const double end = s.time + double(frames) / d.format.sampleRate;
            // What overlaps sound already written (the encoder's priming and padding where segments
            // join) is skipped: written twice, the sound would fall behind the picture at every join.
            if (d.soundWrittenTo > s.time && s.consumed < frames)
                s.consumed = std::max(
                    s.consumed, fnd::clampedInteger<std::size_t>(
                                    std::round((d.soundWrittenTo - s.time) * d.format.sampleRate), 0, frames)
                                    .value_or(0));
            std::size_t upTo = frames;
            if (end > until) {
                if (s.time >= until) break;
                upTo = std::size_t((until - s.time) * d.format.sampleRate);
            }
            if (upTo > s.consumed) {
                writes.emplace_back(s.samples.data() + s.consumed * channels, upTo - s.consumed);
                s.consumed = upTo;
                d.soundWrittenTo = std::max(d.soundWrittenTo, s.time + double(upTo) / d.format.sampleRate);
            }
            if (upTo < frames) break;
        }
        // Nothing to write (video alone, or paused): done under this one lock.
        if (writes.empty()) {
            work = d.settlePresentationLocked();
            settled = true;
        }
    }
    // The written sounds stay in the queue until after the writes (only this thread removes them).
    if (!d.outputStarted && !writes.empty()) {
        output_->start(d.format);
        d.outputStarted = true;
    }
    if (d.outputStarted) {
        if (d.outputPaused == playing) {
            d.outputPaused = !playing;
            output_->setPaused(!playing);
        }
        if (playing && d.outputRate != rate) {
            d.outputRate = rate;
            output_->setRate(rate);
        }
    }
    for (auto& [samples, frames] : writes) output_->write(samples, frames);
    if (!settled) {
        std::lock_guard lock(d.mutex);
        work = d.settlePresentationLocked();
    }
    // The worker is woken only when there is something for it to do.
    if (work) d.cv.notify_all();
    return result;
}

gfx::ImagePtr Engine::currentPicture(int width, int height) {
    Impl& d = *impl_;
    long shownSerial;
    {
        std::lock_guard lock(d.mutex);
        if (!d.current.frame) return nullptr;
        if (width <= 0 || height <= 0) {
            width = d.current.frame->width;
            height = d.current.frame->height;
        }
        if (!d.pictureStale && d.picture && d.picture->pixelWidth() == width &&
            d.picture->pixelHeight() == height)
            return d.picture;
        // A reference of its own: a flush from another thread may release the current frame meanwhile.
        if (!d.scratch) d.scratch = av_frame_alloc();
        if (!d.scratch || av_frame_ref(d.scratch, d.current.frame) < 0) return nullptr;
        shownSerial = d.presented;
    }
    AVFrame* frame = d.scratch;
    gfx::ImagePtr image = d.converter.convert(*frame, width, height, shownSerial);
    av_frame_unref(frame);
    std::lock_guard lock(d.mutex);
    if (d.current.frame && d.presented == shownSerial) {
        d.picture = image;
        d.pictureStale = false;
    }
    return image;
}

bool Engine::drawCurrentPicture(const gfx::PixelBuffer& target) {
    Impl& d = *impl_;
    long shownSerial;
    {
        std::lock_guard lock(d.mutex);
        if (!d.current.frame || d.drawnStraight == d.presented) return false;
        if (!d.pictureStale && d.picture && d.picture->pixelWidth() == target.width &&
            d.picture->pixelHeight() == target.height)
            return false;
        if (!d.scratch) d.scratch = av_frame_alloc();
        if (!d.scratch || av_frame_ref(d.scratch, d.current.frame) < 0) return false;
        shownSerial = d.presented;
    }
    const bool drawn = d.converter.convertInto(*d.scratch, target, shownSerial);
    av_frame_unref(d.scratch);
    std::lock_guard lock(d.mutex);
    if (drawn) d.drawnStraight = shownSerial;
    return drawn;
}

double Engine::currentFrameTime() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->current.frame ? impl_->current.time : -1;
}

long Engine::framesPresented() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->presented;
}

}  // namespace media::detail
