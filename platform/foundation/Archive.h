#pragma once
// Keyed archives of Value trees, for attributes stored as data (the catalogue's media records) and
// any other Value that must be kept as bytes. An archive is JSON text:
//   {"archiver": "fnd.archive", "version": 1, "top": <root>}
// where dates, bytes, non-finite doubles and objects are tagged (see detail/JsonCodec.h) and an
// object is {"$class": "<className()>", "$values": <fields>}. Objects are archived through a registry
// that maps the class name to an encoder and a decoder:
//
//   fnd::archive::registerClass<VLMediaRating>("VLMediaRating",
//       [](const VLMediaRating& r) { return fnd::Value::dictionary({{"scheme", r.scheme()}}); },
//       [](const fnd::Value& fields) { return VLMediaRating::fromDictionary(fields); });
//   fnd::Bytes data = *fnd::archive::archivedData(fnd::Value(fnd::Array{rating}));
//   std::optional<fnd::Value> back = fnd::archive::unarchive(data);
//
// An archive that cannot be decoded in full (not an archive, damaged, an unknown class, a decoder
// that refuses its fields) gives nothing: never a partial tree.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Value.h"

namespace fnd::archive {

// Returns the object's fields (a dictionary, usually), or nothing when it cannot be archived.
using Encoder = std::function<std::optional<Value>(const Object&)>;
// Builds the object from its fields (nested objects already decoded), or nullptr to refuse them.
using Decoder = std::function<std::shared_ptr<Object>(const Value& fields)>;

// Registers (or replaces) a class by the name its objects report from className().
void registerClass(std::string className, Encoder encoder, Decoder decoder);
void unregisterClass(const std::string& className);
bool isRegistered(const std::string& className);

template <class T, class Encode, class Decode>
void registerClass(std::string className, Encode encode, Decode decode) {
    registerClass(
        std::move(className),
        [encode](const Object& object) -> std::optional<Value> {
            if (auto* typed = dynamic_cast<const T*>(&object)) return Value(encode(*typed));
            return std::nullopt;
        },
        [decode](const Value& fields) -> std::shared_ptr<Object> { return decode(fields); });
}

// Nothing when the tree holds an object whose class is not registered (or whose encoder refuses).
std::optional<Bytes> archivedData(const Value& root);
std::optional<Value> unarchive(const Bytes& data);
std::optional<Value> unarchive(std::string_view data);

}  // namespace fnd::archive
