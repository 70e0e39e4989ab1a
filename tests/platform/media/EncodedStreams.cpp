/*
 * Builds small MPEG-TS segments in memory with FFmpeg and reads back what a player made of them.
 * Each picture carries its frame number as black and white bars and the sound is a plain sine, so
 * readFrameNumber and the pitch functions can tell from decoded output which part of the stream
 * was played. For encoding, a Muxer is made, streams are added, begin() writes the header, drain()
 * carries packets from encoder to muxer, and finish() hands over the bytes. The damage functions
 * work on such finished segments in place, so size and packet framing stay as they were.
 */
#include "EncodedStreams.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "graphics/Image.h"
#include "media/AudioOutput.h"
#include "media/PlayerItem.h"

namespace mtest {

namespace {

// One bar per bit, so frame numbers 0 to 65535 survive the round trip; higher bits are not drawn,
// and 65536 looks like 0.
constexpr int kBars = 16;
constexpr int kSampleRate = 48000;

int writeToString(void* opaque, std::uint8_t* buf, int size) {  // FFmpeg 5 spells it non-const
    static_cast<std::string*>(opaque)->append(reinterpret_cast<const char*>(buf), std::size_t(size));
    return size;
}

void check(int rc, const char* what) {
    if (rc < 0) throw std::runtime_error(std::string("encoding: ") + what);
}

// The AVIO context keeps the address of `out`, so a Muxer must stay where it was constructed.
// Streams have to be added between construction and begin(), and finish() may run only once
// because it frees both contexts.
struct Muxer {
    std::string out;
    AVFormatContext* fmt = nullptr;
    AVIOContext* io = nullptr;
    std::int64_t clockTicks = 0;  // added to every timestamp written (stream time base: 90 kHz)

    explicit Muxer(std::int64_t ticks = 0) : clockTicks(ticks) {
        check(avformat_alloc_output_context2(&fmt, nullptr, "mpegts", nullptr), "muxer");
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(4096));
        io = avio_alloc_context(buffer, 4096, 1, &out, nullptr, &writeToString, nullptr);
        fmt->pb = io;
        // Marks `pb` as the caller's, so libavformat leaves closing it to finish().
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    void begin() {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "copyts", "1", 0);
        check(avformat_write_header(fmt, &options), "header");
        av_dict_free(&options);
    }
    void write(AVPacket* pkt, AVCodecContext* ctx, AVStream* stream) {
        av_packet_rescale_ts(pkt, ctx->time_base, stream->time_base);
        // The offset is in 90 kHz ticks, so it goes on after the rescale. At 25 fps, frame 3
        // becomes 10800 before it. Moving pts and dts alike keeps the reordering distance of
        // B-frames.
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += clockTicks;
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += clockTicks;
        pkt->stream_index = stream->index;
        // Takes over the packet's reference and leaves it blank, which is why drain() can reuse
        // one packet without unreferencing it.
        check(av_interleaved_write_frame(fmt, pkt), "write");
    }
    std::string finish() {
        // The trailer pushes out packets still queued for interleaving, and the flush then moves
        // the rest of the I/O buffer into `out`. Both must come before anything is freed.
        av_write_trailer(fmt);
        avio_flush(io);
        // Freed through the context, since libavformat may have replaced the buffer first
        // allocated, and avio_context_free does not release it.
        av_freep(&io->buffer);
        avio_context_free(&io);
        avformat_free_context(fmt);
        return std::move(out);
    }
};

// Sends one frame and writes whatever packets are ready, possibly none while the encoder holds
// frames back. A null frame ends the stream and brings out the held ones; the encoder takes no
// more frames after that.
void drain(AVCodecContext* ctx, AVFrame* frame, Muxer& mux, AVStream* stream) {
    check(avcodec_send_frame(ctx, frame), "send");
    AVPacket* pkt = av_packet_alloc();
    while (avcodec_receive_packet(ctx, pkt) == 0) mux.write(pkt, ctx, stream);
    av_packet_free(&pkt);
}

// open() must come before Muxer::begin() and encode() after it. encode() frees the encoder, so
// each open() serves one encode().
struct AudioTrack {
    AVCodecContext* ctx = nullptr;
    AVStream* stream = nullptr;

