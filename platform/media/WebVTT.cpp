#include "media/WebVTT.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "foundation/Numbers.h"
#include "foundation/Strings.h"
#include "media/Playlist.h"

namespace media {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t';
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

// [hours:]mm:ss.ttt, hours of any length, minutes and seconds of two digits below 60, three for the
// thousandths.
std::optional<double> timestamp(std::string_view text, std::size_t& at) {
    const std::size_t first = at;
    auto value1 = digits(text, at);
    if (!value1 || at >= text.size() || text[at] != ':') return std::nullopt;
    const bool hours = at - first > 2 || *value1 > 59;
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

// A line number: an optional minus and digits, with an optional fraction (cut off: a caption sits on
// whole lines).
std::optional<int> lineNumber(std::string_view text) {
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
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return fnd::checkedInteger<int>(value);
}

// The settings after the timings; unknown names and malformed values leave the caption as it was.
void readSettings(std::string_view text, gfx::Caption& caption) {
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isBlank(text[at])) ++at;
        const std::size_t begin = at;
        while (at < text.size() && !isBlank(text[at])) ++at;
        const std::string_view setting = text.substr(begin, at - begin);
        const std::size_t colon = setting.find(':');
        if (colon == std::string_view::npos || colon == 0 || colon + 1 == setting.size()) continue;
        const std::string_view name = setting.substr(0, colon);
        std::string_view value = setting.substr(colon + 1);
        std::string_view alignment;
        if (const std::size_t comma = value.find(','); comma != std::string_view::npos && name != "align") {
            alignment = value.substr(comma + 1);
            value = value.substr(0, comma);
        }
        if (name == "line") {
            std::optional<gfx::CaptionLineAlign> lineAlign = gfx::CaptionLineAlign::Start;
            if (alignment == "center")
                lineAlign = gfx::CaptionLineAlign::Center;
            else if (alignment == "end")
                lineAlign = gfx::CaptionLineAlign::End;
            else if (!alignment.empty() && alignment != "start")
                lineAlign.reset();
            if (!lineAlign) continue;
            if (auto percent = percentage(value)) {
                caption.line = *percent;
                caption.snapToLines = false;
            } else if (auto line = lineNumber(value)) {
                caption.line = double(*line);
                caption.snapToLines = true;
            } else {
                continue;
            }
            caption.lineAlign = *lineAlign;
        } else if (name == "position") {
            std::optional<gfx::CaptionPositionAlign> anchor = gfx::CaptionPositionAlign::Auto;
            if (alignment == "line-left")
                anchor = gfx::CaptionPositionAlign::LineLeft;
            else if (alignment == "center")
                anchor = gfx::CaptionPositionAlign::Center;
            else if (alignment == "line-right")
                anchor = gfx::CaptionPositionAlign::LineRight;
            else if (!alignment.empty())
                anchor.reset();
            auto percent = percentage(value);
            if (!anchor || !percent) continue;
            caption.position = *percent;
            caption.positionAlign = *anchor;
        } else if (name == "align") {
            static constexpr std::pair<std::string_view, gfx::CaptionAlign> kAligns[] = {
                {"start", gfx::CaptionAlign::Start}, {"center", gfx::CaptionAlign::Center},
                {"end", gfx::CaptionAlign::End},     {"left", gfx::CaptionAlign::Left},
                {"right", gfx::CaptionAlign::Right},
            };
            for (const auto& [word, align] : kAligns)
                if (value == word) caption.align = align;
        }
    }
}

// "&amp;", "&#233;", "&#xE9;"… at `at` (the ampersand): the character and the length read, or nothing
// when it is not a reference this knows (the ampersand then stands for itself).
std::optional<std::string> characterReference(std::string_view text, std::size_t at, std::size_t& length) {
    const std::size_t semicolon = text.find(';', at);
    if (semicolon == std::string_view::npos || semicolon - at > 12) return std::nullopt;
    const std::string_view name = text.substr(at + 1, semicolon - at - 1);
    length = semicolon - at + 1;
    static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
        {"amp", "&"},  {"lt", "<"},        {"gt", ">"},       {"quot", "\""},
        {"apos", "'"}, {"nbsp", "\u00A0"}, {"lrm", "\u200E"}, {"rlm", "\u200F"},
    };
    for (const auto& [entity, character] : kNamed)
        if (name == entity) return std::string(character);
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view number = name.substr(hex ? 2 : 1);
    if (number.empty()) return std::nullopt;
    double value = 0;
    for (char c : number) {
        int digit = isDigit(c) ? c - '0' : -1;
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + digit;
    }
    // Nothing, a surrogate or beyond Unicode reads as the replacement character, as HTML's do.
    std::uint32_t code = fnd::checkedInteger<std::uint32_t>(value).value_or(0xFFFD);
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    std::u16string units;
    if (code > 0xFFFF) {
        units.push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
        units.push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
        units.push_back(char16_t(code));
    }
    return fnd::toUTF8(units);
}

