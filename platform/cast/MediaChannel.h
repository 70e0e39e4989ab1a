#pragma once
// The channel of the standard media namespace: load media on the receiver application, control it
// and follow its status.
//
//   auto media = std::make_shared<cast::MediaChannel>();
//   media->setDelegate(weak_from_this());
//   deviceManager->addChannel(media);
//   cast::MediaInformation info;
//   info.contentID = url; info.streamDuration = 1800; info.customData = ...;
//   media->loadMedia(info, /*autoplay*/ true, /*startPosition*/ 120);
//   ... delegate: mediaChannelDidUpdateStatus -> media->mediaStatus()->playerState
//
// Main thread only. Requests answer the request id, or kInvalidRequestID when nothing was sent.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cast/Channel.h"
#include "cast/Errors.h"
#include "foundation/Error.h"
#include "foundation/Value.h"

namespace cast {

inline constexpr const char* kMediaNamespace = "urn:x-cast:com.google.cast.media";

enum class MediaStreamType { None = 0, Buffered = 1, Live = 2, Unknown = 99 };
enum class MediaPlayerState { Unknown = 0, Idle = 1, Playing = 2, Paused = 3, Buffering = 4 };
enum class MediaPlayerIdleReason { None = 0, Finished = 1, Cancelled = 2, Interrupted = 3, Error = 4 };

struct MediaImage {
    std::string url;
    int width = 0;
    int height = 0;
};

struct MediaMetadata {
    int metadataType = 0;  // 0: generic
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    std::vector<MediaImage> images;
};

struct MediaInformation {
    std::string contentID;
    MediaStreamType streamType = MediaStreamType::Buffered;
    std::string contentType;
    MediaMetadata metadata;
    double streamDuration = 0;  // seconds
    fnd::Value customData;      // absent when none
};

struct MediaStatus {
    long long mediaSessionID = 0;
    MediaPlayerState playerState = MediaPlayerState::Unknown;
    MediaPlayerIdleReason idleReason = MediaPlayerIdleReason::None;
    double streamPosition = 0;  // seconds, as last reported
    double playbackRate = 1;
    double volume = 1;
    bool muted = false;
    std::shared_ptr<const MediaInformation> mediaInformation;  // the last description the receiver sent
    fnd::Value customData;
};

class MediaChannel;

class MediaChannelDelegate {
  public:
    virtual ~MediaChannelDelegate() = default;
    virtual void mediaChannelDidCompleteLoad(MediaChannel& channel, const std::string& sessionID) {}
    virtual void mediaChannelDidFailToLoad(MediaChannel& channel, const fnd::ErrorPtr& error) {}
    virtual void mediaChannelDidUpdateStatus(MediaChannel& channel) {}
    virtual void mediaChannelRequestDidComplete(MediaChannel& channel, long long requestID) {}
    virtual void mediaChannelRequestDidFail(MediaChannel& channel, long long requestID,
                                            const fnd::ErrorPtr& error) {}
};

class MediaChannel : public Channel {
  public:
    MediaChannel();
    ~MediaChannel() override;

    void setDelegate(std::weak_ptr<MediaChannelDelegate> delegate) { delegate_ = std::move(delegate); }

    // Two overloads rather than a defaulted value: a default argument instantiates the value's
    // destructor in every file that includes this header.
    long long loadMedia(const MediaInformation& media, bool autoplay, double startPosition);
    long long loadMedia(const MediaInformation& media, bool autoplay, double startPosition,
                        const fnd::Value& customData);
    long long play();
    long long pause();
    long long stop();
    long long seekToTime(double seconds);
    long long requestStatus();

    // The current status; empty before the first status and when the receiver has no media session.
    const std::shared_ptr<const MediaStatus>& mediaStatus() const { return status_; }
    // The reported position moved on by the time since the report while playing, within the duration
    // (within the longest stream believed of a receiver when the duration is unknown).
    double approximateStreamPosition() const;

    // Derived channels may look at the raw text first; they must call this to keep the status.
    void didReceiveTextMessage(const std::string& text) override;
    // Asks for the status at once, so a joined session shows what the receiver is playing.
    void didConnect() override;
    void didDisconnect() override;

  private:
    // `fields` is a JSON object whose members join the request's.
    long long sendRequest(const std::string& type, bool needsMediaSession, const std::string& fields);
    std::weak_ptr<MediaChannelDelegate> delegate_;
    std::shared_ptr<const MediaStatus> status_;
    double statusTime_ = 0;
    std::optional<long long> loadRequest_;
    std::vector<long long> pending_;
};

}  // namespace cast
