#include "media/detail/MediaLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "media/ContentKey.h"
#include "media/detail/SharedLibraries.h"

// The libraries of the FFmpeg the program was built against, by the major versions of its headers.
#define VANTOR_FF_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)

namespace media::detail {
namespace {

enum FFLibrary : std::size_t { kUtil, kSwresample, kSwscale, kCodec, kFormat };

std::vector<std::string> defaultNames() {
    // In dependency order.
    return {VANTOR_FF_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
            VANTOR_FF_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
            VANTOR_FF_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
            VANTOR_FF_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
            VANTOR_FF_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)};
}

// Every function of theirs the program calls: library, return type, name, parameters, arguments.
#define VANTOR_FF_FUNCTIONS(X)                                                                               \
    X(kUtil, int, av_channel_layout_compare, (const AVChannelLayout* a, const AVChannelLayout* b), (a, b))   \
    X(kUtil, int, av_channel_layout_copy, (AVChannelLayout * dst, const AVChannelLayout* src), (dst, src))   \
    X(kUtil, void, av_channel_layout_default, (AVChannelLayout * layout, int channels), (layout, channels))  \
    X(kUtil, void, av_channel_layout_uninit, (AVChannelLayout * layout), (layout))                           \
    X(kUtil, AVFrame*, av_frame_alloc, (void), ())                                                           \
    X(kUtil, void, av_frame_free, (AVFrame * *frame), (frame))                                               \
    X(kUtil, int, av_frame_ref, (AVFrame * dst, const AVFrame* src), (dst, src))                             \
    X(kUtil, void, av_frame_unref, (AVFrame * frame), (frame))                                               \
    X(kUtil, void, av_free, (void* ptr), (ptr))                                                              \
    X(kUtil, void, av_freep, (void* ptr), (ptr))                                                             \
    X(kUtil, void, av_log_set_level, (int level), (level))                                                   \
    X(kUtil, void*, av_malloc, (size_t size), (size))                                                        \
    X(kUtil, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))                  \
    X(kUtil, int, av_strerror, (int code, char* text, size_t size), (code, text, size))                      \
    X(kSwresample, int, swr_alloc_set_opts2,                                                                 \
      (SwrContext * *ps, AVChannelLayout * outLayout, AVSampleFormat outFormat, int outRate,                 \
       AVChannelLayout* inLayout, AVSampleFormat inFormat, int inRate, int logOffset, void* logContext),     \
      (ps, outLayout, outFormat, outRate, inLayout, inFormat, inRate, logOffset, logContext))                \
    X(kSwresample, int, swr_convert,                                                                         \
      (SwrContext * s, uint8_t * *out, int outCount, const uint8_t** in, int inCount),                       \
      (s, out, outCount, in, inCount))                                                                       \
    X(kSwresample, void, swr_free, (SwrContext * *s), (s))                                                   \
    X(kSwresample, int, swr_get_out_samples, (SwrContext * s, int inSamples), (s, inSamples))                \
    X(kSwresample, int, swr_init, (SwrContext * s), (s))                                                     \
    X(kSwscale, void, sws_freeContext, (SwsContext * context), (context))                                    \
    X(kSwscale, SwsContext*, sws_getCachedContext,                                                           \
      (SwsContext * context, int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH,                \
       AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter, const double* param), \
      (context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))           \
    X(kSwscale, int, sws_scale,                                                                              \
      (SwsContext * c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY, int srcSliceH, \
       uint8_t* const dst[], const int dstStride[]),                                                         \
      (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))                                        \
    X(kCodec, AVPacket*, av_packet_alloc, (void), ())                                                        \
    X(kCodec, void, av_packet_free, (AVPacket * *packet), (packet))                                          \
    X(kCodec, void, av_packet_unref, (AVPacket * packet), (packet))                                          \
    X(kCodec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))                      \
    X(kCodec, const AVCodec*, avcodec_find_decoder, (AVCodecID id), (id))                                    \
    X(kCodec, void, avcodec_flush_buffers, (AVCodecContext * context), (context))                            \
    X(kCodec, void, avcodec_free_context, (AVCodecContext * *context), (context))                            \
    X(kCodec, const char*, avcodec_get_name, (AVCodecID id), (id))                                           \
    X(kCodec, int, avcodec_open2, (AVCodecContext * context, const AVCodec* codec, AVDictionary** options),  \
      (context, codec, options))                                                                             \
    X(kCodec, int, avcodec_parameters_to_context, (AVCodecContext * context, const AVCodecParameters* par),  \
      (context, par))                                                                                        \
    X(kCodec, int, avcodec_receive_frame, (AVCodecContext * context, AVFrame * frame), (context, frame))     \
    X(kCodec, int, avcodec_send_packet, (AVCodecContext * context, const AVPacket* packet),                  \
      (context, packet))                                                                                     \
    X(kFormat, const AVInputFormat*, av_find_input_format, (const char* shortName), (shortName))             \
    X(kFormat, int, av_read_frame, (AVFormatContext * s, AVPacket * packet), (s, packet))                    \
    X(kFormat, AVFormatContext*, avformat_alloc_context, (void), ())                                         \
    X(kFormat, void, avformat_close_input, (AVFormatContext * *s), (s))                                      \
    X(kFormat, int, avformat_open_input,                                                                     \
      (AVFormatContext * *ps, const char* url, const AVInputFormat* format, AVDictionary** options),         \
      (ps, url, format, options))                                                                            \
    X(kFormat, AVIOContext*, avio_alloc_context,                                                             \
      (unsigned char* buffer, int bufferSize, int writeFlag, void* opaque,                                   \
       int (*readPacket)(void*, uint8_t*, int), int (*writePacket)(void*, uint8_t*, int),                    \
       int64_t (*seek)(void*, int64_t, int)),                                                                \
      (buffer, bufferSize, writeFlag, opaque, readPacket, writePacket, seek))                                \
    X(kFormat, void, avio_context_free, (AVIOContext * *s), (s))

