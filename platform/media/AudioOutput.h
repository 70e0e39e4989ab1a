#pragma once
// Where decoded sound goes: the engine decodes the selected audio rendition, resamples it to one
// format and writes it here, in order, ahead of the position by a short lead. A sound device
// implements this; the default is a null output that consumes what it is given at the run loop
// clock's pace and keeps the most recent samples for inspection.
//
//   media::setAudioOutputFactory([] { return std::make_unique<MyDeviceOutput>(); });

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace media {

struct AudioFormat {
    int sampleRate = 48000;
    int channels = 2;
};  // interleaved float32 samples

class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    virtual void start(const AudioFormat& format) = 0;
    virtual void write(const float* samples,
                       std::size_t frames) = 0;  // may be called from the engine's worker
    virtual void setPaused(bool paused) = 0;
    virtual void setRate(double rate) = 0;
    virtual void flush() = 0;  // seek, tear-down
    virtual double bufferedSeconds() const = 0;
};

// Process-wide; default: null output.
void setAudioOutputFactory(std::function<std::unique_ptr<AudioOutput>()> factory);
std::unique_ptr<AudioOutput> makeAudioOutput();

// Consumes at the current clock's pace (fnd::currentClock) while started, not paused, at its rate,
// and keeps the last kKeptSeconds of what was written. Safe from any thread.
class NullAudioOutput : public AudioOutput {
  public:
    static constexpr double kKeptSeconds = 10.0;

    void start(const AudioFormat& format) override;
    void write(const float* samples, std::size_t frames) override;
    void setPaused(bool paused) override;
    void setRate(double rate) override;
    void flush() override;
    double bufferedSeconds() const override;

    AudioFormat format() const;
    // The newest samples written (interleaved, at most kKeptSeconds), and every frame ever written.
    std::vector<float> recentSamples() const;
    std::size_t framesWritten() const;
    std::size_t flushCount() const;

  private:
    void consumeLocked() const;

    mutable std::mutex mutex_;
    AudioFormat format_;
    bool started_ = false;
    bool paused_ = false;
    double rate_ = 1.0;
    std::vector<float> kept_;
    std::size_t keptEnd_ = 0, keptCount_ = 0;
    std::size_t written_ = 0;
    std::size_t flushes_ = 0;
    mutable double buffered_ = 0;   // seconds written and not yet consumed
    mutable double lastClock_ = 0;  // when consumption was last counted
};

}  // namespace media
