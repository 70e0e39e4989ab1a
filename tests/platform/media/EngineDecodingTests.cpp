// The engine's decoding worker on its own, without a player: waking its owner, refilling its window, what
// it does once a segment fails and after it is started again, and its timeline across the clock's wrap.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EncodedStreams.h"
#include "graphics/Image.h"
#include "media/AudioOutput.h"
#include "media/detail/Engine.h"

namespace {

// An engine of its own, with the default sound output unless given one, whose wakes a test waits on.
struct WakingEngine {
    explicit WakingEngine(std::unique_ptr<media::AudioOutput> output = nullptr)
        : engine{[this] {  // capture: the engine, and with it its worker, is a member
                     std::lock_guard lock(mutex);
                     ++wakes;
                     woken.notify_all();
                 },
                 std::move(output)} {}
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    media::detail::Engine engine;
    // Waits, woken by the engine, until `done` holds (20 s at most).
    template <class Done>
    bool waitUntil(Done done) {
        std::unique_lock lock(mutex);
        return woken.wait_for(lock, std::chrono::seconds(20), done);
    }
    int wakeCount() {
        std::lock_guard lock(mutex);
        return wakes;
    }
};

// An owner asking to be woken once decoded media reaches a time is woken when it gets there, and at
// once when it already is: not by the picture after it, nor never when the window is full.
TEST(EngineTest, AnOwnerWaitingForDecodedMediaIsWokenOnceItIsThere) {
    WakingEngine owner;
    auto& engine = owner.engine;
    const mtest::VideoSpec spec;
    // Two seconds at 10 fps: more than the window holds.
    engine.push(media::detail::Lane::Main,
                {"seg0.ts", 0.0, 2.0, true, true, 0.0,
                 std::make_shared<const std::string>(mtest::encodeVideoSegment(spec, 0, 2 * spec.fps))});
    engine.wakeWhenDecodedTo(0.5);
    ASSERT_TRUE(owner.waitUntil([&] { return engine.decodedEnd() >= 0.5; }));
    // The full window, asked for beyond it: the owner hears once the worker can go no further.
    engine.wakeWhenDecodedTo(1.9);
    ASSERT_TRUE(owner.waitUntil([&] { return engine.isSaturated(); }));
    const double end = engine.decodedEnd();
    EXPECT_NEAR(end, double(media::detail::Engine::kMaxQueuedFrames) / spec.fps, 1e-6);
    const int before = owner.wakeCount();
    engine.wakeWhenDecodedTo(end - 0.3);
    EXPECT_EQ(owner.wakeCount(), before + 1);
    EXPECT_DOUBLE_EQ(engine.decodedEnd(), end);
}

// The decoder rests once its window is full, and the presentation taking it down to the refill mark
// sets it going again without anyone asking: it fills the window to the top in one go.
TEST(EngineTest, TheWindowPresentedDownToItsRefillMarkIsFilledAgain) {
    WakingEngine owner;
    auto& engine = owner.engine;
    const mtest::VideoSpec spec;  // 10 fps
    engine.push(media::detail::Lane::Main,
                {"seg0.ts", 0.0, 3.0, true, true, 0.0,
                 std::make_shared<const std::string>(mtest::encodeVideoSegment(spec, 0, 3 * spec.fps))});
    engine.wakeWhenDecodedTo(2.9);
    ASSERT_TRUE(owner.waitUntil([&] { return engine.isSaturated(); }));
    constexpr int kWindow = media::detail::Engine::kMaxQueuedFrames;
    ASSERT_NEAR(engine.decodedEnd(), double(kWindow) / spec.fps, 1e-6);
    // Presented to the refill mark: what follows the current picture is that many frames.
    const int current = kWindow - media::detail::Engine::kRefillFrames - 1;
    engine.present(double(current) / spec.fps, true, 1.0);
    // Nothing tells the owner when the window is full again: polled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!engine.isSaturated() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(engine.isSaturated());
    EXPECT_NEAR(engine.decodedEnd(), double(current + 1 + kWindow) / spec.fps, 1e-6);
}

// Once a segment fails, nothing more is decoded until it is replaced: the segments queued behind it
// wait and the worker rests, even while the owner waits for decoded media further on; let go of (the
// item failed), they are gone.
TEST(EngineTest, AFailedSegmentHoldsWhatIsQueuedBehindItUntilLetGo) {
    WakingEngine owner;
    auto& engine = owner.engine;
    engine.wakeWhenDecodedTo(20);
    // Short segments: the first fits in the decoding window, so the second is reached unpresented.
    const mtest::VideoSpec spec;
    std::vector<std::string> segments;
    for (int i = 0; i < 4; ++i)
        segments.push_back(i == 1 ? mtest::noiseSegment()
                                  : mtest::encodeVideoSegment(spec, i * spec.fps, spec.fps));
    for (int i = 0; i < 4; ++i) {
        auto bytes = std::move(segments[std::size_t(i)]);
        engine.push(media::detail::Lane::Main,
                    {"seg" + std::to_string(i) + ".ts", double(i), 1.0, i == 0, i == 3, i == 0 ? 0.0 : -1.0,
                     std::make_shared<const std::string>(std::move(bytes))});
    }
    ASSERT_TRUE(owner.waitUntil([&] { return engine.error().has_value(); }));
    EXPECT_EQ(engine.error()->segment, "seg1.ts");
    EXPECT_FALSE(engine.hasDecodedEverything());
    EXPECT_TRUE(engine.isSaturated());
    EXPECT_NEAR(engine.decodedEnd(), 1.0, 1e-6) << "nothing after the failed segment";
    engine.dropQueued();
    EXPECT_FALSE(engine.error());
    EXPECT_TRUE(engine.hasDecodedEverything());
    EXPECT_TRUE(engine.isSaturated());
}

// A failure says where the segment is. Started again after it, the engine keeps the picture shown, the
// pictures decoded before the damage and the segments queued behind it, and waits for the segment that
// takes the failed one's place; that one (here another variant's, of another size) is decoded from where
// the decoded pictures end, those before decoded but not queued again, and what was queued follows it
// with its decoder opened anew: every picture once, in order.
TEST(EngineTest, StartedAgainAfterAFailureTheReplacementGoesOnFromWhereDecodingStopped) {
    const mtest::VideoSpec spec;  // 10 fps, 160x90
    mtest::VideoSpec other = spec;
    other.width = 320;
    other.height = 180;
    // Encoded before the engine quiets the media libraries' log.
    std::vector<std::string> bytes{mtest::encodeVideoSegment(spec, 0, spec.fps),
                                   mtest::picturesUndecodable(mtest::encodeVideoSegment(spec, 10, spec.fps)),
                                   mtest::encodeVideoSegment(spec, 20, spec.fps),
                                   mtest::encodeVideoSegment(other, 10, other.fps)};
    auto segment = [&bytes](const std::string& name, double start, std::size_t which) {
        return media::detail::EngineSegment{name,
                                            start,
                                            1.0,
                                            start == 0,
                                            start == 2.0,
                                            start == 0 ? 0.0 : -1.0,
                                            std::make_shared<const std::string>(std::move(bytes[which]))};
    };
    WakingEngine owner;
    auto& engine = owner.engine;
    engine.push(media::detail::Lane::Main, segment("seg0.ts", 0.0, 0));
    engine.push(media::detail::Lane::Main, segment("seg1.ts", 1.0, 1));
    engine.push(media::detail::Lane::Main, segment("seg2.ts", 2.0, 2));
    engine.wakeWhenDecodedTo(1.5);
    ASSERT_TRUE(owner.waitUntil([&] { return engine.error().has_value(); }));
    EXPECT_EQ(engine.error()->segment, "seg1.ts");
    EXPECT_EQ(engine.error()->lane, media::detail::Lane::Main);
    EXPECT_DOUBLE_EQ(engine.error()->startTime, 1.0);
    EXPECT_DOUBLE_EQ(engine.error()->duration, 1.0);
    const double decoded = engine.decodedEnd();
    ASSERT_GT(decoded, 1.0) << "the pictures before the damage decoded";
    ASSERT_LT(decoded, 2.0);
    engine.present(0.55, true, 1.0);
    ASSERT_DOUBLE_EQ(engine.currentFrameTime(), 0.5);

    EXPECT_DOUBLE_EQ(engine.restartAfterFailure(), decoded);
    EXPECT_FALSE(engine.error());
    EXPECT_DOUBLE_EQ(engine.currentFrameTime(), 0.5) << "the picture shown stays";
    EXPECT_DOUBLE_EQ(engine.nextFrameTime(), 0.6) << "what decoded stays";
    EXPECT_FALSE(engine.hasDecodedEverything());
    EXPECT_TRUE(engine.isSaturated()) << "nothing is decoded until the replacement comes";
    auto replacement = segment("other/seg1.ts", 1.0, 3);
    replacement.newVariant = true;
    engine.replaceFailed(media::detail::Lane::Main, std::move(replacement));
    for (int frame = 6; frame < 30; ++frame) {
        const double at = frame / 10.0 + 0.05;
        engine.wakeWhenDecodedTo(at);
        ASSERT_TRUE(owner.waitUntil([&] { return engine.decodedEnd() >= at || engine.error(); }));
        ASSERT_FALSE(engine.error()) << engine.error()->error->localizedDescription();
        engine.present(at, true, 1.0);
        ASSERT_NEAR(engine.currentFrameTime(), frame / 10.0, 1e-6);
        const auto picture = engine.currentPicture();
        ASSERT_TRUE(picture);
        EXPECT_EQ(mtest::readFrameNumber(*picture), frame);
        const bool fromOther = frame / 10.0 >= decoded - 1e-6 && frame < 20;
        EXPECT_EQ(picture->pixelWidth(), fromOther ? 320 : 160) << frame;
    }
}

// Started again after a failure, the segments queued behind the failed one may be let go while the lane
// waits for its copy: the copy (another variant's) and what is pushed after it follow what decoded, and
// nothing of what was queued is shown.
TEST(EngineTest, WhatIsQueuedBehindAFailedSegmentMayBeLetGoForAnotherSourcesSegments) {
    const mtest::VideoSpec spec;  // 10 fps, 160x90
    mtest::VideoSpec other = spec;
    other.width = 320;
    other.height = 180;
    std::vector<std::string> bytes{mtest::encodeVideoSegment(spec, 0, spec.fps),
                                   mtest::picturesUndecodable(mtest::encodeVideoSegment(spec, 10, spec.fps)),
                                   mtest::encodeVideoSegment(spec, 20, spec.fps),
                                   mtest::encodeVideoSegment(other, 10, other.fps),
                                   mtest::encodeVideoSegment(other, 20, other.fps)};
    auto segment = [&bytes](double start, std::size_t which) {
        return media::detail::EngineSegment{"seg" + std::to_string(which) + ".ts",
                                            start,
                                            1.0,
                                            start == 0,
                                            start == 2.0,
                                            start == 0 ? 0.0 : -1.0,
                                            std::make_shared<const std::string>(std::move(bytes[which]))};
    };
    WakingEngine owner;
    auto& engine = owner.engine;
    for (std::size_t i = 0; i < 3; ++i) engine.push(media::detail::Lane::Main, segment(double(i), i));
    engine.wakeWhenDecodedTo(1.5);
    ASSERT_TRUE(owner.waitUntil([&] { return engine.error().has_value(); }));
    const double decoded = engine.restartAfterFailure();
    ASSERT_GT(decoded, 1.0);
    engine.dropQueuedBehindFailure(media::detail::Lane::Main);
    auto copy = segment(1.0, 3);
    copy.newVariant = true;
    engine.replaceFailed(media::detail::Lane::Main, std::move(copy));
    engine.push(media::detail::Lane::Main, segment(2.0, 4));
    for (int frame = 0; frame < 30; ++frame) {
        const double at = frame / 10.0 + 0.05;
        engine.wakeWhenDecodedTo(at);
        ASSERT_TRUE(owner.waitUntil([&] { return engine.decodedEnd() >= at || engine.error(); }));
        ASSERT_FALSE(engine.error()) << engine.error()->error->localizedDescription();
        engine.present(at, true, 1.0);
        const auto picture = engine.currentPicture();
        ASSERT_TRUE(picture);
        EXPECT_EQ(mtest::readFrameNumber(*picture), frame);
        EXPECT_EQ(picture->pixelWidth(), frame / 10.0 >= decoded - 1e-6 ? 320 : 160) << frame;
    }
}

// A failure of the sound's own lane goes when that lane is flushed (another rendition chosen, or the same
// one loaded again): its segment went with it, and the worker, which rests while a failure waits, decodes
// the new rendition's sound and the pictures again. A failure of the pictures' lane stays.
TEST(EngineTest, FlushingTheSoundsLaneLetsGoOfItsFailureOnly) {
    using media::detail::Lane;
    const mtest::VideoSpec spec;
    const std::string pictures = mtest::encodeVideoSegment(spec, 0, spec.fps);
    const std::string sound = mtest::encodeAudioSegment(0, 1, 440);
    auto segment = [](const std::string& name, const std::string& bytes) {
        return media::detail::EngineSegment{
            name, 0.0, 1.0, true, true, 0.0, std::make_shared<const std::string>(bytes)};
    };
    {
        WakingEngine owner;
        auto& engine = owner.engine;
        engine.setSeparateAudio(true);
        engine.push(Lane::Audio, segment("sv/seg0.ts", mtest::soundUndecodable(sound)));
        ASSERT_TRUE(owner.waitUntil([&] { return engine.error().has_value(); }));
        ASSERT_EQ(engine.error()->lane, Lane::Audio);
        engine.flushLane(Lane::Audio);
        EXPECT_FALSE(engine.error());
        engine.push(Lane::Main, segment("v/seg0.ts", pictures));
        engine.push(Lane::Audio, segment("en/seg0.ts", sound));
        engine.wakeWhenDecodedTo(0.5);
        ASSERT_TRUE(owner.waitUntil([&] { return engine.decodedEnd() >= 0.5 || engine.error(); }));
        EXPECT_FALSE(engine.error());
    }
    WakingEngine owner;
    auto& engine = owner.engine;
    engine.setSeparateAudio(true);
    engine.push(Lane::Main, segment("v/seg0.ts", mtest::picturesUndecodable(pictures)));
    ASSERT_TRUE(owner.waitUntil([&] { return engine.error().has_value(); }));
    engine.flushLane(Lane::Audio);
    ASSERT_TRUE(engine.error());
    EXPECT_EQ(engine.error()->segment, "v/seg0.ts");
}

// Each segment is demuxed on its own, and the demuxer corrects a wrap of the 33-bit clock within a
// segment in the direction the segment's first timestamp suggests (the wrap's side for one that starts
// in the last minute before it). The engine keeps every segment of a lane on one timeline: played
// through, each picture is the next frame at its time and the sound keeps up with it, whether the
// stream starts 90 s or 30 s before the wrap or the wrap falls inside a segment, short or long (there
// the sound comes as a rendition of its own).
TEST(EngineTest, TimeRunsOnAcrossTheClocksWrapBetweenSegments) {
    struct Case {
        const char* name;
        double beforeWrap;  // seconds of the stream before its clock wraps
        int segmentSeconds;
        int segments;
        int fps;
        bool separateAudio;
    };
    const std::vector<Case> cases{
        {"starting 90 s before the wrap", 90, 6, 16, 5, false},
        // Continuous even without the unwrap (each segment starts either in the last minute before the
        // wrap or after it, and the demuxer's own correction agrees throughout): it stays as a guard that
        // the unwrap adds no turn where none is due.
        {"starting 30 s before the wrap", 30, 6, 6, 5, false},
        {"the wrap 3 s into a segment", 63, 6, 11, 5, false},
        {"the wrap in a segment that starts over a minute before it", 65, 70, 2, 2, true},
    };
    constexpr double kToneHz = 440;
    auto play = [&](const Case& c) {
        auto output = std::make_unique<media::NullAudioOutput>();
        const media::NullAudioOutput& sound = *output;
        WakingEngine owner(std::move(output));
        auto& engine = owner.engine;
        engine.setSeparateAudio(c.separateAudio);
        mtest::VideoSpec spec;
        spec.fps = c.fps;
        spec.clockTicks =
            media::detail::kTimestampWrap - std::llround(c.beforeWrap * media::detail::kTimestampClock);
        const int frames = c.segmentSeconds * c.fps;
        for (int i = 0; i < c.segments; ++i) {
            const double start = double(i * c.segmentSeconds);
            auto segment = [&](std::string bytes) {
                return media::detail::EngineSegment{"seg" + std::to_string(i) + ".ts",
                                                    start,
                                                    double(c.segmentSeconds),
                                                    i == 0,
                                                    i == c.segments - 1,
                                                    i == 0 ? 0.0 : -1.0,
                                                    std::make_shared<const std::string>(std::move(bytes))};
            };
            engine.push(
                media::detail::Lane::Main,
                segment(mtest::encodeVideoSegment(spec, i * frames, frames, c.separateAudio ? 0 : kToneHz)));
            if (c.separateAudio)
                engine.push(
                    media::detail::Lane::Audio,
                    segment(mtest::encodeAudioSegment(start, c.segmentSeconds, kToneHz, spec.clockTicks)));
        }
        const int sampleRate = media::AudioFormat{}.sampleRate;
        double previous = -1;
        for (int n = 0; n < c.segments * frames; ++n) {
            // Frame n, a little into it: the sound's priming puts the stream's first picture 21 ms in.
            const double at = double(n) / c.fps;
            const double position = at + 0.05;
            engine.wakeWhenDecodedTo(position + 0.05);
            ASSERT_TRUE(owner.waitUntil(
                [&] { return engine.decodedEnd() >= position + 0.05 || engine.isSaturated(); }));
            const auto shown = engine.present(position, true, 1.0);
            ASSERT_FALSE(engine.error()) << engine.error()->error->localizedDescription();
            ASSERT_TRUE(shown.frameChanged) << "no picture at " << at;
            EXPECT_EQ(shown.dropped, 0) << at;
            const double time = engine.currentFrameTime();
            ASSERT_GT(time, previous) << "the picture after " << previous << " at " << at;
            ASSERT_GE(time, at - 1e-6);
            ASSERT_LE(time, position);
            previous = time;
            ASSERT_EQ(mtest::readFrameNumber(*engine.currentPicture()), n) << at;
            // The sound up to the position is written (and a short lead past it): none skipped as
            // belonging to the past, none held back for a time that never comes.
            const double written = double(sound.framesWritten()) / sampleRate;
            ASSERT_GE(written, position - 0.05) << "the sound fell behind at " << at;
            ASSERT_LE(written, position + media::detail::Engine::kAudioLeadSeconds + 0.05) << at;
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        play(c);
    }
}

}  // namespace