struct Functions {
#define VANTOR_FF_POINTER(lib, ret, name, params, args) decltype(&::name) name = nullptr;
    VANTOR_FF_FUNCTIONS(VANTOR_FF_POINTER)
#undef VANTOR_FF_POINTER
};

struct Loaded {
    Functions functions;
    fnd::ErrorPtr error;
};

Loaded openFFmpeg(const std::vector<std::string>& names) {
    Loaded loaded;
    Functions& f = loaded.functions;
    const LibraryFunction table[] = {
#define VANTOR_FF_ENTRY(lib, ret, name, params, args) {lib, #name, reinterpret_cast<void**>(&f.name)},
        VANTOR_FF_FUNCTIONS(VANTOR_FF_ENTRY)
#undef VANTOR_FF_ENTRY
    };
    auto problem = openLibraries(names, table);
    if (!problem.empty()) {
        loaded.error = fnd::Error::make(kMediaErrorDomain, MediaError::NotPlayable,
                                        "The media libraries could not be loaded: " + problem);
    }
    return loaded;
}

std::atomic<bool> ready{false};

const Loaded& theLibraries() {
    static const Loaded loaded = [] {
        Loaded l = openFFmpeg(defaultNames());
        ready = !l.error;
        return l;
    }();
    return loaded;
}

std::mutex testingMutex;
std::optional<Loaded> forTesting;

// The engine asks loadMediaLibraries() before it calls anything: reaching here without them is a fault
// of ours, not of the system.
const Functions& functions() {
    const Loaded& loaded = theLibraries();
    if (loaded.error) {
        std::fprintf(stderr, "vantor: FFmpeg called without its libraries: %s\n",
                     loaded.error->localizedDescription().c_str());
        std::abort();
    }
    return loaded.functions;
}

}  // namespace

fnd::ErrorPtr loadMediaLibraries() {
    {
        std::lock_guard lock(testingMutex);
        if (forTesting) return forTesting->error;
    }
    return theLibraries().error;
}

bool mediaLibrariesReady() {
    std::lock_guard lock(testingMutex);
    return !forTesting && ready;
}

MediaLibrariesForTesting::MediaLibrariesForTesting(std::vector<std::string> names) {
    auto loaded = openFFmpeg(names);
    std::lock_guard lock(testingMutex);
    forTesting = std::move(loaded);
}

MediaLibrariesForTesting::~MediaLibrariesForTesting() {
    std::lock_guard lock(testingMutex);
    forTesting.reset();
}

}  // namespace media::detail

// The functions themselves, for the engine and anything else in the program that calls them.
#define VANTOR_FF_FORWARD(lib, ret, name, params, args) \
    extern "C" ret name params {                        \
        return media::detail::functions().name args;    \
    }
VANTOR_FF_FUNCTIONS(VANTOR_FF_FORWARD)
#undef VANTOR_FF_FORWARD
