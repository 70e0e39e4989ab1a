#pragma once
// The language value the client stores (the tenant's value sent to the back end is
// VTLM::vtlm_preferredLanguageString(), API/VLDiscriminator.h).
//
//   channel["userLanguage"] = VTLM::system_preferredLanguageString();  // "sv-SE"

#include <string>

namespace VTLM {

// The first of the system's preferred languages, as it is ("sv-SE"); kept with every stored channel.
std::string system_preferredLanguageString();

}  // namespace VTLM
