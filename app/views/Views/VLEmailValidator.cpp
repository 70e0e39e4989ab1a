#include "Views/VLEmailValidator.h"

bool VLEmailValidator::validateText(const std::string& text) {
    // Split at "@" into at least two parts, and the last of them at "." into at least two parts.
    const auto at = text.rfind('@');
    if (text.empty() || at == std::string::npos) return false;
    return text.find('.', at + 1) != std::string::npos;
}
