/*
 * Derives language codes and display names from media-selection options. Codes are first reduced
 * to the bare language and then given the current tenant's form, so codes from different sources
 * can be compared. Names come from the title entries of the option's metadata.
 */
#include "MoviePlayer/AVMediaSelectionOption+VLHelper.h"

#include <string_view>

#include "API/VLDiscriminator.h"
#include "foundation/Locale.h"
#include "media/MediaSelection.h"

namespace VLHelper {

namespace {

bool isTitle(const media::MetadataItem& item) {
    return item.commonKey == media::kMetadataCommonKeyTitle;
}

}  // namespace

std::string vtlm_languageCode(const media::MediaSelectionOption& option) {
    return vtlm_languageCodeForCode(option.languageCode());
}

std::string vtlm_languageCodeForCode(const std::string& code) {
    std::string language = code;
    // At most one suffix is removed: "sv_vtlm" becomes "sv", while a bare "sv" passes through
    // unchanged.
    for (std::string_view suffix : {"_vtlm", "_vantorsolara"})
        if (language.ends_with(suffix)) {
            language.resize(language.size() - suffix.size());
            break;
        }
    // Tested after the stripping, so a code that was nothing but a suffix also gives an empty
    // result.
    if (language.empty()) return {};
    // Must follow the stripping, so that "nb_vtlm" is mapped as well as "nb".
    if (language == "nb") language = "no";
    return VLDiscriminator::languageCodeForCurrentTenant(language);
}

// The viewer's language order wins over the metadata order: with preferences sv, en and titles
// tagged en, sv, the sv title is returned. Untagged titles count only in the second pass.
std::string vtlm_localizedDisplayName(const media::MediaSelectionOption& option) {
    const auto& metadata = option.commonMetadata();
    // The title in the viewer's most preferred language that has one, else the first title.
    for (const auto& preferred : fnd::Locale::preferredLanguages()) {
        const std::string language = fnd::Locale::languageCode(preferred);
        for (const auto& item : metadata)
            if (isTitle(item) && !item.extendedLanguageTag.empty() &&
                fnd::Locale::languageCode(item.extendedLanguageTag) == language)
                return item.stringValue;
    }
    for (const auto& item : metadata)
        if (isTitle(item)) return item.stringValue;
    return option.displayName();
}

// Ignores the viewer's languages and, unlike the display name, stays empty when there is no title.
std::string title(const media::MediaSelectionOption& option) {
    for (const auto& item : option.commonMetadata())
        if (isTitle(item)) return item.stringValue;
    return {};
}

}  // namespace VLHelper
