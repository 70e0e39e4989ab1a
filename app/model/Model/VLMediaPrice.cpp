/*
 * Maps a media:price element to a price, all from attributes. The amount is kept as mapped and
 * turned into a number only when price() is called.
 */
#include "Model/VLMediaPrice.h"

#include "xml/ModelAdapter.h"

const xml::ModelDescription& VLMediaPrice::xmlDescription() {
    static const xml::ModelDescription description{
        .className = "VLMediaPrice",
        .xpathPrefix = "self::media:price/",
        .properties = {"type", "price", "currency", "info"},
        .keyPaths = {{"type", "@type"}, {"price", "@price"}, {"currency", "@currency"}, {"info", "@info"}},
    };
    return description;
}

const std::vector<std::string>& VLMediaPrice::modelPropertyKeys() {
    return xmlDescription().properties;
}
