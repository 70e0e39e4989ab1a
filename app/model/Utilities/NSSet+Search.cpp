/*
 * Walks the members and stops at the first match; an empty collection gives false.
 */
#include "Utilities/NSSet+Search.h"

#include "foundation/Strings.h"

namespace Search {

bool containsStringCaseInsensitive(const fnd::Array& members, std::string_view text) {
    for (const fnd::Value& member : members) {
        if (const std::string* s = member.asString(); s && fnd::equalsCaseInsensitive(*s, text)) return true;
    }
    return false;
}

// The set orders its strings case-sensitively, so its own find() would miss "Series" for "SERIES".
bool containsStringCaseInsensitive(const std::set<std::string, std::less<>>& members, std::string_view text) {
    for (const std::string& member : members) {
        if (fnd::equalsCaseInsensitive(member, text)) return true;
    }
    return false;
}

}  // namespace Search
