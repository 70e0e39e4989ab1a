/*
 * Works out which languages the user prefers and offers ICU-based naming, case mapping and Unicode
 * comparison for UTF-8 text. Identifiers pass through normalizeLanguageIdentifier, which gives one
 * spelling such as "zh-Hant-TW" or an empty string for something unreadable. The preferred list
 * comes from a test override if one is set, else from the environment, else it is English, so it
 * is never empty. The text functions convert to ICU's UTF-16 strings, do their work there and
 * convert back.
 */
#include "foundation/Locale.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace fnd::Locale {

namespace {

// Guards gOverride, the only mutable state here. An empty list means there is no override.
std::mutex gMutex;
std::vector<std::string> gOverride;

// Keeps empty parts: "a,,b" gives three, and a trailing separator gives an empty last one. The
// callers drop them through appendNormalized.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Skips unreadable identifiers and repeats, so the first mention fixes a language's rank. "sv_SE"
// and "sv-SE" count as the same entry because they are compared after normalizing.
void appendNormalized(std::vector<std::string>& out, std::string_view identifier) {
    std::string normalized = normalizeLanguageIdentifier(identifier);
    if (!normalized.empty() && std::find(out.begin(), out.end(), normalized) == out.end())
        out.push_back(std::move(normalized));
}

// Reads the variables from the most specific to the most general. One that is set but holds no
// readable identifier does not end the search; the next is tried.
std::vector<std::string> fromEnvironment() {
    std::vector<std::string> out;
    if (const char* v = std::getenv("VANTOR_LANGUAGES"); v && *v) {
        for (const auto& part : split(v, ',')) appendNormalized(out, part);
        if (!out.empty()) return out;
    }
    if (const char* v = std::getenv("LANGUAGE"); v && *v) {
        for (const auto& part : split(v, ':')) appendNormalized(out, part);
        if (!out.empty()) return out;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* v = std::getenv(name); v && *v) {
            appendNormalized(out, v);
            if (!out.empty()) return out;
        }
    }
    return out;
}

// Malformed UTF-8 does not fail here: ICU substitutes U+FFFD for it.
icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// ICU's form of an identifier: "sv_SE", "zh_Hant_TW".
icu::Locale icuLocale(std::string_view identifier) {
    std::string id = normalizeLanguageIdentifier(identifier);
    std::replace(id.begin(), id.end(), '-', '_');
    return icu::Locale(id.c_str());
}

// Composes or decomposes text, and returns it unchanged if ICU reports an error.
std::string normalizeForm(std::string_view text, bool compose) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns these shared instances, so the pointer must not be deleted.
    const icu::Normalizer2* normalizer =
        compose ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString out = normalizer->normalize(unicode(text), status);
    if (U_FAILURE(status)) return std::string(text);
    return utf8(out);
}

}  // namespace