    void open(Muxer& mux) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        ctx = avcodec_alloc_context3(codec);
        ctx->sample_rate = kSampleRate;
        ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&ctx->ch_layout, 2);
        ctx->bit_rate = 96000;
        ctx->time_base = {1, kSampleRate};
        check(avcodec_open2(ctx, codec, nullptr), "aac");
        stream = avformat_new_stream(mux.fmt, nullptr);
        // Copied only after avcodec_open2, which fills in encoder data that the stream's
        // parameters need.
        avcodec_parameters_from_context(stream->codecpar, ctx);
        stream->time_base = {1, 90000};
    }
    // The tone over [start, start + seconds).
    void encode(Muxer& mux, double start, double seconds, double hz) {
        AVFrame* frame = av_frame_alloc();
        const std::int64_t first = std::llround(start * kSampleRate);
        const std::int64_t total = std::llround(seconds * kSampleRate);
        for (std::int64_t done = 0; done < total; done += ctx->frame_size) {
            // Only the last frame may be short. Half a second is 24000 samples: 23 frames of 1024,
            // then one of 448.
            frame->nb_samples = int(std::min<std::int64_t>(ctx->frame_size, total - done));
            frame->format = ctx->sample_fmt;
            av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
            frame->sample_rate = kSampleRate;
            check(av_frame_get_buffer(frame, 0), "audio frame");
            for (int i = 0; i < frame->nb_samples; ++i) {
                // Time counts from the stream's zero, not the segment's, so the sine runs on in
                // phase from one segment to the next.
                const double t = double(first + done + i) / kSampleRate;
                const float v = float(0.5 * std::sin(2 * M_PI * hz * t));
                reinterpret_cast<float*>(frame->data[0])[i] = v;
                reinterpret_cast<float*>(frame->data[1])[i] = v;
            }
            frame->pts = first + done;
            drain(ctx, frame, mux, stream);
            // Drops the buffers, which the encoder may still reference, and resets the fields;
            // hence format, layout and rate are set again each round.
            av_frame_unref(frame);
        }
        av_frame_free(&frame);
        drain(ctx, nullptr, mux, stream);
        avcodec_free_context(&ctx);
    }
};

}  // namespace

// 200 packets of 188 bytes with correct sync bytes but letters for the rest. The letters give PIDs
// from 0x161 up, never 0, so a demuxer finds no program table.
std::string noiseSegment() {
    std::string noise;
    for (int p = 0; p < 200; ++p) noise += '\x47' + std::string(187, char('a' + p % 26));
    return noise;
}

namespace {

// Calls `damage(packet, payload)` for each transport packet of the first stream (PID 0x100) with a
// payload in the middle third of the segment.
template <class Damage>
std::string damageMiddleThird(std::string segment, Damage damage) {
    constexpr std::size_t kPacket = 188;
    // Starts on a packet boundary at or before one third. For 18800 bytes, 6266 rounds down to
    // 6204, and packets 33 to 65 are visited.
    for (std::size_t at = segment.size() / 3 / kPacket * kPacket; at + kPacket <= 2 * segment.size() / 3;
         at += kPacket) {
        const auto b = [&](std::size_t i) { return std::uint8_t(segment[at + i]); };
        const int pid = (b(1) & 0x1F) << 8 | b(2);
        if (pid != 0x100 || !(b(3) & 0x10)) continue;
        // With an adaptation field, byte 4 holds its length, so a length of 7 puts the payload at
        // 12; without one it follows the 4-byte header.
        damage(segment.data() + at, b(3) & 0x20 ? std::size_t(5 + b(4)) : std::size_t(4));
    }
    return segment;
}

void invert(char* from, char* to) {
    for (; from < to; ++from) *from = char(~*from);
}

}  // namespace

