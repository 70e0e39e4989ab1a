#pragma once
// The language values the client sends and stores.
//
//   request["language"] = VTLM::vtlm_preferredLanguageString();   // "sv_vtlm" in the northern tenant
//   channel["userLanguage"] = VTLM::system_preferredLanguageString();  // "sv-SE"

#include <optional>
#include <string>

namespace VTLM {

// The back end's language value: the current locale's language code ("nb" sent as "no") with the
// current tenant's suffix. Nothing when the locale names no language.
std::optional<std::string> vtlm_preferredLanguageString();

// The first of the system's preferred languages, as it is ("sv-SE"); kept with every stored channel.
std::string system_preferredLanguageString();

}  // namespace VTLM
