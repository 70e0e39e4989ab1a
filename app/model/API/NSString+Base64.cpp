/*
 * Passes the string's bytes to sec::base64Encode and returns its result.
 */
#include "API/NSString+Base64.h"

#include "security/Digest.h"

namespace Base64 {
std::string toBase64String(std::string_view text) {
    return sec::base64Encode(text);
}
}  // namespace Base64