// The cue's text as spans: <b>, <i> and <u> style what they hold, other tags (<c>, <v>, <lang>,
// <ruby>, timestamps…) are dropped with their text kept.
std::vector<gfx::CaptionSpan> cueSpans(std::string_view text) {
    std::vector<gfx::CaptionSpan> spans;
    std::vector<std::string> open;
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
            const bool ending = tag.starts_with('/');
            if (ending) tag.remove_prefix(1);
            const std::string name(tag.substr(0, tag.find_first_of(". \t\n")));
            if (name.empty() || isDigit(name[0])) continue;
            if (!ending) {
                open.push_back(name);
            } else if (auto it = std::find(open.rbegin(), open.rend(), name); it != open.rend()) {
                open.erase(std::next(it).base(), open.end());
            }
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

// The lines of the text, with CR LF, CR and LF all ending one.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        lines.push_back(text.substr(at, end - at));
        if (end == text.size()) break;
        at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

struct Timing {
    double start = 0, end = 0;
    std::string_view settings;
};

// "start --> end settings"; nothing when malformed.
std::optional<Timing> timingLine(std::string_view line) {
    std::size_t at = 0;
    auto skipBlanks = [&] {
        while (at < line.size() && isBlank(line[at])) ++at;
    };
    skipBlanks();
    auto start = timestamp(line, at);
    skipBlanks();
    if (!start || line.substr(at, 3) != "-->") return std::nullopt;
    at += 3;
    skipBlanks();
    auto end = timestamp(line, at);
    if (!end) return std::nullopt;
    return Timing{*start, *end, line.substr(at)};
}

}  // namespace

std::optional<std::vector<SubtitleCue>> parseWebVTT(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!text.starts_with("WEBVTT") ||
        (text.size() > 6 && !isBlank(text[6]) && text[6] != '\n' && text[6] != '\r'))
        return std::nullopt;
    const auto lines = linesOf(text);
    std::vector<SubtitleCue> cues;
    std::size_t i = 0;
    // The header runs to the first blank line.
    while (i < lines.size() && !lines[i].empty()) ++i;
    while (i < lines.size()) {
        if (lines[i].empty()) {
            ++i;
            continue;
        }
        // A block: an identifier line or not, then the timing line. Anything else (a NOTE, a STYLE) is no
        // cue.
        const std::string_view first = lines[i];
        const bool note = first.starts_with("NOTE") && (first.size() == 4 || isBlank(first[4]));
        std::size_t timing = i;
        if (lines[i].find("-->") == std::string_view::npos) timing = i + 1;
        if (note || timing >= lines.size() || lines[timing].find("-->") == std::string_view::npos) {
            while (i < lines.size() && !lines[i].empty()) ++i;
            continue;
        }
        auto parsed = timingLine(lines[timing]);
        if (!parsed || parsed->end < parsed->start) return std::nullopt;
        SubtitleCue cue{parsed->start, parsed->end, {}, {}};
        readSettings(parsed->settings, cue.caption);
        // The text runs to a blank line, or to a line that is the next cue's timing.
        std::string body;
        for (i = timing + 1;
             i < lines.size() && !lines[i].empty() && lines[i].find("-->") == std::string_view::npos; ++i) {
            if (!body.empty()) body += '\n';
            body += lines[i];
        }
        cue.caption.spans = cueSpans(body);
        cue.text = cue.caption.plainText();
        cues.push_back(std::move(cue));
        if (cues.size() > kMaxPlaylistEntries) return std::nullopt;
    }
    return cues;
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
