/*
 * Maps a locale's language to its three-letter code through a table loaded from the bundle on
 * first use.
 */
#include "Utilities/NSLocale+ISO639_2.h"

#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/Locale.h"

namespace VLLocaleISO639_2 {

const std::map<std::string, std::string>& ISO639_2Dictionary() {
    // Initialised once, even with concurrent first callers. A failed read leaves an empty table
    // for the rest of the process, with no retry.
    static const std::map<std::string, std::string> dictionary = [] {
        std::map<std::string, std::string> out;
        auto path = fnd::Bundle::main().pathForResource("iso639_1_to_iso639_2", "json");
        auto text = path ? fnd::files::readFile(*path) : std::nullopt;
        auto json = text ? fnd::parseJSON(*text) : std::nullopt;
        if (!json || !json->isDictionary()) return out;
        for (const auto& [key, value] : json->dictionaryItems())
            if (value.isString()) out.emplace(key, value.stringValue());
        return out;
    }();
    return dictionary;
}

std::string ISO639_2LanguageCode(std::string_view localeIdentifier) {
    const std::string language = fnd::Locale::languageCode(localeIdentifier);
    const auto& dictionary = ISO639_2Dictionary();
    auto found = dictionary.find(language);
    // With the entry "sv" to "swe", "sv_SE" gives "swe"; with an empty table it gives "sv".
    return found == dictionary.end() ? language : found->second;
}

}  // namespace VLLocaleISO639_2
