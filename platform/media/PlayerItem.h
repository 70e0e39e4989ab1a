#pragma once
// A player item: the playback state of one asset. Once a player holds it, it loads the asset, keeps a
// buffer ahead of the position with real segment fetches (decrypting AES-128 segments with keys from
// the asset's resource loader and checking them), decodes them on its engine's worker a short window
// ahead of the position, and moves the position on the run loop's clock at the player's rate while
// fetched and decoded media last: the current picture is the decoded frame covering the position,
// and the sound of the selected audio rendition goes to an audio output (media/AudioOutput.h).
//
// Observable keys: "status", "tracks", "duration", "loadedTimeRanges", "seekableTimeRanges",
// "playbackBufferEmpty", "playbackLikelyToKeepUp". Observers run on the thread that changed the value:
// the download worker for what segments change, the main thread for what the clock changes.
//
// Notifications (default centre, object the item): kPlayerItemDidPlayToEndTimeNotification when an
// EXT-X-ENDLIST stream has played to its end; kPlayerItemNewAccessLogEntryNotification when the
// access log gains an event.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "media/AccessLog.h"
#include "media/Asset.h"
#include "media/MediaSelection.h"
#include "media/Observable.h"
#include "media/Time.h"

namespace fnd {
class Timer;
}
namespace gfx {
class Image;
}

namespace media {

inline constexpr const char* kPlayerItemDidPlayToEndTimeNotification =
    "AVPlayerItemDidPlayToEndTimeNotification";
inline constexpr const char* kPlayerItemNewAccessLogEntryNotification =
    "AVPlayerItemNewAccessLogEntryNotification";

enum class PlayerItemStatus { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

struct PlayerItemTrack {
    AssetTrack assetTrack;
    bool enabled = true;
};

struct SubtitleCue {
    double start = 0;
    double end = 0;
    std::string text;
};

class AssetResourceLoadingRequest;
class AudioOutput;
namespace detail {
class Engine;
}

class PlayerItem : public Observable, public std::enable_shared_from_this<PlayerItem> {
  public:
    // Buffer kept ahead of the position, and how much ahead counts as likely to keep up.
    static constexpr double kForwardBufferSeconds = 30.0;
    static constexpr double kLikelyToKeepUpSeconds = 10.0;
    static constexpr int kSegmentAttempts = 3;

    static std::shared_ptr<PlayerItem> create(std::shared_ptr<URLAsset> asset);
    ~PlayerItem() override;

    std::shared_ptr<URLAsset> asset() const { return asset_; }
    PlayerItemStatus status() const;
    fnd::ErrorPtr error() const;
    std::vector<PlayerItemTrack> tracks() const;
    Time duration() const;  // invalid until loaded; indefinite without EXT-X-ENDLIST
    TimeRanges loadedTimeRanges() const;
    TimeRanges seekableTimeRanges() const;
    bool isPlaybackBufferEmpty() const;
    bool isPlaybackLikelyToKeepUp() const;
    Time currentTime() const;

    // Clamped to the stream; flushes the buffer and refetches from there. The completion runs once:
    // true when the position's segment is in (on the download worker), false when superseded by
    // another seek or cancelled (on the calling thread).
    void seekToTime(Time time, std::function<void(bool finished)> completion);
    void cancelPendingSeeks();

    // The decoded pictures' size in pixels (0 x 0 before the first frame), the picture to show now
    // (nothing before the first frame; main thread), and where decoded media ends (-1: nothing yet).
    Resolution presentationSize() const;
    std::shared_ptr<gfx::Image> currentVideoFrame();
    double decodedEndSeconds() const;
    // The time of the frame shown now; -1 before the first frame.
    double currentVideoFrameTime() const;
    // Where this item's sound goes (made by makeAudioOutput() when a player first holds the item).
    AudioOutput* audioOutput() const;

    AccessLog accessLog() const;
    ErrorLog errorLog() const;

    // Audible: switches the audio rendition (its playlist is loaded); legible: loads the chosen
    // WebVTT, nullptr turns subtitles off. Nothing is selected automatically: the audible group
    // starts at its default option, the legible group at none.
    void selectMediaOption(MediaSelectionOptionPtr option, const MediaSelectionGroupPtr& group);
    MediaSelectionOptionPtr selectedMediaOptionInMediaSelectionGroup(
        const MediaSelectionGroupPtr& group) const;
    // The audio rendition playlist in use, once loaded ("" before), and the cues of the subtitles.
    std::string activeAudioPlaylistURL() const;
    std::vector<SubtitleCue> subtitleCues() const;

    // For Player.
    void attachToPlayer(std::function<void()> playedToEnd);
    void setPlayerRate(double rate);
    void detachFromPlayer();

  private:
    explicit PlayerItem(std::shared_ptr<URLAsset> asset);

    void assetLoaded();
    void evaluate();  // main thread: position, stalls, end, downloads
    void scheduleTimers(double untilBufferEnd);
    void pump();
    void requestKey(std::shared_ptr<const Key> key);
    void fetchSegment(int index, std::uint64_t generation);
    void segmentArrived(int index, std::uint64_t generation, std::string body, fnd::ErrorPtr error,
                        int status, double seconds);
    void fail(fnd::ErrorPtr error, const std::string& uri);
    void logError(const std::string& uri, long status, const fnd::ErrorPtr& error, std::string comment);
    void notifyAll(const std::vector<const char*>& keys);
    double positionLocked(double now) const;
    double playableEndLocked() const;
    double fetchedEndLocked() const;
    void newAccessLogEventLocked(double now);
    void loadSubtitles(MediaSelectionOptionPtr option, std::uint64_t selection);
    void loadAudioPlaylist(MediaSelectionOptionPtr option, std::uint64_t selection);
    void pumpAudio();
    void audioSegmentArrived(int index, std::uint64_t generation, std::uint64_t selection, std::string body,
                             fnd::ErrorPtr error);

    std::shared_ptr<URLAsset> asset_;
    // The item's state and the lock that guards it (PlayerItem.cpp).
    struct State;
    std::unique_ptr<State> s_;
};

using PlayerItemPtr = std::shared_ptr<PlayerItem>;

// Parses WebVTT cues ("WEBVTT" header, "hh:mm:ss.ttt --> hh:mm:ss.ttt" timings); nothing when the
// text is not WebVTT.
std::optional<std::vector<SubtitleCue>> parseWebVTT(std::string_view text);

}  // namespace media
