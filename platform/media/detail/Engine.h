#pragma once
// The decoding engine of one player item: clear segments in, pictures and sound out. Segments are
// pushed per lane (the variant's, and the selected audio rendition's when it has its own), demuxed
// from memory and decoded in order on the engine's own worker thread, a bounded window ahead of the
// position. The main thread presents: present() makes the frame covering the position current
// (counting the frames it passed over unseen as dropped) and hands sound up to a short lead to the
// audio output. Internal to the media module; FFmpeg stays in the engine's own files (EngineState.h,
// Engine.cpp, EngineDecoding.cpp).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "graphics/Image.h"
#include "graphics/PixelOps.h"
#include "media/AudioOutput.h"

namespace media::detail {

enum class Lane { Main = 0, Audio = 1 };

struct EngineSegment {
    std::string name;  // its URI: errors name it
    double startTime = 0;
    double duration = 0;
    bool discontinuity = false;  // a new timestamp origin
    bool last = false;           // the stream ends after it: the decoders are drained
    double resumeAt = -1;        // >= 0: what ends before this time is decoded but never queued (a seek)
    std::shared_ptr<const std::string> bytes;
    // The first segment of another variant: its stream may have another picture size and other
    // parameters, so the decoders are drained and opened anew for it.
    bool newVariant = false;
};

struct StreamInfo {
    bool hasVideo = false;
    int width = 0, height = 0;
    std::string videoCodec;
    double frameRate = 0;
    bool hasAudio = false;
    int sampleRate = 0, channels = 0;
    std::string audioCodec;
    double videoDataRate = 0;  // bits per second of the packets decoded so far
    double audioDataRate = 0;
};

// Where the main lane's timestamps meet the item's time: the media stamped `pts` (90 kHz, on MPEG-2's
// 33-bit clock) plays at `time`. One is taken at the start, after each flush and at each discontinuity.
struct TimestampOrigin {
    double time = 0;
    std::int64_t pts = 0;
};

// 90 kHz timestamps on 33 bits: they wrap about every 26.5 hours.
inline constexpr double kTimestampClock = 90000;
inline constexpr std::int64_t kTimestampWrap = std::int64_t(1) << 33;

// The failure of a segment that does not decode: the item's error (naming the segment), the segment's
// URI for the error log, and where it is (its lane and its span on the item's time).
struct EngineError {
    std::string segment;
    fnd::ErrorPtr error;
    Lane lane = Lane::Main;
    double startTime = 0;
    double duration = 0;
};

class Engine {
  public:
    // Decoded pictures ahead of the position: enough to cover the lead playback needs to (re)start
    // (at 25 fps), no more. Every picture held is a cold buffer the decoder writes next time round.
    static constexpr int kMaxQueuedFrames = 16;
    // Once full, the window is refilled when it is down to this many, in one go: the decoder works in
    // bursts with its state hot instead of waking for every picture presented.
    static constexpr int kRefillFrames = kMaxQueuedFrames / 2;
    static constexpr double kAudioLeadSeconds = 0.25;

    // `wake` runs on the worker when decoded media became available after the queue had run dry (or, while
    // the owner waits for a time the window reaches, once it is there), when a segment finished, or on an
    // error: the owner re-evaluates on its main thread.
    Engine(std::function<void()> wake, std::unique_ptr<AudioOutput> output);
    ~Engine();  // stops the worker and frees every frame and context
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Any thread.
    void push(Lane lane, EngineSegment segment);
    // Whether the audio comes from the audio lane (a rendition of its own) rather than the main one.
    // While it does, decoded media ends where the earlier of video and that audio ends, until the
    // audio lane has decoded its stream's last segment: playback waits for the sound.
    void setSeparateAudio(bool separate);
    // Drops every queued segment, decoded frame and sample and a segment's failure (a seek; a new audio
    // rendition for the audio lane only, with its own failure but not the main lane's); later pushes start
    // a new timestamp origin.
    void flush();
    void flushLane(Lane lane);
    // After a segment failed (error()): forgets the failure and the failed segment and keeps the rest,
    // the pictures and sound decoded before it and the segments queued behind it on either lane. Its
    // lane decodes nothing more until replaceFailed() hands the segment that takes its place, which is
    // decoded from where the lane's decoded media ends, before what was queued. Returns that time (of the
    // pictures, or of the sound for a lane of sound alone); -1 when the lane had decoded nothing.
    double restartAfterFailure();
    // The span's segment again (from the same source, or another one: `newVariant`, and then the segment
    // queued behind it opens its decoders anew as well). Nothing when the lane no longer waits for one
    // (flushed meanwhile).
    void replaceFailed(Lane lane, EngineSegment segment);
    // While the lane waits for that segment: what is queued behind the failed one goes too (it is to come
    // from another source, pushed after the replacement).
    void dropQueuedBehindFailure(Lane lane);
    // The item failed for good: every queued segment and decoded frame not yet presented goes (and the
    // failure with them); the picture shown stays.
    void dropQueued();
    std::optional<EngineError> error() const;
    StreamInfo info() const;

    // Main thread.
    struct Presentation {
        bool frameChanged = false;
        long dropped = 0;           // frames passed over unseen by this call
        double nextFrameTime = -1;  // as nextFrameTime(), after this call
        // As info() with the current frame's size, when the frame changed or frames were dropped.
        std::optional<StreamInfo> info;
    };
    Presentation present(double position, bool playing, double rate);
    // Wakes the owner once decoded media reaches `time` (or nothing more can be decoded): playback
    // waiting for the decoder to catch up. Already there, the owner is woken at once.
    void wakeWhenDecodedTo(double time);
    // error(), decodedEnd(), hasDecodedEverything() and isSaturated() read together, under one lock:
    // what the owner looks at every frame.
    struct Progress {
        std::optional<EngineError> error;
        double decodedEnd = -1;
        bool decodedAll = false;
        bool saturated = false;
    };
    Progress progress() const;
    // Where decoded video (or, without video, audio) ends, and with a separate audio rendition no later
    // than its decoded sound; -1 when nothing is decoded.
    double decodedEnd() const;
    // Nothing more will be decoded until more segments are pushed (or the window is full).
    bool isSaturated() const;
    // Every segment pushed to the main lane is decoded.
    bool hasDecodedEverything() const;
    // The origins taken since `seen` of them were (a count of all so far, which it is set to); no more
    // than the last few.
    std::vector<TimestampOrigin> timestampOriginsSince(std::uint64_t& seen) const;
    // The time of the next frame after the current one; -1 when none is decoded.
    double nextFrameTime() const;
    // The current frame as an image of the graphics layer (converted once per frame and size); nothing
    // before the first frame. At `width` x `height` pixels when given (scaled while it is converted, for a
    // drawing that shows it at that size), else at its own size.
    gfx::ImagePtr currentPicture(int width = 0, int height = 0);
    // The current frame converted straight into `target` at its size, the first time it is drawn (a
    // frame drawn again is copied from its picture: converting costs more): false when not written.
    bool drawCurrentPicture(const gfx::PixelBuffer& target);
    double currentFrameTime() const;
    long framesPresented() const;
    AudioOutput& output() { return *output_; }

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<AudioOutput> output_;
};

}  // namespace media::detail
