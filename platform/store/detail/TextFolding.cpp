/*
 * Folds text for comparisons that ignore case or diacritics, and offers the same matching and
 * ordering to SQLite as a function and a collation. The SQLite callbacks only unpack their
 * arguments and call the plain C++ functions, so a query and an in-memory check agree.
 * Registration is per connection and must come before a statement that names the function or
 * collation is prepared.
 */
#include "store/detail/TextFolding.h"

#include <sqlite3.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstring>

namespace store::detail {
namespace {

bool isASCII(std::string_view text) {
    // Read as unsigned, since a signed char would never reach 0x80.
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::string foldText(std::string_view text, unsigned options) {
    if (options == kFoldNone) return std::string(text);
    // ASCII has no diacritics and folds only A to Z, so ICU can be skipped.
    if (isASCII(text)) {
        std::string out(text);
        if (options & kFoldCase) {
            for (char& c : out) {
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    // Decomposing splits é into e and U+0301, a non-spacing mark that the loop drops, leaving e.
    // If ICU reports an error, the text goes on with its marks.
    if (options & kFoldDiacritics) {
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
        if (U_SUCCESS(status)) {
            icu::UnicodeString decomposed = nfd->normalize(s, status);
            if (U_SUCCESS(status)) {
                icu::UnicodeString stripped;
                for (int32_t i = 0; i < decomposed.length();) {
                    UChar32 c = decomposed.char32At(i);
                    if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
                    // A character outside the BMP takes two UTF-16 units.
                    i += U16_LENGTH(c);
                }
                s = stripped;
            }
        }
    }
    // Full case folding can change the length: ß becomes ss.
    if (options & kFoldCase) s.foldCase();
    if (options & kFoldDiacritics) {
        // ICU calls do nothing when handed a failed status, so an earlier error must be cleared
        // first.
        status = U_ZERO_ERROR;
        // Recomposing joins what NFD split but the loop kept, such as Hangul syllables, so a
        // needle cannot match part of one.
        const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
        if (U_SUCCESS(status)) {
            icu::UnicodeString composed = nfc->normalize(s, status);
            if (U_SUCCESS(status)) s = composed;
        }
    }
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Folds only the text; the needle must already be folded with the same options. An empty needle
// equals an empty text but is never contained in, or a prefix or suffix of, anything.
bool matchFolded(StringMatch match, std::string_view text, std::string_view foldedNeedle, unsigned options) {
    // Declared out here because haystack may view it until the return.
    std::string folded;
    std::string_view haystack = text;
    if (options != kFoldNone) {
        folded = foldText(text, options);
        haystack = folded;
    }
    switch (match) {
        case StringMatch::Equals:
            return haystack == foldedNeedle;
        case StringMatch::Contains:
            return !foldedNeedle.empty() && haystack.find(foldedNeedle) != std::string_view::npos;
        case StringMatch::BeginsWith:
            return !foldedNeedle.empty() && haystack.substr(0, foldedNeedle.size()) == foldedNeedle;
        case StringMatch::EndsWith:
            // The size check keeps the subtraction below from wrapping around.
            return !foldedNeedle.empty() && haystack.size() >= foldedNeedle.size() &&
                   haystack.substr(haystack.size() - foldedNeedle.size()) == foldedNeedle;
    }
    return false;
}

int compareFolded(std::string_view a, std::string_view b) {
    std::string fa = foldText(a, kFoldCase | kFoldDiacritics);
    std::string fb = foldText(b, kFoldCase | kFoldDiacritics);
    int c = fa.compare(fb);
    // Ties fall back to the raw bytes, so only identical strings compare equal: "Resume" and
    // "resume" fold alike, then R (0x52) sorts before r (0x72).
    if (c == 0) c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {

void deleteString(void* p) {
    delete static_cast<std::string*>(p);
}

// Arguments are the match kind, the options, the text and the needle. A NULL or non-text value
// gives 0 rather than NULL, so negating the call gives true for it.
void matchFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc != 4 || sqlite3_value_type(argv[2]) != SQLITE_TEXT ||
        sqlite3_value_type(argv[3]) != SQLITE_TEXT) {
        sqlite3_result_int(context, 0);
        return;
    }
    auto match = static_cast<StringMatch>(sqlite3_value_int(argv[0]));
    auto options = static_cast<unsigned>(sqlite3_value_int(argv[1]));
    // The needle is a bound parameter: fold it once per statement run.
    auto* needle = static_cast<std::string*>(sqlite3_get_auxdata(context, 3));
    if (!needle) {
        const char* raw = reinterpret_cast<const char*>(sqlite3_value_text(argv[3]));
        // Asked for after the text, so that the length is that of the UTF-8 form.
        int length = sqlite3_value_bytes(argv[3]);
        auto* folded =
            new std::string(foldText(std::string_view(raw, static_cast<std::size_t>(length)), options));
        // SQLite owns the string from here and frees it through deleteString, so it is fetched
        // again rather than used directly.
        sqlite3_set_auxdata(context, 3, folded, deleteString);
        needle = static_cast<std::string*>(sqlite3_get_auxdata(context, 3));
        if (!needle) {
            // SQLite may drop auxiliary data at once; it has freed `folded` then.
            std::string again = foldText(std::string_view(raw, static_cast<std::size_t>(length)), options);
            const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
            int textLength = sqlite3_value_bytes(argv[2]);
            sqlite3_result_int(
                context, matchFolded(match, std::string_view(text, static_cast<std::size_t>(textLength)),
                                     again, options));
            return;
        }
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    int textLength = sqlite3_value_bytes(argv[2]);
    sqlite3_result_int(
        context,
        matchFolded(match, std::string_view(text, static_cast<std::size_t>(textLength)), *needle, options));
}

// SQLite passes lengths because the buffers need not end in a zero byte.
int foldCollation(void*, int lengthA, const void* a, int lengthB, const void* b) {
    return compareFolded(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(lengthA)),
                         std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(lengthB)));
}

}  // namespace

int registerTextFunctions(sqlite3* db) {
    // Being declared deterministic lets SQLite reuse a result for equal arguments. A failure here
    // returns at once, leaving the collation unregistered.
    int rc = sqlite3_create_function_v2(db, kMatchFunction, 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                        matchFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    return sqlite3_create_collation_v2(db, kFoldCollation, SQLITE_UTF8, nullptr, foldCollation, nullptr);
}

}  // namespace store::detail
