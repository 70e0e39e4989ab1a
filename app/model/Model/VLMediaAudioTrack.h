#pragma once
// An audio track the cast receiver reports for an item; built from the receiver's JSON, not from the
// feed. The receiver's "language" key fills `lang` (a key named "lang" is ignored).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Model/VLModel.h"

class VLMediaAudioTrack : public VLModelCRTP<VLMediaAudioTrack> {
  public:
    static const std::vector<std::string>& modelPropertyKeys();
    std::string className() const override { return "VLMediaAudioTrack"; }

    // Property -> JSON key: lang <- "language"; the others by their own name.
    static std::shared_ptr<VLMediaAudioTrack> fromJSONDictionary(const fnd::Value& json);

    std::string lang() const { return string("lang"); }
    std::string name() const { return string("name"); }
    std::optional<std::int64_t> streamIndex() const;
    bool enabled() const { return valueForKey("enabled").boolValue(); }
    std::string type() const { return string("type"); }
    std::string url() const { return string("url"); }
    std::string profile() const { return string("profile"); }

    // The receiver's dubbing message: {"audioTrack": "<name>"}, the name escaped as a JSON string.
    std::string chromecastDubbingJSON() const;
};
