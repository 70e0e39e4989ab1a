#pragma once
// What the playback container and the player screen say to each other.
//
// The player screen tells its container (the PlaybackDelegate) that a cue point wants the next-episode
// countdown and that the player is to close; the cast engine's events reach the container through the
// CastingEventDelegate, whose operations are all optional: each answers false when the delegate does
// not implement it, which is how the sender "asks before calling". The container drives the screen
// through PlaybackHandler.

#include <functional>
#include <memory>
#include <string>

class VLItem;

class PlaybackDelegate {
  public:
    virtual ~PlaybackDelegate() = default;
    // Starts the next-episode countdown (whole seconds) for `next` (may be null) and shrinks the player.
    virtual void cuePointHit(const std::shared_ptr<VLItem>& next, int countdown) = 0;
    // Closes the playback container.
    virtual void dismissPlayer() = 0;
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

class PlaybackHandler {
  public:
    virtual ~PlaybackHandler() = default;
    // Stops the screen's timers and tears the session down; `completion` runs once it is down.
    virtual void reset(std::function<void()> completion) = 0;
    // Plays another item on the same screen; `choice` is not used.
    virtual void playbackItem(const std::shared_ptr<VLItem>& item, int choice) = 0;
};
