/*
 * Maps a media:rating element to a rating, with the scheme from an attribute and the value from
 * the element's text, and lists the values that stand for no rating.
 */
#include "Model/VLMediaRating.h"

#include "xml/ModelAdapter.h"

const xml::ModelDescription& VLMediaRating::xmlDescription() {
    static const xml::ModelDescription description{
        .className = "VLMediaRating",
        .xpathPrefix = "self::media:rating/",
        .properties = {"scheme", "ratingValue"},
        .keyPaths = {{"scheme", "@scheme"}, {"ratingValue", "text()"}},
    };
    return description;
}

const std::vector<std::string>& VLMediaRating::modelPropertyKeys() {
    return xmlDescription().properties;
}

// Only supplies the list; comparing a ratingValue() with it is left to the caller.
const std::vector<std::string>& VLMediaRating::unratedValues() {
    static const std::vector<std::string> values{"Unrated", "NR", "NR-ADULT", "X", "XX", "XXX"};
    return values;
}
