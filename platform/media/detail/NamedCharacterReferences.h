#pragma once
// HTML's named character references ("&amp;", "&eacute;", "&NotEqualTilde;"…), the whole list, sorted
// by name (byte order) for a binary search. Written by scripts/write-character-references. Internal to
// the media module (the WebVTT cue text reads them).

#include <span>
#include <string_view>

namespace media::detail {

struct NamedCharacterReference {
    std::string_view name;  // without its semicolon
    char32_t first;
    char32_t second;  // 0: the reference is one character
    bool legacy;      // HTML also reads it without the semicolon ("&amp" as "&")
};

std::span<const NamedCharacterReference> namedCharacterReferences();

}  // namespace media::detail
