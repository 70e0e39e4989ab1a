#pragma once
// The dictionary import rules shared by the catalogue entities.

#include <string_view>

#include "foundation/Value.h"

namespace store {
class AttributeDescription;
class Object;
}  // namespace store

namespace VLImport {

// Copies one dictionary value into the attribute by the import rules: an absent or null value leaves
// the attribute unchanged; numbers come from numbers or from text read as a floating-point number
// (0 when it is not one); dates from dates or feed-date text (text that does not parse stores nil);
// everything else is stored as it is. Returns whether the attribute was written.
bool importValue(store::Object& object, std::string_view attribute, const fnd::Value& value);
// The same for an attribute of the object's entity already looked up.
bool importValue(store::Object& object, const store::AttributeDescription& attribute,
                 const fnd::Value& value);

}  // namespace VLImport
