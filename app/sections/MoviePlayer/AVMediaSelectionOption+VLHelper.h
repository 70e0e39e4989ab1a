#pragma once
// What the player reads of a media-selection option: a language code in the tenant's form ("nb" read as
// "no"), the name to show and the track's title.

#include <string>

namespace media {
class MediaSelectionOption;
}

namespace VLHelper {

// The language of the option's locale with the current tenant's suffix ("sv_vtlm"); empty without one.
std::string vtlm_languageCode(const media::MediaSelectionOption& option);
// A subtitle code in that same form whatever form it came in: a title's own records may name the
// language bare ("sv") or with a tenant's suffix, so "sv" and "sv_vtlm" both give "sv_vtlm" in the
// northern tenant. Empty stays empty.
std::string vtlm_languageCodeForCode(const std::string& code);
std::string vtlm_localizedDisplayName(const media::MediaSelectionOption& option);
// The option's title (the rendition's name).
std::string title(const media::MediaSelectionOption& option);

}  // namespace VLHelper
