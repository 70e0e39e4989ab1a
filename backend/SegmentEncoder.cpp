// Real segments: H.264 pictures drawn with cairo and an AAC sine tone, each muxed into MPEG-TS with
// libavformat. Every segment is encoded on its own (a fresh encoder, so it opens with a key frame),
// with timestamps taken from its place in the title, so neighbours join without a gap.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Streams.h"

namespace vantor::backend::streams {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Samples per AAC frame. firstAudioSample rounds to it, and encodeAudioSegment refuses an encoder
// that works with another size.
constexpr int kAacFrame = 1024;

// The libav free functions take the address of a pointer so that they can null it. The deleters
// pass the address of their own parameter, which is enough because unique_ptr forgets the pointer
// anyway.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using Cairo = std::unique_ptr<cairo_t, CairoFree>;

// An MPEG-TS muxer writing into a string through a custom I/O context.
class TsWriter {
  public:
    TsWriter() = default;
    // The I/O context holds the address of out_, so a writer must stay where it was built.
    TsWriter(const TsWriter&) = delete;
    TsWriter& operator=(const TsWriter&) = delete;
    // Copes with an open() that failed halfway, when format_ or its pb may still be null. With
    // custom I/O the muxer context does not release pb, so it goes first. The buffer is freed
    // through pb because libavformat may have replaced the one allocated in open().
    ~TsWriter() {
        if (format_) {
            if (format_->pb) {
                av_freep(&format_->pb->buffer);
                avio_context_free(&format_->pb);
            }
            avformat_free_context(format_);
        }
    }

    // Must be followed by addStream, begin, any number of write calls and one finish, in that
    // order.
    bool open() {
        if (avformat_alloc_output_context2(&format_, nullptr, "mpegts", nullptr) < 0 || !format_)
            return false;
        // 64 whole transport stream packets of 188 bytes, or 12032 bytes.
        constexpr int kBufferSize = 188 * 64;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
        if (!buffer) return false;
        // The 1 makes the context writable. The read and seek callbacks are null, so the output
        // can only be appended to.
        format_->pb = avio_alloc_context(buffer, kBufferSize, 1, &out_, nullptr, &TsWriter::write, nullptr);
        if (!format_->pb) {
            // The buffer belongs to the I/O context only once that exists; until then it has to be
            // freed by hand.
            av_free(buffer);
            return false;
        }
        // The custom I/O flag tells libavformat that pb is managed by the caller. The bitexact
        // flag keeps library version strings out of the output.
        format_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
        return true;
    }

    // The codec must already be open, since its parameters are copied here. The stream returned
    // belongs to format_ and must not be freed.
    AVStream* addStream(const AVCodecContext& codec) {
        AVStream* stream = avformat_new_stream(format_, nullptr);
        if (!stream || avcodec_parameters_from_context(stream->codecpar, &codec) < 0) return nullptr;
        // Only a request: the muxer may settle on another time base when the header is written,
        // which is why write() rescales to the stream's own.
        stream->time_base = AVRational{1, kTimestampClock};
        return stream;
    }

    bool begin() {
        AVDictionary* options = nullptr;
        // Timestamps are the title's own from kTimestampOrigin on: no muxing offset of the muxer's.
        av_dict_set(&options, "mpegts_copyts", "1", 0);
        const int result = avformat_write_header(format_, &options);
        // The header call leaves the options it did not use in the dictionary, so it is freed on
        // success and failure alike.
        av_dict_free(&options);
        return result >= 0;
    }

    bool write(AVPacket* packet, const AVCodecContext& codec, const AVStream& stream) {
        // Rescaling comes before the shift, because the origin is counted in the stream's clock
        // and not in the codec's frames or samples.
        av_packet_rescale_ts(packet, codec.time_base, stream.time_base);
        if (packet->pts != AV_NOPTS_VALUE) packet->pts += kTimestampOrigin;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts += kTimestampOrigin;
        packet->stream_index = stream.index;
        // The muxer takes over the packet's data and leaves the packet blank, so the caller can
        // reuse it and a later unref does no harm.
        return av_interleaved_write_frame(format_, packet) >= 0;
    }

