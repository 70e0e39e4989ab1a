#include "media/WebVTT.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "foundation/Numbers.h"
#include "foundation/Strings.h"
#include "media/Playlist.h"
#include "media/detail/NamedCharacterReferences.h"

namespace media {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isAlphanumeric(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The standard's whitespace: space, tab, form feed, line feed and carriage return.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\n' || c == '\r';
}
void skipSpaces(std::string_view text, std::size_t& at) {
    while (at < text.size() && isSpace(text[at])) ++at;
}

// The text as the algorithm reads it: decoded as UTF-8 (a byte-order mark dropped, bytes that are not
// UTF-8 read as U+FFFD), NUL as U+FFFD, and every line ended by a line feed alone.
std::string normalized(std::string_view raw) {
    if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
    const std::string decoded = fnd::toUTF8(fnd::toUTF16(raw));
    std::string text;
    text.reserve(decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const char c = decoded[i];
        if (c == '\0') {
            text += kReplacementCharacter;
        } else if (c == '\r') {
            text += '\n';
            if (i + 1 < decoded.size() && decoded[i + 1] == '\n') ++i;
        } else {
            text += c;
        }
    }
    return text;
}

// A run of digits as a whole number; nothing for no digits or one that does not fit.
std::optional<std::int64_t> digits(std::string_view text, std::size_t& at) {
    const std::size_t begin = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    if (at == begin) return std::nullopt;
    double value = 0;
    if (std::from_chars(text.data() + begin, text.data() + at, value).ec != std::errc()) return std::nullopt;
    return fnd::checkedInteger<std::int64_t>(value);
}

// A WebVTT timestamp: mm:ss.ttt, or hh:mm:ss.ttt with hours of two digits or more; minutes and seconds
// two digits below 60, thousandths three digits.
std::optional<double> timestamp(std::string_view text, std::size_t& at) {
    const std::size_t first = at;
    auto value1 = digits(text, at);
    if (!value1) return std::nullopt;
    const bool hours = at - first != 2 || *value1 > 59;
    if (at >= text.size() || text[at] != ':') return std::nullopt;
    std::size_t from = ++at;
    auto value2 = digits(text, at);
    if (!value2 || at - from != 2) return std::nullopt;
    std::int64_t h = 0, m = *value1, s = *value2;
    if (hours || (at < text.size() && text[at] == ':')) {
        if (at >= text.size() || text[at] != ':') return std::nullopt;
        from = ++at;
        auto value3 = digits(text, at);
        if (!value3 || at - from != 2) return std::nullopt;
        h = *value1;
        m = *value2;
        s = *value3;
    }
    if (at >= text.size() || text[at] != '.') return std::nullopt;
    from = ++at;
    auto thousandths = digits(text, at);
    if (!thousandths || at - from != 3 || m > 59 || s > 59) return std::nullopt;
    return double(h) * 3600 + double(m) * 60 + double(s) + double(*thousandths) / 1000;
}

// "12.5%" as 12.5: digits with an optional fraction, then the sign, within 0 to 100.
std::optional<double> percentage(std::string_view text) {
    if (text.size() < 2 || text.back() != '%') return std::nullopt;
    text.remove_suffix(1);
    if (!isDigit(text.front()) || !isDigit(text.back()) ||
        !std::all_of(text.begin(), text.end(), [](char c) { return isDigit(c) || c == '.'; }) ||
        std::count(text.begin(), text.end(), '.') > 1)
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 100)
        return std::nullopt;
    return value;
}

