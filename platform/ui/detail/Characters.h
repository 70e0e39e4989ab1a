#pragma once
// Text typed one key at a time: one string a character (a whole UTF-8 sequence), as the driver and
// the desktop window deliver keys to a text input.

#include <algorithm>
#include <string>
#include <vector>

namespace ui::detail {

inline std::vector<std::string> splitCharacters(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 1;
        length = std::min(length, text.size() - i);
        out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace ui::detail
