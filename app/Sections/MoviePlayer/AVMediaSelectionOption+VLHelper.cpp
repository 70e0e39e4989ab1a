/*
 * Gives the track picker the language code and names of a media option.
 */
#include "Sections/MoviePlayer/AVMediaSelectionOption+VLHelper.h"

#include "API/VLDiscriminator.h"
#include "media/MediaSelection.h"

namespace VLHelper {

std::string vtlm_languageCode(const media::MediaSelectionOption& option) {
    std::string code = option.languageCode();
    if (code.empty()) return {};
    // The Bokmål code becomes the general Norwegian one before the tenant mapping, which therefore
    // gets "no" and not "nb".
    if (code == "nb") code = "no";
    return VLDiscriminator::languageCodeForCurrentTenant(code);
}

std::string vtlm_localizedDisplayName(const media::MediaSelectionOption& option) {
    return option.displayName();
}

std::string title(const media::MediaSelectionOption& option) {
    return option.displayName();
}

}  // namespace VLHelper
