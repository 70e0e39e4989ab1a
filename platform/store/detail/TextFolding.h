#pragma once
// The text folding of the predicates' [c] and [d] options, shared by the SQL functions registered on
// every connection and by the in-memory evaluation, so that both answer alike.

#include <string>
#include <string_view>

struct sqlite3;

namespace store::detail {

enum FoldOptions : unsigned { kFoldNone = 0, kFoldCase = 1, kFoldDiacritics = 2 };
enum class StringMatch : int { Equals = 0, Contains = 1, BeginsWith = 2, EndsWith = 3 };

// Case folding (full Unicode folding) and removal of combining marks after canonical decomposition.
std::string foldText(std::string_view text, unsigned options);
// `needle` must already be folded with the same options. An empty needle matches nothing, except for
// Equals, where it matches an empty text.
bool matchFolded(StringMatch match, std::string_view text, std::string_view foldedNeedle, unsigned options);
// Three-way comparison of the case- and diacritic-folded texts, bytewise, ties broken bytewise on the
// originals. Used by the "VLFOLD" collation and by in-memory sorting.
int compareFolded(std::string_view a, std::string_view b);

// Registers vl_match(match, options, text, needle) and the "VLFOLD" collation.
int registerTextFunctions(sqlite3* db);

inline constexpr const char* kFoldCollation = "VLFOLD";
inline constexpr const char* kMatchFunction = "vl_match";

}  // namespace store::detail
