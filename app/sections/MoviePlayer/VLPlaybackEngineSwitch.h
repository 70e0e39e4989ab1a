#pragma once
// Which engine plays the player's title, and the moves between them: the on-device engine (a new one
// for each session with the back end) or the receiver (the cast manager). One is current at a time,
// and only it reports; a bookmark counts only once it has reported set-up complete. Each new title,
// on-device set-up and cast moves the generation on, so a reply or a close that completes for an
// earlier one starts nothing.
//
// To the device: the session opens, a running on-device session closes (with its DELETE), then a new
// engine starts at the resume position. To a receiver (its stream for the receiver, or the media it
// already plays): the on-device session closes with its bookmark first. When the receiver goes away
// the player returns to the device 2 s later, or closes 0.5 s later without an on-device stream.
// What the user sees of it is the listener's.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class URL;
}
class VLCastManager;
class VLCastVideoPlayerDelegate;
class VLItem;
class VLPlaybackSession;
class VLVideoPlayer;

enum class VLVideoPlayerType : int { None = 0, Native = 1, Chromecast = 2 };

class VLPlaybackEngineSwitchListener {
  public:
    virtual ~VLPlaybackEngineSwitchListener() = default;
    // A new on-device engine, hosting its picture and reporting to the player.
    virtual std::shared_ptr<VLVideoPlayer> engineSwitchMakeDeviceEngine() = 0;
    // The receiver's reports go to this delegate.
    virtual std::shared_ptr<VLCastVideoPlayerDelegate> engineSwitchReceiverDelegate() = 0;
    // Whether a new engine starts playing at once.
    virtual bool engineSwitchWantsToPlay() const = 0;
    // The player asks for the device (a test may stand in for it).
    virtual void engineSwitchWantsDevice() = 0;
    // The on-device engine is about to go (the session closes).
    virtual void engineSwitchWillCloseDevice() = 0;
    // The device is about to take over: what showed the receiver goes.
    virtual void engineSwitchLeavingReceiver() = 0;
    // A new engine is about to start on `url`, the receiver (if any) let go.
    virtual void engineSwitchWillStartOnDevice(const fnd::URL& url) = 0;
    virtual void engineSwitchStartedOnDevice(double position) = 0;
    // The device's session is left for a receiver, or for another title.
    virtual void engineSwitchLeavingDevice() = 0;
    virtual void engineSwitchWillStartOnReceiver() = 0;
    virtual void engineSwitchStartedOnReceiver(VLCastManager& manager) = 0;
    // Nothing to play: no stream, nothing to cast, or the engine would not set up.
    virtual void engineSwitchFailed() = 0;
    // The receiver would not load the title; the player goes back to the device when it can.
    virtual void engineSwitchReceiverFailed(bool backToDevice) = 0;
    // The receiver went away and there is nothing for the device: the player closes.
    virtual void engineSwitchClose() = 0;
};

class VLPlaybackEngineSwitch : public std::enable_shared_from_this<VLPlaybackEngineSwitch> {
  public:
    static constexpr double kBackToDeviceDelay = 2.0;
    static constexpr double kCloseWithoutStreamDelay = 0.5;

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
    // The receiver is the current engine.
    bool onReceiver() const;

    // Makes `engine` current (set-up not yet complete); a native one becomes the on-device engine.
    void install(std::shared_ptr<VLVideoPlayer> engine, VLVideoPlayerType type);
    // The on-device engine goes (and stops being current).
    void dropDevice();
    // A set-up that ends without an engine lets the next one start again.
    void failedWithoutEngine() {
        if (!current_) type_ = VLVideoPlayerType::None;
    }
    std::uint64_t generation() const { return generation_; }

    void setSession(const std::shared_ptr<VLPlaybackSession>& session) { session_ = session; }
    void setListener(const std::shared_ptr<VLPlaybackEngineSwitchListener>& listener) {
        listener_ = listener;
    }

    // ---- The moves ----
    // On the receiver while one is connecting, connected or casting, else on the device.
    void choose();
    // Once per type: a session on the on-device engine.
    void startOnDevice();
    // Once per type: the title on the receiver.
    void startOnReceiver();
    // The cast state changed: back to the device (or close) when the receiver went, on it when ready.
    void castStateChanged();
    // After a new sign-in: on the receiver when one is connected, else on the device.
    void signedIn();
    // Another title on this player: the running one closes first; a later call supersedes this one.
    void playItem(const std::shared_ptr<VLItem>& item);
    // Ends the on-device session (the session's close, with its DELETE).
    void closeDevice(std::function<void()> completion);

  private:
    bool ended() const;
    void startDeviceEngine(const fnd::URL& url);
    void startReceiver(const std::optional<std::string>& url);
    void receiverFailed(VLCastManager& manager);

    std::shared_ptr<VLVideoPlayer> current_;
    std::shared_ptr<VLVideoPlayer> device_;
    VLVideoPlayerType type_ = VLVideoPlayerType::None;
    bool setupDone_ = false;
    std::uint64_t generation_ = 0;
    std::weak_ptr<VLPlaybackSession> session_;
    std::weak_ptr<VLPlaybackEngineSwitchListener> listener_;
};
