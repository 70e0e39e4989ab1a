/*
 * Reads the service's XML error document into a model of four optional strings. One static
 * description ties the property names to paths under the result/ prefix; the XML adapter uses it
 * to turn a node into a dictionary, from which the inherited modelWithDictionary builds the model
 * that the accessors read.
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
    // A key path is optional: a property without one is left out of the map.
    for (const auto& [property, path] : xmlDescription().keyPaths)
        if (path) paths.emplace(property, *path);
    return paths;
}

fnd::Result<std::shared_ptr<VLErrorResponse>> VLErrorResponse::fromXMLNode(const xml::Node& node) {
    auto mapped = VANTOR_TRY(xml::dictionaryFromNode(node, xmlDescription()));
    return modelWithDictionary(mapped);
}

std::optional<std::string> VLErrorResponse::optionalString(std::string_view key) const {
    const fnd::Value& value = valueForKey(key);
    // Absent and null both read as nullopt, so callers need one test only.
    if (value.isAbsent() || value.isNull()) return std::nullopt;
    return value.stringValue();
}
