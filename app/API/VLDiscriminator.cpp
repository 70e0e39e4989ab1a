/*
 * Turns the tenant discriminator's reply into a host, a country code and a tenant, and keeps the
 * latest result behind a mutex. Construction maps the reply's "name" to a tenant, then compares
 * that with the name stored in the user defaults, so a tenant change is noticed across launches.
 * The static label and language lookups go through the shared instance and treat a missing one as
 * the Unknown tenant.
 */
#include "API/VLDiscriminator.h"

#include <algorithm>
#include <mutex>

#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"

namespace {

std::mutex sharedMutex;
// The caller must hold sharedMutex while it uses the returned reference, since the pointer behind
// it can be replaced.
std::shared_ptr<VLDiscriminator>& sharedInstance() {
    static std::shared_ptr<VLDiscriminator> instance;
    return instance;
}

std::optional<std::string> optionalString(const fnd::Value& value) {
    if (const std::string* s = value.asString()) return *s;
    return std::nullopt;
}

bool containsCode(const std::vector<std::string>& codes, const std::string& code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

std::shared_ptr<VLDiscriminator> VLDiscriminator::sharedDiscriminator() {
    std::lock_guard lock(sharedMutex);
    return sharedInstance();
}

std::shared_ptr<VLDiscriminator> VLDiscriminator::initSharedDiscriminatorWithJSON(const fnd::Value& json) {
    // Built before the lock is taken, so the parsing and the user-defaults access in the
    // constructor don't hold up readers; the lock covers just the pointer swap.
    auto discriminator = std::make_shared<VLDiscriminator>(json);
    std::lock_guard lock(sharedMutex);
    sharedInstance() = discriminator;
    return discriminator;
}

void VLDiscriminator::resetSharedDiscriminator() {
    std::lock_guard lock(sharedMutex);
    sharedInstance().reset();
}

VLDiscriminator::VLDiscriminator(const fnd::Value& json) {
    if (auto url = optionalString(json["url"])) {
        std::string host = fnd::replaceAll(*url, "http://", "");
        url_ = fnd::replaceAll(host, "https://", "");
    }
    countryCode_ = optionalString(json["cc"][0]);
    currentTenant_ = regionTenantForString(optionalString(json["name"]));
    // Must come after currentTenant_ is set, because that value is what gets compared and stored.
    currentTenantChanged_ = changeCurrentTenantIfNeededToNewTenant(currentTenant_);
}

std::vector<std::string> VLDiscriminator::SolaraRegionCountryCodes() { return {"ES"}; }
std::vector<std::string> VLDiscriminator::LumenoRegionCountryCodes() { return {"SE", "FI", "NO", "DK"}; }

VLRegionTenant VLDiscriminator::regionTenantForString(const std::optional<std::string>& string) {
    if (!string) return VLRegionTenant::Unknown;
    // The upper-case copy serves the country codes alone: "se" becomes "SE" and gives Lumeno,
    // while "vtlm" matches nothing and gives Unknown.
    const std::string upper = fnd::uppercase(*string);
    if (*string == "Vantor Solara" || *string == "VTSL") return VLRegionTenant::Solara;
    if (containsCode(SolaraRegionCountryCodes(), upper)) return VLRegionTenant::Solara;
    if (*string == "Vantor Lumeno" || *string == "VTLM") return VLRegionTenant::Lumeno;
    if (containsCode(LumenoRegionCountryCodes(), upper)) return VLRegionTenant::Lumeno;
    return VLRegionTenant::Unknown;
}

// These names are what the user defaults hold, so regionTenantForString must recognise each of
// them; otherwise the stored tenant would read back as Unknown and seem changed at each reply.
std::optional<std::string> VLDiscriminator::stringForRegionTenant(VLRegionTenant tenant) {
    switch (tenant) {
        case VLRegionTenant::Solara: return "Vantor Solara";
        case VLRegionTenant::Lumeno: return "Vantor Lumeno";
        default: return std::nullopt;
    }
}

std::optional<std::string> VLDiscriminator::analyticsStringForRegionTenant(VLRegionTenant tenant) {
    switch (tenant) {
        case VLRegionTenant::Solara: return "Spain";
        case VLRegionTenant::Lumeno: return "Lumeno";
        default: return std::nullopt;
    }
}

std::optional<std::string> VLDiscriminator::analyticsStringForCurrentTenant() {
    // The local shared_ptr keeps the instance alive for the lookup even if another one replaces it
    // meanwhile.
    auto shared = sharedDiscriminator();
    return analyticsStringForRegionTenant(shared ? shared->currentTenant() : VLRegionTenant::Unknown);
}

std::string VLDiscriminator::languageCodeForCurrentTenant(const std::string& languageCode) {
    auto shared = sharedDiscriminator();
    switch (shared ? shared->currentTenant() : VLRegionTenant::Unknown) {
        case VLRegionTenant::Solara: return languageCode + "_vantorsolara";
        case VLRegionTenant::Lumeno: return languageCode + "_vtlm";
        default: return languageCode;
    }
}

bool VLDiscriminator::changeCurrentTenantIfNeededToNewTenant(VLRegionTenant tenant) {
    auto& defaults = fnd::UserDefaults::standard();
    // With no recognised name stored this is Unknown, so the first recognised tenant counts as a
    // change. An Unknown tenant never overwrites the stored name.
    VLRegionTenant stored = regionTenantForString(defaults.stringForKey(kVLCurrentTenantDefaultsKey));
    if (stored != tenant && tenant != VLRegionTenant::Unknown) {
        if (auto name = stringForRegionTenant(tenant)) defaults.setString(kVLCurrentTenantDefaultsKey, *name);
    }
    return stored != tenant;
}
