#pragma once
// The full-screen player screen, as far as its container, the lock screen and the remote controls see
// it: the item, the start-from-beginning flag, the container as playback and casting delegate, the
// timers that stopTimers ends, the tear-down that ends the session and its registrations, playing
// another item on the same screen, the now-playing information and the remote commands. Always made
// by the playback container as VLVideoPlayerController.
//
// The playback session, the controls and the cue points are not part of this class yet. The engine in
// use (currentVideoPlayer) plays, pauses, seeks and answers the rate; without one, toggling pauses, a
// position change fails and the tear-down completes at once.

#include <functional>
#include <memory>
#include <vector>

#include "Root/VLRootViewController.h"
#include "Sections/MoviePlayer/PlaybackDelegate.h"
#include "foundation/RunLoop.h"
#include "media/RemoteCommands.h"

namespace ui {
class ImageView;
}
class VLSeekCache;
class VLVideoPlayer;

enum class VLVideoPlayerType : int { None = 0, Native = 1, Chromecast = 2 };
enum class VLUserPlayerState : int { Paused = 0, Playing = 1 };

class VLDRMVideoPlayerViewController : public VLRootViewController {
  public:
    static constexpr const char* kNibName = "VLDRMVideoPlayerViewController";
    // The nib: a black root view with the seek thumbnail's image view.
    static void registerNib();

    ~VLDRMVideoPlayerViewController() override;
    bool isPlayerScreen() const override { return true; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    const std::shared_ptr<VLItem>& assetItem() const { return assetItem_; }
    void setAssetItem(std::shared_ptr<VLItem> item) { assetItem_ = std::move(item); }
    bool startFromBeginning() const { return startFromBeginning_; }
    void setStartFromBeginning(bool value) { startFromBeginning_ = value; }
    std::shared_ptr<PlaybackDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<PlaybackDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<CastingEventDelegate> castingDelegate() const { return castingDelegate_.lock(); }
    void setCastingDelegate(const std::shared_ptr<CastingEventDelegate>& delegate) {
        castingDelegate_ = delegate;
    }
    // NO while the container shows the player shrunk into the next-episode view.
    bool isPrimaryViewController() const { return isPrimaryViewController_; }
    void setIsPrimaryViewController(bool value) { isPrimaryViewController_ = value; }
    bool tearingDown() const { return tearingDown_; }
    VLVideoPlayerType currentVideoPlayerType() const { return currentVideoPlayerType_; }
    VLUserPlayerState userPlayerState() const { return userPlayerState_; }
    const std::shared_ptr<VLSeekCache>& seekCache() const { return seekCache_; }
    void setSeekCache(std::shared_ptr<VLSeekCache> cache) { seekCache_ = std::move(cache); }
    const std::shared_ptr<ui::ImageView>& seekImageView() const { return seekImageView_; }
    void setSeekImageView(std::shared_ptr<ui::ImageView> view) { seekImageView_ = std::move(view); }
    const std::shared_ptr<fnd::Timer>& uiUpdateTimer() const { return uiUpdateTimer_; }
    // The engine the screen drives; only it reports to the screen.
    const std::shared_ptr<VLVideoPlayer>& currentVideoPlayer() const { return currentVideoPlayer_; }
    void setCurrentVideoPlayer(std::shared_ptr<VLVideoPlayer> player, VLVideoPlayerType type);

    // Refreshes the controls every 0.5 s while the screen is up.
    virtual void timerUpdate() {}
    // Ends every timer of the screen.
    void stopTimers();
    void tearDown() override { tearDown(nullptr); }
    // Ends the session and every registration; `completion` runs once the session is down. Replies
    // that arrive later are ignored: tearingDown is never cleared.
    virtual void tearDown(std::function<void()> completion);
    // Plays `item` on this screen from a new on-device session.
    void startPlaybackWithItem(const std::shared_ptr<VLItem>& item);
    // Starts a session on the on-device engine; a later step of the player gives it its work.
    virtual void setupNativeSession() {}
    virtual void play();
    virtual void pause();

    // ---- Remote commands ----
    void beginRemoteControlEvents();
    void endRemoteControlEvents();
    bool canBecomeFirstResponder() const override { return true; }
    media::RemoteCommandHandlerStatus playCommand();
    media::RemoteCommandHandlerStatus pauseCommand();
    media::RemoteCommandHandlerStatus togglePlayPauseCommand();
    media::RemoteCommandHandlerStatus seekCommand(const media::RemoteCommandEvent& event);

    // ---- Lock-screen information ----
    // The item's duration, title (or episode, series and number) and the start position; then the
    // poster as artwork once it has downloaded.
    void setupNowPlaying(const std::shared_ptr<VLItem>& item, double position);
    void updateTime(double seconds);
    void updateRate(float rate);

  protected:
    // The rate of the current engine; nothing while there is none.
    virtual std::optional<double> currentPlayerRate() const;
    // Asks the current engine to seek; false when there is none. `done` gets whether the seek finished,
    // on the main thread.
    virtual bool seekCurrentPlayerToTime(double seconds, std::function<void(bool finished)> done);

  private:
    std::shared_ptr<VLItem> assetItem_;
    bool startFromBeginning_ = false;
    std::weak_ptr<PlaybackDelegate> delegate_;
    std::weak_ptr<CastingEventDelegate> castingDelegate_;
    bool isPrimaryViewController_ = false;
    bool tearingDown_ = false;
    VLVideoPlayerType currentVideoPlayerType_ = VLVideoPlayerType::None;
    VLUserPlayerState userPlayerState_ = VLUserPlayerState::Playing;
    std::shared_ptr<VLSeekCache> seekCache_;
    std::shared_ptr<ui::ImageView> seekImageView_;
    std::shared_ptr<fnd::Timer> uiUpdateTimer_;
    std::shared_ptr<VLVideoPlayer> currentVideoPlayer_;
    std::shared_ptr<fnd::Timer> bookmarkTimer_;
    std::shared_ptr<fnd::Timer> cuePointTimer_;
    // Each run of beginRemoteControlEvents adds its targets again; the end removes them all.
    std::vector<std::pair<media::RemoteCommand*, media::RemoteCommand::Token>> remoteTargets_;
    bool receivingRemoteEvents_ = false;
};
