// The cast manager as the player screen's second engine: loading media on the receiver, the
// controls, the position and duration read from the media status, and the reports to the player
// delegate.
#include "GoogleCast/VLCastManager.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaContent.h"
#include "Model/VLSharedBookmarkCache.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"

namespace {

// Answers 0 both for a null status and for one without media information, so callers can pass on
// whatever the channel holds.
double statusDuration(const std::shared_ptr<const cast::MediaStatus>& status) {
    return status && status->mediaInformation ? status->mediaInformation->streamDuration : 0;
}

}  // namespace

// True means the item is on the receiver or its load request has left; false leaves castState_ and
// mediaInformation_ as they were. The second argument is not used.
bool VLCastManager::setupVideoSession(const std::string& url, const std::string&, const std::string& title,
                                      const std::string& subtitle, const std::string& thumbnailURL,
                                      double initialPosition, bool autoPlay,
                                      const std::shared_ptr<VLItem>& item) {
    if (!deviceManager_ || deviceManager_->connectionState() != cast::ConnectionState::Connected)
        return false;
    // A connected device is not enough: mediaChannel_ is made by rebuildChannels() once the
    // receiver application has been joined.
    if (!item || !mediaChannel_) return false;
    const auto& status = mediaChannel_->mediaStatus();
    // The same title playing or paused on the receiver is taken over as it stands, so
    // initialPosition is ignored and playback does not jump. In another player state, such as
    // Buffering or Idle, it is loaded again below, with both track keys already cleared.
    if (currentCastingItem_ && currentCastingItem_->guid() == item->guid()) {
        subtitleKey_.reset();
        audioTrackKey_.reset();
        if (status && (status->playerState == cast::MediaPlayerState::Playing ||
                       status->playerState == cast::MediaPlayerState::Paused)) {
            reconnectSession();
            return true;
        }
    }
    auto info = std::make_shared<cast::MediaInformation>();
    info->contentID = url;
    info->streamType = cast::MediaStreamType::Buffered;
    info->contentType = "text/xml";
    if (!title.empty()) info->metadata.title = title;
    if (!subtitle.empty()) info->metadata.subtitle = subtitle;
    if (!thumbnailURL.empty()) info->metadata.images.push_back({thumbnailURL, 200, 100});
    if (auto poster = VLItemClassification::imageURLForType(*item, VLImageType::PosterLarge))
        info->metadata.images.push_back({poster->absoluteString(), 1120, 630});
    auto content = VLItemClassification::movieMediaContentForType(*item, VLMediaContentType::SmoothPlayReady);
    info->streamDuration = content ? content->duration().value_or(0) : 0;
    // The custom data carries the device token; it goes only to the authenticated receiver of this
    // session and is never logged.
    info->customData = customDataForItem(*item);
    // A load that never left loads nothing: the player stays with the device.
    if (mediaChannel_->loadMedia(*info, autoPlay, initialPosition) == cast::kInvalidRequestID) {
        VLOG_WARNING("Chromecast: the media load could not be sent");
        return false;
    }
    // Kept only after the request has left, so that play() can load the same media again while the
    // channel has no status. currentCastingItem_ is not set here: updateDeviceMetaData() sets it
    // when a status names the item.
    mediaInformation_ = info;
    setCastState(VLCastState::Casting);
    return true;
}

void VLCastManager::tearDownSession() {
    cleanupDeviceConnection();
}

// Without a media status, the media remembered from the last load is loaded again from its
// bookmark with autoplay on, or from 0 without a casting item. The play request follows in both
// cases.
void VLCastManager::play() {
    if (!mediaChannel_) return;
    if (!mediaChannel_->mediaStatus() && mediaInformation_) {
        const double bookmark =
            currentCastingItem_
                ? double(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*currentCastingItem_))
                : 0;
        // A load that never left loads nothing, and there is nothing on the receiver to play.
        if (mediaChannel_->loadMedia(*mediaInformation_, true, bookmark) == cast::kInvalidRequestID) {
            VLOG_WARNING("Chromecast: the media load could not be sent");
            return;
        }
        setCastState(VLCastState::Casting);
    }
    if (mediaChannel_->play() == cast::kInvalidRequestID)
        VLOG_WARNING("Chromecast failed to play: ", "the request could not be sent");
}

void VLCastManager::pause() {
    if (!mediaChannel_) return;
    if (mediaChannel_->pause() == cast::kInvalidRequestID)
        VLOG_WARNING("Chromecast failed to pause: ", "the request could not be sent");
}

// The completion is posted to the main queue and does not run inside this call. It gets false when
// there is no channel, no media status or no request sent; true says that the request left, not
// that the position has been reached.
void VLCastManager::seekToTime(double seconds, std::function<void(bool finished)> completion) {
    bool sent = false;
    if (mediaChannel_ && mediaChannel_->mediaStatus()) {
        sent = mediaChannel_->seekToTime(seconds) != cast::kInvalidRequestID;
        if (!sent) VLOG_WARNING("Seek to time Chromecast exception: ", "the request could not be sent");
    }
    // Only a seek that reached the receiver reports success.
    if (completion) fnd::dispatchMain([completion, sent] { completion(sent); });
}

