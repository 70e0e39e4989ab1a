// The engine's worker: a lane's segments opened, demuxed and decoded in order, their timestamps kept on
// the lane's timeline (across a discontinuity, a new variant and the clock's wrap), and the pictures and
// sound queued for the presentation.
#include <cmath>

#include "foundation/Heap.h"
#include "foundation/Numbers.h"
#include "media/detail/EngineState.h"

namespace media::detail {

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

}  // namespace media::detail
