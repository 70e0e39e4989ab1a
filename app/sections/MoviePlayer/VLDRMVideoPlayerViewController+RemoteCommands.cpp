// The system's remote controls drive the player screen while it is up.
#include <array>

#include "MoviePlayer/VLDRMVideoPlayerViewController.h"

namespace {
using Screen = VLDRMVideoPlayerViewController;
using Event = media::RemoteCommandEvent;

// Begin and end both walk this list, so the commands enabled are exactly those disabled later. The
// pointers refer to members of the shared center, not to copies.
std::array<media::RemoteCommand*, 4> allCommands(media::RemoteCommandCenter& center) {
    return {&center.playCommand(), &center.pauseCommand(), &center.togglePlayPauseCommand(),
            &center.changePlaybackPositionCommand()};
}
}  // namespace

// Connects the four commands to this screen. The handlers are in place before the commands are
// enabled, so no enabled command is without one.
void VLDRMVideoPlayerViewController::beginRemoteControlEvents() {
    auto& center = media::RemoteCommandCenter::shared();
    std::weak_ptr<Screen> weak = fnd::sharedSelf(this);
    // Kept so that endRemoteControlEvents removes the handlers with the same target they were
    // added under.
    remoteTarget_ = weak;
    // Registering again (appearance, a new session, the return to the foreground) replaces the
    // screen's handler: one target per command and action.
    center.playCommand().addTarget(weak, "playCommand",
                                   [](Screen& s, const Event&) { return s.playCommand(); });
    center.pauseCommand().addTarget(weak, "pauseCommand",
                                    [](Screen& s, const Event&) { return s.pauseCommand(); });
    center.togglePlayPauseCommand().addTarget(
        weak, "togglePlayPauseCommand", [](Screen& s, const Event&) { return s.togglePlayPauseCommand(); });
    // The action name differs from the command's name here; the removal below has to use the same
    // "seekCommand" string.
    center.changePlaybackPositionCommand().addTarget(
        weak, "seekCommand", [](Screen& s, const Event& e) { return s.seekCommand(e); });
    for (auto* command : allCommands(center)) command->setEnabled(true);
    center.beginReceivingRemoteControlEvents();
    becomeFirstResponder();
}

// Undoes beginRemoteControlEvents step by step. A command added there needs its removal here and a
// place in allCommands.
void VLDRMVideoPlayerViewController::endRemoteControlEvents() {
    auto& center = media::RemoteCommandCenter::shared();
    center.playCommand().removeTarget(remoteTarget_, "playCommand");
    center.pauseCommand().removeTarget(remoteTarget_, "pauseCommand");
    center.togglePlayPauseCommand().removeTarget(remoteTarget_, "togglePlayPauseCommand");
    center.changePlaybackPositionCommand().removeTarget(remoteTarget_, "seekCommand");
    for (auto* command : allCommands(center)) command->setEnabled(false);
    center.endReceivingRemoteControlEvents();
    resignFirstResponder();
}

// The commands act as before; without an engine nothing was played, paused or moved, and the
// command answers that it failed.
media::RemoteCommandHandlerStatus VLDRMVideoPlayerViewController::playCommand() {
    // The engine is looked up before play() runs, so the answer reflects the state in which the
    // command arrived. A rate of 0 still counts as an engine; only an absent rate fails.
    const bool engine = currentPlayerRate().has_value();
    play();
    return engine ? media::RemoteCommandHandlerStatus::Success
                  : media::RemoteCommandHandlerStatus::CommandFailed;
}

media::RemoteCommandHandlerStatus VLDRMVideoPlayerViewController::pauseCommand() {
    const bool engine = currentPlayerRate().has_value();
    pause();
    return engine ? media::RemoteCommandHandlerStatus::Success
                  : media::RemoteCommandHandlerStatus::CommandFailed;
}

media::RemoteCommandHandlerStatus VLDRMVideoPlayerViewController::togglePlayPauseCommand() {
    // Only an engine that stands still is started; without one the toggle pauses.
    auto rate = currentPlayerRate();
    // A rate of 0 plays and a rate of 1 pauses. An absent rate also pauses, and the answer is
    // CommandFailed.
    if (rate && *rate == 0)
        play();
    else
        pause();
    return rate ? media::RemoteCommandHandlerStatus::Success
                : media::RemoteCommandHandlerStatus::CommandFailed;
}

// Success means only that the seek was started; where it ends is known later, in the completion.
media::RemoteCommandHandlerStatus VLDRMVideoPlayerViewController::seekCommand(
    const media::RemoteCommandEvent& event) {
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = fnd::sharedSelf(this);
    const double position = event.positionTime;
    // The completion may run after the screen is gone, so it holds a weak pointer. The new time is
    // published only for a finished seek; an interrupted one leaves the lock screen's time as it
    // was.
    const bool started = seekCurrentPlayerToTime(position, [weak, position](bool finished) {
        if (auto self = weak.lock(); self && finished) self->updateTime(position);
    });
    return started ? media::RemoteCommandHandlerStatus::Success
                   : media::RemoteCommandHandlerStatus::CommandFailed;
}