// A line number: an optional minus and digits, with an optional fraction (the drawing rounds it).
std::optional<double> lineNumber(std::string_view text) {
    std::string_view number = text;
    if (number.starts_with('-')) number.remove_prefix(1);
    const std::size_t dot = number.find('.');
    const std::string_view whole = number.substr(0, dot);
    if (whole.empty() || !std::all_of(whole.begin(), whole.end(), isDigit)) return std::nullopt;
    if (dot != std::string_view::npos) {
        const std::string_view fraction = number.substr(dot + 1);
        if (fraction.empty() || !std::all_of(fraction.begin(), fraction.end(), isDigit)) return std::nullopt;
    }
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "line:<position>[,<alignment>]". An alignment that is there (empty after a comma too) must be one
// of the standard's, or the whole setting is skipped; without one, the cue's stays as it was.
void readLineSetting(std::string_view value, std::optional<std::string_view> alignment,
                     gfx::Caption& caption) {
    std::optional<gfx::CaptionLineAlign> lineAlign;
    if (alignment == "start")
        lineAlign = gfx::CaptionLineAlign::Start;
    else if (alignment == "center")
        lineAlign = gfx::CaptionLineAlign::Center;
    else if (alignment == "end")
        lineAlign = gfx::CaptionLineAlign::End;
    else if (alignment)
        return;
    if (auto percent = percentage(value)) {
        caption.line = *percent;
        caption.snapToLines = false;
    } else if (auto line = lineNumber(value)) {
        caption.line = *line;
        caption.snapToLines = true;
    } else {
        return;
    }
    if (lineAlign) caption.lineAlign = *lineAlign;
}

// "position:<percentage>[,<alignment>]", its alignment read as the line's is.
void readPositionSetting(std::string_view value, std::optional<std::string_view> alignment,
                         gfx::Caption& caption) {
    std::optional<gfx::CaptionPositionAlign> anchor;
    if (alignment == "line-left")
        anchor = gfx::CaptionPositionAlign::LineLeft;
    else if (alignment == "center")
        anchor = gfx::CaptionPositionAlign::Center;
    else if (alignment == "line-right")
        anchor = gfx::CaptionPositionAlign::LineRight;
    else if (alignment)
        return;
    auto percent = percentage(value);
    if (!percent) return;
    caption.position = *percent;
    if (anchor) caption.positionAlign = *anchor;
}

// "<name>:<value>" settings split at whitespace: each with its name and value, or nothing for a word
// without a colon, or with nothing before or after it.
template <class Read>
void forEachSetting(std::string_view text, Read read) {
    std::size_t at = 0;
    while (at < text.size()) {
        skipSpaces(text, at);
        const std::size_t begin = at;
        while (at < text.size() && !isSpace(text[at])) ++at;
        const std::string_view setting = text.substr(begin, at - begin);
        const std::size_t colon = setting.find(':');
        if (colon == std::string_view::npos || colon == 0 || colon + 1 == setting.size()) continue;
        read(setting.substr(0, colon), setting.substr(colon + 1));
    }
}

// "line:" and "position:" values: the part before the first comma, and the alignment after it.
std::pair<std::string_view, std::optional<std::string_view>> withAlignment(std::string_view value) {
    const std::size_t comma = value.find(',');
    if (comma == std::string_view::npos) return {value, std::nullopt};
    return {value.substr(0, comma), value.substr(comma + 1)};
}

// The settings after the timings; unknown names and malformed values leave the caption as it was. A
// cue placed by a line or narrowed by a size is in no region.
void readSettings(std::string_view text, gfx::Caption& caption,
                  const std::vector<gfx::CaptionRegion>& regions) {
    bool vertical = false;
    // The last "region" setting names it (or none, when no region has its id). It is copied in once,
    // after the loop: GCC 12 at -O3 took a copy made inside the loop for one read uninitialised.
    std::optional<const gfx::CaptionRegion*> named;
    forEachSetting(text, [&](std::string_view name, std::string_view value) {
        if (name == "region") {
            const auto last = std::find_if(regions.rbegin(), regions.rend(),
                                           [value](const gfx::CaptionRegion& r) { return r.id == value; });
            named = last != regions.rend() ? &*last : nullptr;
        } else if (name == "vertical") {
            // Drawn across all the same; it only keeps the cue out of a region.
            if (value == "rl" || value == "lr") vertical = true;
        } else if (name == "line") {
            const auto [place, alignment] = withAlignment(value);
            readLineSetting(place, alignment, caption);
        } else if (name == "position") {
            const auto [place, alignment] = withAlignment(value);
            readPositionSetting(place, alignment, caption);
        } else if (name == "size") {
            if (auto percent = percentage(value)) caption.size = *percent;
        } else if (name == "align") {
            static constexpr std::pair<std::string_view, gfx::CaptionAlign> kAligns[] = {
                {"start", gfx::CaptionAlign::Start}, {"center", gfx::CaptionAlign::Center},
                {"end", gfx::CaptionAlign::End},     {"left", gfx::CaptionAlign::Left},
                {"right", gfx::CaptionAlign::Right},
            };
            for (const auto& [word, align] : kAligns)
                if (value == word) caption.align = align;
        }
    });
    if (named) {
        caption.region.reset();
        if (*named && !caption.line && caption.size == 100 && !vertical) caption.region.emplace(**named);
    } else if (caption.line || caption.size != 100 || vertical) {
        caption.region.reset();
    }
}

// "x,y" of two percentages, as a region's anchors are written.
std::optional<gfx::Point> anchorPoint(std::string_view value) {
    const std::size_t comma = value.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto x = percentage(value.substr(0, comma));
    auto y = percentage(value.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return gfx::Point{*x, *y};
}

// The settings of a REGION block; malformed ones keep the defaults.
gfx::CaptionRegion regionSettings(std::string_view text) {
    gfx::CaptionRegion region;
    forEachSetting(text, [&region](std::string_view name, std::string_view value) {
        if (name == "id") {
            if (value.find("-->") == std::string_view::npos) region.id = value;
        } else if (name == "width") {
            if (auto percent = percentage(value)) region.width = *percent;
        } else if (name == "lines") {
            double number = 0;
            if (std::all_of(value.begin(), value.end(), isDigit) &&
                std::from_chars(value.data(), value.data() + value.size(), number).ec == std::errc())
                if (auto lines = fnd::checkedInteger<int>(number)) region.lines = *lines;
        } else if (name == "regionanchor") {
            if (auto anchor = anchorPoint(value)) region.anchor = *anchor;
        } else if (name == "viewportanchor") {
            if (auto anchor = anchorPoint(value)) region.viewportAnchor = *anchor;
        } else if (name == "scroll") {
            if (value == "up") region.scrollUp = true;
        }
    });
    return region;
}

const detail::NamedCharacterReference* namedReference(std::string_view name) {
    const auto table = detail::namedCharacterReferences();
    const auto found = std::lower_bound(table.begin(), table.end(), name,
                                        [](const auto& entry, std::string_view n) { return entry.name < n; });
    return found != table.end() && found->name == name ? &*found : nullptr;
}

// A named reference at `at` (the ampersand), as HTML reads one in text: the longest name of the list
// followed by its semicolon, or else the longest of the legacy names that HTML also reads without it
// ("&notin;" is one character, "&notit;" is "¬it;").
std::optional<std::string> namedCharacterReference(std::string_view text, std::size_t at,
                                                   std::size_t& length) {
    std::size_t end = at + 1;
    while (end < text.size() && isAlphanumeric(text[end])) ++end;
    const std::string_view run = text.substr(at + 1, end - at - 1);
    const detail::NamedCharacterReference* found = nullptr;
    if (end < text.size() && text[end] == ';' && (found = namedReference(run))) {
        length = run.size() + 2;
    } else {
        constexpr std::size_t kLongestLegacyName = 6;
        for (std::size_t n = std::min(run.size(), kLongestLegacyName); n > 0 && !found; --n) {
            const auto* candidate = namedReference(run.substr(0, n));
            if (candidate && candidate->legacy) {
                found = candidate;
                length = n + 1;
            }
        }
    }
    if (!found) return std::nullopt;
    std::string character;
    fnd::appendUTF8(found->first, character);
    if (found->second) fnd::appendUTF8(found->second, character);
    return character;
}

// "&#233;", "&#xE9" (the semicolon may be left out) at `at`, with HTML's replacements: nothing, a
// surrogate or beyond Unicode reads as U+FFFD, and the C1 controls as the Windows-1252 characters that
// files written in that code page meant.
std::optional<std::string> numericCharacterReference(std::string_view text, std::size_t at,
                                                     std::size_t& length) {
    std::size_t end = at + 2;
    const bool hex = end < text.size() && (text[end] == 'x' || text[end] == 'X');
    if (hex) ++end;
    const std::size_t first = end;
    char32_t code = 0;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        int digit = isDigit(c) ? c - '0' : -1;
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) break;
        // Held just past the last code point: more digits change nothing.
        code = std::min<char32_t>(code * (hex ? 16 : 10) + char32_t(digit), 0x110000);
    }
    if (end == first) return std::nullopt;
    if (end < text.size() && text[end] == ';') ++end;
    length = end - at;
    static constexpr char32_t kWindows1252[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178,
    };
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    else if (code >= 0x80 && code <= 0x9F)
        code = kWindows1252[code - 0x80];
    std::string character;
    fnd::appendUTF8(code, character);
    return character;
}