std::string picturesUndecodable(std::string segment) {
    return damageMiddleThird(std::move(segment), [](char* packet, std::size_t payload) {
        const auto b = [&](std::size_t i) { return std::uint8_t(packet[i]); };
        // The first slice (of an IDR picture or another) that starts in the packet, after its header.
        for (std::size_t i = payload; i + 6 < 188; ++i) {
            const int type = b(i + 3) & 0x1F;
            if (b(i) != 0 || b(i + 1) != 0 || b(i + 2) != 1 || (type != 1 && type != 5)) continue;
            // Spares the start code, the NAL header and two bytes after it, so the slice is still
            // recognised as one. The loop bound leaves at least one byte to invert.
            invert(packet + i + 6, packet + 188);
            break;
        }
    });
}

// Reaches the sound only where it is the first stream, as in encodeAudioSegment's output;
// encodeVideoSegment adds the pictures first.
std::string soundUndecodable(std::string segment) {
    return damageMiddleThird(std::move(segment), [](char* packet, std::size_t payload) {
        const auto b = [&](std::size_t i) { return std::uint8_t(packet[i]); };
        // The first AAC frame that starts in the packet, after its ADTS header (9 bytes with a CRC).
        for (std::size_t i = payload; i + 9 < 188; ++i) {
            // The mask ignores the MPEG version and CRC bits, so both FF F1 and FF F9 match. The
            // header stays whole, including the frame length.
            if (b(i) != 0xFF || (b(i + 1) & 0xF6) != 0xF0) continue;
            invert(packet + i + (b(i + 1) & 0x01 ? 7 : 9), packet + 188);
            break;
        }
    });
}

std::string encodeVideoSegment(const VideoSpec& spec, int firstFrame, int frames, double toneHz) {
    av_log_set_level(AV_LOG_ERROR);
    Muxer mux(spec.clockTicks);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) throw std::runtime_error("no H.264 encoder");
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = spec.width;
    ctx->height = spec.height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = {1, spec.fps};
    ctx->framerate = {spec.fps, 1};
    // An interval as long as the segment: the forced I-frame at its start needs no periodic
    // successor.
    ctx->gop_size = frames;
    ctx->max_b_frames = spec.bFrames;
    av_opt_set(ctx->priv_data, "preset", spec.bFrames > 0 ? "veryfast" : "ultrafast", 0);
    if (spec.bFrames == 0) av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    check(avcodec_open2(ctx, codec, nullptr), "h264");
    AVStream* stream = avformat_new_stream(mux.fmt, nullptr);
    avcodec_parameters_from_context(stream->codecpar, ctx);
    stream->time_base = {1, 90000};
    stream->avg_frame_rate = {spec.fps, 1};
    AudioTrack audio;
    // The audio stream has to exist before begin() writes the header.
    if (toneHz > 0) audio.open(mux);
    mux.begin();

    AVFrame* frame = av_frame_alloc();
    for (int i = 0; i < frames; ++i) {
        const int n = firstFrame + i;
        frame->format = ctx->pix_fmt;
        frame->width = ctx->width;
        frame->height = ctx->height;
        check(av_frame_get_buffer(frame, 0), "frame");
        // Bars: bit b of the frame number, most significant first, white for 1.
        for (int y = 0; y < ctx->height; ++y)
            for (int x = 0; x < ctx->width; ++x) {
                const int bar = x * kBars / ctx->width;
                // For n = 5, bars 13 and 15 are white.
                const bool one = (n >> (kBars - 1 - bar)) & 1;
                // White and black of limited-range luma; the chroma planes below stay at the
                // neutral 128, giving pure grey levels.
                frame->data[0][y * frame->linesize[0] + x] = one ? 235 : 16;
            }
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < ctx->height / 2; ++y)
                std::memset(frame->data[p] + y * frame->linesize[p], 128, std::size_t(ctx->width / 2));
        // Counted in frames, as the time base is 1/fps. The shift moves the timestamp while the
        // bars still show n.
        frame->pts = n + spec.timestampShift;
        if (i == 0) frame->pict_type = AV_PICTURE_TYPE_I;
        drain(ctx, frame, mux, stream);
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    drain(ctx, nullptr, mux, stream);
    avcodec_free_context(&ctx);
    // Covers the same span as the pictures: frame 50 at 25 fps with 100 frames gives 4 seconds of
    // tone from second 2.
    if (toneHz > 0) audio.encode(mux, double(firstFrame) / spec.fps, double(frames) / spec.fps, toneHz);
    return mux.finish();
}

