/*
 * Turns the JSON text a receiver sends into ReceiverMessage and MediaMessage values. Both parsers
 * start in parseObject, which bounds the nesting and refuses anything but an object, then pull out
 * fields through small readers that check the type and fall back to an empty text, nothing or a
 * default. So a wrong field costs that field, or the list entry it belongs to, and not the whole
 * message. No state is kept here: parseMediaMessage gets the last status from its caller and uses
 * it to fill gaps within one media session.
 */
#include "cast/detail/Messages.h"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "foundation/Json.h"
#include "foundation/Numbers.h"

namespace cast::detail {

namespace {

using json = nlohmann::json;

std::optional<json> parseObject(std::string_view text) {
    // Runs before the parser, so text that is nested too deeply is refused before any tree is
    // built from it.
    if (!nestingWithin(text, kMaxNesting)) return std::nullopt;
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // line turns into nothing.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

// A missing key and a value of another type both read as empty, so callers cannot tell them from
// an empty string.
std::string text(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Integers and fractions both count, but a number written as a string does not. What comes back is
// finite, so callers can compare and clamp it without a NaN slipping through.
std::optional<double> number(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// A place or a length in a stream, in seconds: none when it is not a number, negative, or beyond
// kLongestStream.
std::optional<double> seconds(const json& object, const char* key) {
    auto value = number(object, key);
    if (!value || *value < 0 || *value > kLongestStream) return std::nullopt;
    return value;
}

// A whole number, or none when it is not one or does not fit.
template <std::integral T>
std::optional<T> whole(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    // The unsigned case must come first: is_number_integer() is true for unsigned values too, and
    // one above the signed 64-bit maximum would change its value when read as int64. A literal
    // such as 3.0 is stored as floating point and reads as none.
    if (it->is_number_unsigned()) return fnd::checkedInteger<T>(it->get<std::uint64_t>());
    if (it->is_number_integer()) return fnd::checkedInteger<T>(it->get<std::int64_t>());
    return std::nullopt;
}

std::optional<long long> requestID(const json& object) {
    return whole<long long>(object, "requestId");
}

// An image's side in pixels; one that no picture has reads as unknown (0).
int side(const json& image, const char* key) {
    auto value = number(image, key);
    // The 16-bit type sets the range: 1080 is kept, while 70000 or -1 does not fit and becomes 0.
    return value ? fnd::checkedInteger<std::uint16_t>(*value).value_or(0) : 0;
}

// Carries a value from one JSON library to the other by writing it out and parsing it again. The
// `replace` handler matters because dump() by default throws on invalid UTF-8. If the second parse
// fails, the result is a default Value.
fnd::Value toValue(const json& value) {
    auto parsed = fnd::parseJSON(value.dump(-1, ' ', false, json::error_handler_t::replace));
    return parsed ? *parsed : fnd::Value();
}

// The match is exact and case-sensitive; an empty or unlisted name gives Unknown, so a state added
// by a receiver does not make the message fail.
MediaPlayerState playerState(const std::string& name) {
    if (name == "IDLE") return MediaPlayerState::Idle;
    if (name == "PLAYING") return MediaPlayerState::Playing;
    if (name == "PAUSED") return MediaPlayerState::Paused;
    if (name == "BUFFERING") return MediaPlayerState::Buffering;
    return MediaPlayerState::Unknown;
}

MediaPlayerIdleReason idleReason(const json& entry) {
    const std::string name = text(entry, "idleReason");
    if (name == "FINISHED") return MediaPlayerIdleReason::Finished;
    if (name == "CANCELLED") return MediaPlayerIdleReason::Cancelled;
    if (name == "INTERRUPTED") return MediaPlayerIdleReason::Interrupted;
    if (name == "ERROR") return MediaPlayerIdleReason::Error;
    return MediaPlayerIdleReason::None;
}

// Fields that are missing or of the wrong type keep an empty or default value. A duration that is
// not believed becomes 0, which parseMediaMessage takes as "no known end" and does not clamp
// against.
std::shared_ptr<MediaInformation> mediaInformation(const json& media) {
    auto info = std::make_shared<MediaInformation>();
    info->contentID = text(media, "contentId");
    info->contentType = text(media, "contentType");
    const std::string stream = text(media, "streamType");
    info->streamType = stream == "BUFFERED" ? MediaStreamType::Buffered
                       : stream == "LIVE"   ? MediaStreamType::Live
                       : stream == "NONE"   ? MediaStreamType::None
                                            : MediaStreamType::Unknown;
    info->streamDuration = seconds(media, "duration").value_or(0);
    if (auto it = media.find("metadata"); it != media.end() && it->is_object()) {
        if (auto type = whole<int>(*it, "metadataType")) info->metadata.metadataType = *type;
        if (auto t = it->find("title"); t != it->end() && t->is_string())
            info->metadata.title = t->get<std::string>();
        if (auto s = it->find("subtitle"); s != it->end() && s->is_string())
            info->metadata.subtitle = s->get<std::string>();
        // Entries that are not objects are skipped; an image without a "url" is still kept, with
        // an empty one.
        if (auto images = it->find("images"); images != it->end() && images->is_array())
            for (const auto& image : *images)
                if (image.is_object())
                    info->metadata.images.push_back(
                        {text(image, "url"), side(image, "width"), side(image, "height")});
    }
    if (auto it = media.find("customData"); it != media.end() && !it->is_null())
        info->customData = toValue(*it);
    return info;
}

}  // namespace

// Walks the text once without parsing it, counting open brackets. With a limit of 2, "[[1]]"
// passes because the depth peaks at 2, while "[[[1]]]" fails at its third bracket. It does not
// check that the brackets match; that is left to the parser.
bool nestingWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        // Brackets inside a string are text and must not count. An escaped quote does not end the
        // string, and in a pair of backslashes the second clears `escaped`, so a quote after the
        // pair does end it.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::optional<std::string> messageType(std::string_view text) {
    auto object = parseObject(text);
    if (!object) return std::nullopt;
    // Qualified because the parameter `text` hides the function of that name. An object without a
    // "type" gives an empty string, not nothing.
    return detail::text(*object, "type");
}

std::optional<ReceiverMessage> parseReceiverMessage(std::string_view payload) {
    auto object = parseObject(payload);
    if (!object) return std::nullopt;
    ReceiverMessage message;
    message.type = text(*object, "type");
    message.requestID = requestID(*object);
    message.reason = text(*object, "reason");
    auto status = object->find("status");
    // Without a status object the message still counts, so a reply that carries only a type,
    // request ID and reason reaches the caller.
    if (status == object->end() || !status->is_object()) return message;
    if (auto apps = status->find("applications"); apps != status->end() && apps->is_array()) {
        for (const auto& app : *apps) {
            if (!app.is_object()) continue;
            ReceiverApplication a{text(app, "appId"),
                                  text(app, "displayName"),
                                  text(app, "sessionId"),
                                  text(app, "transportId"),
                                  {}};
            // An application lacking either of these IDs is dropped whole; an empty session ID or
            // display name is let through.
            if (a.appID.empty() || a.transportID.empty()) continue;
            if (auto ns = app.find("namespaces"); ns != app.end() && ns->is_array())
                for (const auto& entry : *ns)
                    if (entry.is_object() && !text(entry, "name").empty())
                        a.namespaces.push_back(text(entry, "name"));
            message.applications.push_back(std::move(a));
        }
    }
    if (auto volume = status->find("volume"); volume != status->end() && volume->is_object()) {
        // A level of 1.5 becomes 1. When no level or mute flag is given the field stays empty, so
        // the caller can tell "not said" from 0 or false.
        if (auto level = number(*volume, "level")) message.volumeLevel = std::clamp(*level, 0.0, 1.0);
        if (auto muted = volume->find("muted"); muted != volume->end() && muted->is_boolean())
            message.muted = muted->get<bool>();
    }
    return message;
}

// Only the first entry of the status list is read. `previous` may be null; then nothing is carried
// over and gaps get their defaults.
std::optional<MediaMessage> parseMediaMessage(std::string_view payload,
                                              const std::shared_ptr<const MediaStatus>& previous) {
    auto object = parseObject(payload);
    if (!object) return std::nullopt;
    MediaMessage message;
    message.type = text(*object, "type");
    message.requestID = requestID(*object);
    message.reason = text(*object, "reason");
    if (message.type != "MEDIA_STATUS") return message;
    auto list = object->find("status");
    // An empty list leaves `status` null on a MEDIA_STATUS message. A missing list, or a first
    // entry that is no object, reads the same way.
    if (list == object->end() || !list->is_array() || list->empty() || !(*list)[0].is_object())
        return message;
    const json& entry = (*list)[0];
    auto status = std::make_shared<MediaStatus>();
    status->mediaSessionID = whole<long long>(entry, "mediaSessionId").value_or(0);
    // Guards everything taken from `previous`: the media description and the position must not
    // leak from one media session into the next. A missing ID reads as 0 and is compared like any
    // other.
    const bool sameSession = previous && previous->mediaSessionID == status->mediaSessionID;
    status->playerState = playerState(text(entry, "playerState"));
    status->idleReason = idleReason(entry);
    status->playbackRate = number(entry, "playbackRate").value_or(1);
    // A rate of 0 is kept; only negative rates and those above kFastestRate fall back to 1.
    if (status->playbackRate < 0 || status->playbackRate > kFastestRate) status->playbackRate = 1;
    if (auto volume = entry.find("volume"); volume != entry.end() && volume->is_object()) {
        // Unlike in parseReceiverMessage, a missing level here reads as full volume.
        status->volume = std::clamp(number(*volume, "level").value_or(1), 0.0, 1.0);
        if (auto muted = volume->find("muted"); muted != volume->end() && muted->is_boolean())
            status->muted = muted->get<bool>();
    }
    // A description that is sent replaces the old one whole; the two are never merged field by
    // field.
    if (auto media = entry.find("media"); media != entry.end() && media->is_object())
        status->mediaInformation = mediaInformation(*media);
    else if (sameSession)
        status->mediaInformation = previous->mediaInformation;
    // A position that is no place in a stream is not believed: the last one of the same media
    // session stands, so a stray number never moves the resume point. Past the end is the end.
    if (auto position = seconds(entry, "currentTime"))
        status->streamPosition = *position;
    else if (sameSession)
        status->streamPosition = previous->streamPosition;
    // Has to follow both steps above, since it needs the final description and the final position,
    // either of which may come from `previous`. With a duration of 120, a position of 130 becomes
    // 120.
    if (status->mediaInformation && status->mediaInformation->streamDuration > 0)
        status->streamPosition = std::min(status->streamPosition, status->mediaInformation->streamDuration);
    // Custom data is not carried over: a status without it has none, even within the same session.
    if (auto custom = entry.find("customData"); custom != entry.end() && !custom->is_null())
        status->customData = toValue(*custom);
    message.status = std::move(status);
    return message;
}

}  // namespace cast::detail
