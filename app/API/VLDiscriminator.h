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

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"

enum class VLRegionTenant : unsigned { Unknown = 0, Solara = 1, Lumeno = 2 };

class VLDiscriminator {
public:
    // Nothing until the first reply.
    static std::shared_ptr<VLDiscriminator> sharedDiscriminator();
    // Reads the reply (a JSON object), makes the result the shared instance and returns it.
    static std::shared_ptr<VLDiscriminator> initSharedDiscriminatorWithJSON(const fnd::Value& json);
    // Tests: drops the shared instance.
    static void resetSharedDiscriminator();

    // initWithJSON: "url" without scheme, the first of "cc", the tenant of "name", and whether the
    // tenant differs from the one remembered in the user defaults (which it then remembers).
    explicit VLDiscriminator(const fnd::Value& json);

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

    bool currentTenantChanged() const { return currentTenantChanged_; }
    void setCurrentTenantChanged(bool changed) { currentTenantChanged_ = changed; }
    const std::optional<std::string>& countryCode() const { return countryCode_; }
    VLRegionTenant homeTenant() const { return homeTenant_; }
    void setHomeTenant(VLRegionTenant tenant) { homeTenant_ = tenant; }
    VLRegionTenant currentTenant() const { return currentTenant_; }
    void setCurrentTenant(VLRegionTenant tenant) { currentTenant_ = tenant; }
    const std::optional<std::string>& url() const { return url_; }

private:
    bool currentTenantChanged_ = false;
    std::optional<std::string> countryCode_;
    VLRegionTenant homeTenant_ = VLRegionTenant::Unknown;
    VLRegionTenant currentTenant_ = VLRegionTenant::Unknown;
    std::optional<std::string> url_;
};

// User-defaults key of the last recognised tenant's display name.
inline constexpr const char* kVLCurrentTenantDefaultsKey = "currentTenant";
