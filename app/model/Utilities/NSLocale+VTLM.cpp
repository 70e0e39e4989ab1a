/*
 * Asks the system afresh on each call; nothing is cached.
 */
#include "Utilities/NSLocale+VTLM.h"

#include "foundation/Locale.h"

namespace VTLM {

std::string system_preferredLanguageString() {
    return fnd::Locale::preferredLanguages().front();
}

}  // namespace VTLM
