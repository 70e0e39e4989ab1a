#pragma once
// The model-mapping layer's XML adapter: reads a model's properties from an XML node by the model's
// XPath table and returns them as a dictionary (property name -> value).
//
// Each model class describes itself once, in a static table:
//
//   const xml::ModelDescription& VLErrorResponse::xmlDescription() {
//       static const xml::ModelDescription description{
//           .className = "VLErrorResponse",
//           .xpathPrefix = "result/",
//           .properties = {"status", "errorCode", "userMessage", "systemMessage"},
//       };
//       return description;
//   }
//   auto mapped = xml::dictionaryFromNode(document->documentNode(), VLErrorResponse::xmlDescription());
//
// Rules, for each property in order: the path is the prefix followed by the property's key path (its
// own name when the table does not list it; a property listed with no path is not read). A path that
// finds nothing, or names a namespace prefix that the root element does not declare, leaves the
// property absent. Without a transformer the value is the string value of the first node found; a
// transformer receives every node found. Any other failed evaluation, or a transformer that throws,
// makes the whole mapping an error.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "xml/Document.h"

namespace xml {

// Turns the nodes a property's path found into the property's value; an absent value leaves the
// property absent. Thrown exceptions fail the mapping with ErrorCode::TransformerFailed.
using Transformer = std::function<fnd::Value(const NodeSet& nodes)>;

// A reader's precomputed form of one table, made on first use and tied to that table object: a copy
// or a moved-to table starts empty, so nothing made from one table outlives it or serves another
// that later takes its place.
class ModelDescriptionCache {
  public:
    ModelDescriptionCache() = default;
    ModelDescriptionCache(const ModelDescriptionCache&) {}
    ModelDescriptionCache& operator=(const ModelDescriptionCache&) { return *this; }

    // The cached form, made by `make` (a std::shared_ptr<const T>, possibly null) the first time.
    template <class T, class Make>
    const T* get(Make&& make) const {
        // Asked for every element a page maps: once made, read without the lock.
        if (made_.load(std::memory_order_acquire)) return static_cast<const T*>(value_.get());
        std::lock_guard lock(mutex_);
        if (!made_.load(std::memory_order_relaxed)) {
            value_ = std::forward<Make>(make)();
            made_.store(true, std::memory_order_release);
        }
        return static_cast<const T*>(value_.get());
    }

  private:
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const void> value_;
    mutable std::atomic<bool> made_{false};
};

struct ModelDescription {
    std::string className{};  // for errors and logs
    // XPath of the model's own element relative to the node handed in, ending in "/": "result/",
    // "./rss/channel/", "self::media:content/".
    std::string xpathPrefix{};
    // Every property of the model, in the order they are read.
    std::vector<std::string> properties{};
    // Property -> XPath relative to the prefix ("@url", "text()", "tessaro:itemType"). Unlisted
    // properties use their own name; std::nullopt means the property is not read from XML.
    std::map<std::string, std::optional<std::string>, std::less<>> keyPaths{};
    // Property -> transformer (the design's "<property>XMLTransformer" class operations).
    std::map<std::string, Transformer, std::less<>> transformers{};
    // Filled by readers; not part of the table.
    ModelDescriptionCache cache{};
};

// The XPath of `property` relative to the node (prefix included), or nothing when it is not read.
std::optional<std::string> xpathForProperty(const ModelDescription& model, const std::string& property);

// A dictionary value, or an error (an empty node, a failed evaluation, a failed transformer, a table
// naming a property the model does not list).
Result<fnd::Value> dictionaryFromNode(const Node& node, const ModelDescription& model);

}  // namespace xml
