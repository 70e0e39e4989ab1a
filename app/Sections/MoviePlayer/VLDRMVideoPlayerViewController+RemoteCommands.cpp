// The system's remote controls drive the player screen while it is up.
#include "Sections/MoviePlayer/VLDRMVideoPlayerViewController.h"

// Each command is stored beside its token because removal needs both: endRemoteControlEvents and
// the destructor walk these pairs.
void VLDRMVideoPlayerViewController::beginRemoteControlEvents() {
    auto& center = media::RemoteCommandCenter::shared();
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = fnd::sharedSelf(this);
    using Event = media::RemoteCommandEvent;
    // The target is passed weakly, so registering with the shared center gives it no strong
    // pointer to the screen. Handlers capture nothing and receive the screen as an argument.
    auto add = [this, &weak](media::RemoteCommand& command, auto handler) {
        remoteTargets_.emplace_back(&command, command.addTarget(weak, handler));
        command.setEnabled(true);
    };
    add(center.playCommand(),
        [](VLDRMVideoPlayerViewController& s, const Event&) { return s.playCommand(); });
    add(center.pauseCommand(),
        [](VLDRMVideoPlayerViewController& s, const Event&) { return s.pauseCommand(); });
    add(center.togglePlayPauseCommand(),
        [](VLDRMVideoPlayerViewController& s, const Event&) { return s.togglePlayPauseCommand(); });
    add(center.changePlaybackPositionCommand(),
        [](VLDRMVideoPlayerViewController& s, const Event& e) { return s.seekCommand(e); });
    center.beginReceivingRemoteControlEvents();
    becomeFirstResponder();
}

void VLDRMVideoPlayerViewController::endRemoteControlEvents() {
    auto& center = media::RemoteCommandCenter::shared();
    for (auto& [command, token] : remoteTargets_) command->removeTarget(token);
    // Emptied so that the destructor does not remove the same tokens a second time.
    remoteTargets_.clear();
    for (auto* command : {&center.playCommand(), &center.pauseCommand(), &center.togglePlayPauseCommand(),
                          &center.changePlaybackPositionCommand()})
        command->setEnabled(false);
    center.endReceivingRemoteControlEvents();
    resignFirstResponder();
}

media::RemoteCommandHandlerStatus VLDRMVideoPlayerViewController::playCommand() {
    play();
    // Success is answered even without an engine; the command then only records what the user
    // wants.
    return media::RemoteCommandHandlerStatus::Success;
}

media::RemoteCommandHandlerStatus VLDRMVideoPlayerViewController::pauseCommand() {
    pause();
    return media::RemoteCommandHandlerStatus::Success;
}

media::RemoteCommandHandlerStatus VLDRMVideoPlayerViewController::togglePlayPauseCommand() {
    // Only an engine that stands still is started; without one the toggle pauses.
    auto rate = currentPlayerRate();
    // A rate of 0 plays and a rate of 1 pauses. The first test guards the second, since an empty
    // rate must not be dereferenced.
    if (rate && *rate == 0)
        play();
    else
        pause();
    return media::RemoteCommandHandlerStatus::Success;
}

// The status tells whether a seek was started, not whether it finished. For a position of 90 the
// command answers at once, and updateTime(90) follows only when the engine reports the seek as
// finished. An interrupted seek leaves the displayed time alone, and the weak pointer lets the
// screen go away in the meantime.
media::RemoteCommandHandlerStatus VLDRMVideoPlayerViewController::seekCommand(
    const media::RemoteCommandEvent& event) {
    std::weak_ptr<VLDRMVideoPlayerViewController> weak = fnd::sharedSelf(this);
    const double position = event.positionTime;
    const bool started = seekCurrentPlayerToTime(position, [weak, position](bool finished) {
        if (auto self = weak.lock(); self && finished) self->updateTime(position);
    });
    return started ? media::RemoteCommandHandlerStatus::Success
                   : media::RemoteCommandHandlerStatus::CommandFailed;
}
