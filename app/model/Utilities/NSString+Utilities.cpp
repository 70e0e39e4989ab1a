#include "Utilities/NSString+Utilities.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace Utilities {

namespace {

constexpr std::string_view kEllipsis = "...";

// Byte offsets in `text` where each user-perceived character ends.
std::vector<std::size_t> graphemeEnds(std::string_view text) {
    std::vector<std::size_t> ends;
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        ends.push_back(text.size());
        return ends;
    }
    breaks->setText(unicode);
    // Walk the UTF-16 boundaries and map each to its UTF-8 byte offset.
    std::size_t bytes = 0;
    int32_t previous = 0;
    for (int32_t boundary = breaks->next(); boundary != icu::BreakIterator::DONE; boundary = breaks->next()) {
        std::string piece;
        unicode.tempSubStringBetween(previous, boundary).toUTF8String(piece);
        bytes += piece.size();
        ends.push_back(std::min(bytes, text.size()));
        previous = boundary;
    }
    // Malformed UTF-8 comes back from ICU with replacement characters of another length: whatever
    // happened, the last character ends at the end of the text.
    if (ends.empty() || ends.back() != text.size()) ends.push_back(text.size());
    return ends;
}

}  // namespace

std::string vantor_truncateToWidth(std::string_view text, double width, const gfx::Font& font) {
    if (font.widthOfText(text) <= width) return std::string(text);
    double ellipsisWidth = font.widthOfText(kEllipsis);
    double limit = width - ellipsisWidth;

    auto ends = graphemeEnds(text);
    // Drop characters from the end while the rest is wider than the limit; stop at an empty rest.
    std::size_t kept = ends.size();
    while (kept > 0 && font.widthOfText(text.substr(0, ends[kept - 1])) > limit) --kept;
    if (kept == 0) return ellipsisWidth <= width ? std::string(kEllipsis) : std::string();
    // The last kept character gives way to the ellipsis.
    std::size_t cut = kept >= 2 ? ends[kept - 2] : 0;
    return std::string(text.substr(0, cut)) + std::string(kEllipsis);
}

}  // namespace Utilities
