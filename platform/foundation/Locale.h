#pragma once
// Languages and locale-aware text (ICU underneath).
//
//   fnd::Locale::preferredLanguages();              // {"sv-SE", "en"}
//   fnd::Locale::displayNameForLanguage("fi");      // "suomi"
//   fnd::Locale::capitalized("suomi", "fi");        // "Suomi"
//
// Preferred languages come from VANTOR_LANGUAGES ("sv-SE,en"), else LANGUAGE (":"-separated), LC_ALL,
// LC_MESSAGES, LANG; each is normalised to the "sv-SE" form ("sv_SE.UTF-8" -> "sv-SE",
// "C"/"POSIX" -> "en"). With nothing set the list is {"en"}.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd::Locale {

// Most preferred first; never empty.
std::vector<std::string> preferredLanguages();
// The current locale's language code, the first preferred language's ("sv" for "sv-SE").
std::string currentLanguageCode();
// The current locale's identifier in the "sv_SE" form (the first preferred language).
std::string currentLocaleIdentifier();

// Tests: fixes the preferred languages (normalised); an empty list returns to the environment.
void setPreferredLanguagesForTesting(std::vector<std::string> languages);

// "sv_SE.UTF-8@euro" -> "sv-SE", "C" -> "en", "zh_Hant_TW" -> "zh-Hant-TW"; empty for empty input.
std::string normalizeLanguageIdentifier(std::string_view identifier);
// The language part of an identifier: "sv" for "sv-SE" or "sv_SE".
std::string languageCode(std::string_view identifier);

// The language's name written in that language ("fi" -> "suomi", "sv-SE" -> "svenska"); nothing when
// the code names no language known to the locale data.
std::optional<std::string> displayNameForLanguage(std::string_view identifier);
// The display name of `identifier`'s language in the language of `inLocale`.
std::optional<std::string> displayNameForLanguage(std::string_view identifier, std::string_view inLocale);

// Each word's first letter upper-case, the others lower-case, by the rules of `locale`
// ("istanbul" in "tr" -> "İstanbul"). An empty locale uses the root rules.
std::string capitalized(std::string_view text, std::string_view locale = {});
std::string uppercased(std::string_view text, std::string_view locale = {});
std::string lowercased(std::string_view text, std::string_view locale = {});

// Plain literal comparison: by Unicode value, case-sensitive, with canonically equivalent sequences
// ("é" precomposed or as "e" + combining acute) equal. Negative, zero or positive.
int compareCanonical(std::string_view a, std::string_view b);
bool canonicallyEqual(std::string_view a, std::string_view b);
// The text in canonical decomposed / composed form (NFD / NFC).
std::string canonicalDecomposition(std::string_view text);
std::string canonicalComposition(std::string_view text);

}  // namespace fnd::Locale
