#include "media/detail/Engine.h"

#include <cmath>

#include "foundation/Numbers.h"
#include "media/detail/EngineState.h"

namespace media::detail {

namespace {

void quietLibraries() {
    static std::once_flag once;
    // Damaged input is reported through the item's error, not on stderr.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

}  // namespace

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
        // Its failed segment went with it: left, the owner would take the failure for one of the new
        // rendition's and push a copy of it beside the segments it fetches anew.
        if (impl_->error && impl_->error->lane == Lane::Audio) impl_->error.reset();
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
