/*
 * Plays the engine's samples by queueing them on an SDL audio device. create() loads SDL and
 * starts its audio subsystem, but a device opens only in start(); until then, or when opening
 * fails, write() drops its input and bufferedSeconds() answers 0. The methods that touch the
 * device share one mutex. Pause and rate are remembered across start(), while the resampling
 * position that write() carries from call to call is reset by start() and flush().
 */
#include "display/AudioDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "display/LibraryMessages.h"
#include "display/SDLLibrary.h"
#include "foundation/Log.h"

namespace display {

struct AudioDevice::Impl {
    mutable std::mutex mutex;
    SDL_AudioDeviceID device = 0;
    media::AudioFormat format;
    bool paused = false;
    double rate = 1.0;
    double phase = 0;         // resampling: the position between the last two input frames
    std::vector<float> last;  // the last input frame, for interpolation across writes
    std::vector<float> scratch;

    // Call with the mutex held. Setting `device` to 0 makes a second close harmless and lets the
    // other methods see that nothing is open.
    void close() {
        if (device) SDL_CloseAudioDevice(device);
        device = 0;
    }
};

std::unique_ptr<AudioDevice> AudioDevice::create(std::string* problem) {
    // An empty text means SDL is ready. This has to come before the first SDL call.
    if (auto missing = loadSDL(); !missing.empty()) {
        if (problem) *problem = "no sound: " + missing;
        return nullptr;
    }
    // SDL reports a device that does not open; ALSA's own lines about it go to the log.
    routeSoundLibraryMessagesToLog();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (problem) *problem = std::string("no sound: ") + SDL_GetError();
        return nullptr;
    }
    return std::unique_ptr<AudioDevice>(new AudioDevice(std::make_unique<Impl>()));
}

AudioDevice::AudioDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The device is closed before the subsystem goes down. SDL counts its subsystem starts, so this
// quit balances the one in create() and leaves other users running.
AudioDevice::~AudioDevice() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->close();
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string AudioDevice::driverName() {
    // SDL answers null while no audio driver is initialized.
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

void AudioDevice::start(const media::AudioFormat& format) {
    std::lock_guard lock(impl_->mutex);
    impl_->close();
    SDL_AudioSpec wanted{};
    wanted.freq = format.sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(std::clamp(format.channels, 1, 8));
    wanted.samples = 1024;
    wanted.callback = nullptr;  // queued: SDL_QueueAudio
    SDL_AudioSpec got{};
    // No changes allowed: SDL converts to what the device takes.
    impl_->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
    if (!impl_->device) {
        VLOG_WARNING("no sound device: ", SDL_GetError());
        return;
    }
    impl_->format = format;
    impl_->phase = 0;
    impl_->last.clear();
    // SDL opens devices paused, so this call is needed even to play. It also applies a pause that
    // was set before the device existed.
    SDL_PauseAudioDevice(impl_->device, impl_->paused ? 1 : 0);
}

void AudioDevice::write(const float* samples, std::size_t frames) {
    std::lock_guard lock(impl_->mutex);
    auto& d = *impl_;
    if (!d.device || frames == 0) return;
    const std::size_t channels = std::size_t(std::max(d.format.channels, 1));
    // At normal speed the samples are queued unchanged, with no interpolation.
    if (std::abs(d.rate - 1.0) < 1e-9) {
        SDL_QueueAudio(d.device, samples, static_cast<Uint32>(frames * channels * sizeof(float)));
        return;
    }
    if (d.rate <= 0) return;  // stopped: nothing is heard
    // Linear interpolation at `rate` input frames per output frame.
    if (d.last.size() != channels) d.last.assign(samples, samples + channels);
    d.scratch.clear();
    auto at = [&](long index, std::size_t channel) {
        return index < 0 ? d.last[channel] : samples[std::size_t(index) * channels + channel];
    };
    double position = d.phase;  // in input frames, relative to the first frame of `samples`, -1 = last
    // Stops before the last frame because each output needs the frame at `base` and the one after
    // it. With 4 frames at rate 1.5, outputs fall at 0 and 1.5, and the loop ends at 3.
    while (position < double(frames) - 1) {
        const long base = static_cast<long>(std::floor(position));
        const double fraction = position - double(base);
        for (std::size_t c = 0; c < channels; ++c)
            d.scratch.push_back(float(at(base, c) * (1 - fraction) + at(base + 1, c) * fraction));
        position += d.rate;
    }
    // Restated relative to the next block: 3 - 4 gives -1, so the next write starts exactly on the
    // frame saved in `last`. A fast rate can leave a positive phase, which skips frames of the
    // next block.
    d.phase = position - double(frames);
    d.last.assign(samples + (frames - 1) * channels, samples + frames * channels);
    if (!d.scratch.empty())
        SDL_QueueAudio(d.device, d.scratch.data(), static_cast<Uint32>(d.scratch.size() * sizeof(float)));
}

void AudioDevice::setPaused(bool paused) {
    std::lock_guard lock(impl_->mutex);
    impl_->paused = paused;
    if (impl_->device) SDL_PauseAudioDevice(impl_->device, paused ? 1 : 0);
}

void AudioDevice::setRate(double rate) {
    std::lock_guard lock(impl_->mutex);
    impl_->rate = std::max(0.0, rate);
}

void AudioDevice::flush() {
    std::lock_guard lock(impl_->mutex);
    // Clearing the queue leaves the device open and its pause state and rate as they were. The
    // saved frame goes too, so sound from before a seek is not blended into what follows.
    if (impl_->device) SDL_ClearQueuedAudio(impl_->device);
    impl_->phase = 0;
    impl_->last.clear();
}

double AudioDevice::bufferedSeconds() const {
    std::lock_guard lock(impl_->mutex);
    const auto& d = *impl_;
    if (!d.device) return 0;
    const double bytesPerSecond =
        double(d.format.sampleRate) * std::max(d.format.channels, 1) * double(sizeof(float));
    // What is queued plays at the device's pace; at another rate, it stands for more (or less) content.
    return double(SDL_GetQueuedAudioSize(d.device)) / bytesPerSecond * std::max(d.rate, 1e-9);
}

bool AudioDevice::isOpen() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->device != 0;
}

void AudioDevice::useForPlayback() {
    media::setAudioOutputFactory([]() -> std::unique_ptr<media::AudioOutput> {
        std::string problem;
        auto device = create(&problem);
        if (!device) VLOG_WARNING(problem, "; playing without sound");
        return device;  // nothing: the media platform's null output
    });
}

void AudioDevice::stopUsingForPlayback() {
    media::setAudioOutputFactory(nullptr);
}

}  // namespace display
