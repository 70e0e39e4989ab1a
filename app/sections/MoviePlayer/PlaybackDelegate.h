#pragma once
// What the playback container, the player screen and the chain-play views say to each other.
//
// The player screen tells its container (the PlaybackDelegate) that a cue point wants the next-episode
// countdown and that the player is to close; the cast engine's events reach the container through the
// CastingEventDelegate, whose operations are all optional: each answers false when the delegate does
// not implement it, which is how the sender "asks before calling". The chain-play controller and its
// panel report the viewer's choice through ChainPlayDelegate. The container drives the screen through
// PlaybackHandler.

#include <functional>
#include <memory>
#include <string>

class VLItem;

class PlaybackCuePointDelegate {
  public:
    virtual ~PlaybackCuePointDelegate() = default;
    // Starts the next-episode countdown (whole seconds) for `next`; a null `next` means nothing follows.
    virtual void cuePointHit(const std::shared_ptr<VLItem>& next, int countdown) = 0;
    // Closes the playback container.
    virtual void dismissPlayer() = 0;
    // A new child player is to be built for the current title (optional).
    virtual void playerReadyForPlayback() {}
};

// The type of the player screen's delegate.
class PlaybackDelegate : public PlaybackCuePointDelegate {};

class ChainPlayDelegate {
  public:
    virtual ~ChainPlayDelegate() = default;
    // "Watch Now", or the countdown reached zero.
    virtual void playNextEpisode() = 0;
    // "Watch Credits" or a cancel: go on watching the current title.
    virtual void dismissChainPlay() = 0;
    virtual void selectedRecommendedItem(const std::shared_ptr<VLItem>& item) = 0;
    virtual void backToSeriesTapped() = 0;
};

class CastingEventDelegate {
  public:
    virtual ~CastingEventDelegate() = default;
    virtual bool chromecastPlayerReachedEnd() { return false; }
    virtual bool chromecastDidDisconnect() { return false; }
    // The receiver's next-episode countdown is to be dismissed because the user seeks.
    virtual bool chromecastChainPlayShouldDismiss() { return false; }
    virtual bool chromecastChainPlayDidDismiss() { return false; }
    // The item the receiver reports.
    virtual bool chromecastDidUpdateAssetItemWithGUID(const std::string& guid) {
        (void)guid;
        return false;
    }
};

// The player's external-playback information panel as the container folds it for chain play.
class ExternalPlaybackInformationPanel {
  public:
    virtual ~ExternalPlaybackInformationPanel() = default;
    // Animates to the compact (chain-play) or the regular form, then calls `completion` (may be empty).
    virtual void setCompactView(bool compact, std::function<void()> completion) = 0;
};

// Integer cases that only travel through playbackItem; nothing interprets them.
enum class ResumePlaybackChoice : int { Resume = 0, StartOver = 1 };

class PlaybackHandler {
  public:
    virtual ~PlaybackHandler() = default;
    // Stops the screen's timers and tears the session down; `completion` runs once it is down.
    virtual void reset(std::function<void()> completion) = 0;
    // Plays another item on the same screen; `choice` is not used.
    virtual void playbackItem(const std::shared_ptr<VLItem>& item, int choice) = 0;
};
