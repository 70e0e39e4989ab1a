/*
 * Supplies the out-of-line defaults of the base engine, which ignore their arguments and start
 * nothing.
 */
#include "Playback/VLVideoPlayer.h"

VLVideoPlayer::~VLVideoPlayer() = default;

bool VLVideoPlayer::setupVideoSession(const std::string& url, const std::string& guid,
                                      const std::string& title, const std::string& subtitle,
                                      const std::string& thumbnailURL, double initialPosition, bool autoPlay,
                                      const std::shared_ptr<VLItem>& item) {
    (void)url;
    (void)guid;
    (void)title;
    (void)subtitle;
    (void)thumbnailURL;
    (void)initialPosition;
    (void)autoPlay;
    (void)item;
    // Tells the caller that no session has begun, so no later report is to be expected.
    return false;
}

// The completion is dropped uncalled, so a caller must not wait for it.
void VLVideoPlayer::seekToTime(double seconds, std::function<void(bool finished)> completion) {
    (void)seconds;
    (void)completion;
}
