/*
 * Turns media calls into JSON messages and matches the receiver's replies to them by request id.
 * Load and control methods go through sendRequest, which keeps each sent id in pending_ until
 * didReceiveTextMessage sees the reply. A MEDIA_STATUS message replaces status_, whose session id
 * travels with later requests, so play, pause, stop and seek send nothing while status_ is empty.
 * loadRequest_ marks the newest load, whose outcome has delegate calls of its own.
 */
#include "cast/MediaChannel.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cast/DeviceManager.h"
#include "cast/detail/Messages.h"
#include "foundation/Clock.h"
#include "foundation/Json.h"

namespace cast {

namespace {

using json = nlohmann::json;

json fromValue(const fnd::Value& value) {
    if (value.isAbsent()) return json();
    json parsed = json::parse(fnd::toJSON(value), nullptr, false);
    return parsed.is_discarded() ? json() : parsed;
}

// Unknown, like a number outside the enum, leaves the switch and is sent as BUFFERED.
const char* streamTypeName(MediaStreamType type) {
    switch (type) {
        case MediaStreamType::None:
            return "NONE";
        case MediaStreamType::Buffered:
            return "BUFFERED";
        case MediaStreamType::Live:
            return "LIVE";
        case MediaStreamType::Unknown:
            break;
    }
    return "BUFFERED";
}

}  // namespace

MediaChannel::MediaChannel() : Channel(kMediaNamespace) {}
MediaChannel::~MediaChannel() = default;

// An id enters pending_ only once sendText has accepted the message, so a caller given
// kInvalidRequestID has no reply to wait for.
long long MediaChannel::sendRequest(const std::string& type, bool needsMediaSession,
                                    const std::string& fields) {
    auto manager = deviceManager();
    if (!manager || !isConnected()) return kInvalidRequestID;
    if (needsMediaSession && !status_) return kInvalidRequestID;
    json message = fields.empty() ? json::object() : json::parse(fields, nullptr, false);
    if (!message.is_object()) return kInvalidRequestID;
    const long long id = manager->nextRequestID();
    message["type"] = type;
    message["requestId"] = id;
    if (status_) message["mediaSessionId"] = status_->mediaSessionID;
    // The replace handler swaps invalid UTF-8 in a string for U+FFFD; the default handler would
    // throw.
    if (!sendText(message.dump(-1, ' ', false, json::error_handler_t::replace))) return kInvalidRequestID;
    pending_.push_back(id);
    return id;
}

long long MediaChannel::loadMedia(const MediaInformation& media, bool autoplay, double startPosition) {
    return loadMedia(media, autoplay, startPosition, fnd::Value());
}

long long MediaChannel::loadMedia(const MediaInformation& media, bool autoplay, double startPosition,
                                  const fnd::Value& customData) {
    auto manager = deviceManager();
    if (!manager) return kInvalidRequestID;
    json metadata = {{"metadataType", media.metadata.metadataType}};
    if (media.metadata.title) metadata["title"] = *media.metadata.title;
    if (media.metadata.subtitle) metadata["subtitle"] = *media.metadata.subtitle;
    // Made as an array so that media without images sends [] and not null.
    json images = json::array();
    for (const auto& image : media.metadata.images)
        images.push_back({{"url", image.url}, {"width", image.width}, {"height", image.height}});
    metadata["images"] = images;
    json description = {{"contentId", media.contentID},
                        {"streamType", streamTypeName(media.streamType)},
                        {"contentType", media.contentType},
                        {"metadata", metadata},
                        {"duration", media.streamDuration}};
    if (!media.customData.isAbsent()) description["customData"] = fromValue(media.customData);
    json fields = {{"sessionId", manager->applicationMetadata().sessionID},
                   {"media", description},
                   {"autoplay", autoplay},
                   {"currentTime", std::max(0.0, startPosition)}};
    if (!customData.isAbsent()) fields["customData"] = fromValue(customData);
    // A load starts a new media session: the old one's id must not travel with it.
    auto saved = std::move(status_);
    // sendRequest adds mediaSessionId whenever status_ is set, hence the move out before the call
    // and back after it, whether or not the load was sent.
    const long long id =
        sendRequest("LOAD", false, fields.dump(-1, ' ', false, json::error_handler_t::replace));
    status_ = std::move(saved);
    // A second load takes the mark from the first, whose reply then counts as that of an ordinary
    // request.
    if (id != kInvalidRequestID) loadRequest_ = id;
    return id;
}

long long MediaChannel::play() {
    return sendRequest("PLAY", true, {});
}
long long MediaChannel::pause() {
    return sendRequest("PAUSE", true, {});
}
long long MediaChannel::stop() {
    return sendRequest("STOP", true, {});
}
long long MediaChannel::requestStatus() {
    return sendRequest("GET_STATUS", false, {});
}

void MediaChannel::didConnect() {
    (void)requestStatus();
}

long long MediaChannel::seekToTime(double seconds) {
    json fields = {{"currentTime", std::max(0.0, seconds)}};
    return sendRequest("SEEK", true, fields.dump());
}

// With a report of 100 s, rate 1 and 5 s gone by, this gives 105, or 103 if the duration is 103.
// In any state but Playing the reported position stands still. A clock that was set back counts as
// no time passed.
double MediaChannel::approximateStreamPosition() const {
    if (!status_) return 0;
    double position = status_->streamPosition;
    if (status_->playerState == MediaPlayerState::Playing) {
        const double elapsed = std::max(0.0, fnd::currentClock().now() - statusTime_);
        position += elapsed * status_->playbackRate;
    }
    const double duration = status_->mediaInformation ? status_->mediaInformation->streamDuration : 0;
    return std::min(position, duration > 0 ? duration : detail::kLongestStream);
}

// Forgets the outstanding ids without a delegate call, so a late reply matches no request; status_
// keeps its last value.
void MediaChannel::didDisconnect() {
    loadRequest_.reset();
    pending_.clear();
}

void MediaChannel::didReceiveTextMessage(const std::string& text) {
    auto message = detail::parseMediaMessage(text, status_);
    if (!message) return;
    auto delegate = delegate_.lock();
    const std::optional<long long> id = message->requestID;
    const bool known = id && std::find(pending_.begin(), pending_.end(), *id) != pending_.end();
    // Removed before the delegate is called, so a repeated reply finds no request and a callback
    // may send new ones.
    if (known) pending_.erase(std::find(pending_.begin(), pending_.end(), *id));
    const bool isLoad = id && loadRequest_ && *loadRequest_ == *id;
    if (isLoad) loadRequest_.reset();

    // A status may answer a request or come unasked; either way it is stored and announced before
    // any completion. If load 7 is waiting, a status with request id 7 gives
    // mediaChannelDidUpdateStatus and then mediaChannelDidCompleteLoad, while one without an id
    // gives just the first.
    if (message->type == "MEDIA_STATUS") {
        status_ = message->status;
        statusTime_ = fnd::currentClock().now();
        if (delegate) delegate->mediaChannelDidUpdateStatus(*this);
        if (isLoad && delegate) {
            const std::string session = status_ ? std::to_string(status_->mediaSessionID) : std::string();
            delegate->mediaChannelDidCompleteLoad(*this, session);
        } else if (known && delegate) {
            delegate->mediaChannelRequestDidComplete(*this, *id);
        }
        return;
    }
    if (!known || !delegate) return;
    if (isLoad && (message->type == "LOAD_FAILED" || message->type == "LOAD_CANCELLED")) {
        const bool cancelled = message->type == "LOAD_CANCELLED";
        delegate->mediaChannelDidFailToLoad(
            *this, fnd::Error::make(
                       kErrorDomain, cancelled ? kErrorCancelled : kErrorMediaLoadFailed,
                       cancelled ? "The load was cancelled." : "The receiver could not load the media."));
        return;
    }
    // Load failures get here when a newer load took over loadRequest_: after loads 7 and 8, a
    // LOAD_CANCELLED for 7 is reported as a failed request.
    if (message->type == "INVALID_REQUEST" || message->type == "INVALID_PLAYER_STATE" ||
        message->type == "LOAD_FAILED" || message->type == "LOAD_CANCELLED")
        delegate->mediaChannelRequestDidFail(
            *this, *id,
            fnd::Error::make(kErrorDomain, kErrorInvalidRequest, "The receiver refused the request."));
}

}  // namespace cast