std::string encodeAudioSegment(double start, double seconds, double toneHz, std::int64_t clockTicks) {
    av_log_set_level(AV_LOG_ERROR);
    Muxer mux(clockTicks);
    AudioTrack audio;
    audio.open(mux);
    mux.begin();
    audio.encode(mux, start, seconds, toneHz);
    return mux.finish();
}

// Samples the centre of each bar on the middle row, away from edges blurred by scaling or
// compression. At width 320 that is x = 10, 30, up to 310. Returns -1 for pictures too small or
// with a mid-grey bar.
int readFrameNumber(const gfx::Image& picture) {
    const int w = picture.pixelWidth(), h = picture.pixelHeight();
    if (w < kBars || h < 1) return -1;
    int n = 0;
    for (int bar = 0; bar < kBars; ++bar) {
        const auto px = picture.pixel((2 * bar + 1) * w / (2 * kBars), h / 2);
        const int level = (px.r + px.g + px.b) / 3;
        if (level > 90 && level < 170) return -1;  // neither black nor white: not our picture
        n = (n << 1) | (level >= 128 ? 1 : 0);
    }
    return n;
}

// Counts sign changes in the first channel, two per cycle: 880 in one second make 440 Hz. Zero
// counts as positive, so silence gives 0. `channels` must not be 0.
double tonePitch(const std::vector<float>& interleaved, int channels, int sampleRate) {
    const std::size_t frames = interleaved.size() / std::size_t(channels);
    if (frames < 2) return 0;
    int crossings = 0;
    for (std::size_t i = 1; i < frames; ++i) {
        const float a = interleaved[(i - 1) * std::size_t(channels)],
                    b = interleaved[i * std::size_t(channels)];
        if ((a < 0) != (b < 0)) ++crossings;
    }
    return crossings / 2.0 / (double(frames) / sampleRate);
}

double heardPitch(media::PlayerItem& item) {
    auto* output = dynamic_cast<media::NullAudioOutput*>(item.audioOutput());
    if (!output) return 0;
    const auto format = output->format();
    auto samples = output->recentSamples();
    const std::size_t second = std::size_t(format.sampleRate) * std::size_t(format.channels);
    // Keeps only the last second, 96000 values for 48 kHz stereo, so an earlier tone does not blur
    // the result.
    if (samples.size() > second) samples.erase(samples.begin(), samples.end() - std::ptrdiff_t(second));
    return tonePitch(samples, format.channels, format.sampleRate);
}

// The target duration must be a whole number no smaller than a segment, so 2.5 seconds is
// announced as 3, while each EXTINF keeps the fraction. Segments are named seg0.ts onwards.
std::string mediaPlaylist(int segments, double seconds) {
    std::string m =
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(int(std::ceil(seconds))) +
        "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    for (int i = 0; i < segments; ++i)
        m += "#EXTINF:" + std::to_string(seconds) + ",\nseg" + std::to_string(i) + ".ts\n";
    return m + "#EXT-X-ENDLIST\n";
}

}  // namespace mtest
