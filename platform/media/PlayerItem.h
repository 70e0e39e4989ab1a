#pragma once
// A player item: the playback state of one asset. Once a player holds it, it loads the asset, keeps a
// buffer ahead of the position with real segment fetches (decrypting AES-128 segments with keys from
// the asset's resource loader and checking them), decodes them on its engine's worker a short window
// ahead of the position, and moves the position on the run loop's clock at the player's rate while
// fetched and decoded media last: the current picture is the decoded frame covering the position,
// and the sound of the selected audio rendition goes to an audio output (media/AudioOutput.h).
//
// From a master playlist the first variant listed starts playback; from then on each segment comes
// from the variant the link holds (media/detail/VariantChoice.h): the throughput of the transfers
// so far, the buffer ahead, preferredPeakBitRate() and the pixels of the layers that show the picture
// (Player::setVideoLayerPixelSize). A switch takes effect at a segment boundary: the audio rendition
// plays on, the video decoder opens anew for the new variant's pictures, and the access log begins an
// event once the position gets there.
//
// Made and used on the main thread: its state is the main thread's, and the workers that fetch,
// decrypt and decode hand their results over to the run loop. Observers run there too, each told the
// new value of its property, and only when it changed.
//
//   status_ = item->observeStatus([weak](media::PlayerItemStatus status) { ... });  // fnd::Subscription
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
#include "foundation/Subscription.h"
#include "media/AccessLog.h"
#include "media/Asset.h"
#include "media/MediaSelection.h"
#include "media/Time.h"
#include "media/WebVTT.h"

namespace gfx {
class Image;
struct PixelBuffer;
}  // namespace gfx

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

class AudioOutput;
class Player;

class PlayerItem : public std::enable_shared_from_this<PlayerItem> {
  public:
    // Buffer kept ahead of the position, and how much ahead counts as likely to keep up.
    static constexpr double kForwardBufferSeconds = 30.0;
    static constexpr double kLikelyToKeepUpSeconds = 10.0;
    static constexpr int kSegmentAttempts = 3;
    // A variant that failed to deliver a span (damaged, refused or undecodable from it) is left out of
    // the adaptive choice for this long on the clock, as platform players rest a failing rendition.
    static constexpr double kFailedVariantRestSeconds = 60.0;

    static std::shared_ptr<PlayerItem> create(std::shared_ptr<URLAsset> asset);
    ~PlayerItem();

    std::shared_ptr<URLAsset> asset() const;
    PlayerItemStatus status() const;
    fnd::ErrorPtr error() const;
    std::vector<PlayerItemTrack> tracks() const;
    Time duration() const;  // invalid until loaded; indefinite without EXT-X-ENDLIST
    TimeRanges loadedTimeRanges() const;
    TimeRanges seekableTimeRanges() const;
    bool isPlaybackBufferEmpty() const;
    bool isPlaybackLikelyToKeepUp() const;
    Time currentTime() const;

    // Clamped to the stream; flushes the buffer and refetches from there. The completion runs once, on
    // the main thread: true when the position's segment is in, false when superseded by another seek,
    // cancelled or failed.
    void seekToTime(Time time, std::function<void(bool finished)> completion);
    void cancelPendingSeeks();

    // The decoded pictures' size in pixels (0 x 0 before the first frame), the picture to show now
    // (nothing before the first frame; at `pixels` when given, scaled as it is converted, else at its
    // own size), and where the decoder has got to by now (-1: nothing yet).
    Resolution presentationSize() const;
    std::shared_ptr<gfx::Image> currentVideoFrame(Resolution pixels = {});
    // The same picture written straight into `target` at its size, when a new frame is shown (a frame
    // drawn again is copied from its picture instead): false when not written.
    bool drawCurrentVideoFrame(const gfx::PixelBuffer& target);
    double decodedEndSeconds() const;
    // Asks the decoder to say when it has decoded up to `seconds` (it keeps a window of about two
    // thirds of a second at 25 fps ahead of the position): the item re-evaluates on the run loop once
    // it is there or can go no further. For a caller waiting to move the clock, instead of looking.
    void decodeAheadTo(double seconds);
    // The time of the frame shown now; -1 before the first frame.
    double currentVideoFrameTime() const;
    // Where this item's sound goes (made by makeAudioOutput() when a player first holds the item).
    AudioOutput* audioOutput() const;

    // The highest BANDWIDTH a variant may have, bits per second (0: no cap; a cap below every variant
    // holds the lowest). Segments fetched from now on keep to it.
    double preferredPeakBitRate() const;
    void setPreferredPeakBitRate(double bitsPerSecond);

    AccessLog accessLog() const;
    ErrorLog errorLog() const;

    // Audible: switches the audio rendition (its playlist is loaded); legible: loads the chosen
    // WebVTT, nullptr turns subtitles off. Nothing is selected automatically: the audible group
    // starts at its default option, the legible group at none.
    void selectMediaOption(MediaSelectionOptionPtr option, const MediaSelectionGroupPtr& group);
    MediaSelectionOptionPtr selectedMediaOptionInMediaSelectionGroup(
        const MediaSelectionGroupPtr& group) const;
    // The audio rendition playlist in use, once loaded ("" before), and the cues of the subtitles read
    // so far, on the item's time (in the order of their start; their segments are fetched as the
    // position moves, and one that is not WebVTT adds none).
    std::string activeAudioPlaylistURL() const;
    std::vector<SubtitleCue> subtitleCues() const;
    // The subtitle cues in force at a time of the item.
    std::vector<SubtitleCue> subtitleCuesAtTime(double seconds) const;

    // Observation.
    [[nodiscard]] fnd::Subscription observeStatus(std::function<void(PlayerItemStatus status)> observer);
    [[nodiscard]] fnd::Subscription observeTracks(
        std::function<void(const std::vector<PlayerItemTrack>& tracks)> observer);
    [[nodiscard]] fnd::Subscription observeDuration(std::function<void(Time duration)> observer);
    [[nodiscard]] fnd::Subscription observeLoadedTimeRanges(
        std::function<void(const TimeRanges& ranges)> observer);
    [[nodiscard]] fnd::Subscription observeSeekableTimeRanges(
        std::function<void(const TimeRanges& ranges)> observer);
    [[nodiscard]] fnd::Subscription observePlaybackBufferEmpty(std::function<void(bool empty)> observer);
    [[nodiscard]] fnd::Subscription observePlaybackLikelyToKeepUp(std::function<void(bool likely)> observer);
    [[nodiscard]] fnd::Subscription observePresentationSize(std::function<void(Resolution size)> observer);
    // What is shown: a new current picture (told its time) and new subtitle cues (told how many).
    [[nodiscard]] fnd::Subscription observeCurrentVideoFrame(std::function<void(double time)> observer);
    [[nodiscard]] fnd::Subscription observeSubtitleCues(std::function<void(std::size_t count)> observer);

  private:
    friend class Player;
    explicit PlayerItem(std::shared_ptr<URLAsset> asset);

    // Called by the player that holds the item.
    void attachToPlayer(std::function<void()> playedToEnd);
    void setPlayerRate(double rate);
    void detachFromPlayer();
    // The largest of the player's video layers in pixels (0 x 0: none known).
    void setVideoLayerPixelSize(Resolution pixels);

    // The item's state and its work (PlayerItem.cpp).
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

using PlayerItemPtr = std::shared_ptr<PlayerItem>;

}  // namespace media
