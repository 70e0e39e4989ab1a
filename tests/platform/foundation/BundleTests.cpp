/*
 * Checks how the main bundle reads its info dictionary, finds resource files and picks
 * translations. The first two tests read the real application data, while the fixture tests point
 * the shared bundle at a small resources folder written under the temporary home. The bundle's
 * path and the preferred languages are process-wide settings, so the fixture sets the path before
 * each test and clears both afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/Log.h"

#include "VantorBuildConfig.h"

namespace {

using fnd::Bundle;

TEST(BundleInfoTest, DescribesTheApplication) {
    const Bundle& bundle = Bundle::main();
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleName").stringValue(), "VantorLumeno");
    // The short version and the build joined by "." give the project version back.
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue() + "." +
                  bundle.objectForInfoDictionaryKey("CFBundleVersion").stringValue(),
              VANTOR_VERSION);
    EXPECT_EQ(bundle.bundleIdentifier(), "com.vantorlumeno.client");
    EXPECT_TRUE(bundle.objectForInfoDictionaryKey("NoSuchKey").isAbsent());
}

// This needs the bundle without a path override, which is why the fixture below takes its own
// override away again.
TEST(BundleInfoTest, FindsTheSourceTreeResourcesFromABuildFolder) {
    // Test binaries have no resources/ beside them.
    EXPECT_EQ(Bundle::main().resourcePath(), std::string(VANTOR_SOURCE_DIR) + "/resources");
}

// A resources folder of the test's own in the temporary home.
class BundleResourcesTest : public vtest::Fixture {
  protected:
    // root_ must be set before the first write(), which puts it in front of each path. The parent
    // folders need no step of their own, because writeAtomically creates missing ones.
    void SetUp() override {
        Fixture::SetUp();
        root_ = home() + "/resources";
        write("vantorlumeno.der", "cert");
        write("models/VantorLumeno.json", "{}");
        write("README", "plain");
        // "Number" holds a number on purpose, and "Only English" is left out so that a lookup has
        // to move on to the next language.
        write("sv.lproj/Localizable.json", R"({"Done": "Klar", "Number": 5})");
        write("sv.lproj/flag.png", "sv flag");
        write("en.lproj/Localizable.json", R"({"Done": "Done!", "Only English": "English text"})");
        write("fi.lproj/Localizable.json", R"({"Done": )");  // damaged
        // A sound table beside the damaged one shows that the damage costs one table and not the
        // whole language.
        write("fi.lproj/Other.json", R"({"Done": "Valmis"})");
        Bundle::main().setResourcePathForTesting(root_);
    }
    // Both overrides live outside the test object and would reach later tests if they stayed.
    void TearDown() override {
        Bundle::main().setResourcePathForTesting({});
        fnd::Locale::setPreferredLanguagesForTesting({});
        Fixture::TearDown();
    }
    // ASSERT_TRUE leaves only this helper, so SetUp goes on to its next line after a failed write;
    // the failure still counts as fatal and keeps the test body from running.
    void write(const std::string& relative, const std::string& contents) {
        ASSERT_TRUE(fnd::files::writeAtomically(root_ + "/" + relative, contents));
    }
    std::string root_;
};

TEST_F(BundleResourcesTest, FindsResourcesByNameAndType) {
    const Bundle& bundle = Bundle::main();
    EXPECT_EQ(bundle.pathForResource("vantorlumeno", "der"), root_ + "/vantorlumeno.der");
    EXPECT_EQ(bundle.pathForResource("VantorLumeno", "json", "models"), root_ + "/models/VantorLumeno.json");
    // An empty type adds no dot and no extension, so the name is used as it stands.
    EXPECT_EQ(bundle.pathForResource("README", ""), root_ + "/README");
    EXPECT_EQ(bundle.pathForResource("vantorlumeno", "pem"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("models", ""), std::nullopt) << "a folder is not a resource";
    // With the ".." followed, this and the next lookup would both reach the existing
    // vantorlumeno.der, so an empty result means the path was refused and not that the file was
    // missing.
    EXPECT_EQ(bundle.pathForResource("../resources/vantorlumeno", "der"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("vantorlumeno", "der", "../resources"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("/etc/passwd", ""), std::nullopt);

    fnd::Locale::setPreferredLanguagesForTesting({"sv-SE"});
    // flag.png exists only in sv.lproj, so it is found through the language and not in the top
    // folder.
    EXPECT_EQ(bundle.pathForResource("flag", "png"), root_ + "/sv.lproj/flag.png") << "localized resources";
    // The names come without ".lproj" and sorted, although the folders were made in the order sv,
    // en, fi. Finnish is listed even though one of its tables is damaged.
    EXPECT_EQ(bundle.localizations(), (std::vector<std::string>{"en", "fi", "sv"}));
}

TEST_F(BundleResourcesTest, LocalizesThroughThePreferredLanguages) {
    const Bundle& bundle = Bundle::main();
    fnd::Locale::setPreferredLanguagesForTesting({"sv-SE", "en"});
    EXPECT_EQ(bundle.localizedString("Done"), "Klar") << "sv-SE falls back to sv";
    // The Swedish table is readable but lacks this key, so the search goes on key by key and not
    // table by table.
    EXPECT_EQ(bundle.localizedString("Only English"), "English text") << "then to English";
    EXPECT_EQ(bundle.localizedString("Untranslated"), "Untranslated") << "the key is the last fallback";
    EXPECT_EQ(bundle.localizedString("Number"), "Number") << "a value that is not text is no translation";

    // Only Finnish is preferred here, yet the next lookup ends in the English table: English is
    // tried even when the user did not list it.
    fnd::Locale::setPreferredLanguagesForTesting({"fi"});
    // The capture has to exist before the first lookup in the damaged table, or the message about
    // it would be missed.
    fnd::LogCapture log;
    EXPECT_EQ(bundle.localizedString("Done"), "Done!") << "a damaged table is skipped";
    EXPECT_TRUE(log.contains("fi.lproj/Localizable.json"));
    // The second argument names the table, here Other.json, and the third one below is returned in
    // place of the key when nothing is found.
    EXPECT_EQ(bundle.localizedString("Done", "Other"), "Valmis");
    EXPECT_EQ(bundle.localizedString("Missing", "Other", "fallback"), "fallback");
    // Followed as a path from fi.lproj, this table name would give "Done!" from the English table.
    // Getting the key back shows that a table name cannot leave its folder.
    EXPECT_EQ(bundle.localizedString("Done", "../en.lproj/Localizable"), "Done");
}

}  // namespace
