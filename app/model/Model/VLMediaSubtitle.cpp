/*
 * Maps a media:subTitle element to a subtitle track. The profile path has no "@" because it names
 * a child element, while the other properties are attributes.
 */
#include "Model/VLMediaSubtitle.h"

#include "xml/ModelAdapter.h"

const xml::ModelDescription& VLMediaSubtitle::xmlDescription() {
    static const xml::ModelDescription description{
        .className = "VLMediaSubtitle",
        .xpathPrefix = "self::media:subTitle/",
        .properties = {"type", "lang", "url", "profile"},
        .keyPaths = {{"type", "@type"}, {"lang", "@lang"}, {"url", "@href"}, {"profile", "profile"}},
    };
    return description;
}

const std::vector<std::string>& VLMediaSubtitle::modelPropertyKeys() {
    return xmlDescription().properties;
}
