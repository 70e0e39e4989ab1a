#pragma once
// Turns an XML node into a plain dictionary by a model class's XPath table; the only reader of
// catalogue feeds.
//
//   fnd::Result<fnd::Value> channel = VLXMLDictonarySerializer::dictionaryFromNode(
//       document->documentNode(), VLXMLModelClass::of<VLChannel>());
//   if (channel && !fnd::isEmpty((*channel)["guid"])) ...
//
// A model class describes itself with an xml::ModelDescription (prefix, property -> path, and the
// "<property>XMLTransformer" table) and may add calculated values to the finished dictionary.

#include <string_view>

#include "foundation/Error.h"
#include "foundation/Value.h"
#include "xml/ModelAdapter.h"

namespace fnd::packed {
class Writer;
}

inline constexpr const char* kVLXMLDictionarySerializerErrorDomain = "VLXMLDictionarySerializerErrorDomain";
inline constexpr int kVLXMLDictionarySerializerExceptionErrorCode = 1;
inline constexpr const char* kVLXMLDictionarySerializerThrownExceptionErrorKey =
    "VLXMLDictionarySerializerThrownExceptionErrorKey";

// What the serializer needs of a model class (the design's VLXMLDictionarySerializable).
struct VLXMLModelClass {
    const xml::ModelDescription* description = nullptr;
    // Optional: receives the finished dictionary and returns the one to use.
    fnd::Value (*updateCalculatedValuesFromDictionary)(fnd::Value dictionary) = nullptr;

    // For a class with `static const xml::ModelDescription& xmlDescription()` and, optionally,
    // `static fnd::Value updateCalculatedValuesFromDictionary(fnd::Value)`.
    template <class Model>
    static VLXMLModelClass of() {
        VLXMLModelClass modelClass{&Model::xmlDescription()};
        if constexpr (requires(fnd::Value v) { Model::updateCalculatedValuesFromDictionary(v); })
            modelClass.updateCalculatedValuesFromDictionary = &Model::updateCalculatedValuesFromDictionary;
        return modelClass;
    }
};

class VLXMLDictonarySerializer {
  public:
    // The model's dictionary, or absent (nil) when the node is empty or is not an element of this
    // model (its prefix finds nothing); the error when the mapping failed. Paths that fail to evaluate
    // or find nothing leave their key out; a transformer's nil result is stored as null.
    static fnd::Result<fnd::Value> dictionaryFromNode(const xml::Node& node,
                                                      const VLXMLModelClass& modelClass);
    template <class Model>
    static fnd::Result<fnd::Value> dictionaryFromNode(const xml::Node& node) {
        return dictionaryFromNode(node, VLXMLModelClass::of<Model>());
    }

    // Writes the dictionary dictionaryFromNode() gives (model objects in it as their dictionaries) as
    // packed data, straight from the nodes where the model's table allows; false, and nothing written,
    // when the node gives none.
    static bool writeDictionaryFromNode(const xml::Node& node, const VLXMLModelClass& modelClass,
                                        fnd::packed::Writer& writer);

    // The transformer of the key in the model's table; an empty function when it has none.
    static xml::Transformer XMLTransformerForKey(std::string_view key, const VLXMLModelClass& modelClass);

    // Single form: the first node's dictionary (nil for no nodes).
    static xml::Transformer XMLTransformerWithModelClass(VLXMLModelClass modelClass);
    // Array form: one dictionary per element node, in order; nodes that give none are skipped.
    static xml::Transformer XMLArrayTransformerWithModelClass(VLXMLModelClass modelClass);
};