// A character reference at `at` (the ampersand): the character(s) and the length read, or nothing when
// there is none (the ampersand then stands for itself).
std::optional<std::string> characterReference(std::string_view text, std::size_t at, std::size_t& length) {
    if (at + 1 >= text.size()) return std::nullopt;
    if (text[at + 1] == '#') return numericCharacterReference(text, at, length);
    if (isAlphanumeric(text[at + 1])) return namedCharacterReference(text, at, length);
    return std::nullopt;
}

// The cue's text as spans, as the standard's cue text parsing rules build its nodes: <b>, <i> and <u>
// style what they hold; <c>, <v>, <lang>, <ruby> and <rt> (inside a ruby) are elements whose text is
// kept unstyled; any other start tag makes no element. An end tag closes the current element only when
// it names it (</ruby> also closes an <rt> inside it), else it is ignored. Timestamp tags are no text.
std::vector<gfx::CaptionSpan> cueSpans(std::string_view text) {
    std::vector<gfx::CaptionSpan> spans;
    std::vector<std::string> open;  // the elements from the root's child to the current one
    auto style = [&open] {
        gfx::CaptionStyle s;
        for (const auto& tag : open) {
            if (tag == "b") s.bold = true;
            if (tag == "i") s.italic = true;
            if (tag == "u") s.underline = true;
        }
        return s;
    };
    auto add = [&spans, &style](std::string_view piece) {
        const gfx::CaptionStyle s = style();
        if (spans.empty() || !(spans.back().style == s)) spans.push_back({{}, s});
        spans.back().text += piece;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '<') {
            std::size_t close = text.find('>', at);
            if (close == std::string_view::npos) close = text.size();
            std::string_view tag = text.substr(at + 1, close - at - 1);
            at = close + 1;
            const std::string_view current =
                open.empty() ? std::string_view() : std::string_view(open.back());
            if (tag.starts_with('/')) {
                // An end tag's name runs to its '>'.
                const std::string_view name = tag.substr(1);
                if (!current.empty() && name == current)
                    open.pop_back();
                else if (name == "ruby" && current == "rt")
                    open.resize(open.size() - 2);  // an <rt> is only ever made inside a <ruby>
                continue;
            }
            // A start tag's name ends at a class or an annotation; one starting with a digit is a timestamp.
            const std::string_view name = tag.substr(0, tag.find_first_of(". \t\n\f"));
            static constexpr std::string_view kElements[] = {"c", "i", "b", "u", "ruby", "v", "lang"};
            if (std::find(std::begin(kElements), std::end(kElements), name) != std::end(kElements) ||
                (name == "rt" && current == "ruby"))
                open.emplace_back(name);
            continue;
        }
        if (c == '&') {
            std::size_t length = 0;
            if (auto character = characterReference(text, at, length)) {
                add(*character);
                at += length;
                continue;
            }
        }
        const std::size_t next = std::min(text.find_first_of("<&", at + 1), text.size());
        add(text.substr(at, next - at));
        at = next;
    }
    return spans;
}