    // The trailer call writes out packets still queued for interleaving, and the flush moves the
    // last buffered bytes into out_. Moving the string out before both would cut off the end of
    // the segment. The writer is spent afterwards.
    std::string finish() {
        if (av_write_trailer(format_) < 0) return {};
        avio_flush(format_->pb);
        return std::move(out_);
    }

  private:
    // Returning the full size reports that every byte was taken.
    static int write(void* opaque, uint8_t* data, int size) {
        static_cast<std::string*>(opaque)->append(reinterpret_cast<const char*>(data), std::size_t(size));
        return size;
    }

    AVFormatContext* format_ = nullptr;
    std::string out_;
};

// Sends one frame (or the flush when null) and writes every packet the encoder hands back whose
// presentation time is in [from, to) of the codec's time base.
bool drain(AVCodecContext& codec, const AVFrame* frame, TsWriter& writer, const AVStream& stream,
           AVPacket* packet, std::int64_t from, std::int64_t to) {
    // A null frame puts the encoder into draining mode, after which it accepts no more input, so
    // that call must be the last one for a codec.
    if (avcodec_send_frame(&codec, frame) < 0) return false;
    for (;;) {
        const int result = avcodec_receive_packet(&codec, packet);
        // EAGAIN means the encoder wants another frame and EOF that the flush is complete; both
        // are normal ends.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) return false;
        // Packets outside the window are dropped without error. This is how the audio encoder's
        // lead-in is kept out of a segment.
        const bool keep = packet->pts >= from && packet->pts < to;
        if (keep && !writer.write(packet, codec, stream)) return false;
        av_packet_unref(packet);
    }
}

// The product wraps modulo 2^32 by unsigned arithmetic, as the hash requires. Both the title code
// and the background colour come from it, so changing it changes every picture.
std::uint32_t segmentEncoderHashOf(std::string_view text) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

struct Rgb {
    double r, g, b;
};

// A dark colour of the title's own, so white text stays readable on it.
Rgb backgroundOf(std::string_view guid) {
    const std::uint32_t h = segmentEncoderHashOf(guid);
    // One hash byte per channel, mapped to 0.10 through 0.35: byte 0 gives 0.10, 51 gives 0.15 and
    // 255 gives 0.35.
    return {0.10 + 0.25 * ((h >> 0) & 0xFF) / 255.0, 0.10 + 0.25 * ((h >> 8) & 0xFF) / 255.0,
            0.10 + 0.25 * ((h >> 16) & 0xFF) / 255.0};
}

// Draws one line centred on centreX and shrinks it if it is wider than maxWidth; it never
// enlarges. Colour and font face are the caller's to set beforehand.
void fitText(cairo_t* cr, const std::string& text, double size, double maxWidth, double centreX,
             double baselineY) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // Width grows about in step with font size, so one correction is enough: text 400 wide at size
    // 40 with a limit of 300 is set at size 30. It is measured again because the centring below
    // needs the new extents.
    if (extents.width > maxWidth && extents.width > 0) {
        cairo_set_font_size(cr, size * maxWidth / extents.width);
        cairo_text_extents(cr, text.c_str(), &extents);
    }
    // Subtracting the bearing centres the visible ink and not the pen position.
    cairo_move_to(cr, centreX - extents.width / 2 - extents.x_bearing, baselineY);
    cairo_show_text(cr, text.c_str());
}

// Hours, minutes, seconds and the frame within the second: frame 3725 * kFrameRate + 1 becomes
// 01:02:05:01.
std::string timeCode(std::int64_t frame) {
    const std::int64_t seconds = frame / kFrameRate;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02lld", (long long)(seconds / 3600),
                  (long long)(seconds / 60 % 60), (long long)(seconds % 60), (long long)(frame % kFrameRate));
    return text;
}

