#pragma once
// Internal to foundation: the one Value <-> JSON converter behind Json.h and Archive.h.
//
// Plain mode is Json.h's format. Archive mode is lossless for Value trees: every non-JSON kind is a
// tagged one-key object ("$date", "$bytes", "$double" for non-finite numbers, "$absent"), objects are
// {"$class": name, "$values": fields} through the archive registry, and dictionary keys that begin
// with "$" are written with one more "$" so that no stored key can pass for a tag.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Value.h"

namespace fnd::detail {

enum class JsonMode { Plain, Archive };

std::optional<Value> decodeJson(std::string_view text, JsonMode mode);
// Nothing when an object cannot be encoded (archive mode: unregistered class) or nesting is too deep.
std::optional<std::string> encodeJson(const Value& value, JsonMode mode, bool pretty);

// Defined in Archive.cpp: the class registry seen by the codec.
struct ArchivedObject {
    std::string className;
    Value fields;
};
std::optional<ArchivedObject> encodeArchivedObject(const Object& object);
std::shared_ptr<Object> decodeArchivedObject(const std::string& className, const Value& fields);

}  // namespace fnd::detail
