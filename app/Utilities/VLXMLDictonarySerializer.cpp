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

fnd::Value VLXMLDictonarySerializer::dictionaryFromNode(const xml::Node& node,
                                                        const VLXMLModelClass& modelClass,
                                                        fnd::ErrorPtr* error) {
    if (error) *error = nullptr;
    if (!node || !modelClass.description) return {};
    const xml::ModelDescription& model = *modelClass.description;

    // Is the node an element of this model at all?
    xml::XPathResult own = node.evaluate(fnd::trim(model.xpathPrefix, "/"));
    if (!own.ok()) {
        if (error) *error = own.error();
        return {};
    }
    if (own.value().empty()) return {};

    fnd::Dictionary dictionary;
    dictionary.reserve(model.properties.size());
    // The path of each property (as xml::xpathForProperty makes it), built in one buffer: this runs
    // for every property of every item of a page.
    std::string path;
    for (const std::string& key : model.properties) {
        auto keyPath = model.keyPaths.find(key);
        if (keyPath != model.keyPaths.end() && !keyPath->second) continue;
        path.assign(model.xpathPrefix).append(keyPath == model.keyPaths.end() ? key : *keyPath->second);
        try {
            xml::XPathResult found = node.evaluate(path);
            if (!found.ok() || found.value().empty()) continue;
            fnd::Value value;
            auto transformer = model.transformers.find(key);
            if (transformer != model.transformers.end() && transformer->second) {
                value = transformer->second(found.value());
                if (value.isAbsent()) value = fnd::Value::null();
            } else {
                value = found.value().front().stringValue();
            }
            dictionary.set(key, std::move(value));
        } catch (const std::exception& e) {
            VLOG_ERROR("*** Caught exception ", e.what(), " parsing XML key path \"", path,
                       "\" from: ", node.xmlString());
            if (error) *error = exceptionError(e.what());
            return {};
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
        return dictionaryFromNode(nodes.front(), modelClass);
    };
}

xml::Transformer VLXMLDictonarySerializer::XMLArrayTransformerWithModelClass(VLXMLModelClass modelClass) {
    return [modelClass](const xml::NodeSet& nodes) -> fnd::Value {
        fnd::Array dictionaries;
        dictionaries.reserve(nodes.size());
        for (const xml::Node& node : nodes) {
            if (!node.isElement()) continue;
            fnd::Value dictionary = dictionaryFromNode(node, modelClass);
            if (!dictionary.isAbsent()) dictionaries.push_back(std::move(dictionary));
        }
        return fnd::Value(std::move(dictionaries));
    };
}
