#pragma once
// The player screen as the playback container makes it: the item, the container as playback and
// casting delegate and the chained flag (a chained title starts from the beginning), on the nib
// "VLDRMVideoPlayerViewController". The container drives it through PlaybackHandler and hides its
// controls for chain play (only the top toolbar stays, taps on the picture no longer toggle).
//
//   auto player = VLVideoPlayerController::create(item, container, container, false);

#include "MoviePlayer/VLDRMVideoPlayerViewController.h"

class VLVideoPlayerController : public VLDRMVideoPlayerViewController, public PlaybackHandler {
  public:
    static std::shared_ptr<VLVideoPlayerController> create(
        const std::shared_ptr<VLItem>& item, const std::shared_ptr<PlaybackDelegate>& playbackDelegate,
        const std::shared_ptr<CastingEventDelegate>& castingDelegate, bool isChainedPlayback);

    // Stops the timers, then tears down; `completion` runs once the session is down.
    void reset(std::function<void()> completion) override;
    void playbackItem(const std::shared_ptr<VLItem>& item, int choice) override;
    // On the next turn of the main queue: the controls shown or hidden for chain play, the screen
    // primary again when they are shown.
    void setNavigationBarElementHidden(bool hidden);

    // The information panel over the picture while the video plays on another screen, as the
    // container folds it for chain play; none while the picture is on the device.
    std::shared_ptr<ExternalPlaybackInformationPanel> airplayInformationPanel() const;
    // The cast button of the top toolbar, when the nib has one.
    std::shared_ptr<ui::View> castButtonView() const;
};
