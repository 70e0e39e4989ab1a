/*
 * Checks how language identifiers are normalised, how the preferred languages are chosen, and how
 * names are displayed, capitalised and compared. The environment tests run in a fixture that
 * clears the language variables and any override, because both belong to the process. The other
 * tests pass the language in or do not depend on it, so they need no fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Locale.h"

namespace {

namespace Locale = fnd::Locale;
using Languages = std::vector<std::string>;

// Clears the language variables for one test and puts them back afterwards.
class LocaleEnvTest : public ::testing::Test {
  protected:
    // Listed from the strongest to the weakest, as the order test below shows; a variable missing
    // from this list would leak in from the developer's shell.
    static constexpr const char* kNames[] = {"VANTOR_LANGUAGES", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // The value is copied before the variable is removed, since the pointer from getenv
            // need not outlive that.
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
            ::unsetenv(name);
        }
        // An override left in place would win over the environment these tests set up.
        Locale::setPreferredLanguagesForTesting({});
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        Locale::setPreferredLanguagesForTesting({});
    }
    // Holds one entry per name; an empty one means the variable was not set and must be removed
    // again, not set to "".
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(LocaleTest, NormalisesIdentifiers) {
    // The encoding after "." and the modifier after "@" are cut off, underscores become hyphens,
    // and each part gets its usual case: "zh_hant_tw" gives "zh-Hant-TW". The C and POSIX locales
    // count as English. Input that is no identifier, such as a single letter or an empty part,
    // gives an empty string.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"sv_SE.UTF-8", "sv-SE"},
        {"sv-se", "sv-SE"},
        {"C", "en"},
        {"POSIX", "en"},
        {"C.UTF-8", "en"},
        {"en_US", "en-US"},
        {"de", "de"},
        {"zh_hant_tw", "zh-Hant-TW"},
        {"es_419", "es-419"},
        {"sv_SE@euro", "sv-SE"},
        {" nb_NO ", "nb-NO"},
        {"", ""},
        {"x", ""},
        {"bad lang!", ""},
        {"en__US", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Locale::normalizeLanguageIdentifier(c.in), c.out) << c.in;
    EXPECT_EQ(Locale::languageCode("sv_SE.UTF-8"), "sv");
}

// The variables are set from the weakest to the strongest and none is removed in between, so each
// step shows the new one winning over those before it.
TEST_F(LocaleEnvTest, PreferredLanguagesComeFromTheEnvironmentInOrder) {
    EXPECT_EQ(Locale::preferredLanguages(), Languages{"en"}) << "nothing set";

    ::setenv("LANG", "nb_NO.UTF-8", 1);
    EXPECT_EQ(Locale::preferredLanguages(), Languages{"nb-NO"});
    ::setenv("LC_MESSAGES", "fi_FI.UTF-8", 1);
    EXPECT_EQ(Locale::preferredLanguages(), Languages{"fi-FI"});
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(Locale::preferredLanguages(), Languages{"en"});
    ::setenv("LANGUAGE", "sv:en_GB:sv", 1);
    // LC_ALL is still "C" here and LANGUAGE wins all the same. Its list is split at colons, and
    // the second "sv" is dropped while the first keeps its place.
    EXPECT_EQ(Locale::preferredLanguages(), (Languages{"sv", "en-GB"})) << "duplicates dropped";
    ::setenv("VANTOR_LANGUAGES", "es-ES, en", 1);
    // This list is split at commas, and the space after the comma is ignored.
    EXPECT_EQ(Locale::preferredLanguages(), (Languages{"es-ES", "en"}));
    EXPECT_EQ(Locale::currentLanguageCode(), "es");
    // The locale identifier is the first preferred language written with an underscore.
    EXPECT_EQ(Locale::currentLocaleIdentifier(), "es_ES");

    // The override is normalised like the environment: "sv_SE" comes back as "sv-SE".
    Locale::setPreferredLanguagesForTesting({"sv_SE", "en"});
    EXPECT_EQ(Locale::preferredLanguages(), (Languages{"sv-SE", "en"})) << "a test's choice wins";
    EXPECT_EQ(Locale::currentLanguageCode(), "sv");
}

TEST(LocaleTest, NamesALanguageInItself) {
    EXPECT_EQ(Locale::displayNameForLanguage("fi"), "suomi");
    EXPECT_EQ(Locale::displayNameForLanguage("sv"), "svenska");
    EXPECT_EQ(Locale::displayNameForLanguage("es"), "español");
    // A region is added in brackets, in the same language as the name.
    EXPECT_EQ(Locale::displayNameForLanguage("de_DE"), "Deutsch (Deutschland)");
    // The second argument is the language to answer in; without it, a language is named in itself.
    EXPECT_EQ(Locale::displayNameForLanguage("fi", "en"), "Finnish");
    EXPECT_EQ(Locale::displayNameForLanguage("qq"), std::nullopt) << "no such language";
    EXPECT_EQ(Locale::displayNameForLanguage(""), std::nullopt);
}

TEST(LocaleTest, CapitalisesByTheRulesOfTheLocale) {
    EXPECT_EQ(Locale::capitalized("suomi", "fi"), "Suomi");
    // The rest of each word is lowered as well, so "WORLD" becomes "World".
    EXPECT_EQ(Locale::capitalized("hello WORLD", "en"), "Hello World");
    EXPECT_EQ(Locale::capitalized("istanbul", "tr"), "\u0130stanbul") << "dotted capital I in Turkish";
    EXPECT_EQ(Locale::capitalized("istanbul", "en"), "Istanbul");
    // Dutch treats "ij" as one letter, so both characters are raised.
    EXPECT_EQ(Locale::capitalized("ijssel", "nl"), "IJssel");
    EXPECT_EQ(Locale::uppercased("i", "tr"), "\u0130");
    EXPECT_EQ(Locale::lowercased("I", "tr"), "\u0131");
    EXPECT_EQ(Locale::capitalized(""), "");
}

TEST(LocaleTest, ComparesCanonicalEquivalentsAsEqual) {
    // The same visible letter in two encodings, one code point against two, which a byte
    // comparison would call different.
    const std::string composed = "\u00e9";     // é
    const std::string decomposed = "e\u0301";  // e + combining acute
    EXPECT_EQ(Locale::compareCanonical(composed, decomposed), 0);
    EXPECT_TRUE(Locale::canonicallyEqual("\u212b", "\u00c5")) << "angstrom sign and A with ring";
    // "B" is U+0042 and "a" is U+0061, so capitals sort before small letters, unlike in a
    // dictionary.
    EXPECT_LT(Locale::compareCanonical("B", "a"), 0) << "case-sensitive, by Unicode value";
    EXPECT_GT(Locale::compareCanonical("b", "B"), 0);
    EXPECT_GT(Locale::compareCanonical("Deutsch", "Dansk"), 0);
    EXPECT_LT(Locale::compareCanonical("", "a"), 0);
    EXPECT_EQ(Locale::canonicalComposition(decomposed), composed);
    EXPECT_EQ(Locale::canonicalDecomposition(composed), decomposed);

    std::vector<std::string> names = {"svenska", "English", "Deutsch", "suomi", "espa\u00f1ol"};
    // The result is compared with 0 because std::sort needs a strict "less than", which must be
    // false for equal names.
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return Locale::compareCanonical(a, b) < 0; });
    // The capitals lead, and "suomi" precedes "svenska" because "u" comes before "v".
    EXPECT_EQ(names, (std::vector<std::string>{"Deutsch", "English", "espa\u00f1ol", "suomi", "svenska"}));
}

}  // namespace
