/*
 * Maps a media:content element to the stream model, one attribute per property. The same property
 * list also serves as the model's keys, so a new property needs an entry in both properties and
 * keyPaths.
 */
#include "Model/VLMediaContent.h"

#include "xml/ModelAdapter.h"

const xml::ModelDescription& VLMediaContent::xmlDescription() {
    // Built once on first use; the reference returned stays valid for later callers.
    static const xml::ModelDescription description{
        .className = "VLMediaContent",
        .xpathPrefix = "self::media:content/",
        .properties = {"url", "type", "medium", "profile", "expression", "duration", "width", "height",
                       "bitrate", "status"},
        .keyPaths = {{"url", "@url"},
                     {"type", "@type"},
                     {"medium", "@medium"},
                     {"profile", "@profile"},
                     {"expression", "@expression"},
                     {"duration", "@duration"},
                     {"width", "@width"},
                     {"height", "@height"},
                     {"bitrate", "@bitrate"},
                     {"status", "@media:status"}},
    };
    return description;
}

const std::vector<std::string>& VLMediaContent::modelPropertyKeys() {
    return xmlDescription().properties;
}
