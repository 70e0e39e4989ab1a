/*
 * Builds an audio track from the cast receiver's JSON and writes the message that names a track
 * back to it.
 */
#include "Model/VLMediaAudioTrack.h"

#include "foundation/Json.h"

const std::vector<std::string>& VLMediaAudioTrack::modelPropertyKeys() {
    static const std::vector<std::string> keys{"lang", "name", "streamIndex", "enabled",
                                               "type", "url",  "profile"};
    return keys;
}

std::shared_ptr<VLMediaAudioTrack> VLMediaAudioTrack::fromJSONDictionary(const fnd::Value& json) {
    auto track = std::make_shared<VLMediaAudioTrack>();
    for (const std::string& property : modelPropertyKeys()) {
        // Only this key differs: {"language": "de"} ends up as lang "de".
        const char* key = property == "lang" ? "language" : property.c_str();
        track->setValueForKey(property, json[key]);
    }
    return track;
}

// Nil is kept apart from 0, so a track without an index is not taken for the one at index 0.
std::optional<std::int64_t> VLMediaAudioTrack::streamIndex() const {
    const fnd::Value& value = valueForKey("streamIndex");
    if (value.isAbsent() || value.isNull()) return std::nullopt;
    return value.integerValue();
}

// toJSON supplies the quotes around the name, so the literal parts must not add any.
std::string VLMediaAudioTrack::chromecastDubbingJSON() const {
    // The name goes in as a JSON string: a quote or backslash in it must not end the message early.
    return "{\"audioTrack\": " + fnd::toJSON(fnd::Value(name())) + "}";
}
