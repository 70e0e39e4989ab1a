#include "Utilities/NSLocale+VTLM.h"

#include "API/VLDiscriminator.h"
#include "foundation/Locale.h"

namespace VTLM {

std::optional<std::string> vtlm_preferredLanguageString() {
    std::string code = fnd::Locale::currentLanguageCode();
    if (code.empty()) return std::nullopt;
    // The back end knows Norwegian Bokmål by the macrolanguage code.
    if (code == "nb") code = "no";
    return VLDiscriminator::languageCodeForCurrentTenant(code);
}

std::string system_preferredLanguageString() {
    return fnd::Locale::preferredLanguages().front();
}

}  // namespace VTLM
