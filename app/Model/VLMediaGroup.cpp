/*
 * Maps a media:group element to two arrays, content and thumbnails, and hands them out as typed
 * models. The transformers turn the nodes of each key path into model objects during mapping; the
 * accessors later read the stored arrays by key and also take entries that are still dictionaries.
 */
#include "Model/VLMediaGroup.h"

#include "Utilities/VLXMLDictonarySerializer.h"
#include "xml/ModelAdapter.h"

namespace {

// Maps the nodes with the model's table, then turns each dictionary into a model object.
template <class Model>
xml::Transformer modelArrayTransformer() {
    // Built once per transformer and captured by copy, so the returned function does not depend on
    // this call's locals.
    xml::Transformer dictionaries =
        VLXMLDictonarySerializer::XMLArrayTransformerWithModelClass(VLXMLModelClass::of<Model>());
    return [dictionaries](const xml::NodeSet& nodes) -> fnd::Value {
        fnd::Array models;
        // Kept in a named value so that the array outlives the loop over its items.
        const fnd::Value mapped = dictionaries(nodes);
        for (const fnd::Value& dictionary : mapped.arrayItems())
            models.emplace_back(Model::modelWithDictionary(dictionary));
        return fnd::Value(std::move(models));
    };
}

// Entries that are neither a Model nor a dictionary are skipped, so the result can be shorter than
// the array: a model, a dictionary and a string give two. Converted dictionaries are not written
// back; each call converts them again.
template <class Model>
std::vector<std::shared_ptr<Model>> modelsIn(const fnd::Value& array) {
    std::vector<std::shared_ptr<Model>> models;
    for (const fnd::Value& entry : array.arrayItems()) {
        if (auto model = entry.object<Model>()) {
            models.push_back(std::move(model));
        } else if (entry.isDictionary()) {
            models.push_back(Model::modelWithDictionary(entry));
        }
    }
    return models;
}

}  // namespace

const xml::ModelDescription& VLMediaGroup::xmlDescription() {
    // Built on the first call and kept for the life of the process, which lets modelPropertyKeys()
    // return a reference into it.
    static const xml::ModelDescription description{
        .className = "VLMediaGroup",
        .xpathPrefix = "self::media:group/",
        .properties = {"content", "thumbnails"},
        .keyPaths = {{"content", "media:content"}, {"thumbnails", "media:thumbnail"}},
        .transformers = {{"content", modelArrayTransformer<VLMediaContent>()},
                         {"thumbnails", modelArrayTransformer<VLThumbnail>()}},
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
