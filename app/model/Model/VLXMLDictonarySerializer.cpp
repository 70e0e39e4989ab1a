#include "Model/VLXMLDictonarySerializer.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "Model/VLModel.h"
#include "foundation/Log.h"
#include "foundation/Packed.h"
#include "foundation/Strings.h"

namespace {

// The array form's transformer, as a type of its own so that packing recognises it and writes the
// nested records straight from the nodes.
struct ModelArrayTransformer {
    VLXMLModelClass modelClass;
    fnd::Value operator()(const xml::NodeSet& nodes) const {
        fnd::Array dictionaries;
        dictionaries.reserve(nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const xml::Node& node = nodes[i];
            // The next element's nodes are loaded while this one is mapped: a page's tree is far larger
            // than the cache, and its walk otherwise waits on memory at every node.
            if (i + 2 < nodes.size()) nodes[i + 1].prefetchUntil(nodes[i + 2]);
            if (!node.isElement()) continue;
            fnd::Value dictionary = fnd::valueOrLogged(
                VLXMLDictonarySerializer::dictionaryFromNode(node, modelClass), "a nested element");
            if (!dictionary.isAbsent()) dictionaries.push_back(std::move(dictionary));
        }
        return fnd::Value(std::move(dictionaries));
    }
};

// A model table whose prefix is "self::<name>/" and whose key paths are single steps: its properties
// are then read in one walk over the node for the plain ones (the first node's string value, read in
// place) and one for those with a transformer, instead of one path evaluation each (a page maps
// thousands).
struct CompiledModel {
    xml::StepTable own;                    // the prefix, as a self step
    std::vector<const std::string*> keys;  // the properties read from XML, in the table's order
    xml::StepTable plain;                  // properties without a transformer
    std::vector<std::size_t> plainKeys;    // index into keys, per step
    xml::StepTable transformed;            // properties with one
    std::vector<std::size_t> transformedKeys;
    std::vector<const xml::Transformer*> transformers;
    std::vector<std::string> transformedPaths;  // prefix included, for logs
    bool uniqueKeys = false;                    // no property listed twice: entries are appended

    // The keys' places in the first packing table asked for (every page packs with the same one),
    // looked up once instead of once per record.
    struct KeyCodes {
        const fnd::packed::KeyTable* table = nullptr;
        std::vector<std::optional<std::uint32_t>> codes;  // per key
    };
    const KeyCodes* codesFor(const fnd::packed::KeyTable* table) const {
        if (!table) return nullptr;
        const KeyCodes* known = codes_.load(std::memory_order_acquire);
        if (!known) {
            std::lock_guard lock(codesMutex_);
            if (!ownedCodes_) {
                auto fresh = std::make_unique<KeyCodes>();
                fresh->table = table;
                for (const std::string* key : keys) fresh->codes.push_back(table->code(*key));
                ownedCodes_ = std::move(fresh);
                codes_.store(ownedCodes_.get(), std::memory_order_release);
            }
            known = ownedCodes_.get();
        }
        return known->table == table ? known : nullptr;
    }