struct Timing {
    double start = 0, end = 0;
    std::string_view settings;
};

// "start --> end settings"; nothing when the timings do not parse.
std::optional<Timing> timingLine(std::string_view line) {
    std::size_t at = 0;
    skipSpaces(line, at);
    auto start = timestamp(line, at);
    if (!start) return std::nullopt;
    skipSpaces(line, at);
    if (line.substr(at, 3) != "-->") return std::nullopt;
    at += 3;
    skipSpaces(line, at);
    auto end = timestamp(line, at);
    if (!end) return std::nullopt;
    return Timing{*start, *end, line.substr(at)};
}

// "X-TIMESTAMP-MAP=MPEGTS:900000,LOCAL:00:00:00.000", its two parts in either order.
std::optional<TimestampMap> timestampMap(std::string_view line) {
    constexpr std::string_view kName = "X-TIMESTAMP-MAP=";
    if (!line.starts_with(kName)) return std::nullopt;
    line.remove_prefix(kName.size());
    std::optional<std::int64_t> mpegts;
    std::optional<double> local;
    while (!line.empty()) {
        const std::size_t comma = std::min(line.find(','), line.size());
        std::string_view part = line.substr(0, comma);
        line.remove_prefix(std::min(comma + 1, line.size()));
        std::size_t at = 0;
        skipSpaces(part, at);
        part.remove_prefix(at);
        while (!part.empty() && isSpace(part.back())) part.remove_suffix(1);
        at = 0;
        if (part.starts_with("MPEGTS:")) {
            at = 7;
            mpegts = digits(part, at);
        } else if (part.starts_with("LOCAL:")) {
            at = 6;
            local = timestamp(part, at);
        } else {
            continue;
        }
        if (at != part.size()) return std::nullopt;
    }
    if (!mpegts || !local) return std::nullopt;
    return TimestampMap{*mpegts, *local};
}

