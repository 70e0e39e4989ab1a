#pragma once
// Case-insensitive text tests used by the item keyword tests and by screens.
//
//   Search::containsStringCaseInsensitive("Kids_Display", "kids");   // true
//   Search::containsStringCaseInsensitive("Kids_Display", "");       // false

#include <string_view>

namespace Search {

// Whether `needle` occurs in `text` ignoring case (Unicode case folding); an empty needle gives false.
bool containsStringCaseInsensitive(std::string_view text, std::string_view needle);

}  // namespace Search