// Converts a cairo RGB24 surface into a YUV 4:2:0 frame with its top left at (left, top), both even.
bool convertInto(SwsContext* sws, cairo_surface_t* surface, AVFrame& frame, int left, int top) {
    // The flush makes cairo finish pending drawing before its pixels are read directly.
    cairo_surface_flush(surface);
    const uint8_t* source[1] = {cairo_image_surface_get_data(surface)};
    const int sourceStride[1] = {cairo_image_surface_get_stride(surface)};
    // Chroma has half the resolution both ways, hence the even offsets: left 16 and top 8 in luma
    // is column 8 of row 4 in chroma. Only the surface's own area is overwritten, and the rest of
    // the frame keeps its picture.
    uint8_t* target[3] = {frame.data[0] + top * frame.linesize[0] + left,
                          frame.data[1] + top / 2 * frame.linesize[1] + left / 2,
                          frame.data[2] + top / 2 * frame.linesize[2] + left / 2};
    return sws_scale(sws, source, sourceStride, 0, cairo_image_surface_get_height(surface), target,
                     frame.linesize) > 0;
}

// The frame marker: kMarkerBits blocks across the bottom band, most significant bit on the left,
// written straight into the planes (white 1, black 0; chroma neutral).
void drawMarker(AVFrame& frame, std::uint32_t value) {
    const MarkerBand band = markerBand(frame.width, frame.height);
    for (int bit = 0; bit < kMarkerBits; ++bit) {
        // Block 0 tests the highest bit, kMarkerBits - 1, and the last block tests bit 0.
        const bool one = (value >> (kMarkerBits - 1 - bit)) & 1u;
        const int x0 = band.x + bit * band.blockWidth;
        for (int y = band.y; y < band.y + band.height; ++y)
            std::memset(frame.data[0] + y * frame.linesize[0] + x0, one ? 235 : 16,
                        std::size_t(band.blockWidth));
        // Halving loses nothing here because markerBand makes every position and size even.
        for (int y = band.y / 2; y < (band.y + band.height) / 2; ++y) {
            std::memset(frame.data[1] + y * frame.linesize[1] + x0 / 2, 128,
                        std::size_t(band.blockWidth / 2));
            std::memset(frame.data[2] + y * frame.linesize[2] + x0 / 2, 128,
                        std::size_t(band.blockWidth / 2));
        }
    }
}

}  // namespace

// Only 256 values exist, so different titles can share a code.
std::uint8_t titleCode(std::string_view guid) {
    return std::uint8_t(segmentEncoderHashOf(guid) & 0xFF);
}

// All four values are rounded down to even numbers to line up with the half-size chroma planes.
// For a height of 540, 540 / 8 = 67 becomes 66 and the band starts at row 474. A picture narrower
// than two pixels per bit would get a block width of 0.
MarkerBand markerBand(int width, int height) {
    MarkerBand band;
    band.blockWidth = (width / kMarkerBits) & ~1;
    // Division binds tighter than the mask, so the leftover width is halved first and then made
    // even.
    band.x = (width - band.blockWidth * kMarkerBits) / 2 & ~1;
    band.height = (height / 8) & ~1;
    band.y = (height - band.height) & ~1;
    return band;
}

std::int64_t firstFrame(std::int64_t index) {
    return index * kSegmentSeconds * kFrameRate;
}

// Rounds the segment's start time up to a whole AAC frame: if the time falls on sample 288000,
// that is 281.25 frames, so the result is 282 * 1024 = 288768. Passing index + 1 gives the end of
// segment index, so neighbours share one border. The clamp to the duration stops the last segment
// at the title's end.
std::int64_t firstAudioSample(std::int64_t index, int durationSeconds) {
    const std::int64_t seconds = std::min<std::int64_t>(index * kSegmentSeconds, durationSeconds);
    const std::int64_t frames = (seconds * kAudioSampleRate + kAacFrame - 1) / kAacFrame;
    return frames * kAacFrame;
}