// The W3C WebVTT file parsing algorithm over normalized text, block by block.
class CueFileParser {
  public:
    explicit CueFileParser(std::string_view input) : input_(input) {}

    std::optional<WebVTTFile> run() {
        // The signature: "WEBVTT" alone on its line or followed by a space or a tab.
        if (!input_.starts_with("WEBVTT") ||
            (input_.size() > 6 && input_[6] != ' ' && input_[6] != '\t' && input_[6] != '\n'))
            return std::nullopt;
        WebVTTFile file;
        pos_ = std::min(input_.find('\n'), input_.size());
        if (pos_ >= input_.size()) return file;
        ++pos_;
        if (pos_ >= input_.size()) return file;
        // The header: up to the first blank line, or a line holding "-->".
        if (input_[pos_] != '\n') {
            std::string header;
            collectBlock(true, header, file.regions);
            for (std::size_t at = 0; at <= header.size();) {
                const std::size_t end = std::min(header.find('\n', at), header.size());
                if (auto map = timestampMap(std::string_view(header).substr(at, end - at)))
                    file.timestampMap = map;
                at = end + 1;
            }
        } else {
            ++pos_;
        }
        skipLineFeeds();
        while (pos_ < input_.size()) {
            std::string buffer;
            Block block = collectBlock(false, buffer, file.regions);
            if (block.cue) {
                seenCue_ = true;
                if (file.cues.size() < kMaxPlaylistEntries) file.cues.push_back(std::move(*block.cue));
            } else if (block.region && file.regions.size() < kMaxPlaylistEntries) {
                file.regions.push_back(std::move(*block.region));
            }
            skipLineFeeds();
        }
        return file;
    }

  private:
    void skipLineFeeds() {
        while (pos_ < input_.size() && input_[pos_] == '\n') ++pos_;
    }

    struct Block {
        std::optional<SubtitleCue> cue;
        std::optional<gfx::CaptionRegion> region;
    };

