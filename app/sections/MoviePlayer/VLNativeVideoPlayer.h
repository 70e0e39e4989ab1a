#pragma once
// The on-device engine: plays one protected HLS stream through the media player, with this session's
// key loader on the "DRM Queue", resumes at a start position with a retried initial seek, and turns
// the player's observations into delegate reports on the main thread. Single-use: one set-up, one
// tear-down, then released; nothing is reported once tearDownSession has returned.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MoviePlayer/VLLumenoAssetLoaderDelegate.h"
#include "Playback/VLVideoPlayer.h"
#include "foundation/Subscription.h"
#include "media/MediaSelection.h"

namespace fnd {
class Timer;
}
namespace media {
class Player;
class PlayerItem;
class PlayerLayer;
class URLAsset;
}  // namespace media
namespace ui {
class View;
class VideoLayer;
}  // namespace ui

inline constexpr const char* kVLLastSelectedSubtitleDefaultsKey = "VLLastSelectedSubtitleKey";
inline constexpr const char* kVLLastSelectedAudioTrackDefaultsKey = "VLLastSelectedAudioTrackKey";

class VLNativeVideoPlayer : public VLVideoPlayer,
                            public VLDRMErrorHandler,
                            public std::enable_shared_from_this<VLNativeVideoPlayer> {
  public:
    // The initial seek: at most this many seeks, this far apart, while it keeps landing at 0.
    static constexpr int kMaxInitialSeeks = 8;
    static constexpr double kSeekRetryDelay = 2.0;
    // A resume position closer than this to the end starts from the beginning.
    static constexpr double kMinimumRemaining = 5.0;
    static constexpr double kTrackReselectionDelay = 5.0;

    static std::shared_ptr<VLNativeVideoPlayer> create();
    // A duration cut to whole seconds through a 32-bit integer; nothing when it is not finite or does
    // not fit.
    static std::optional<double> wholeSeconds(double seconds);
    // Whether the tracks offer a choice: subtitles, or more than one audio track.
    static bool hasTrackChoice(const media::MediaSelectionGroupPtr& subtitles,
                               const media::MediaSelectionGroupPtr& audio);
    ~VLNativeVideoPlayer() override;

    // The view that hosts the picture (the player screen's root view); set before set-up.
    void setPlayerLayerView(const std::shared_ptr<ui::View>& view) { playerLayerView_ = view; }
    std::shared_ptr<ui::View> playerLayerView() const { return playerLayerView_.lock(); }
    // How far up from the picture's bottom the subtitles keep clear (the screen's controls over it);
    // kept for a picture set up later.
    void setCaptionBottomInset(double points);
    double captionBottomInset() const { return captionBottomInset_; }
    // Where the key loader sends its requests; by default the shared client's host and device,
    // read at set-up, and the HTTP layer.
    void setKeyServer(VLKeyServerCredentials credentials, std::shared_ptr<VLKeyServerTransport> transport);

    const std::shared_ptr<media::Player>& player() const { return player_; }
    const std::shared_ptr<media::PlayerLayer>& playerLayer() const { return playerLayer_; }
    const std::shared_ptr<media::URLAsset>& currentAsset() const { return currentAsset_; }
    const std::shared_ptr<VLLumenoAssetLoaderDelegate>& drmDelegate() const { return drmDelegate_; }
    const media::MediaSelectionGroupPtr& subtitleGroup() const { return subtitleGroup_; }
    const media::MediaSelectionGroupPtr& audioGroup() const { return audioGroup_; }
    bool isShuttingDown() const { return isShuttingDown_.load(); }
    bool initialSeekComplete() const { return initialSeekComplete_; }
    int seekRetryCount() const { return seekRetryCount_; }

    // Selects the option in the group on the current item; nothing selects nothing (subtitles off).
    void selectMediaOption(media::MediaSelectionOptionPtr option, const media::MediaSelectionGroupPtr& group);

    // ---- VLVideoPlayer ----
    bool isPlaying() const override;
    double duration() const override;
    double currentPosition() const override;
    double bufferPosition() const override;
    float rate() const override;
    void setRate(float rate) override;
    bool externalPlaybackActive() const override;
    bool videoIsZoomable() const override;
    std::shared_ptr<ui::Layer> videoLayer() const override;

    bool setupVideoSession(const std::string& url, const std::string& guid, const std::string& title,
                           const std::string& subtitle, const std::string& thumbnailURL,
                           double initialPosition, bool autoPlay,
                           const std::shared_ptr<VLItem>& item) override;
    void tearDownSession() override;
    void play() override;
    void pause() override;
    void seekToTime(double seconds, std::function<void(bool finished)> completion) override;
    void cancelPendingSeeks() override;
    void setZoomedIn(bool zoomedIn) override;
    void updateZoomForOrientation(int orientation) override;

    // ---- VLDRMErrorHandler (main thread) ----
    void drmErrorOccurred(const fnd::ErrorPtr& error) override;

  private:
    VLNativeVideoPlayer() = default;

    std::shared_ptr<media::PlayerItem> currentItem() const;
    // Main thread: whether reports may go out and the player and its item are still there.
    bool isLive() const;
    template <class F>
    void report(F&& send);

    void initialize(double initialPosition, bool autoPlay);
    void seekToInitialTime(double position, bool autoPlay);
    void initialSeekEnded(bool finished, double position, bool autoPlay);
    void postSeekVideoInitialization(bool autoPlay);
    void addObservers();
    void removeObservers();
    void rateChanged();
    void statusChanged();
    void durationChanged();
    void loadedTimeRangesChanged();
    void playbackBufferEmptyChanged();
    void playbackLikelyToKeepUpChanged();
    void evaluateTracks();
    void evaluateExternalPlayback();
    void reselectRememberedTracks();
    void applyGravity(const std::string& gravity);
    // Reports a failure once; set-up reports nothing after it.
    void reportFailure(const fnd::ErrorPtr& error);

    std::weak_ptr<ui::View> playerLayerView_;
    std::shared_ptr<media::PlayerLayer> playerLayer_;
    std::shared_ptr<ui::VideoLayer> videoLayer_;
    double captionBottomInset_ = 0;
    std::shared_ptr<media::Player> player_;
    media::MediaSelectionGroupPtr subtitleGroup_;
    media::MediaSelectionGroupPtr audioGroup_;
    std::atomic<bool> isShuttingDown_{false};
    bool initialSeekComplete_ = false;
    int seekRetryCount_ = 0;
    bool failed_ = false;
    std::shared_ptr<media::URLAsset> currentAsset_;
    std::shared_ptr<VLLumenoAssetLoaderDelegate> drmDelegate_;
    std::optional<VLKeyServerCredentials> credentials_;
    std::shared_ptr<VLKeyServerTransport> transport_;

    bool observing_ = false;
    std::vector<fnd::Subscription> observations_;
    fnd::Subscription playedToEnd_;
    std::shared_ptr<fnd::Timer> seekRetryTimer_;
    std::vector<std::shared_ptr<fnd::Timer>> reselectionTimers_;
};
