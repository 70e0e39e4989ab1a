#include "media/detail/Demux.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "media/ContentKey.h"
#include "media/detail/FFmpegInput.h"

namespace media::detail {

namespace {

// How much shorter than its playlist duration a segment's media may be: frame and audio-frame edges
// and a last frame of estimated length, plus the rounding of a duration written as a whole number
// (older playlists must round to integers). A segment cut short by more than that lost media, even
// when the cut fell on a packet's edge and what is left demuxes and decodes cleanly.
constexpr double kShortSegmentSlack = 0.5;
constexpr double kWholeSecondRounding = 0.5;

}  // namespace

fnd::ErrorPtr undemuxable(std::string reason) {
    return fnd::Error::make(kMediaErrorDomain, MediaError::DecodingFailed, "could not be demuxed: " + reason);
}

fnd::ErrorPtr undecodable(std::string reason) {
    return fnd::Error::make(kMediaErrorDomain, MediaError::DecodingFailed, "could not be decoded: " + reason);
}

fnd::ErrorPtr SegmentContents::verdict(double listed, bool audioLane, bool wantsVideo) const {
    if (!audioLane && !sawVideo && !sawAudio) return undemuxable("no audio or video in it");
    if (audioLane && !sawAudio) return undemuxable("no audio in it");
    if (!audioLane && wantsVideo && !sawVideo) return undemuxable("no video in it");
    const double span = spanEnd - spanStart;
    if (listed > 0 && spanEnd >= spanStart &&
        span < listed - kShortSegmentSlack - (listed == std::floor(listed) ? kWholeSecondRounding : 0.0)) {
        char text[96];
        std::snprintf(text, sizeof text, "its media lasts %.2f s of the %.2f s its playlist gives it", span,
                      listed);
        return undemuxable(text);
    }
    return nullptr;
}

fnd::ErrorPtr checkDemuxes(std::string_view bytes, const DemuxExpectation& expected) {
    MemoryReader reader{bytes, 0};
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIOBufferSize));
    AVIOContext* io = buffer ? avio_alloc_context(buffer, kIOBufferSize, 0, &reader, &MemoryReader::read,
                                                  nullptr, &MemoryReader::seek)
                             : nullptr;
    AVFormatContext* format = io ? avformat_alloc_context() : nullptr;
    AVPacket* packet = format ? av_packet_alloc() : nullptr;
    struct Closer {
        std::uint8_t*& buffer;
        AVIOContext*& io;
        AVFormatContext*& format;
        AVPacket*& packet;
        ~Closer() {
            av_packet_free(&packet);
            if (format) avformat_close_input(&format);
            if (io) {
                av_freep(&io->buffer);
                avio_context_free(&io);
            } else {
                av_free(buffer);
            }
        }
    } closer{buffer, io, format, packet};
    if (!packet) return undemuxable("out of memory");
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // avformat_open_input frees the context on failure (and says so by leaving it null).
    if (int rc = avformat_open_input(&format, nullptr, av_find_input_format("mpegts"), nullptr); rc < 0)
        return undemuxable("not a transport stream (" + avErrorText(rc) + ")");
    SegmentContents contents;
    for (;;) {
        const int rc = av_read_frame(format, packet);
        if (rc == AVERROR_EOF) break;
        if (rc < 0) return undemuxable("unreadable (" + avErrorText(rc) + ")");
        const bool corrupt = packet->flags & AV_PKT_FLAG_CORRUPT;
        if (!corrupt) {
            const AVStream& stream = *format->streams[packet->stream_index];
            contents.add(stream, *packet);
            if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO) contents.sawVideo = true;
            if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) contents.sawAudio = true;
        }
        av_packet_unref(packet);
        if (corrupt) return undemuxable("damaged packets");
    }
    return contents.verdict(expected.listedDuration, expected.audioLane, expected.wantsVideo);
}

}  // namespace media::detail