// Encodes frameCount pictures, starting at firstFrame of the title, into one transport stream. Any
// failure, including a missing libx264 or a frame count of zero or less, gives an empty string and
// never a partial segment.
std::string encodeVideoSegment(const VideoSegmentRequest& request) {
    const Variant& variant = request.variant;
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder || request.frameCount <= 0) return {};
    CodecContext codec(avcodec_alloc_context3(encoder));
    if (!codec) return {};
    codec->width = variant.width;
    codec->height = variant.height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, kFrameRate};
    codec->framerate = AVRational{kFrameRate, 1};
    // Both key frame distances span a whole segment and scene cut detection is off below, so no
    // extra key frame appears inside a segment of that length.
    codec->gop_size = kSegmentSeconds * kFrameRate;
    codec->keyint_min = kSegmentSeconds * kFrameRate;
    // Without B-frames the packets leave the encoder in display order.
    codec->max_b_frames = 0;
    // One thread: the same bytes on every machine, and the least CPU; requests run side by side.
    codec->thread_count = kEncoderThreads;
    codec->rc_max_rate = variant.bandwidth;
    // A buffer of as many bits as the maximum rate delivers in one second, so the quality-based
    // rate control cannot exceed the variant's bandwidth for long.
    codec->rc_buffer_size = variant.bandwidth;
    codec->level = 31;
    codec->flags |= AV_CODEC_FLAG_BITEXACT;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "ultrafast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    av_dict_set(&options, "profile", "baseline", 0);
    av_dict_set(&options, "crf", "28", 0);
    // Repeated headers put the parameter sets in front of the key frame, so the segment can be
    // decoded without any other.
    av_dict_set(&options, "x264-params", "scenecut=0:repeat-headers=1:trellis=0:log=-1", 0);
    const int opened = avcodec_open2(codec.get(), encoder, &options);
    av_dict_free(&options);
    if (opened < 0) return {};

    TsWriter writer;
    if (!writer.open()) return {};
    AVStream* stream = writer.addStream(*codec);
    if (!stream || !writer.begin()) return {};

    Frame frame(av_frame_alloc());
    Packet packet(av_packet_alloc());
    if (!frame || !packet) return {};
    // Format and dimensions have to be set before the buffer call, which sizes the planes from
    // them.
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = variant.width;
    frame->height = variant.height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return {};

    const Rgb bg = backgroundOf(request.guid);
    const int width = variant.width, height = variant.height;
    // The still part (title and variant) is drawn and converted once; per frame only the time code
    // band is drawn again, and the marker written into the planes.
    const int codeTop = (height * 2 / 5) & ~1;
    // The box never reaches the marker band: at height 720 it covers rows 288 to 468, and the
    // marker starts at row 630.
    const int codeHeight = (height / 4) & ~1;
    {
        Surface still(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
        Cairo cr(cairo_create(still.get()));
        cairo_set_source_rgb(cr.get(), bg.r, bg.g, bg.b);
        cairo_paint(cr.get());
        cairo_select_font_face(cr.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        fitText(cr.get(), request.title, height / 10.0, width * 0.9, width / 2.0, height * 0.17);
        cairo_select_font_face(cr.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        fitText(cr.get(),
                variant.name + std::string(" · ") + std::to_string(variant.bandwidth / 1000) + " kbit/s",
                height / 16.0, width * 0.9, width / 2.0, height * 0.30);
        // Cairo's RGB24 is a 32-bit word per pixel, which on a little-endian machine lies in
        // memory as blue, green, red and an unused byte, hence BGRA.
        std::unique_ptr<SwsContext, SwsFree> sws(sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height,
                                                                AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                                                                nullptr, nullptr));
        if (!sws || !convertInto(sws.get(), still.get(), *frame, 0, 0)) return {};
    }
    // The time code's box: its digits are all as wide in a monospace face, so one measure fits all.
    double codeSize = codeHeight * 0.7;
    cairo_text_extents_t box;
    {
        // Nothing is drawn on this surface; it exists because cairo needs a context to measure
        // text.
        Surface probe(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
        Cairo cr(cairo_create(probe.get()));
        cairo_select_font_face(cr.get(), "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr.get(), codeSize);
        cairo_text_extents(cr.get(), "00:00:00:00", &box);
        if (box.width > width * 0.9 && box.width > 0) {
            codeSize *= width * 0.9 / box.width;
            cairo_set_font_size(cr.get(), codeSize);
            cairo_text_extents(cr.get(), "00:00:00:00", &box);
        }
    }
    const int margin = codeHeight / 8;
    // On 16-pixel edges: swscale's vector code smears the last pixels of an unaligned box.
    const int codeLeft = std::max(0, (int(width - box.width) / 2 - margin) & ~15);
    // The extra 31 makes up for the up to 15 pixels that rounding codeLeft down costs and then
    // rounds the width up. With width 1280, a box 500 wide and margin 22, codeLeft is 368 and the
    // width 575 & ~15 = 560, so the box ends at 928 while the text ends near 890.
    const int codeWidth = std::min(width - codeLeft, (int(box.width) + 2 * margin + 31) & ~15);
    Surface band(cairo_image_surface_create(CAIRO_FORMAT_RGB24, codeWidth, codeHeight));
    Cairo cr(cairo_create(band.get()));
    cairo_select_font_face(cr.get(), "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr.get(), codeSize);
    std::unique_ptr<SwsContext, SwsFree> sws(sws_getContext(codeWidth, codeHeight, AV_PIX_FMT_BGRA, codeWidth,
                                                            codeHeight, AV_PIX_FMT_YUV420P, SWS_POINT,
                                                            nullptr, nullptr, nullptr));
    if (!sws) return {};

    // The title code fills the marker's top byte and the frame number the lower 24 bits: code 0xAB
    // with frame 300 gives 0xAB00012C. The number part wraps after 16777216 frames.
    const std::uint32_t code = std::uint32_t(titleCode(request.guid)) << 24;
    const std::int64_t first = request.firstFrame;
    for (int n = 0; n < request.frameCount; ++n) {
        const std::int64_t number = first + n;
        // The encoder may still hold the previous frame's buffers. If so, this copies them, and
        // the still part drawn before the loop is carried along.
        if (av_frame_make_writable(frame.get()) < 0) return {};
        cairo_set_source_rgb(cr.get(), bg.r, bg.g, bg.b);
        // Painting the whole box wipes the previous time code.
        cairo_paint(cr.get());
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        // The centred position is worked out for the full picture and then moved left by codeLeft
        // into the box's own coordinates.
        cairo_move_to(cr.get(), width / 2.0 - box.width / 2 - box.x_bearing - codeLeft, codeHeight * 0.78);
        cairo_show_text(cr.get(), timeCode(number).c_str());
        if (!convertInto(sws.get(), band.get(), *frame, codeLeft, codeTop)) return {};
        drawMarker(*frame, code | std::uint32_t(number & 0xFFFFFF));
        // Timestamps count frames from the start of the title, not of the segment, which is what
        // makes separately encoded segments line up.
        frame->pts = number;
        frame->pict_type = n == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (!drain(*codec, frame.get(), writer, *stream, packet.get(), first, first + request.frameCount))
            return {};
    }
    // Flushes the encoder; without it, pictures it still holds would be missing from the segment.
    if (!drain(*codec, nullptr, writer, *stream, packet.get(), first, first + request.frameCount)) return {};
    return writer.finish();
}

// Encodes the tone for samples firstSample up to but not including endSample. Both borders are
// expected on AAC frame edges, as firstAudioSample returns them, because whole packets are kept or
// dropped. An empty or reversed range gives an empty string, as does any failure.
std::string encodeAudioSegment(const AudioSegmentRequest& request) {
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoder || request.endSample <= request.firstSample) return {};
    CodecContext codec(avcodec_alloc_context3(encoder));
    if (!codec) return {};
    codec->sample_rate = kAudioSampleRate;
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // One channel in a planar format, so the loop below has only the first data plane to fill.
    av_channel_layout_default(&codec->ch_layout, 1);
    codec->bit_rate = kAudioBandwidth;
    // One tick per sample, so frame timestamps and the window given to drain are plain sample
    // positions.
    codec->time_base = AVRational{1, kAudioSampleRate};
    codec->flags |= AV_CODEC_FLAG_BITEXACT;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "aac_coder", "fast", 0);
    const int opened = avcodec_open2(codec.get(), encoder, &options);
    av_dict_free(&options);
    // The loop feeds blocks of kAacFrame samples and the segment borders are multiples of it, so
    // another frame size cannot be used.
    if (opened < 0 || codec->frame_size != kAacFrame) return {};

    TsWriter writer;
    if (!writer.open()) return {};
    AVStream* stream = writer.addStream(*codec);
    if (!stream || !writer.begin()) return {};

    Frame frame(av_frame_alloc());
    Packet packet(av_packet_alloc());
    if (!frame || !packet) return {};
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->nb_samples = kAacFrame;
    frame->sample_rate = kAudioSampleRate;
    if (av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) < 0 ||
        av_frame_get_buffer(frame.get(), 0) < 0)
        return {};

    // The encoder primes with one frame: start a frame early and keep only the packets of this
    // segment, so that its first packet is stamped with its first sample.
    const double step = request.pitch / kAudioSampleRate;
    // A segment starting at sample 288768 begins feeding at 287744. For the first segment the
    // start is -1024; the sine is defined there as well, and those packets fall before the window.
    for (std::int64_t start = request.firstSample - kAacFrame; start < request.endSample;
         start += kAacFrame) {
        if (av_frame_make_writable(frame.get()) < 0) return {};
        auto* samples = reinterpret_cast<float*>(frame->data[0]);
        for (int i = 0; i < kAacFrame; ++i) {
            // The phase from the sample's place in the title, so neighbours join without a step.
            const double cycles = std::fmod(double(start + i) * step, 1.0);
            // Taking whole cycles off first keeps the sine's argument small, so the tone stays
            // precise late in a long title. The factor 0.5 holds it at half of full scale.
            samples[i] = float(0.5 * std::sin(2 * kPi * cycles));
        }
        frame->pts = start;
        if (!drain(*codec, frame.get(), writer, *stream, packet.get(), request.firstSample,
                   request.endSample))
            return {};
    }
    // The encoder delays its output, so the segment's last packets may appear only during this
    // flush.
    if (!drain(*codec, nullptr, writer, *stream, packet.get(), request.firstSample, request.endSample))
        return {};
    return writer.finish();
}

// Draws the title and the time code of the given second as a JPEG, on the same background as the
// video. The frame field of the time code is always 00, because the second is turned into a whole
// multiple of the frame rate.
std::string encodeSeekThumbnail(std::string_view guid, const std::string& title, std::int64_t second) {
    const int width = kThumbnailWidth, height = kThumbnailHeight;
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
    {
        // The context lives in its own block so that it is destroyed before the pixels are read.
        Cairo cr(cairo_create(surface.get()));
        const Rgb bg = backgroundOf(guid);
        cairo_set_source_rgb(cr.get(), bg.r, bg.g, bg.b);
        cairo_paint(cr.get());
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        cairo_select_font_face(cr.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        fitText(cr.get(), title, height / 7.0, width * 0.9, width / 2.0, height * 0.3);
        cairo_select_font_face(cr.get(), "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        fitText(cr.get(), timeCode(second * kFrameRate), height / 5.0, width * 0.9, width / 2.0,
                height * 0.7);
    }
    cairo_surface_flush(surface.get());
    return encodeJPEGRGB24(cairo_image_surface_get_data(surface.get()), width, height,
                           cairo_image_surface_get_stride(surface.get()));
}

}  // namespace vantor::backend::streams

namespace vantor::backend {

// The level is global to the process and also covers messages from the other libav libraries;
// errors are still printed.
void quietMediaLibraryLogs() {
    av_log_set_level(AV_LOG_ERROR);
}

}  // namespace vantor::backend
