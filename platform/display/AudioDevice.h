#pragma once
// The media engine's sound through SDL2's audio device: what the engine writes is queued to the
// device, which plays it at its own (real-time) pace. Pause holds the device, a flush (seek,
// tear-down) drops what is queued, and a rate other than 1 resamples what is written (the pitch
// follows, as on a tape). SDL2 stays in the .cpp.
//
//   display::AudioDevice::useForPlayback();    // new player items play through the device
//   display::AudioDevice::stopUsingForPlayback(); // the null output again
//
// Where no device opens (no sound server, SDL's "dummy" driver in tests), playback falls back to the
// media platform's null output.

#include <memory>
#include <string>

#include "media/AudioOutput.h"

namespace display {

class AudioDevice : public media::AudioOutput {
  public:
    // A device for the format given to start(); nothing (with `problem`) when SDL's audio cannot start.
    static std::unique_ptr<AudioDevice> create(std::string* problem);
    ~AudioDevice() override;

    void start(const media::AudioFormat& format) override;
    void write(const float* samples, std::size_t frames) override;
    void setPaused(bool paused) override;
    void setRate(double rate) override;
    void flush() override;
    double bufferedSeconds() const override;

    // Whether a device is open (start() succeeded).
    bool isOpen() const;
    // The name of SDL's audio driver in use.
    static std::string driverName();

    // The media platform's output factory: this device while the window runs, else the null output.
    static void useForPlayback();
    static void stopUsingForPlayback();

    struct Impl;

  private:
    explicit AudioDevice(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace display