// Brings POSIX and hyphenated spellings to one form: "zh_hant_tw" becomes "zh-Hant-TW". Any bad
// part makes the whole result empty; nothing is partly accepted.
std::string normalizeLanguageIdentifier(std::string_view identifier) {
    // Drop the POSIX codeset and modifier: "sv_SE.UTF-8@euro".
    auto cut = identifier.find_first_of(".@");
    if (cut != std::string_view::npos) identifier = identifier.substr(0, cut);
    while (!identifier.empty() && std::isspace(static_cast<unsigned char>(identifier.front())))
        identifier.remove_prefix(1);
    while (!identifier.empty() && std::isspace(static_cast<unsigned char>(identifier.back())))
        identifier.remove_suffix(1);
    if (identifier.empty()) return {};
    // Compared after the codeset has been cut off, so "C.UTF-8" counts as "C" and gives English
    // too.
    if (identifier == "C" || identifier == "POSIX") return "en";

    std::string out;
    bool first = true;
    std::string part;
    // Checks one part, sets its case by position and length, appends it and empties it for the
    // next. An empty part is refused, so "sv__SE" and "sv_" are both unreadable. Parts that are
    // neither script nor region keep their case.
    auto flush = [&](std::string& p) -> bool {
        if (p.empty()) return false;
        // The casts to unsigned char matter: the ctype functions are undefined for negative
        // values, which bytes of non-ASCII text can be.
        for (char c : p)
            if (!std::isalnum(static_cast<unsigned char>(c))) return false;
        if (first) {
            if (p.size() < 2 || p.size() > 8) return false;
            for (char& c : p) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (p.size() == 4 && std::isalpha(static_cast<unsigned char>(p[0]))) {
            // A script: "Hant".
            for (char& c : p) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            p[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
        } else if (p.size() == 2 || (p.size() == 3 && std::isdigit(static_cast<unsigned char>(p[0])))) {
            // A region: "SE", "419".
            for (char& c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (!first) out += '-';
        out += p;
        first = false;
        p.clear();
        return true;
    };
    for (char c : identifier) {
        if (c == '_' || c == '-') {
            if (!flush(part)) return {};
        } else {
            part += c;
        }
    }
    // The last part has no separator after it, so it is handled here.
    if (!flush(part)) return {};
    return out;
}

// Gives "zh" for "zh-Hant-TW". Without a hyphen the search returns npos and the whole string is
// kept; unreadable input stays empty.
std::string languageCode(std::string_view identifier) {
    std::string normalized = normalizeLanguageIdentifier(identifier);
    return normalized.substr(0, normalized.find('-'));
}

// Returns a copy with at least one entry, which lets the callers below use front() without a
// check. The environment is read again on each call, outside the lock.
std::vector<std::string> preferredLanguages() {
    {
        std::lock_guard lock(gMutex);
        if (!gOverride.empty()) return gOverride;
    }
    auto languages = fromEnvironment();
    if (languages.empty()) languages.push_back("en");
    return languages;
}

std::string currentLanguageCode() {
    return languageCode(preferredLanguages().front());
}

// The underscore form of the first preference: "zh-Hant-TW" becomes "zh_Hant_TW".
std::string currentLocaleIdentifier() {
    std::string id = preferredLanguages().front();
    std::replace(id.begin(), id.end(), '-', '_');
    return id;
}

// Normalizes before taking the lock, to hold it only for the assignment. A list with no readable
// identifier ends up empty and so brings the environment's languages back.
void setPreferredLanguagesForTesting(std::vector<std::string> languages) {
    std::vector<std::string> normalized;
    for (const auto& language : languages) appendNormalized(normalized, language);
    std::lock_guard lock(gMutex);
    gOverride = std::move(normalized);
}

// Names a language in that language itself, so "sv" gives its Swedish name.
std::optional<std::string> displayNameForLanguage(std::string_view identifier) {
    return displayNameForLanguage(identifier, identifier);
}

// Tests the language part alone first, because a full name with a region would differ from the
// bare code even for an unknown language. Only then is the full name, region and script included,
// requested.
std::optional<std::string> displayNameForLanguage(std::string_view identifier, std::string_view inLocale) {
    std::string language = languageCode(identifier);
    if (language.empty()) return std::nullopt;
    icu::Locale locale = icuLocale(identifier);
    icu::Locale display = icuLocale(inLocale);
    // ICU answers an unknown language with its code: that is "no name".
    icu::UnicodeString languageName;
    locale.getDisplayLanguage(display, languageName);
    // Compared with our code and with ICU's own, since ICU may hold the language under a different
    // code from the one passed in.
    if (languageName.isEmpty() || utf8(languageName) == language ||
        utf8(languageName) == locale.getLanguage())
        return std::nullopt;
    icu::UnicodeString name;
    locale.getDisplayName(display, name);
    return utf8(name);
}

// Title-cases each word and lowers the rest, so "hello WORLD" becomes "Hello World". With a null
// iterator ICU finds the word boundaries itself; an empty locale selects the root rules, which
// favour no language.
std::string capitalized(std::string_view text, std::string_view locale) {
    icu::UnicodeString u = unicode(text);
    u.toTitle(nullptr, locale.empty() ? icu::Locale::getRoot() : icuLocale(locale));
    return utf8(u);
}

// The locale matters for some letters: Turkish turns "i" into a dotted capital. The result can
// also be longer than the input, as "ß" becomes "SS".
std::string uppercased(std::string_view text, std::string_view locale) {
    icu::UnicodeString u = unicode(text);
    u.toUpper(locale.empty() ? icu::Locale::getRoot() : icuLocale(locale));
    return utf8(u);
}

std::string lowercased(std::string_view text, std::string_view locale) {
    icu::UnicodeString u = unicode(text);
    u.toLower(locale.empty() ? icu::Locale::getRoot() : icuLocale(locale));
    return utf8(u);
}

std::string canonicalDecomposition(std::string_view text) {
    return normalizeForm(text, false);
}
std::string canonicalComposition(std::string_view text) {
    return normalizeForm(text, true);
}

// Orders by code point after decomposing both sides, so "é" as one character equals "e" followed
// by a combining accent. This is a stable order, not a language's alphabetical one. Identical
// bytes skip the conversion.
int compareCanonical(std::string_view a, std::string_view b) {
    if (a == b) return 0;
    icu::UnicodeString ua = unicode(canonicalDecomposition(a));
    icu::UnicodeString ub = unicode(canonicalDecomposition(b));
    // Plain UTF-16 comparison would place characters above U+FFFF before those from U+E000 to
    // U+FFFF; this call keeps true code point order.
    int8_t order = ua.compareCodePointOrder(ub);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    return compareCanonical(a, b) == 0;
}

}  // namespace fnd::Locale
