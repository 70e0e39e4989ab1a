/*
 * Maps a media:group element to its streams and images and reads them back as models. The mapping
 * leaves both lists as dictionaries, while an unpacked archive may hold finished models, so the
 * two accessors share one helper that takes either form.
 */
#include "Model/VLMediaGroup.h"

#include "Model/VLXMLDictonarySerializer.h"
#include "xml/ModelAdapter.h"

namespace {

// Keeps the array's order. An entry that is neither a Model nor a dictionary is skipped, so the
// result can be shorter than the array and holds no gap for it.
template <class Model>
std::vector<std::shared_ptr<Model>> modelsIn(const fnd::Value& array) {
    std::vector<std::shared_ptr<Model>> models;
    for (const fnd::Value& entry : array.arrayItems()) {
        if (auto model = entry.object<Model>()) {
            models.push_back(std::move(model));
        } else if (entry.isDictionary()) {
            // Made anew on each call, so a change to this model does not reach the group's stored
            // dictionary.
            models.push_back(Model::modelWithDictionary(entry));
        }
    }
    return models;
}

}  // namespace

const xml::ModelDescription& VLMediaGroup::xmlDescription() {
    static const xml::ModelDescription description{
        .className = "VLMediaGroup",
        .xpathPrefix = "self::media:group/",
        .properties = {"content", "thumbnails"},
        .keyPaths = {{"content", "media:content"}, {"thumbnails", "media:thumbnail"}},
        // Dictionaries: the group is kept packed with the item, and its readers make the models.
        .transformers = {{"content", VLXMLDictonarySerializer::XMLArrayTransformerWithModelClass(
                                         VLXMLModelClass::of<VLMediaContent>())},
                         {"thumbnails", VLXMLDictonarySerializer::XMLArrayTransformerWithModelClass(
                                            VLXMLModelClass::of<VLThumbnail>())}},
    };
    return description;
}

const std::vector<std::string>& VLMediaGroup::modelPropertyKeys() {
    return xmlDescription().properties;
}

std::vector<std::shared_ptr<VLMediaContent>> VLMediaGroup::content() const {
    return modelsIn<VLMediaContent>(valueForKey("content"));
}

std::vector<std::shared_ptr<VLThumbnail>> VLMediaGroup::thumbnails() const {
    return modelsIn<VLThumbnail>(valueForKey("thumbnails"));
}
