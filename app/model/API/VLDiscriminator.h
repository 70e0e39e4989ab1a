#pragma once
// The tenant the device is in, as the tenant discriminator last told it: the current tenant, the
// back-end host and the country code, kept in one process-wide instance; and the tenant's language
// suffixes and labels that every request and analytics hit uses.
//
//   auto discriminator = VLDiscriminator::initSharedDiscriminatorWithJSON(reply);
//   VLHTTPClient::initSharedClientWithHost(discriminator->url());
//   VLDiscriminator::languageCodeForCurrentTenant("sv");  // "sv_vtlm" in the northern tenant
//
// The shared instance is replaced on the main thread; reading it is safe from any thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Value.h"

namespace gfx {
class Image;
}

enum class VLRegionTenant : unsigned { Unknown = 0, Solara = 1, Lumeno = 2 };

class VLDiscriminator : public std::enable_shared_from_this<VLDiscriminator> {
  public:
    using AllowsCompletion = std::function<void(bool allowed, fnd::ErrorPtr error)>;
    using AllowsBothCompletion = std::function<void(bool profiles, bool kidsMode, fnd::ErrorPtr error)>;

    // Nothing until the first reply.
    static std::shared_ptr<VLDiscriminator> sharedDiscriminator();
    // Reads the reply (a JSON object), makes the result the shared instance and returns it.
    static std::shared_ptr<VLDiscriminator> initSharedDiscriminatorWithJSON(const fnd::Value& json);

    // initWithJSON: "url" without scheme, the first of "cc", the tenant of "name", and whether the
    // tenant differs from the one remembered in the user defaults (which it then remembers). Values of
    // the wrong type are left out: a "cc" that is missing, empty or holds no string leaves the country
    // code empty.
    explicit VLDiscriminator(const fnd::Value& json);
    // The host a reply names ("url" without "http://" and "https://"); nothing when "url" is missing,
    // not a string or empty. The discriminator client refuses such a reply with 99999.
    static std::optional<std::string> hostFromJSON(const fnd::Value& json);

    static std::vector<std::string> SolaraRegionCountryCodes();
    static std::vector<std::string> LumenoRegionCountryCodes();
    // Names and brand codes are compared as written, country codes in upper case.
    static VLRegionTenant regionTenantForString(const std::optional<std::string>& string);
    static std::optional<std::string> stringForRegionTenant(VLRegionTenant tenant);
    static std::optional<std::string> analyticsStringForRegionTenant(VLRegionTenant tenant);
    static std::optional<std::string> analyticsStringForCurrentTenant();
    // "sv" -> "sv_vantorsolara" / "sv_vtlm" by the shared instance's tenant; unchanged otherwise.
    static std::string languageCodeForCurrentTenant(const std::string& languageCode);
    // Remembers a recognised tenant that differs from the stored one; says whether they differ.
    static bool changeCurrentTenantIfNeededToNewTenant(VLRegionTenant tenant);
    // The logo of the current tenant ("logo_geo_iphone", "logo_geo_ipad_lumeno", ...) by the device
    // idiom; nothing for an unknown tenant number or a missing image.
    static std::optional<std::string> logoImageNameForCurrentTenant();
    static std::shared_ptr<gfx::Image> logoImageForCurrentTenant();
    // "logo_nav_family" in the Family profile, else "logo_nav_solara" / "logo_nav_lumeno" by tenant.
    static std::optional<std::string> navbarImageNameForCurrentTenant();
    static std::shared_ptr<gfx::Image> navbarImageForCurrentTenant();
    // The web-site domain of the home tenant (the southern one's for tenant 1, else the northern's).
    static std::string tenantUserURL();

    // Whether the Family mode is offered: some root-menu item's keywords contain "lockable"
    // (case-insensitive). The answer is cached; a failed root-menu load answers NO with its error and
    // caches nothing. Main thread.
    void allowsKidsMode(AllowsCompletion completion);
    // Profiles are offered exactly when the Family mode is.
    void allowsProfiles(AllowsCompletion completion);
    void allowsProfilesAndKidsMode(AllowsBothCompletion completion);
    // Fetches the account through the shared back-end client and sets the home tenant from its
    // country. Either block may be empty; failure gets the error (or nothing for an unexpected reply).
    void setupHomeTenantWithSuccess(std::function<void()> success,
                                    std::function<void(fnd::ErrorPtr)> failure);

    bool currentTenantChanged() const { return currentTenantChanged_; }
    void setCurrentTenantChanged(bool changed) { currentTenantChanged_ = changed; }
    const std::optional<std::string>& countryCode() const { return countryCode_; }
    VLRegionTenant homeTenant() const { return homeTenant_; }
    void setHomeTenant(VLRegionTenant tenant) { homeTenant_ = tenant; }
    VLRegionTenant currentTenant() const { return currentTenant_; }
    void setCurrentTenant(VLRegionTenant tenant) { currentTenant_ = tenant; }
    const std::optional<std::string>& url() const { return url_; }
    const std::optional<bool>& cachedAllowsProfiles() const { return allowsProfiles_; }
    void setAllowsProfiles(std::optional<bool> value) { allowsProfiles_ = value; }
    const std::optional<bool>& cachedAllowsKidsMode() const { return allowsKidsMode_; }
    void setAllowsKidsMode(std::optional<bool> value) { allowsKidsMode_ = value; }

  private:
    bool currentTenantChanged_ = false;
    std::optional<std::string> countryCode_;
    VLRegionTenant homeTenant_ = VLRegionTenant::Unknown;
    VLRegionTenant currentTenant_ = VLRegionTenant::Unknown;
    std::optional<std::string> url_;
    std::optional<bool> allowsProfiles_;
    std::optional<bool> allowsKidsMode_;
};

// The web-site domains of the two tenants (the payment-required message names them).
inline constexpr const char* kVLSolaraTenantUserURL = "www.vantorsolara.example";
inline constexpr const char* kVLLumenoTenantUserURL = "www.vantorlumeno.example";

// User-defaults key of the last recognised tenant's display name.
inline constexpr const char* kVLCurrentTenantDefaultsKey = "currentTenant";

namespace VTLM {

// The back end's language value: the current locale's language code ("nb" sent as "no") with the
// current tenant's suffix.
//   request["language"] = VTLM::vtlm_preferredLanguageString();   // "sv_vtlm" in the northern tenant
// Nothing when the locale names no language.
std::optional<std::string> vtlm_preferredLanguageString();

}  // namespace VTLM
