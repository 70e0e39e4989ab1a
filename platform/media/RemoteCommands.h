#pragma once
// The system's remote controls and its now-playing display. There is no lock screen here: the command
// centre is a registry of handlers that the demo, the automation driver and tests fire through
// `send`, and the now-playing centre keeps the last published dictionary for them to read.
//
//   auto& play = media::RemoteCommandCenter::shared().playCommand();
//   play.addTarget(weak, "play", [](Screen& s, const media::RemoteCommandEvent&) { return s.play(); });
//   play.setEnabled(true);
//   media::NowPlayingInfoCenter::shared().setNowPlayingInfo(dictionary);
//
// Main thread only for the commands; the now-playing centre may be written from any thread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace media {

enum class RemoteCommandHandlerStatus : int { Success = 0, NoSuchContent = 100, CommandFailed = 200 };

struct RemoteCommandEvent {
    // The position the user asked for, for the change-position command.
    double positionTime = 0;
};

class RemoteCommand {
  public:
    using Handler = std::function<RemoteCommandHandlerStatus(const RemoteCommandEvent&)>;

    // Registers `handler` as `target`'s `action`. Registrations form a set keyed by target and action:
    // the same pair again replaces the earlier handler instead of adding a second one. The handler runs
    // only while the target lives; a gone target answers CommandFailed.
    template <class T, class F>
    void addTarget(const std::weak_ptr<T>& target, const std::string& action, F handler) {
        addHandler(std::weak_ptr<const void>(target), action,
                   [target, handler = std::move(handler)](const RemoteCommandEvent& event) {
                       if (auto strong = target.lock()) return handler(*strong, event);
                       return RemoteCommandHandlerStatus::CommandFailed;
                   });
    }
    // Removes the target's `action`, or every action of the target.
    void removeTarget(const std::weak_ptr<const void>& target, const std::string& action);
    void removeTarget(const std::weak_ptr<const void>& target);
    std::size_t targetCount() const { return targets_.size(); }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // Runs the handlers, newest first, until one succeeds, and answers the last status; nothing when
    // disabled or without targets.
    std::optional<RemoteCommandHandlerStatus> send(const RemoteCommandEvent& event = {});

  private:
    struct Target {
        std::weak_ptr<const void> target;
        std::string action;
        Handler handler;
    };
    void addHandler(std::weak_ptr<const void> target, const std::string& action, Handler handler);
    std::vector<Target> targets_;
    bool enabled_ = false;
};

class RemoteCommandCenter {
  public:
    static RemoteCommandCenter& shared();
    RemoteCommand& playCommand() { return play_; }
    RemoteCommand& pauseCommand() { return pause_; }
    RemoteCommand& togglePlayPauseCommand() { return toggle_; }
    RemoteCommand& changePlaybackPositionCommand() { return changePosition_; }

    // The application's begin/end of receiving remote-control events (a switch, not a count).
    void beginReceivingRemoteControlEvents() { receiving_ = true; }
    void endReceivingRemoteControlEvents() { receiving_ = false; }
    bool isReceivingRemoteControlEvents() const { return receiving_; }

    void resetForTesting();

  private:
    RemoteCommand play_, pause_, toggle_, changePosition_;
    bool receiving_ = false;
};

// Keys of the now-playing dictionary.
inline constexpr const char* kMediaItemPropertyPlaybackDuration = "playbackDuration";
inline constexpr const char* kNowPlayingInfoPropertyElapsedPlaybackTime = "elapsedPlaybackTime";
inline constexpr const char* kMediaItemPropertyTitle = "title";
inline constexpr const char* kMediaItemPropertyAlbumTitle = "albumTitle";
inline constexpr const char* kMediaItemPropertyAlbumTrackNumber = "albumTrackNumber";
inline constexpr const char* kNowPlayingInfoPropertyPlaybackRate = "playbackRate";
inline constexpr const char* kMediaItemPropertyArtwork = "artwork";

class NowPlayingInfoCenter {
  public:
    static NowPlayingInfoCenter& shared();
    fnd::Dictionary nowPlayingInfo() const;
    void setNowPlayingInfo(fnd::Dictionary info);
    // The desktop's media session shows every published dictionary; called on the publishing thread.
    using Observer = std::function<void(const fnd::Dictionary&)>;
    void setObserver(Observer observer);
    // How many times a dictionary was published.
    std::size_t publishCount() const;
    void resetForTesting();

  private:
    mutable std::mutex mutex_;
    fnd::Dictionary info_;
    std::size_t publishCount_ = 0;
    Observer observer_;
};

}  // namespace media
