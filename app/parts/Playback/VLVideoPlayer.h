#pragma once
// The abstract playback engine: one engine plays one stream at a time and reports what happens to one
// delegate. The on-device engine (VLNativeVideoPlayer) and the cast engine (VLCastManager) implement
// it; the player screen keeps the engine in use and drives it only through these operations.
//
// Contract of every engine: it holds its delegate weakly and reports only on the main thread; after a
// set-up that returned true it eventually reports playerSetupComplete or a failure (handleVideoError,
// or externalPlaybackFailedToLoad for a receiver) unless it is torn down first; it reports nothing
// once tearDownSession has returned; it calls a seek completion at most once; every change of
// externalPlaybackActive is reported with externalPlaybackIsActive.
//
// Kept light: the cast engine sits in a lower library and includes this header.

#include <functional>
#include <memory>
#include <string>

namespace fnd {
class Error;
}
namespace media {
class MediaSelectionGroup;
}
namespace ui {
class Layer;
}
class VLItem;

// Names of the video gravities the engines store as the landscape aspect.
inline constexpr const char* kVLVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
inline constexpr const char* kVLVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";

// Every report is optional: the defaults do nothing, so a delegate overrides only what it handles.
// Engines call them on the main thread only.
class VLVideoPlayerDelegate {
  public:
    virtual ~VLVideoPlayerDelegate() = default;

    virtual void playerIsPlaying() {}
    virtual void playerIsSeeking() {}
    virtual void playerRateChanged(float rate) { (void)rate; }
    virtual void setBuffering(bool buffering) { (void)buffering; }
    virtual void handleVideoError(const std::shared_ptr<const fnd::Error>& error) { (void)error; }
    virtual void playerSetupComplete(double position) { (void)position; }
    virtual void currentBufferedTime(double seconds) { (void)seconds; }
    virtual void playbackPositionChanged(double seconds) { (void)seconds; }
    virtual void durationChanged(double seconds) { (void)seconds; }
    virtual void externalPlaybackIsActive(bool active) { (void)active; }
    virtual void selectNativeSubtitleAndAudioTrack() {}
    // The legible and the audible group when there is something to choose, else both empty.
    virtual void availableSubtitlesAndAudioTracksChanged(
        const std::shared_ptr<const media::MediaSelectionGroup>& subtitles,
        const std::shared_ptr<const media::MediaSelectionGroup>& audioTracks) {
        (void)subtitles;
        (void)audioTracks;
    }
    virtual void playerTrackInformationChanged() {}
    virtual void playerReachedEnd() {}
    virtual void externalPlaybackFailedToLoad() {}
    virtual void assetItemDidChange(const std::shared_ptr<VLItem>& item) { (void)item; }
    // `countdown` in seconds.
    virtual void cuePointHit(const std::string& guid, double countdown) {
        (void)guid;
        (void)countdown;
    }
    virtual void chainPlayDidDismiss() {}
};

// The cast engine's two volume reports on top of the common ones.
class VLCastVideoPlayerDelegate : public VLVideoPlayerDelegate {
  public:
    virtual void castVolumeChanged(float volume) { (void)volume; }
    virtual void castIsMuted(bool muted) { (void)muted; }
};

// The base engine: every operation does nothing, set-up answers false, and the properties read and
// write the stored fields. Engines override what they answer from their own state.
class VLVideoPlayer {
  public:
    virtual ~VLVideoPlayer();

    std::shared_ptr<VLVideoPlayerDelegate> playerDelegate() const { return playerDelegate_.lock(); }
    virtual void setPlayerDelegate(const std::shared_ptr<VLVideoPlayerDelegate>& delegate) {
        playerDelegate_ = delegate;
    }

    virtual bool isPlaying() const { return isPlaying_; }
    // A seek the engine started itself (the initial seek) is running.
    virtual bool isSeeking() const { return isSeeking_; }
    virtual void setIsSeeking(bool value) { isSeeking_ = value; }
    virtual double duration() const { return duration_; }
    virtual double currentPosition() const { return currentPosition_; }
    virtual double bufferPosition() const { return bufferPosition_; }
    // 0 paused, 1 normal speed.
    virtual float rate() const { return rate_; }
    virtual void setRate(float rate) { rate_ = rate; }
    // The picture is shown on another device (a receiver or an external screen).
    virtual bool externalPlaybackActive() const { return externalPlaybackActive_; }
    // Filling the screen would change the picture.
    virtual bool videoIsZoomable() const { return videoIsZoomable_; }
    // The layer that shows the picture on the host view, once set up; none for a remote engine.
    virtual std::shared_ptr<ui::Layer> videoLayer() const { return nullptr; }
    // kVLVideoGravityResizeAspect or kVLVideoGravityResizeAspectFill; empty at first.
    virtual std::string currentLandscapeAspectSize() const { return currentLandscapeAspectSize_; }
    virtual void setCurrentLandscapeAspectSize(const std::string& gravity) {
        currentLandscapeAspectSize_ = gravity;
    }

    // True when set-up has begun; its outcome comes later as playerSetupComplete or a failure.
    // False when nothing was started.
    virtual bool setupVideoSession(const std::string& url, const std::string& guid, const std::string& title,
                                   const std::string& subtitle, const std::string& thumbnailURL,
                                   double initialPosition, bool autoPlay,
                                   const std::shared_ptr<VLItem>& item);
    // Ends the session; no report reaches the delegate after it has returned.
    virtual void tearDownSession() {}
    virtual void play() {}
    virtual void pause() {}
    // `completion` gets whether the seek finished; called at most once per accepted seek, possibly on
    // another thread than the main one. The base engine never calls it.
    virtual void seekToTime(double seconds, std::function<void(bool finished)> completion);
    virtual void cancelPendingSeeks() {}
    virtual void setZoomedIn(bool zoomedIn) { (void)zoomedIn; }
    // 3 and 4 are the landscape orientations.
    virtual void updateZoomForOrientation(int orientation) { (void)orientation; }

  protected:
    VLVideoPlayer() = default;
    VLVideoPlayer(const VLVideoPlayer&) = delete;
    VLVideoPlayer& operator=(const VLVideoPlayer&) = delete;

    // Stored fields for engines that answer from them.
    void setStoredIsPlaying(bool value) { isPlaying_ = value; }
    void setStoredDuration(double value) { duration_ = value; }
    void setStoredCurrentPosition(double value) { currentPosition_ = value; }
    void setStoredBufferPosition(double value) { bufferPosition_ = value; }
    void setStoredExternalPlaybackActive(bool value) { externalPlaybackActive_ = value; }
    void setStoredVideoIsZoomable(bool value) { videoIsZoomable_ = value; }

  private:
    std::weak_ptr<VLVideoPlayerDelegate> playerDelegate_;
    bool isPlaying_ = false;
    bool isSeeking_ = false;
    double duration_ = 0;
    double currentPosition_ = 0;
    double bufferPosition_ = 0;
    float rate_ = 0;
    bool externalPlaybackActive_ = false;
    bool videoIsZoomable_ = false;
    std::string currentLandscapeAspectSize_;
};