  private:
    mutable std::mutex codesMutex_;
    mutable std::unique_ptr<const KeyCodes> ownedCodes_;
    mutable std::atomic<const KeyCodes*> codes_{nullptr};
};

std::unique_ptr<CompiledModel> compile(const xml::ModelDescription& model) {
    std::string_view prefix = model.xpathPrefix;
    if (!prefix.starts_with("self::") || !prefix.ends_with("/")) return nullptr;
    auto own = xml::StepTable::compile({std::string(prefix.substr(0, prefix.size() - 1))});
    if (!own) return nullptr;
    auto compiled = std::make_unique<CompiledModel>();
    std::vector<std::string> plainPaths, transformedPaths;
    for (const std::string& key : model.properties) {
        auto keyPath = model.keyPaths.find(key);
        if (keyPath != model.keyPaths.end() && !keyPath->second) continue;
        const std::string& path = keyPath == model.keyPaths.end() ? key : *keyPath->second;
        auto transformer = model.transformers.find(key);
        if (transformer != model.transformers.end() && transformer->second) {
            transformedPaths.push_back(path);
            compiled->transformedPaths.push_back(model.xpathPrefix + path);
            compiled->transformedKeys.push_back(compiled->keys.size());
            compiled->transformers.push_back(&transformer->second);
        } else {
            plainPaths.push_back(path);
            compiled->plainKeys.push_back(compiled->keys.size());
        }
        compiled->keys.push_back(&key);
    }
    std::vector<std::string_view> names;
    for (const std::string* key : compiled->keys) names.push_back(*key);
    std::sort(names.begin(), names.end());
    compiled->uniqueKeys = std::adjacent_find(names.begin(), names.end()) == names.end();
    auto plain = xml::StepTable::compile(plainPaths);
    auto transformed = xml::StepTable::compile(transformedPaths);
    if (!plain || !transformed) return nullptr;
    compiled->own = std::move(*own);
    compiled->plain = std::move(*plain);
    compiled->transformed = std::move(*transformed);
    return compiled;
}

// Node sets for one element's transformed properties, taken from this thread's spares and handed back
// emptied (a page maps thousands of elements, each with a few sets of a few nodes). Emptied, so that
// a spare holds no node and keeps no document alive.
class FoundSets {
  public:
    FoundSets() {
        if (!spares().empty()) {
            sets_ = std::move(spares().back());
            spares().pop_back();
        }
    }
    ~FoundSets() {
        for (xml::NodeSet& set : sets_) set.clear();
        if (spares().size() < kMostSpares) spares().push_back(std::move(sets_));
    }
    FoundSets(const FoundSets&) = delete;
    FoundSets& operator=(const FoundSets&) = delete;
    std::vector<xml::NodeSet>& operator*() { return sets_; }

