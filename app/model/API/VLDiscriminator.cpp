/*
 * Turns the discriminator's reply into a host, a country code and a tenant. Building an instance
 * checks the host, maps the name to a tenant and compares that with the one in the user defaults;
 * the result then becomes the shared instance, from which the functions for the current tenant's
 * labels, images and language read when called. The Family-mode and profile answers build on one
 * another: the first is worked out from the root menu and cached, the second copies that cache.
 * Their callbacks hold the instance weakly, since it may be replaced while a load runs.
 */
#include "API/VLDiscriminator.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>

#include "API/VLAccount.h"
#include "API/VLHTTPClient.h"
#include "Model/ProfileManager.h"
#include "Model/VLChannel.h"
#include "Model/VLDataManager.h"
#include "Model/VLItem.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "foundation/Locale.h"
#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "graphics/Image.h"

namespace {

// An empty string still counts as a value here; a caller that wants it treated as missing must
// check for it, as the constructor does for the country code.
std::optional<std::string> optionalString(const fnd::Value& value) {
    if (const std::string* s = value.asString()) return *s;
    return std::nullopt;
}

// A DNS name of letters, digits and hyphens, or a dotted IPv4 address. A name whose last label is all
// digits is read as an address and must parse as one: "127.0.0.256" is no address, and a resolver
// could point it anywhere.
bool isHostName(std::string_view host) {
    // 253 characters for the name and 63 for a label are the DNS limits.
    if (host.empty() || host.size() > 253) return false;
    std::string_view lastLabel;
    std::size_t start = 0;
    // The bound includes the size itself so that a trailing dot is seen: in "a.b." the last round
    // starts at 4, finds an empty label and refuses the name. In "a.b" start ends at 4, past the
    // size of 3, and the loop stops.
    while (start <= host.size()) {
        std::size_t end = host.find('.', start);
        if (end == std::string_view::npos) end = host.size();
        std::string_view label = host.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
        }
        lastLabel = label;
        start = end + 1;
    }
    // The loop has run at least once and refused empty labels, so lastLabel is not empty and
    // all_of cannot be true for want of characters. "4.example" stays a name, while "10.1" is
    // taken for an address and fails, as inet_pton wants four parts.
    const bool numeric = std::all_of(lastLabel.begin(), lastLabel.end(),
                                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (!numeric) return true;
    in_addr address{};
    return inet_pton(AF_INET, std::string(host).c_str(), &address) == 1;
}

// host[:port], the host a name, an IPv4 address or a bracketed IPv6 address, the port 1 to 65535.
bool isHostAndPort(std::string_view text) {
    std::string_view host = text;
    std::string_view port;
    // Brackets are handled first because an IPv6 address contains colons itself. For "[::1]:8443"
    // close is 4, the rest ":8443" gives the port, and the inner text "::1" goes to inet_pton
    // without its brackets.
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        host = text.substr(0, close + 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            if (port.empty()) return false;
        }
        in6_addr address{};
        const std::string inner(host.substr(1, host.size() - 2));
        if (inet_pton(AF_INET6, inner.c_str(), &address) != 1) return false;
    } else {
        // The split is at the first colon, so a second one lands in the port and fails the digit
        // check, as in "host:80:90". An IPv6 address without brackets does not pass either: "::1"
        // leaves an empty host.
        const std::size_t colon = text.find(':');
        if (colon != std::string_view::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            // A colon with nothing after it has to be refused here, because further down an empty
            // port means that none was given.
            if (port.empty()) return false;
        }
        if (!isHostName(host)) return false;
    }
    if (port.empty()) return true;
    // At most five digits keep the sum below 100000, so the int cannot overflow. Refusing a
    // leading zero rules out both "0" and "080".
    if (port.size() > 5 || port.front() == '0') return false;
    int number = 0;
    for (char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        number = number * 10 + (c - '0');
    }
    return number >= 1 && number <= 65535;
}

