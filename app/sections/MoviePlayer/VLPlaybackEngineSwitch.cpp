#include "MoviePlayer/VLPlaybackEngineSwitch.h"

#include "Playback/VLVideoPlayer.h"

void VLPlaybackEngineSwitch::install(std::shared_ptr<VLVideoPlayer> engine, VLVideoPlayerType type) {
    current_ = std::move(engine);
    type_ = current_ ? type : VLVideoPlayerType::None;
    if (type == VLVideoPlayerType::Native) device_ = current_;
    setupDone_ = false;
}

void VLPlaybackEngineSwitch::dropDevice() {
    if (current_ == device_) current_.reset();
    device_.reset();
    setupDone_ = false;
}
