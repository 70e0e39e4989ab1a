/*
 * Forwards to the foundation's case-insensitive substring search, adding no rules itself.
 */
#include "Utilities/NSString+Search.h"

#include "foundation/Strings.h"

namespace Search {

bool containsStringCaseInsensitive(std::string_view text, std::string_view needle) {
    return fnd::containsCaseInsensitive(text, needle);
}

}  // namespace Search