bool containsCode(const std::vector<std::string>& codes, const std::string& code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

std::shared_ptr<VLDiscriminator> VLDiscriminator::sharedDiscriminator() {
    return VLAppEnvironment::current().discriminator();
}

// The new instance starts without cached Family-mode and profile answers and with an unknown home
// tenant; what the previous one had learned is not carried over.
std::shared_ptr<VLDiscriminator> VLDiscriminator::initSharedDiscriminatorWithJSON(const fnd::Value& json) {
    auto discriminator = std::make_shared<VLDiscriminator>(json);
    VLAppEnvironment::current().setDiscriminator(discriminator);
    return discriminator;
}

VLDiscriminator::VLDiscriminator(const fnd::Value& json) {
    // Every value is type-checked: a reply of another shape leaves the field empty.
    url_ = hostFromJSON(json);
    countryCode_ = optionalString(json["cc"][0]);
    if (countryCode_ && countryCode_->empty()) countryCode_.reset();
    currentTenant_ = regionTenantForString(optionalString(json["name"]));
    // Building an instance can write to the user defaults. For a recognised tenant a second
    // instance made from the same reply finds that tenant already stored, so its changed flag is
    // false.
    currentTenantChanged_ = changeCurrentTenantIfNeededToNewTenant(currentTenant_);
}

// The discriminator client calls this too, to decide whether a reply is usable, so a change in
// what is accepted here also changes which replies end in an error there.
std::optional<std::string> VLDiscriminator::hostFromJSON(const fnd::Value& json) {
    auto url = optionalString(json["url"]);
    if (!url) return std::nullopt;
    // One scheme may precede the host; what follows must be a host and port and nothing else, so
    // that no spelling of the value can turn the https base URL into another scheme or a path.
    std::string_view host = *url;
    for (std::string_view scheme : {"http://", "https://"}) {
        if (host.size() >= scheme.size() &&
            fnd::equalsCaseInsensitive(host.substr(0, scheme.size()), scheme)) {
            host.remove_prefix(scheme.size());
            break;
        }
    }
    if (!isHostAndPort(host)) {
        VLOG_WARNING("The discriminator's url is not a host and port; refused");
        return std::nullopt;
    }
    return std::string(host);
}

std::vector<std::string> VLDiscriminator::SolaraRegionCountryCodes() {
    return {"ES"};
}
std::vector<std::string> VLDiscriminator::LumenoRegionCountryCodes() {
    return {"SE", "FI", "NO", "DK"};
}

// Takes a reply's name, the name stored in the user defaults and an account's country alike, which
// is why display names, brand codes and country codes are all tried. "dk" gives Lumeno after
// upper-casing, but "vtlm" gives Unknown.
VLRegionTenant VLDiscriminator::regionTenantForString(const std::optional<std::string>& string) {
    if (!string) return VLRegionTenant::Unknown;
    const std::string upper = fnd::uppercase(*string);
    if (*string == "Vantor Solara" || *string == "VTSL") return VLRegionTenant::Solara;
    if (containsCode(SolaraRegionCountryCodes(), upper)) return VLRegionTenant::Solara;
    if (*string == "Vantor Lumeno" || *string == "VTLM") return VLRegionTenant::Lumeno;
    if (containsCode(LumenoRegionCountryCodes(), upper)) return VLRegionTenant::Lumeno;
    return VLRegionTenant::Unknown;
}

// These names are stored in the user defaults and read back through regionTenantForString, so both
// must change together. Otherwise the stored name reads as Unknown and a reply for the same tenant
// counts as a change.
std::optional<std::string> VLDiscriminator::stringForRegionTenant(VLRegionTenant tenant) {
    switch (tenant) {
        case VLRegionTenant::Solara:
            return "Vantor Solara";
        case VLRegionTenant::Lumeno:
            return "Vantor Lumeno";
        default:
            return std::nullopt;
    }
}

std::optional<std::string> VLDiscriminator::analyticsStringForRegionTenant(VLRegionTenant tenant) {
    switch (tenant) {
        case VLRegionTenant::Solara:
            return "Spain";
        case VLRegionTenant::Lumeno:
            return "Lumeno";
        default:
            return std::nullopt;
    }
}

std::optional<std::string> VLDiscriminator::analyticsStringForCurrentTenant() {
    auto shared = sharedDiscriminator();
    return analyticsStringForRegionTenant(shared ? shared->currentTenant() : VLRegionTenant::Unknown);
}

std::string VLDiscriminator::languageCodeForCurrentTenant(const std::string& languageCode) {
    auto shared = sharedDiscriminator();
    // Before the first reply there is no shared instance; that is treated like an unknown tenant,
    // and the code is returned without a suffix.
    switch (shared ? shared->currentTenant() : VLRegionTenant::Unknown) {
        case VLRegionTenant::Solara:
            return languageCode + "_vantorsolara";
        case VLRegionTenant::Lumeno:
            return languageCode + "_vtlm";
        default:
            return languageCode;
    }
}

bool VLDiscriminator::changeCurrentTenantIfNeededToNewTenant(VLRegionTenant tenant) {
    auto& defaults = fnd::UserDefaults::standard();
    VLRegionTenant stored = regionTenantForString(defaults.stringForKey(kVLCurrentTenantDefaultsKey));
    // An unrecognised tenant never overwrites the stored one, though the result still reports a
    // difference. With Lumeno stored, Unknown returns true and leaves the name in place, so a
    // later Lumeno returns false.
    if (stored != tenant && tenant != VLRegionTenant::Unknown) {
        if (auto name = stringForRegionTenant(tenant)) defaults.setString(kVLCurrentTenantDefaultsKey, *name);
    }
    return stored != tenant;
}

// MARK: Images and labels

std::optional<std::string> VLDiscriminator::logoImageNameForCurrentTenant() {
    auto shared = sharedDiscriminator();
    const unsigned tenant = static_cast<unsigned>(shared ? shared->currentTenant() : VLRegionTenant::Unknown);
    // The setter accepts a tenant cast from any number, so the index is checked before the table
    // is read. The rows follow the enum's values 0 to 2; a new tenant needs its own row and a
    // higher bound.
    if (tenant > 2) return std::nullopt;
    const bool pad = isPad();
    static const char* const names[3][2] = {{"logo_geo_iphone", "logo_geo_ipad"},
                                            {"logo_geo_iphone_solara", "logo_geo_ipad_solara"},
                                            {"logo_geo_iphone_lumeno", "logo_geo_ipad_lumeno"}};
    return names[tenant][pad ? 1 : 0];
}

std::shared_ptr<gfx::Image> VLDiscriminator::logoImageForCurrentTenant() {
    auto name = logoImageNameForCurrentTenant();
    return name ? gfx::Image::named(*name) : nullptr;
}

std::optional<std::string> VLDiscriminator::navbarImageNameForCurrentTenant() {
    // The profile is checked before the tenant, so the Family logo does not depend on a
    // discriminator reply.
    if (ProfileManager::activeProfile() == ProfileType::Kids) return "logo_nav_family";
    auto shared = sharedDiscriminator();
    switch (shared ? shared->currentTenant() : VLRegionTenant::Unknown) {
        case VLRegionTenant::Solara:
            return "logo_nav_solara";
        case VLRegionTenant::Lumeno:
            return "logo_nav_lumeno";
        default:
            return std::nullopt;
    }
}

std::shared_ptr<gfx::Image> VLDiscriminator::navbarImageForCurrentTenant() {
    auto name = navbarImageNameForCurrentTenant();
    return name ? gfx::Image::named(*name) : nullptr;
}

std::string VLDiscriminator::tenantUserURL() {
    auto shared = sharedDiscriminator();
    // This asks for the home tenant, not the current one. It stays Unknown until the account has
    // been fetched or the setter called, and until then the northern domain is returned.
    if (shared && shared->homeTenant() == VLRegionTenant::Solara) return kVLSolaraTenantUserURL;
    return kVLLumenoTenantUserURL;
}

// MARK: Profiles and the Family mode

void VLDiscriminator::allowsKidsMode(AllowsCompletion completion) {
    // With a cached answer the completion runs before this function returns; otherwise it runs
    // when the root menu has loaded. Callers must cope with both.
    if (allowsKidsMode_) {
        if (completion) completion(*allowsKidsMode_, nullptr);
        return;
    }
    VLDataManager::loadRootMenuItemsWithCompletion(
        [weak = weak_from_this(), completion = std::move(completion)](fnd::ErrorPtr error,
                                                                      std::shared_ptr<VLChannel> channel) {
            if (error || !channel) {
                // Not cached: the next question asks again.
                if (completion) completion(false, error);
                return;
            }
            bool allowed = false;
            for (const auto& item : channel->items()) {
                if (fnd::containsCaseInsensitive(item->keywords(), "lockable")) {
                    allowed = true;
                    break;
                }
            }
            // The cache is filled before the completion runs because allowsProfiles reads it from
            // inside its completion. If the instance is gone, the answer is still delivered, just
            // not kept.
            if (auto self = weak.lock()) self->allowsKidsMode_ = allowed;
            if (completion) completion(allowed, nullptr);
        });
}

void VLDiscriminator::allowsProfiles(AllowsCompletion completion) {
    if (allowsProfiles_) {
        if (completion) completion(*allowsProfiles_, nullptr);
        return;
    }
    allowsKidsMode(
        [weak = weak_from_this(), completion = std::move(completion)](bool allowed, fnd::ErrorPtr error) {
            // The cached optional is copied rather than the plain bool: a load that ended with
            // neither an error nor a channel leaves it empty, so the profile answer stays open too
            // and is asked for again.
            auto self = weak.lock();
            // Profiles are offered exactly when the Family mode is; a failed answer is not kept.
            if (self && !error) self->allowsProfiles_ = self->allowsKidsMode_;
            if (completion)
                completion(self && self->allowsKidsMode_ ? *self->allowsKidsMode_ : allowed, error);
        });
}

void VLDiscriminator::allowsProfilesAndKidsMode(AllowsBothCompletion completion) {
    allowsProfiles(
        [weak = weak_from_this(), completion = std::move(completion)](bool profiles, fnd::ErrorPtr error) {
            if (error) {
                if (completion) completion(false, false, error);
                return;
            }
            auto self = weak.lock();
            if (!self) {
                // Replaced while the root menu loaded: the Family mode is offered exactly when profiles
                // are, so the answer is already known.
                if (completion) completion(profiles, profiles, nullptr);
                return;
            }
            // After a successful load this second question is answered at once from the cache that
            // the first one filled.
            self->allowsKidsMode([profiles, completion](bool kids, fnd::ErrorPtr kidsError) {
                if (completion) completion(profiles, kids, kidsError);
            });
        });
}

// MARK: Home tenant

void VLDiscriminator::setupHomeTenantWithSuccess(std::function<void()> success,
                                                 std::function<void(fnd::ErrorPtr)> failure) {
    auto client = VLHTTPClient::sharedClient();
    if (!client) {
        if (failure) failure(VLHTTPClient::notConnected("/tsoffice/client/account"));
        return;
    }
    client->getAccountWithCompletion(
        [weak = weak_from_this(), success = std::move(success), failure = std::move(failure)](
            fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
            if (error) {
                if (failure) failure(error);
                return;
            }
            auto account = std::dynamic_pointer_cast<VLAccount>(result);
            if (!account) {
                if (failure) failure(nullptr);
                return;
            }
            // A country outside both lists sets the home tenant to Unknown and still counts as
            // success. Success also runs when the instance is gone, in which case no home tenant
            // has been stored.
            if (auto self = weak.lock()) self->homeTenant_ = regionTenantForString(account->country());
            if (success) success();
        });
}

namespace VTLM {

std::optional<std::string> vtlm_preferredLanguageString() {
    // The language code must be replaced before the suffix is added, since the comparison is with
    // the bare code: "nb" becomes "no" and then "no_vtlm" for Lumeno.
    std::string code = fnd::Locale::currentLanguageCode();
    if (code.empty()) return std::nullopt;
    // The back end knows Norwegian Bokmål by the macrolanguage code.
    if (code == "nb") code = "no";
    return VLDiscriminator::languageCodeForCurrentTenant(code);
}

}  // namespace VTLM
