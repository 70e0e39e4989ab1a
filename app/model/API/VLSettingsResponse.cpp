/*
 * Turns the settings reply into a model whose "settings" value is an array of VLSetting objects.
 * The description sends the nodes at settings/setting through a transformer, which maps them to
 * dictionaries and then builds one model per dictionary. Lookup by name walks the typed list that
 * settings() rebuilds on each call.
 */
#include "API/VLSettingsResponse.h"

#include "Model/VLXMLDictonarySerializer.h"
#include "xml/ModelAdapter.h"

namespace {

// settingsXMLTransformer: each "setting" element made into a VLSetting, in document order.
fnd::Value settingsFromNodes(const xml::NodeSet& nodes) {
    static const xml::Transformer dictionaries =
        VLXMLDictonarySerializer::XMLArrayTransformerWithModelClass(VLXMLModelClass::of<VLSetting>());
    fnd::Array settings;
    // Held in a named local because the loop walks its items; a temporary in the range expression
    // could be destroyed before the first pass.
    const fnd::Value mapped = dictionaries(nodes);
    for (const fnd::Value& dictionary : mapped.arrayItems())
        settings.emplace_back(VLSetting::modelWithDictionary(dictionary));
    return fnd::Value(std::move(settings));
}

}  // namespace

const xml::ModelDescription& VLSettingsResponse::xmlDescription() {
    static const xml::ModelDescription description{
        .className = "VLSettingsResponse",
        .xpathPrefix = "result/",
        .properties = {"status", "settings"},
        .keyPaths = {{"settings", "settings/setting"}},
        .transformers = {{"settings", &settingsFromNodes}},
    };
    return description;
}

const std::vector<std::string>& VLSettingsResponse::modelPropertyKeys() {
    return xmlDescription().properties;
}

fnd::Result<std::shared_ptr<VLSettingsResponse>> VLSettingsResponse::fromXMLNode(const xml::Node& node) {
    auto mapped = VANTOR_TRY(xml::dictionaryFromNode(node, xmlDescription()));
    return modelWithDictionary(mapped);
}

std::optional<std::string> VLSettingsResponse::status() const {
    const fnd::Value& v = valueForKey("status");
    if (v.isAbsent() || v.isNull()) return std::nullopt;
    return v.stringValue();
}

std::vector<std::shared_ptr<VLSetting>> VLSettingsResponse::settings() const {
    std::vector<std::shared_ptr<VLSetting>> settings;
    for (const fnd::Value& entry : valueForKey("settings").arrayItems())
        if (auto setting = entry.object<VLSetting>()) settings.push_back(std::move(setting));
    return settings;
}

std::optional<std::string> VLSettingsResponse::settingWithName(const std::string& name) const {
    // A setting without a name compares unequal to every string, even "". The first match ends the
    // search, so if it has no value the result is nothing, even when a later duplicate has one.
    for (const auto& setting : settings())
        if (setting->name() == name) return setting->value();
    return std::nullopt;
}
