#pragma once
// A colour from six hexadecimal digits, as the feed writes tagline colours ("#4292BC" or "4292BC").
//
//   gfx::Color c = HexString::fromHexString(tagline->color());

#include <string_view>

#include "graphics/Color.h"

namespace HexString {

// Always an opaque colour: the text is read as one unsigned 32-bit hexadecimal number (after an
// optional leading "#"), stopping at the first non-digit; nothing readable gives black. Bits 16-23 are
// red, 8-15 green, 0-7 blue; the top byte is dropped, never used as alpha. Three digits are the number
// they spell, not a short form.
gfx::Color fromHexString(std::string_view text);

}  // namespace HexString