  private:
    static constexpr std::size_t kMostSpares = 16;  // more than models nest
    static std::vector<std::vector<xml::NodeSet>>& spares() {
        thread_local std::vector<std::vector<xml::NodeSet>> spares;
        return spares;
    }
    std::vector<xml::NodeSet> sets_;
};

// The compiled form of a model table, or nullptr when it has none; made once per table object and kept
// with it (the compiled form points into the table, so it must not outlive it or serve another table
// made later at the same address).
const CompiledModel* compiled(const xml::ModelDescription& model) {
    return model.cache.get<CompiledModel>(
        [&model] { return std::shared_ptr<const CompiledModel>(compile(model)); });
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

fnd::Result<fnd::Value> VLXMLDictonarySerializer::dictionaryFromNode(const xml::Node& node,
                                                                     const VLXMLModelClass& modelClass) {
    if (!node || !modelClass.description) return fnd::Value();
    const xml::ModelDescription& model = *modelClass.description;

    // Is the node an element of this model at all? (Asked of the engine only when the compiled step
    // says no, for its answer about undeclared prefixes.)
    const CompiledModel* steps = compiled(model);
    if (!steps || !node.matches(steps->own, 0)) {
        xml::XPathResult own = node.evaluate(fnd::trim(model.xpathPrefix, "/"));
        if (!own.ok()) return own.error();
        if (own.value().empty()) return fnd::Value();
    }

    fnd::Dictionary dictionary;
    dictionary.reserve(model.properties.size());
    if (steps) {
        std::vector<fnd::Value> values(steps->keys.size());
        const std::string* path = &model.xpathPrefix;  // what is being read, for the log
        try {
            node.visitFirstStringValues(steps->plain, [&](std::size_t i, std::string_view value) {
                values[steps->plainKeys[i]] = fnd::Value(value);
            });
            if (steps->transformed.size()) {
                FoundSets sets;
                std::vector<xml::NodeSet>& found = *sets;
                node.evaluate(steps->transformed, found);
                for (std::size_t i = 0; i < found.size(); ++i) {
                    if (found[i].empty()) continue;
                    path = &steps->transformedPaths[i];
                    fnd::Value value = (*steps->transformers[i])(found[i]);
                    values[steps->transformedKeys[i]] =
                        value.isAbsent() ? fnd::Value::null() : std::move(value);
                }
            }
        } catch (const std::exception& e) {
            VLOG_ERROR("*** Caught exception ", e.what(), " parsing XML key path \"", *path,
                       "\" from: ", node.xmlString());
            return exceptionError(e.what());
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i].isAbsent()) continue;
            if (steps->uniqueKeys)
                dictionary.append(*steps->keys[i], std::move(values[i]));
            else
                dictionary.set(*steps->keys[i], std::move(values[i]));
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
        return fnd::valueOrLogged(dictionaryFromNode(nodes.front(), modelClass), "a nested element");
    };
}

xml::Transformer VLXMLDictonarySerializer::XMLArrayTransformerWithModelClass(VLXMLModelClass modelClass) {
    return ModelArrayTransformer{modelClass};
}

bool VLXMLDictonarySerializer::writeDictionaryFromNode(const xml::Node& node,
                                                       const VLXMLModelClass& modelClass,
                                                       fnd::packed::Writer& writer) {
    if (!node || !modelClass.description) return false;
    const CompiledModel* steps = compiled(*modelClass.description);
    if (!steps || modelClass.updateCalculatedValuesFromDictionary) {
        fnd::Value dictionary = fnd::valueOrLogged(dictionaryFromNode(node, modelClass), "an element");
        if (dictionary.isAbsent() || !packable(dictionary)) return false;
        writeMapped(writer, dictionary);
        return true;
    }
    if (!node.matches(steps->own, 0)) return false;
    // The transformers run before anything is written: one that throws leaves no record, as mapping
    // the node would give none. Nested models are written straight from their nodes.
    FoundSets sets;
    std::vector<xml::NodeSet>& found = *sets;
    std::vector<fnd::Value> values;
    if (steps->transformed.size()) {
        node.evaluate(steps->transformed, found);
        values.resize(found.size());
        std::size_t i = 0;
        try {
            for (; i < found.size(); ++i) {
                if (found[i].empty() || steps->transformers[i]->target<ModelArrayTransformer>()) continue;
                values[i] = (*steps->transformers[i])(found[i]);
                if (values[i].isAbsent() || !packable(values[i])) values[i] = fnd::Value::null();
            }
        } catch (const std::exception& e) {
            VLOG_ERROR("*** Caught exception ", e.what(), " parsing XML key path \"",
                       steps->transformedPaths[i], "\" from: ", node.xmlString());
            return false;
        }
    }
    // The visitor holds one pointer, so that the function wrapping it is not allocated (a page
    // writes some sixteen records an item).
    struct Out {
        fnd::packed::Writer& writer;
        const CompiledModel& steps;
        const CompiledModel::KeyCodes* codes;
        void key(std::size_t k) const {
            if (codes && codes->codes[k])
                writer.keyCode(*codes->codes[k]);
            else
                writer.key(*steps.keys[k]);
        }
    };
    const Out out{writer, *steps, steps->codesFor(writer.keyTable())};
    writer.beginDictionary();
    node.visitFirstStringValues(steps->plain, [&out](std::size_t i, std::string_view value) {
        out.key(out.steps.plainKeys[i]);
        out.writer.string(value);
    });
    for (std::size_t i = 0; i < steps->transformers.size(); ++i) {
        if (found[i].empty()) continue;
        out.key(steps->transformedKeys[i]);
        if (auto* nested = steps->transformers[i]->target<ModelArrayTransformer>()) {
            writer.beginArray();
            for (const xml::Node& child : found[i]) {
                if (child.isElement()) writeDictionaryFromNode(child, nested->modelClass, writer);
            }
            writer.end();
        } else {
            writeMapped(writer, values[i]);
        }
    }
    writer.end();
    return true;
}
