/*
 * Describes how the fields of an error reply under "result/" map to model properties, and builds
 * the model from an XML node through the adapter. The property list feeds the description, which
 * in turn serves the path lookups and the parsing, so a new field needs an entry in both the key
 * list and the key paths.
 */
#include "API/VLErrorResponse.h"

#include "xml/ModelAdapter.h"

const std::vector<std::string>& VLErrorResponse::modelPropertyKeys() {
    static const std::vector<std::string> keys{"status", "errorCode", "userMessage", "systemMessage"};
    return keys;
}

const xml::ModelDescription& VLErrorResponse::xmlDescription() {
    static const xml::ModelDescription description{
        .className = "VLErrorResponse",
        .xpathPrefix = "result/",
        .properties = modelPropertyKeys(),
        .keyPaths = {{"status", "status"},
                     {"errorCode", "errorCode"},
                     {"userMessage", "userMessage"},
                     {"systemMessage", "systemMessage"}},
    };
    return description;
}

std::string VLErrorResponse::XPathPrefix() {
    return xmlDescription().xpathPrefix;
}

std::map<std::string, std::string> VLErrorResponse::XMLKeyPathsByPropertyKey() {
    std::map<std::string, std::string> paths;
    for (const auto& [property, path] : xmlDescription().keyPaths)
        if (path) paths.emplace(property, *path);
    return paths;
}

std::shared_ptr<VLErrorResponse> VLErrorResponse::fromXMLNode(const xml::Node& node, fnd::ErrorPtr* error) {
    auto mapped = xml::dictionaryFromNode(node, xmlDescription());
    // Written on success too, so whatever the caller's error held before is replaced.
    if (error) *error = mapped.error();
    if (!mapped.ok()) return nullptr;
    return modelWithDictionary(mapped.value());
}

std::optional<std::string> VLErrorResponse::optionalString(std::string_view key) const {
    const fnd::Value& value = valueForKey(key);
    // An absent key and an explicit null both read as no value.
    if (value.isAbsent() || value.isNull()) return std::nullopt;
    return value.stringValue();
}
