#pragma once
// The dictionary import rules shared by the catalogue entities.

#include <string_view>

#include "foundation/Value.h"

namespace store {
class Object;
}

namespace VLImport {

// Copies one dictionary value into the attribute by the import rules: an absent or null value leaves
// the attribute unchanged; numbers come from numbers or from text read as a floating-point number
// (0 when it is not one); dates from dates or feed-date text (text that does not parse stores nil);
// everything else is stored as it is. Returns whether the attribute was written.
bool importValue(store::Object& object, std::string_view attribute, const fnd::Value& value);

}  // namespace VLImport
