#pragma once
// A clear segment's transport stream read from memory, as the engine reads it to decode
// (EngineDecoding.cpp) and as a segment is read through when it arrives (Demux.cpp): the reader of the
// custom I/O context and what the packets held. Internal to the media module; with the engine's own
// state (EngineState.h), the headers beside them that show FFmpeg's.

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/Error.h"

namespace media::detail {

inline constexpr int kIOBufferSize = 32 * 1024;

inline std::string avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A reader over one segment's bytes, for the custom I/O context; whoever reads keeps the bytes alive.
struct MemoryReader {
    std::string_view bytes;
    std::size_t pos = 0;

    static int read(void* opaque, std::uint8_t* buf, int size) {
        auto* r = static_cast<MemoryReader*>(opaque);
        const std::size_t left = r->bytes.size() - r->pos;
        if (left == 0) return AVERROR_EOF;
        const std::size_t n = std::min(left, std::size_t(size));
        std::memcpy(buf, r->bytes.data() + r->pos, n);
        r->pos += n;
        return int(n);
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* r = static_cast<MemoryReader*>(opaque);
        const auto size = std::int64_t(r->bytes.size());
        if (whence == AVSEEK_SIZE) return size;
        std::int64_t target;
        switch (whence & ~AVSEEK_FORCE) {
            case SEEK_SET:
                target = offset;
                break;
            case SEEK_CUR:
                target = std::int64_t(r->pos) + offset;
                break;
            case SEEK_END:
                target = size + offset;
                break;
            default:
                return -1;
        }
        if (target < 0 || target > size) return -1;
        r->pos = std::size_t(target);
        return target;
    }
};

// What a segment's packets held: pictures, sound, and the span of their timestamps (in the stream's
// seconds).
struct SegmentContents {
    bool sawVideo = false, sawAudio = false;
    double spanStart = 0, spanEnd = -1;

    void add(const AVStream& stream, const AVPacket& pkt) {
        const AVMediaType type = stream.codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) return;
        const std::int64_t ts = pkt.pts != AV_NOPTS_VALUE ? pkt.pts : pkt.dts;
        if (ts == AV_NOPTS_VALUE) return;
        const double tb = av_q2d(stream.time_base);
        double length = pkt.duration > 0 ? double(pkt.duration) * tb : 0.0;
        if (length <= 0 && type == AVMEDIA_TYPE_VIDEO) {
            const AVRational rate = stream.avg_frame_rate.num ? stream.avg_frame_rate : stream.r_frame_rate;
            if (rate.num > 0 && rate.den > 0) length = av_q2d(av_inv_q(rate));
        }
        const double start = double(ts) * tb;
        const bool first = spanEnd < spanStart;
        spanStart = first ? start : std::min(spanStart, start);
        spanEnd = first ? start + length : std::max(spanEnd, start + length);
    }

    // Why the whole segment is no media of its lane (a sound rendition's, or a variant's that has had
    // pictures when `wantsVideo`), as undemuxable() says it; empty when it is.
    fnd::ErrorPtr verdict(double listedDuration, bool audioLane, bool wantsVideo) const;
};

}  // namespace media::detail
