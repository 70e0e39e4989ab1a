/*
 * Maps a media:credit element to a credit: the role is an attribute, the name the element's own
 * text. The mapping's property list doubles as the model's keys.
 */
#include "Model/VLMediaCredit.h"

#include "xml/ModelAdapter.h"

const xml::ModelDescription& VLMediaCredit::xmlDescription() {
    static const xml::ModelDescription description{
        .className = "VLMediaCredit",
        .xpathPrefix = "self::media:credit/",
        .properties = {"role", "value"},
        .keyPaths = {{"role", "@role"}, {"value", "text()"}},
    };
    return description;
}

const std::vector<std::string>& VLMediaCredit::modelPropertyKeys() {
    return xmlDescription().properties;
}
