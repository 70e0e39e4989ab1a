/*
 * Reads the sign-in reply in two steps: a static description tells the XML adapter which elements
 * to collect into a dictionary, and the model is then built from that dictionary. The getters look
 * values up by property name, so the strings they pass must match the description's property list.
 */
#include "API/VLLoginResponse.h"

#include "xml/ModelAdapter.h"

namespace {
// Absent and null both become nothing, so callers need not tell a missing element from a null
// value.
std::optional<std::string> loginOptionalString(const fnd::Value& value) {
    if (value.isAbsent() || value.isNull()) return std::nullopt;
    return value.stringValue();
}
}  // namespace

const xml::ModelDescription& VLLoginResponse::xmlDescription() {
    static const xml::ModelDescription description{
        .className = "VLLoginResponse",
        .xpathPrefix = "result/",
        .properties = {"status", "token", "identityGuid", "accountGuid"},
    };
    return description;
}

const std::vector<std::string>& VLLoginResponse::modelPropertyKeys() {
    return xmlDescription().properties;
}

fnd::Result<std::shared_ptr<VLLoginResponse>> VLLoginResponse::fromXMLNode(const xml::Node& node) {
    auto mapped = VANTOR_TRY(xml::dictionaryFromNode(node, xmlDescription()));
    return modelWithDictionary(mapped);
}

std::optional<std::string> VLLoginResponse::status() const {
    return loginOptionalString(valueForKey("status"));
}
std::optional<std::string> VLLoginResponse::token() const {
    return loginOptionalString(valueForKey("token"));
}
std::optional<std::string> VLLoginResponse::identityGuid() const {
    return loginOptionalString(valueForKey("identityGuid"));
}
std::optional<std::string> VLLoginResponse::accountGuid() const {
    return loginOptionalString(valueForKey("accountGuid"));
}
