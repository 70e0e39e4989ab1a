/*
 * Leaves both hashing and hexadecimal formatting to the security library.
 */
#include "Utilities/NSString+MD5.h"

#include "security/Digest.h"

namespace MD5 {

std::string MD5(std::string_view text) {
    return sec::md5Hex(text);
}

}  // namespace MD5
