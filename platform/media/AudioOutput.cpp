/*
 * Holds the process-wide maker of sound outputs and a silent output that only pretends to play.
 * Written audio raises a count of buffered seconds, which drains by the clock, and also lands in a
 * ring of recent samples. No thread does the draining: it is worked out when a call needs it, so
 * pausing, changing the rate or flushing first settles the time passed under the old state.
 */
#include "media/AudioOutput.h"

#include <algorithm>

#include "foundation/Clock.h"

namespace media {

namespace {

std::mutex& factoryMutex() {
    static std::mutex m;
    return m;
}

std::function<std::unique_ptr<AudioOutput>()>& factorySlot() {
    static std::function<std::unique_ptr<AudioOutput>()> f;
    return f;
}

}  // namespace

void setAudioOutputFactory(std::function<std::unique_ptr<AudioOutput>()> factory) {
    std::lock_guard lock(factoryMutex());
    factorySlot() = std::move(factory);
}

std::unique_ptr<AudioOutput> makeAudioOutput() {
    std::function<std::unique_ptr<AudioOutput>()> factory;
    {
        // The factory is copied here and run after the lock is released, so it may itself call
        // setAudioOutputFactory without a deadlock.
        std::lock_guard lock(factoryMutex());
        factory = factorySlot();
    }
    std::unique_ptr<AudioOutput> out = factory ? factory() : nullptr;
    if (!out) out = std::make_unique<NullAudioOutput>();
    return out;
}

void NullAudioOutput::consumeLocked() const {
    const double now = fnd::currentClock().now();
    // At rate 2, half a second of clock takes 1.0 off the buffer. A clock that steps back counts
    // as no time passed.
    if (started_ && !paused_) buffered_ = std::max(0.0, buffered_ - std::max(0.0, now - lastClock_) * rate_);
    // Moves on while paused too; otherwise the whole pause would be drained on resuming.
    lastClock_ = now;
}

void NullAudioOutput::start(const AudioFormat& format) {
    std::lock_guard lock(mutex_);
    consumeLocked();
    format_ = format;
    started_ = true;
    kept_.clear();
    keptEnd_ = keptCount_ = 0;
}

void NullAudioOutput::write(const float* samples, std::size_t frames) {
    std::lock_guard lock(mutex_);
    consumeLocked();
    const std::size_t channels = std::size_t(std::max(format_.channels, 1));
    // Sized on the first write after start, when the format is known: 48000 Hz stereo gives 10 *
    // 48000 * 2 = 960000 floats.
    if (kept_.empty())
        kept_.assign(std::size_t(kKeptSeconds * std::max(format_.sampleRate, 1)) * channels, 0.0f);
    const std::size_t cap = kept_.size();
    std::size_t count = frames * channels;
    if (count > cap) {
        samples += count - cap;
        count = cap;
    }
    // A ring: keptEnd_ is where the next sample goes.
    const std::size_t first = std::min(count, cap - keptEnd_);
    // With cap 10, keptEnd_ 8 and count 5, two samples fill the end, three go to the front and
    // keptEnd_ becomes 3.
    std::copy_n(samples, first, kept_.begin() + std::ptrdiff_t(keptEnd_));
    std::copy_n(samples + first, count - first, kept_.begin());
    keptEnd_ = (keptEnd_ + count) % cap;
    keptCount_ = std::min(cap, keptCount_ + count);
    written_ += frames;
    buffered_ += double(frames) / std::max(format_.sampleRate, 1);
}

void NullAudioOutput::setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    consumeLocked();
    paused_ = paused;
}

void NullAudioOutput::setRate(double rate) {
    std::lock_guard lock(mutex_);
    consumeLocked();
    rate_ = std::max(0.0, rate);
}

void NullAudioOutput::flush() {
    std::lock_guard lock(mutex_);
    consumeLocked();
    buffered_ = 0;
    ++flushes_;
}

double NullAudioOutput::bufferedSeconds() const {
    std::lock_guard lock(mutex_);
    consumeLocked();
    return buffered_;
}

AudioFormat NullAudioOutput::format() const {
    std::lock_guard lock(mutex_);
    return format_;
}

std::vector<float> NullAudioOutput::recentSamples() const {
    std::lock_guard lock(mutex_);
    std::vector<float> out;
    out.reserve(keptCount_);
    // Reads oldest first. Adding cap keeps the unsigned subtraction from wrapping: cap 10,
    // keptEnd_ 3 and keptCount_ 4 start at index 9. Before the first write cap is 0, but the loop
    // does not run.
    const std::size_t cap = kept_.size();
    for (std::size_t i = 0; i < keptCount_; ++i)
        out.push_back(kept_[(keptEnd_ + cap - keptCount_ + i) % cap]);
    return out;
}

std::size_t NullAudioOutput::framesWritten() const {
    std::lock_guard lock(mutex_);
    return written_;
}

std::size_t NullAudioOutput::flushCount() const {
    std::lock_guard lock(mutex_);
    return flushes_;
}

}  // namespace media
