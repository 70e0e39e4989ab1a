#include "xml/ModelAdapter.h"

#include <algorithm>
#include <exception>

#include "foundation/Log.h"

namespace xml {

namespace {

fnd::ErrorPtr mappingError(int code, const ModelDescription& model, std::string description,
                           fnd::Dictionary extra = {}) {
    extra.set(fnd::kLocalizedDescriptionKey, std::move(description));
    extra.set("modelClass", model.className);
    return std::make_shared<const fnd::Error>(kErrorDomain, code, std::move(extra));
}

// Names in the tables that the model does not list: a typo that would silently never be read.
template <class Map>
const std::string* unknownProperty(const ModelDescription& model, const Map& table) {
    for (const auto& entry : table) {
        if (std::find(model.properties.begin(), model.properties.end(), entry.first) == model.properties.end())
            return &entry.first;
    }
    return nullptr;
}

}  // namespace

std::optional<std::string> xpathForProperty(const ModelDescription& model, const std::string& property) {
    auto it = model.keyPaths.find(property);
    if (it == model.keyPaths.end()) return model.xpathPrefix + property;
    if (!it->second) return std::nullopt;
    return model.xpathPrefix + *it->second;
}

Result<fnd::Value> dictionaryFromNode(const Node& node, const ModelDescription& model) {
    const std::string* unknown = unknownProperty(model, model.keyPaths);
    if (!unknown) unknown = unknownProperty(model, model.transformers);
    if (unknown) {
        VLOG_ERROR("XML table of ", model.className, " names the unknown property ", *unknown);
        return {{}, mappingError(ErrorCode::InvalidModelDescription, model,
                                 "The XML table names a property the model does not have: " + *unknown)};
    }
    if (!node) return {{}, mappingError(ErrorCode::InvalidNode, model, "No XML node to map.")};

    fnd::Dictionary dictionary;
    for (const std::string& property : model.properties) {
        const std::optional<std::string> path = xpathForProperty(model, property);
        if (!path) continue;
        XPathResult found = node.evaluate(*path);
        if (!found.ok()) {
            if (found.error->code() == ErrorCode::UndefinedNamespacePrefix) continue;
            return {{}, found.error->withUserInfo("property", property)};
        }
        if (found.value.empty()) continue;

        fnd::Value value;
        auto transformer = model.transformers.find(property);
        if (transformer != model.transformers.end() && transformer->second) {
            try {
                value = transformer->second(found.value);
            } catch (const std::exception& e) {
                VLOG_ERROR("XML transformer of ", model.className, ".", property, " failed: ", e.what());
                return {{}, mappingError(ErrorCode::TransformerFailed, model, e.what(),
                                         fnd::Dictionary{{"property", property}, {"expression", *path}})};
            } catch (...) {
                VLOG_ERROR("XML transformer of ", model.className, ".", property, " failed");
                return {{}, mappingError(ErrorCode::TransformerFailed, model, "The XML transformer failed.",
                                         fnd::Dictionary{{"property", property}, {"expression", *path}})};
            }
        } else {
            value = found.value.front().stringValue();
        }
        if (!value.isAbsent()) dictionary.set(property, std::move(value));
    }
    return {fnd::Value(std::move(dictionary)), nullptr};
}

}  // namespace xml
