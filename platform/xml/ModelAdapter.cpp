/*
 * Maps one XML node to a dictionary by a model's tables and stops at the first error. The tables
 * are checked before the node is, so a table with an unlisted property fails the same way for an
 * empty node. After that each listed property has its path built and evaluated, and the nodes
 * found become a value through the property's transformer or the first node's text.
 * xpathForProperty shares the path building with the mapping, so both agree on which properties
 * are read and where.
 */
#include "xml/ModelAdapter.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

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
    // A linear search per entry is affordable because dictionaryFromNode comes here only once the
    // quick check has failed. The returned pointer refers to the key inside the model's own table.
    for (const auto& entry : table) {
        if (std::find(model.properties.begin(), model.properties.end(), entry.first) ==
            model.properties.end())
            return &entry.first;
    }
    return nullptr;
}

// std::includes calls its comparison with a property name and a table entry in either order; the
// two overloads reduce both to a name so that one lambda serves.
std::string_view key(std::string_view name) {
    return name;
}
template <class V>
std::string_view key(const std::pair<const std::string, V>& entry) {
    return entry.first;
}

// The same question for both tables at once, in n log n: this runs for every node mapped.
bool tablesNameOnlyProperties(const ModelDescription& model) {
    if (model.keyPaths.empty() && model.transformers.empty()) return true;
    // Views are sorted instead of model.properties itself, whose order is the reading order and
    // must stay as it is.
    std::vector<std::string_view> names(model.properties.begin(), model.properties.end());
    std::sort(names.begin(), names.end());
    auto listed = [&](const auto& table) {
        // The tables are sorted maps: their keys are an ordered range too.
        return std::includes(names.begin(), names.end(), table.begin(), table.end(),
                             [](const auto& a, const auto& b) { return key(a) < key(b); });
    };
    return listed(model.keyPaths) && listed(model.transformers);
}

// Writes the property's path into `out` (reused across properties); false when it is not read.
bool assignPath(const ModelDescription& model, const std::string& property, std::string& out) {
    auto it = model.keyPaths.find(property);
    if (it != model.keyPaths.end() && !it->second) return false;
    // With the prefix "result/", an unlisted "status" gives "result/status" and one listed as
    // "@url" gives "result/@url". On the false return above, `out` still holds the previous
    // property's path and must not be used.
    out.assign(model.xpathPrefix).append(it == model.keyPaths.end() ? property : *it->second);
    return true;
}

}  // namespace

std::optional<std::string> xpathForProperty(const ModelDescription& model, const std::string& property) {
    std::string path;
    if (!assignPath(model, property, path)) return std::nullopt;
    return path;
}

Result<fnd::Value> dictionaryFromNode(const Node& node, const ModelDescription& model) {
    const std::string* unknown = nullptr;
    // The quick check only tells that some name is wrong; the slow search then finds which one for
    // the message, looking in keyPaths first.
    if (!tablesNameOnlyProperties(model)) {
        unknown = unknownProperty(model, model.keyPaths);
        if (!unknown) unknown = unknownProperty(model, model.transformers);
    }
    if (unknown) {
        VLOG_ERROR("XML table of ", model.className, " names the unknown property ", *unknown);
        return mappingError(ErrorCode::InvalidModelDescription, model,
                            "The XML table names a property the model does not have: " + *unknown);
    }
    if (!node) return mappingError(ErrorCode::InvalidNode, model, "No XML node to map.");

    fnd::Dictionary dictionary;
    std::string path;
    for (const std::string& property : model.properties) {
        if (!assignPath(model, property, path)) continue;
        XPathResult found = node.evaluate(path);
        if (!found.ok()) {
            if (found.error()->code() == ErrorCode::UndefinedNamespacePrefix) continue;
            return found.error()->withUserInfo("property", property);
        }
        // Leaving here on an empty set means front() below has a node to read and transformers are
        // not called with nothing.
        if (found.value().empty()) continue;

        fnd::Value value;
        auto transformer = model.transformers.find(property);
        // An entry holding an empty std::function counts as no transformer; calling it would throw
        // std::bad_function_call.
        if (transformer != model.transformers.end() && transformer->second) {
            try {
                value = transformer->second(found.value());
            } catch (const std::exception& e) {
                VLOG_ERROR("XML transformer of ", model.className, ".", property, " failed: ", e.what());
                return mappingError(ErrorCode::TransformerFailed, model, e.what(),
                                    fnd::Dictionary{{"property", property}, {"expression", path}});
            } catch (...) {
                VLOG_ERROR("XML transformer of ", model.className, ".", property, " failed");
                return mappingError(ErrorCode::TransformerFailed, model, "The XML transformer failed.",
                                    fnd::Dictionary{{"property", property}, {"expression", path}});
            }
        } else {
            value = found.value().front().stringValue();
        }
        if (!value.isAbsent()) dictionary.set(property, std::move(value));
    }
    return fnd::Value(std::move(dictionary));
}

}  // namespace xml
