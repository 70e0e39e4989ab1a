/*
 * Creates player screens from their nib, wired with item and delegates, and holds short entry
 * points for tearing playback down and for starting an item.
 */
#include "Sections/MoviePlayer/VLVideoPlayerController.h"

std::shared_ptr<VLVideoPlayerController> VLVideoPlayerController::create(
    const std::shared_ptr<VLItem>& item, const std::shared_ptr<PlaybackDelegate>& playbackDelegate,
    const std::shared_ptr<CastingEventDelegate>& castingDelegate, bool isChainedPlayback) {
    auto player = ui::ViewController::create<VLVideoPlayerController>(std::string(kNibName));
    player->setAssetItem(item);
    // Chained playback starts the item from its beginning; VLPlaybackViewController passes false
    // here.
    player->setStartFromBeginning(isChainedPlayback);
    player->setDelegate(playbackDelegate);
    player->setCastingDelegate(castingDelegate);
    return player;
}

void VLVideoPlayerController::reset(std::function<void()> completion) {
    stopTimers();
    tearDown(std::move(completion));
}

// The second argument is ignored.
void VLVideoPlayerController::playbackItem(const std::shared_ptr<VLItem>& item, int) {
    startPlaybackWithItem(item);
}