    // "REGION" alone on a line, or followed by spaces and tabs.
    static bool regionKeyword(std::string_view line) {
        return line.starts_with("REGION") &&
               std::all_of(line.begin() + 6, line.end(), [](char c) { return c == ' ' || c == '\t'; });
    }

    // One block: a cue when it holds a timing line that parses as its first line, or as its second
    // after an identifier (its settings may name the `regions` defined before it); a region when its
    // first line is REGION and no cue came before it; nothing otherwise. `buffer` ends with the block's
    // other lines.
    Block collectBlock(bool inHeader, std::string& buffer, const std::vector<gfx::CaptionRegion>& regions) {
        int lineCount = 0;
        std::size_t previous = pos_;
        bool seenArrow = false;
        bool region = false;
        std::optional<SubtitleCue> cue;
        for (;;) {
            const std::size_t end = std::min(input_.find('\n', pos_), input_.size());
            const std::string_view line = input_.substr(pos_, end - pos_);
            pos_ = end;
            ++lineCount;
            const bool seenEOF = pos_ >= input_.size();
            if (!seenEOF) ++pos_;
            if (line.find("-->") != std::string_view::npos) {
                if (inHeader || !(lineCount == 1 || (lineCount == 2 && !seenArrow))) {
                    // The line starts the next block.
                    pos_ = previous;
                    break;
                }
                seenArrow = true;
                previous = pos_;
                cue.reset();
                if (auto timing = timingLine(line)) {
                    cue = SubtitleCue{timing->start, timing->end, {}, {}};
                    readSettings(timing->settings, cue->caption, regions);
                    buffer.clear();
                }
            } else if (line.empty()) {
                break;
            } else {
                // The line after REGION starts its settings.
                if (!inHeader && lineCount == 2 && !seenCue_ && !cue && regionKeyword(buffer)) {
                    region = true;
                    buffer.clear();
                }
                if (!buffer.empty()) buffer += '\n';
                buffer += line;
                previous = pos_;
            }
            if (seenEOF) break;
        }
        if (cue) {
            cue->caption.spans = cueSpans(buffer);
            cue->text = cue->caption.plainText();
            return {std::move(cue), std::nullopt};
        }
        if (region) return {std::nullopt, regionSettings(buffer)};
        return {};
    }

    std::string_view input_;
    std::size_t pos_ = 0;
    bool seenCue_ = false;  // regions are defined before the first cue only
};

}  // namespace

std::optional<WebVTTFile> parseWebVTTFile(std::string_view text) {
    const std::string input = normalized(text);
    return CueFileParser(input).run();
}

std::optional<std::vector<SubtitleCue>> parseWebVTT(std::string_view text) {
    auto file = parseWebVTTFile(text);
    if (!file) return std::nullopt;
    return std::move(file->cues);
}

SubtitleCueIndex::SubtitleCueIndex(std::vector<SubtitleCue> cues) : cues_(std::move(cues)) {
    std::stable_sort(cues_.begin(), cues_.end(),
                     [](const SubtitleCue& a, const SubtitleCue& b) { return a.start < b.start; });
    latestEnd_.reserve(cues_.size());
    for (const auto& cue : cues_)
        latestEnd_.push_back(latestEnd_.empty() ? cue.end : std::max(latestEnd_.back(), cue.end));
}

std::vector<SubtitleCue> SubtitleCueIndex::at(double seconds) const {
    // The cues that have started, from the first that may still run.
    const auto started = std::upper_bound(cues_.begin(), cues_.end(), seconds,
                                          [](double t, const SubtitleCue& cue) { return t < cue.start; });
    const auto count = started - cues_.begin();
    const auto first =
        std::upper_bound(latestEnd_.begin(), latestEnd_.begin() + count, seconds) - latestEnd_.begin();
    std::vector<SubtitleCue> inForce;
    for (auto i = first; i < count; ++i)
        if (cues_[std::size_t(i)].end > seconds) inForce.push_back(cues_[std::size_t(i)]);
    return inForce;
}

}  // namespace media
