#include "Utilities/VLXMLDictonarySerializer.h"

#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "Model/VLModel.h"
#include "foundation/Log.h"
#include "foundation/Packed.h"
#include "foundation/Strings.h"

namespace {

// A model table whose prefix is "self::<name>/" and whose key paths are single steps: its properties
// are then read in one walk over the node instead of one path evaluation each (a page maps thousands).
struct CompiledModel {
    xml::StepTable own;         // the prefix, as a self step
    xml::StepTable properties;  // one step per property read from XML, in the table's order
    std::vector<const std::string*> keys;
    std::vector<const xml::Transformer*> transformers;  // nullptr: the first node's string value
    bool plainStrings = true;                           // no transformers
};

std::unique_ptr<CompiledModel> compile(const xml::ModelDescription& model) {
    std::string_view prefix = model.xpathPrefix;
    if (!prefix.starts_with("self::") || !prefix.ends_with("/")) return nullptr;
    auto own = xml::StepTable::compile({std::string(prefix.substr(0, prefix.size() - 1))});
    if (!own) return nullptr;
    auto compiled = std::make_unique<CompiledModel>();
    std::vector<std::string> paths;
    for (const std::string& key : model.properties) {
        auto keyPath = model.keyPaths.find(key);
        if (keyPath != model.keyPaths.end() && !keyPath->second) continue;
        paths.push_back(keyPath == model.keyPaths.end() ? key : *keyPath->second);
        compiled->keys.push_back(&key);
        auto transformer = model.transformers.find(key);
        const bool has = transformer != model.transformers.end() && transformer->second;
        compiled->transformers.push_back(has ? &transformer->second : nullptr);
        if (has) compiled->plainStrings = false;
    }
    auto properties = xml::StepTable::compile(paths);
    if (!properties) return nullptr;
    compiled->own = std::move(*own);
    compiled->properties = std::move(*properties);
    return compiled;
}

// The compiled form of a model table, or nullptr when it has none. Tables are static, so each is
// compiled once for the process.
const CompiledModel* compiled(const xml::ModelDescription& model) {
    static std::shared_mutex mutex;
    static auto* tables =
        new std::unordered_map<const xml::ModelDescription*, std::unique_ptr<CompiledModel>>;
    {
        std::shared_lock lock(mutex);
        if (auto it = tables->find(&model); it != tables->end()) return it->second.get();
    }
    std::unique_lock lock(mutex);
    auto [it, inserted] = tables->try_emplace(&model);
    if (inserted) it->second = compile(model);
    return it->second.get();
}

// Whether writeMapped() can write the value whole: no absent values, no objects but models.
bool packable(const fnd::Value& value) {
    if (value.isAbsent()) return false;
    if (value.isObject()) return value.object<VLModel>() != nullptr;
    for (const fnd::Value& item : value.arrayItems()) {
        if (!packable(item)) return false;
    }
    for (const auto& [key, item] : value.dictionaryItems()) {
        if (!packable(item)) return false;
    }
    return true;
}

// A mapped value as packed data; model objects (a group's content) as their dictionaries.
void writeMapped(fnd::packed::Writer& writer, const fnd::Value& value) {
    if (auto model = value.object<VLModel>()) {
        writer.beginDictionary();
        for (const auto& [key, item] : model->dictionaryValue()) {
            writer.key(key);
            writeMapped(writer, item);
        }
        writer.end();
    } else if (value.isArray()) {
        writer.beginArray();
        for (const fnd::Value& item : value.arrayItems()) writeMapped(writer, item);
        writer.end();
    } else if (value.isDictionary()) {
        writer.beginDictionary();
        for (const auto& [key, item] : value.dictionaryItems()) {
            writer.key(key);
            writeMapped(writer, item);
        }
        writer.end();
    } else {
        writer.value(value);
    }
}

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
    if (const CompiledModel* steps = compiled(model)) {
        try {
            std::vector<xml::NodeSet> found = node.evaluate(steps->properties);
            for (std::size_t i = 0; i < found.size(); ++i) {
                if (found[i].empty()) continue;
                fnd::Value value;
                if (const xml::Transformer* transformer = steps->transformers[i]) {
                    value = (*transformer)(found[i]);
                    if (value.isAbsent()) value = fnd::Value::null();
                } else {
                    value = found[i].front().stringValue();
                }
                dictionary.set(*steps->keys[i], std::move(value));
            }
        } catch (const std::exception& e) {
            VLOG_ERROR("*** Caught exception ", e.what(), " parsing XML with ", model.className,
                       " from: ", node.xmlString());
            if (error) *error = exceptionError(e.what());
            return {};
        }
        fnd::Value result(std::move(dictionary));
        if (modelClass.updateCalculatedValuesFromDictionary)
            result = modelClass.updateCalculatedValuesFromDictionary(std::move(result));
        return result;
    }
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

bool VLXMLDictonarySerializer::writeDictionaryFromNode(const xml::Node& node,
                                                       const VLXMLModelClass& modelClass,
                                                       fnd::packed::Writer& writer) {
    if (!node || !modelClass.description) return false;
    const CompiledModel* steps = compiled(*modelClass.description);
    if (steps && steps->plainStrings && !modelClass.updateCalculatedValuesFromDictionary) {
        if (!node.matches(steps->own, 0)) return false;
        writer.beginDictionary();
        node.visitFirstStringValues(steps->properties, [&](std::size_t i, std::string_view value) {
            writer.key(*steps->keys[i]);
            writer.string(value);
        });
        writer.end();
        return true;
    }
    fnd::Value dictionary = dictionaryFromNode(node, modelClass);
    if (dictionary.isAbsent()) return false;
    if (!packable(dictionary)) return false;
    writeMapped(writer, dictionary);
    return true;
}
