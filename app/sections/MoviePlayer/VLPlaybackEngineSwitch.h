#pragma once
// Which engine plays the player's title: the on-device engine or the receiver (the cast manager). One
// is current at a time, and only it reports; a bookmark counts only once it has reported set-up
// complete. Each new title, on-device set-up and cast moves the generation on, so a reply or a
// tear-down that completes for an earlier one starts nothing.

#include <cstdint>
#include <memory>

class VLVideoPlayer;

enum class VLVideoPlayerType : int { None = 0, Native = 1, Chromecast = 2 };

class VLPlaybackEngineSwitch {
  public:
    const std::shared_ptr<VLVideoPlayer>& current() const { return current_; }
    // The on-device engine, current or on its way out.
    const std::shared_ptr<VLVideoPlayer>& device() const { return device_; }
    VLVideoPlayerType type() const { return type_; }
    void setType(VLVideoPlayerType type) { type_ = type; }
    // Whether the current engine has reported set-up complete.
    bool setupDone() const { return setupDone_; }
    void setSetupDone(bool done) { setupDone_ = done; }
    // The on-device engine is the current one.
    bool onDevice() const { return device_ && current_ == device_; }
    bool isCurrent(const std::shared_ptr<VLVideoPlayer>& engine) const {
        return engine && current_ == engine;
    }

    // Makes `engine` current (set-up not yet complete); a native one becomes the on-device engine.
    void install(std::shared_ptr<VLVideoPlayer> engine, VLVideoPlayerType type);
    // The current engine goes; nothing plays.
    void clearCurrent() { current_.reset(); }
    // The on-device engine goes (and stops being current).
    void dropDevice();
    // A set-up that ends without an engine lets the next one start again.
    void failedWithoutEngine() {
        if (!current_) type_ = VLVideoPlayerType::None;
    }

    std::uint64_t generation() const { return generation_; }
    std::uint64_t nextGeneration() { return ++generation_; }

  private:
    std::shared_ptr<VLVideoPlayer> current_;
    std::shared_ptr<VLVideoPlayer> device_;
    VLVideoPlayerType type_ = VLVideoPlayerType::None;
    bool setupDone_ = false;
    std::uint64_t generation_ = 0;
};
