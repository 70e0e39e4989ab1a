/*
 * Maps a cue-point element to two model properties and gives typed access to them. The values are
 * kept under the model's property keys, where the getters look them up at each call. A model built
 * from a dictionary gets its position written again through the setter, which turns milliseconds
 * into whole seconds.
 */
#include "API/VLCuePoint.h"

#include "foundation/Numbers.h"
#include "xml/ModelAdapter.h"

const xml::ModelDescription& VLCuePoint::xmlDescription() {
    static const xml::ModelDescription description{
        .className = "VLCuePoint",
        .xpathPrefix = "self::tessaro:cuePoint/",
        .properties = {"cueType", "position"},
        .keyPaths = {{"cueType", "@type"}, {"position", "text()"}},
    };
    return description;
}

const std::vector<std::string>& VLCuePoint::modelPropertyKeys() {
    return xmlDescription().properties;
}

std::shared_ptr<VLCuePoint> VLCuePoint::modelWithDictionary(const fnd::Value& dictionary) {
    auto cuePoint = VLModelCRTP<VLCuePoint>::modelWithDictionary(dictionary);
    // The setter expects milliseconds, so it must see the raw dictionary value, and only once:
    // feeding it the stored 90 of a 90500 ms cue point would give second 0.
    cuePoint->setPosition(dictionary["position"]);
    return cuePoint;
}

std::optional<std::string> VLCuePoint::cueType() const {
    const fnd::Value& v = valueForKey("cueType");
    if (v.isAbsent() || v.isNull()) return std::nullopt;
    return v.stringValue();
}

std::optional<std::int64_t> VLCuePoint::position() const {
    return valueForKey("position").asInteger();
}

void VLCuePoint::setPosition(const fnd::Value& milliseconds) {
    if (milliseconds.isAbsent() || milliseconds.isNull()) {
        setValueForKey("position", fnd::Value());
        return;
    }
    // Truncated toward zero: 999 ms is second 0, 90500 ms second 90. A number of seconds that does not
    // fit (1e300) is no position, so it never fires, rather than its leading digits.
    const auto seconds = fnd::checkedInteger<std::int64_t>(milliseconds.doubleValue() / 1000);
    setValueForKey("position", seconds ? fnd::Value(*seconds) : fnd::Value());
}
