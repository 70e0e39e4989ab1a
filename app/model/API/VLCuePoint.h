#pragma once
// A cue point of a playback session: <tessaro:cuePoint type="credits">90500</tessaro:cuePoint>; the
// element's milliseconds are kept as whole seconds (truncated toward zero).

#include <optional>
#include <string>
#include <vector>

#include "Model/VLModel.h"

namespace xml {
struct ModelDescription;
}

class VLCuePoint : public VLModelCRTP<VLCuePoint> {
  public:
    static const xml::ModelDescription& xmlDescription();
    static const std::vector<std::string>& modelPropertyKeys();
    // Runs setPosition on the raw value, so the milliseconds of the reply become seconds.
    static std::shared_ptr<VLCuePoint> modelWithDictionary(const fnd::Value& dictionary);
    std::string className() const override { return "VLCuePoint"; }

    std::optional<std::string> cueType() const;
    // Whole seconds; nothing when the element held no number.
    std::optional<std::int64_t> position() const;
    // Text or number of milliseconds; stores its integer value divided by 1000.
    void setPosition(const fnd::Value& milliseconds);
};
