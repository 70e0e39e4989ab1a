#pragma once
// Case-insensitive membership test of a set of values.
//
//   Search::containsStringCaseInsensitive(fnd::Array{"Series", 7}, "SERIES");   // true

#include <set>
#include <string>
#include <string_view>

#include "foundation/Value.h"

namespace Search {

// Whether some member is a string equal to `text` ignoring case; members that are not strings are
// skipped.
bool containsStringCaseInsensitive(const fnd::Array& members, std::string_view text);
bool containsStringCaseInsensitive(const std::set<std::string, std::less<>>& members, std::string_view text);

}  // namespace Search