// Sends nothing to the receiver: the rate mirrors the player state that reportStatus() reads. The
// early return keeps a run of statuses in the same state from repeating playerRateChanged().
void VLCastManager::setRate(float rate) {
    if (rate == VLVideoPlayer::rate()) return;
    VLVideoPlayer::setRate(rate);
    if (auto delegate = playerDelegate()) delegate->playerRateChanged(rate);
}

bool VLCastManager::isPlaying() const {
    return mediaChannel_ && mediaChannel_->mediaStatus() &&
           mediaChannel_->mediaStatus()->playerState == cast::MediaPlayerState::Playing;
}

double VLCastManager::duration() const {
    return mediaChannel_ ? statusDuration(mediaChannel_->mediaStatus()) : 0;
}

// Falls back from the channel's estimate to the cached bookmark and then to 0. Code that wants the
// live position must therefore ask before the media channel is dropped.
double VLCastManager::currentPosition() const {
    if (mediaChannel_ && mediaChannel_->mediaStatus()) return mediaChannel_->approximateStreamPosition();
    if (currentCastingItem_)
        return double(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(*currentCastingItem_));
    return 0;
}

// Gives the delegate what a finished load would give it, without loading: the setup with the
// running duration, then the state from updateDeviceMetaData().
void VLCastManager::reconnectSession() {
    // Held by value, so the status outlives the delegate calls below even if they end the session.
    const auto status = mediaChannel_ ? mediaChannel_->mediaStatus() : nullptr;
    if (auto delegate = playerDelegate()) {
        delegate->playerSetupComplete(statusDuration(status));
        delegate->externalPlaybackIsActive(true);
    }
    updateDeviceMetaData();
    // The delegate is asked for again because the reports above run its code. A status that is
    // still Buffering leaves the indicator on.
    if (!status || status->playerState != cast::MediaPlayerState::Buffering)
        if (auto delegate = playerDelegate()) delegate->setBuffering(false);
}

void VLCastManager::playerSetupComplete() {
    const double length = mediaChannel_ ? statusDuration(mediaChannel_->mediaStatus()) : 0;
    if (auto delegate = playerDelegate()) {
        delegate->durationChanged(length);
        delegate->playerSetupComplete(length);
        delegate->externalPlaybackIsActive(true);
    }
}

// ---- Reports ----

void VLCastManager::reportVolume(float level, bool muted) {
    // Volume and mute go only to a delegate that also implements VLCastVideoPlayerDelegate;
    // another delegate, or none, hears nothing.
    auto cast = std::dynamic_pointer_cast<VLCastVideoPlayerDelegate>(playerDelegate());
    if (!cast) return;
    cast->castVolumeChanged(level);
    cast->castIsMuted(muted);
}

void VLCastManager::reportExternalPlaybackActive(bool active) {
    if (auto delegate = playerDelegate()) delegate->externalPlaybackIsActive(active);
}

void VLCastManager::reportTracksChanged() {
    if (auto delegate = playerDelegate()) delegate->availableSubtitlesAndAudioTracksChanged(nullptr, nullptr);
}

void VLCastManager::reportFailedToLoad() {
    if (auto delegate = playerDelegate()) delegate->externalPlaybackFailedToLoad();
}

void VLCastManager::reportCuePoint(const std::string& guid, const fnd::Value& countdown) {
    if (auto delegate = playerDelegate()) delegate->cuePointHit(guid, countdown.doubleValue());
}

void VLCastManager::reportChainPlayDismissed() {
    if (auto delegate = playerDelegate()) delegate->chainPlayDidDismiss();
}

void VLCastManager::reportReachedEnd() {
    if (auto delegate = playerDelegate()) delegate->playerReachedEnd();
}

void VLCastManager::reportVideoError(const fnd::ErrorPtr& error) {
    if (auto delegate = playerDelegate()) delegate->handleVideoError(error);
}

void VLCastManager::reportAssetItemChanged(const std::shared_ptr<VLItem>& item) {
    if (auto delegate = playerDelegate()) delegate->assetItemDidChange(item);
}

// Turns one status into delegate calls. Buffering counts as moving, so it gives rate 1 with
// setBuffering(true); Paused gives rate 0 with setBuffering(false) and leaves the cast state
// alone.
void VLCastManager::reportStatus(const cast::MediaStatus& status) {
    auto delegate = playerDelegate();
    if (delegate) delegate->playbackPositionChanged(status.streamPosition);
    const bool moving = status.playerState == cast::MediaPlayerState::Buffering ||
                        status.playerState == cast::MediaPlayerState::Playing;
    // Raised only for a moving receiver, so an Idle status does not undo the Connected state that
    // updateDeviceMetaData() set just before.
    if (moving) setCastState(VLCastState::Casting);
    setRate(moving ? 1.0f : 0.0f);
    // Read again, since the state notice and the rate report above can run code that changes the
    // delegate.
    delegate = playerDelegate();
    if (!delegate) return;
    delegate->setBuffering(status.playerState == cast::MediaPlayerState::Buffering);
    delegate->durationChanged(status.mediaInformation ? status.mediaInformation->streamDuration : 0);
}
