/*
 * Turns XML elements into dictionaries as a model description lays down, evaluating one XPath per
 * mapped property. dictionaryFromNode does the work; the two transformer factories wrap it for a
 * nested element or a list of elements, so a model whose transformers come from them is parsed
 * recursively. An absent value means there was nothing to build from the node, while an error
 * means the parse itself failed.
 */
#include "Utilities/VLXMLDictonarySerializer.h"

#include <exception>

#include "foundation/Log.h"
#include "foundation/Strings.h"

namespace {

fnd::ErrorPtr exceptionError(const std::string& what) {
    fnd::Dictionary info;
    info.set(fnd::kLocalizedDescriptionKey, what);
    info.set(fnd::kLocalizedFailureReasonKey, what);
    info.set(kVLXMLDictionarySerializerThrownExceptionErrorKey, what);
    return std::make_shared<const fnd::Error>(kVLXMLDictionarySerializerErrorDomain,
                                              kVLXMLDictionarySerializerExceptionErrorCode, std::move(info));
}

}  // namespace

fnd::Result<fnd::Value> VLXMLDictonarySerializer::dictionaryFromNode(const xml::Node& node,
                                                                     const VLXMLModelClass& modelClass) {
    if (!node || !modelClass.description) return fnd::Value();
    const xml::ModelDescription& model = *modelClass.description;

    // Is the node an element of this model at all?
    xml::XPathResult own = node.evaluate(fnd::trim(model.xpathPrefix, "/"));
    if (!own.ok()) return own.error();
    if (own.value().empty()) return fnd::Value();

    fnd::Dictionary dictionary;
    dictionary.reserve(model.properties.size());
    // The path of each property (as xml::xpathForProperty makes it), built in one buffer: this runs
    // for every property of every item of a page.
    std::string path;
    for (const std::string& key : model.properties) {
        auto keyPath = model.keyPaths.find(key);
        // No entry means the property's own name is the path; an entry without a value means the
        // property is not read from the XML. With the prefix "item/", the key "title" gives
        // "item/title", or "item/name" when its entry is "name".
        if (keyPath != model.keyPaths.end() && !keyPath->second) continue;
        path.assign(model.xpathPrefix).append(keyPath == model.keyPaths.end() ? key : *keyPath->second);
        try {
            xml::XPathResult found = node.evaluate(path);
            // A path that fails or finds nothing leaves the key out of the dictionary.
            if (!found.ok() || found.value().empty()) continue;
            fnd::Value value;
            auto transformer = model.transformers.find(key);
            if (transformer != model.transformers.end() && transformer->second) {
                value = transformer->second(found.value());
                // The path did find nodes, so an absent result is kept as an explicit null,
                // distinct from a missing key.
                if (value.isAbsent()) value = fnd::Value::null();
            } else {
                value = found.value().front().stringValue();
            }
            dictionary.set(key, std::move(value));
        } catch (const std::exception& e) {
            VLOG_ERROR("*** Caught exception ", e.what(), " parsing XML key path \"", path,
                       "\" from: ", node.xmlString());
            // One exception gives up the whole dictionary, not just this property.
            return exceptionError(e.what());
        }
    }

    fnd::Value result(std::move(dictionary));
    if (modelClass.updateCalculatedValuesFromDictionary)
        result = modelClass.updateCalculatedValuesFromDictionary(std::move(result));
    return result;
}

xml::Transformer VLXMLDictonarySerializer::XMLTransformerForKey(std::string_view key,
                                                                const VLXMLModelClass& modelClass) {
    if (!modelClass.description) return {};
    auto it = modelClass.description->transformers.find(key);
    return it == modelClass.description->transformers.end() ? xml::Transformer{} : it->second;
}

xml::Transformer VLXMLDictonarySerializer::XMLTransformerWithModelClass(VLXMLModelClass modelClass) {
    return [modelClass](const xml::NodeSet& nodes) -> fnd::Value {
        if (nodes.empty()) return {};
        // An error returned for the nested element goes no further than here, so the parent's
        // dictionary is still built.
        return fnd::valueOrLogged(dictionaryFromNode(nodes.front(), modelClass), "a nested element");
    };
}

xml::Transformer VLXMLDictonarySerializer::XMLArrayTransformerWithModelClass(VLXMLModelClass modelClass) {
    return [modelClass](const xml::NodeSet& nodes) -> fnd::Value {
        fnd::Array dictionaries;
        dictionaries.reserve(nodes.size());
        for (const xml::Node& node : nodes) {
            if (!node.isElement()) continue;
            fnd::Value dictionary =
                fnd::valueOrLogged(dictionaryFromNode(node, modelClass), "a nested element");
            // Elements that do not fit the model are dropped, so the array can be shorter than the
            // node set, or empty.
            if (!dictionary.isAbsent()) dictionaries.push_back(std::move(dictionary));
        }
        return fnd::Value(std::move(dictionaries));
    };
}
