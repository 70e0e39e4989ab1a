// The language values of requests and stored channels, and the tenant they depend on.
#include <gtest/gtest.h>

#include "API/VLDiscriminator.h"
#include "ApiTestSupport.h"
#include "Utilities/NSLocale+VTLM.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/UserDefaults.h"

namespace {

using apitest::ClientFixture;

// Checks how the client's language string is derived from the preferred locale and the tenant, and
// how a discriminator reply turns into a tenant. The preferred languages, the shared discriminator
// and the tenant name in the user defaults are shared state, so the table test sets the first two
// again for each row. The second test runs in a fixed order, since each check of a tenant change
// depends on the name stored before it.
TEST_F(ClientFixture, PreferredLanguageStringFollowsTheLocaleAndTheTenant) {
    struct Case {
        std::string language;
        const char* tenant;  // the discriminator's "name", or nothing
        std::string expected;
    } cases[] = {
        {"sv-SE", nullptr, "sv"}, {"sv-SE", "VTLM", "sv_vtlm"},         {"nb-NO", "VTLM", "no_vtlm"},
        {"nb", nullptr, "no"},    {"es-ES", "VTSL", "es_vantorsolara"}, {"fi", "Unknown Tenant", "fi"},
    };
    for (const auto& c : cases) {
        fnd::Locale::setPreferredLanguagesForTesting({c.language});
        // Rows without a tenant install no discriminator, so the one of the row before must go
        // first: otherwise "nb" after the "VTLM" row would give "no_vtlm", not "no".
        VLAppEnvironment::current().setDiscriminator(nullptr);
        if (c.tenant)
            VLDiscriminator::initSharedDiscriminatorWithJSON(fnd::Value::dictionary({{"name", c.tenant}}));
        EXPECT_EQ(VTLM::vtlm_preferredLanguageString(), c.expected)
            << c.language << " " << (c.tenant ? c.tenant : "-");
        // The system string ignores the tenant, so it is compared with the normalized locale alone
        // in rows with a tenant too.
        EXPECT_EQ(VTLM::system_preferredLanguageString(),
                  fnd::Locale::normalizeLanguageIdentifier(c.language));
    }
}

TEST_F(ClientFixture, DiscriminatorReplyAndTenantChange) {
    auto reply = fnd::Value::dictionary({{"url", "https://api.example.test:8443"},
                                         {"cc", fnd::Value::array({"SE", "NO"})},
                                         {"name", "VTLM"}});
    auto first = VLDiscriminator::initSharedDiscriminatorWithJSON(reply);
    EXPECT_EQ(VLDiscriminator::sharedDiscriminator(), first);
    EXPECT_EQ(first->url(), "api.example.test:8443");
    EXPECT_EQ(first->countryCode(), "SE");
    EXPECT_EQ(first->currentTenant(), VLRegionTenant::Lumeno);
    EXPECT_TRUE(first->currentTenantChanged()) << "first start";
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey(kVLCurrentTenantDefaultsKey), "Vantor Lumeno");
    // Built from the same reply, but the tenant's name is stored by now, so there is no change to
    // report.
    EXPECT_FALSE(VLDiscriminator(reply).currentTenantChanged());

    // An unrecognised tenant counts as a change but leaves the stored one.
    EXPECT_TRUE(VLDiscriminator(fnd::Value::dictionary({{"name", "vtlm"}})).currentTenantChanged());
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey(kVLCurrentTenantDefaultsKey), "Vantor Lumeno");

    // Short codes and full names map to the same tenant and case matters: "VTSL" is Solara, "vtsl"
    // is Unknown, as is a missing name.
    struct Case {
        std::optional<std::string> name;
        VLRegionTenant tenant;
    } cases[] = {
        {"Vantor Solara", VLRegionTenant::Solara},
        {"VTSL", VLRegionTenant::Solara},
        {"es", VLRegionTenant::Solara},
        {"Vantor Lumeno", VLRegionTenant::Lumeno},
        {"dk", VLRegionTenant::Lumeno},
        {"vtsl", VLRegionTenant::Unknown},
        {std::nullopt, VLRegionTenant::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VLDiscriminator::regionTenantForString(c.name), c.tenant) << c.name.value_or("(nil)");
}

}  // namespace
