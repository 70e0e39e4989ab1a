/*
 * Describes how a setting element maps to a name and a value, and reads each back with absent and
 * null alike turned into nothing.
 */
#include "API/VLSetting.h"

#include "xml/ModelAdapter.h"

const xml::ModelDescription& VLSetting::xmlDescription() {
    // The self::setting step matches only when the context node is itself a setting element.
    static const xml::ModelDescription description{
        .className = "VLSetting",
        .xpathPrefix = "self::setting/",
        .properties = {"name", "value"},
    };
    return description;
}

const std::vector<std::string>& VLSetting::modelPropertyKeys() {
    return xmlDescription().properties;
}

std::optional<std::string> VLSetting::name() const {
    const fnd::Value& v = valueForKey("name");
    if (v.isAbsent() || v.isNull()) return std::nullopt;
    return v.stringValue();
}

std::optional<std::string> VLSetting::value() const {
    const fnd::Value& v = valueForKey("value");
    if (v.isAbsent() || v.isNull()) return std::nullopt;
    return v.stringValue();
}
