#pragma once
// Three-letter (ISO 639-2) language codes: the receiver's audio tracks name their language that way,
// the device's locale in two letters.
//
//   VLLocaleISO639_2::ISO639_2LanguageCode("sv_SE");   // "swe"

#include <map>
#include <string>
#include <string_view>

namespace VLLocaleISO639_2 {

// Two-letter code -> three-letter code, read once per process from the bundle resource
// "iso639_1_to_iso639_2" (a JSON object); empty when it is missing or unreadable.
const std::map<std::string, std::string>& ISO639_2Dictionary();
// The locale's language looked up in the dictionary; the two-letter code itself when it has no entry.
std::string ISO639_2LanguageCode(std::string_view localeIdentifier);

}  // namespace VLLocaleISO639_2
