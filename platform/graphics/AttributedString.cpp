/*
 * Keeps UTF-8 text as a list of segments, each with its length in UTF-16 units and one attribute
 * map. An edit over a range clamps the range, cuts segments at both of its ends, changes the whole
 * segments between, then merges neighbours with equal attributes. The joined text and total length
 * are stored beside the segments and have to be rebuilt after an edit that changes the text; an
 * edit of attributes alone leaves them valid. Queries by index walk the segments, adding up units.
 */
#include "graphics/AttributedString.h"

#include <algorithm>
#include <cstdio>

#include "foundation/Log.h"

namespace gfx {

namespace {

// Decodes one UTF-8 sequence at `i`; answers its byte length and the UTF-16 units it counts.
// An invalid byte counts as one unit (it reads as a replacement character).
struct Step {
    std::size_t bytes;
    std::size_t units;
};

Step stepAt(const std::string& s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    // The lead byte's high bits give the length; 0 marks a stray continuation byte or an
    // impossible lead.
    std::size_t need = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the string is stepped over one byte at a time, so callers'
    // loops still advance and never read past the end.
    if (need == 0 || i + need > s.size()) return {1, 1};
    for (std::size_t k = 1; k < need; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return {1, 1};
    // Four bytes encode a code point above U+FFFF, which UTF-16 writes as a surrogate pair, hence
    // two units.
    return {need, need == 4 ? 2u : 1u};
}

std::size_t utf16Length(const std::string& s) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();) {
        Step st = stepAt(s, i);
        i += st.bytes;
        units += st.units;
    }
    return units;
}

// The byte offset of a UTF-16 index; an index inside a surrogate pair moves to the pair's start.
std::size_t byteOffset(const std::string& s, std::size_t index) {
    std::size_t units = 0, i = 0;
    while (i < s.size()) {
        Step st = stepAt(s, i);
        // Stops before a step that would pass the index. With "a", an emoji and "b", index 2 falls
        // inside the emoji: 1 + 2 > 2, so the answer is byte 1, where the emoji starts.
        if (units + st.units > index) break;
        units += st.units;
        i += st.bytes;
    }
    return i;
}

// A static object, so that attributesAt can return a reference even when no segment covers the
// index.
const Attributes& emptyAttributes() {
    static const Attributes empty;
    return empty;
}

// %g keeps six significant digits and drops trailing zeros: 30.0 gives "30", 1234567 gives
// "1.23457e+06".
std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

}  // namespace

std::string toString(const AttributeValue& value) {
    struct Visitor {
        std::string operator()(const Font& f) const { return f.description(); }
        std::string operator()(const Color& c) const { return c.description(); }
        std::string operator()(double d) const { return number(d); }
        std::string operator()(long long i) const { return std::to_string(i); }
        std::string operator()(bool b) const { return b ? "YES" : "NO"; }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, value);
}

AttributedString::AttributedString() = default;
AttributedString::AttributedString(const AttributedString&) = default;
AttributedString::AttributedString(AttributedString&&) noexcept = default;
AttributedString& AttributedString::operator=(const AttributedString&) = default;
AttributedString& AttributedString::operator=(AttributedString&&) noexcept = default;
AttributedString::~AttributedString() = default;

AttributedString::AttributedString(std::string text) {
    append(std::move(text));
}

AttributedString::AttributedString(std::string text, Attributes attributes) {
    append(std::move(text), std::move(attributes));
}

std::vector<AttributedString::Run> AttributedString::runs() const {
    std::vector<Run> runs;
    std::size_t at = 0;
    for (const Segment& s : segments_) {
        runs.push_back({s.text, {at, s.units}, s.attributes});
        at += s.units;
    }
    return runs;
}

// With segments of 1 and 6 units, index 1 fails 1 < 1 and lands in the second, whose range is {1,
// 6}. The reference points into the segment, so it must not be kept across an edit.
const Attributes& AttributedString::attributesAt(std::size_t index, TextRange* effectiveRange) const {
    std::size_t at = 0;
    for (const Segment& s : segments_) {
        if (index < at + s.units) {
            if (effectiveRange) *effectiveRange = {at, s.units};
            return s.attributes;
        }
        at += s.units;
    }
    if (effectiveRange) *effectiveRange = {length_, 0};
    return emptyAttributes();
}

// Null when the attribute is missing or the index is past the end. The pointer is into the
// segment's map and lasts no longer than attributesAt's reference.
const AttributeValue* AttributedString::attributeAt(std::string_view name, std::size_t index) const {
    const Attributes& attributes = attributesAt(index);
    auto it = attributes.find(name);
    return it == attributes.end() ? nullptr : &it->second;
}

std::optional<Font> AttributedString::fontAt(std::size_t index) const {
    const AttributeValue* v = attributeAt(kFontAttribute, index);
    // A value stored under this name with another type reads as no font.
    if (const Font* f = v ? std::get_if<Font>(v) : nullptr) return *f;
    return std::nullopt;
}

std::optional<Color> AttributedString::foregroundColorAt(std::size_t index) const {
    const AttributeValue* v = attributeAt(kForegroundColorAttribute, index);
    if (const Color* c = v ? std::get_if<Color>(v) : nullptr) return *c;
    return std::nullopt;
}

void AttributedString::append(const AttributedString& other) {
    for (const Segment& s : other.segments_) segments_.push_back(s);
    coalesce();
    rebuild();
}

void AttributedString::append(std::string text) {
    append(std::move(text), Attributes{});
}

void AttributedString::append(std::string text, Attributes attributes) {
    // Segments are never empty, so each one covers at least one unit.
    if (text.empty()) return;
    Segment s;
    s.units = utf16Length(text);
    s.text = std::move(text);
    s.attributes = std::move(attributes);
    segments_.push_back(std::move(s));
    coalesce();
    rebuild();
}

TextRange AttributedString::clamp(TextRange range) const {
    // Comparing the length with the room left avoids location + length, which could wrap around.
    // With 7 units, {5, 10} becomes {5, 2} and {9, 1} becomes {7, 0}.
    if (range.location > length_ || range.length > length_ - range.location) {
        VLOG_ERROR("attributed string range {", range.location, ", ", range.length,
                   "} is out of bounds (length ", length_, ")");
        std::size_t location = std::min(range.location, length_);
        return {location, std::min(range.length, length_ - location)};
    }
    return range;
}

// An index at or past the end answers the number of segments, which serves callers as an exclusive
// bound.
std::size_t AttributedString::splitAt(std::size_t index) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        Segment& s = segments_[i];
        if (index == at) return i;
        if (index < at + s.units) {
            std::size_t cut = byteOffset(s.text, index - at);
            if (cut == 0) return i;  // inside a surrogate pair at the segment's start
            if (cut >= s.text.size()) return i + 1;
            Segment tail;
            tail.text = s.text.substr(cut);
            tail.units = utf16Length(tail.text);
            tail.attributes = s.attributes;
            // The head is shortened before the insertion, which may reallocate the vector and
            // leave s dangling.
            s.text.resize(cut);
            s.units = utf16Length(s.text);
            segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return i + 1;
        }
        at += s.units;
    }
    return segments_.size();
}

void AttributedString::setAttributes(const Attributes& attributes, TextRange range) {
    range = clamp(range);
    if (range.length == 0) return;
    std::size_t first = splitAt(range.location);
    // The start is cut first: cutting at the later end only inserts segments after it, so first
    // stays right. The other order would let the second cut shift last.
    std::size_t last = splitAt(range.end());
    for (std::size_t i = first; i < last; ++i) segments_[i].attributes = attributes;
    coalesce();
}

void AttributedString::addAttribute(const std::string& name, AttributeValue value, TextRange range) {
    addAttributes(Attributes{{name, std::move(value)}}, range);
}

void AttributedString::addAttributes(const Attributes& attributes, TextRange range) {
    range = clamp(range);
    if (range.length == 0) return;
    std::size_t first = splitAt(range.location);
    std::size_t last = splitAt(range.end());
    for (std::size_t i = first; i < last; ++i)
        for (const auto& [name, value] : attributes) segments_[i].attributes.insert_or_assign(name, value);
    coalesce();
}

void AttributedString::removeAttribute(std::string_view name, TextRange range) {
    range = clamp(range);
    if (range.length == 0) return;
    std::size_t first = splitAt(range.location);
    std::size_t last = splitAt(range.end());
    for (std::size_t i = first; i < last; ++i) {
        auto it = segments_[i].attributes.find(name);
        if (it != segments_[i].attributes.end()) segments_[i].attributes.erase(it);
    }
    coalesce();
}

void AttributedString::replaceCharacters(TextRange range, std::string text) {
    range = clamp(range);
    // Copied before any cutting, since the reference from attributesAt would not survive it. An
    // insertion at the very start takes the first character's attributes, or none in an empty
    // string.
    Attributes attributes = range.length > 0     ? attributesAt(range.location)
                            : range.location > 0 ? attributesAt(range.location - 1)
                                                 : attributesAt(0);
    std::size_t first = splitAt(range.location);
    std::size_t last = splitAt(range.end());
    segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(first),
                    segments_.begin() + static_cast<std::ptrdiff_t>(last));
    if (!text.empty()) {
        Segment s;
        s.units = utf16Length(text);
        s.text = std::move(text);
        s.attributes = std::move(attributes);
        segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(first), std::move(s));
    }
    coalesce();
    rebuild();
}

AttributedString AttributedString::substring(TextRange range) const {
    range = clamp(range);
    // The cuts are made in a copy, which leaves this string untouched. Neighbours in the result
    // already differ in attributes, so it needs no merging.
    AttributedString copy = *this;
    std::size_t first = copy.splitAt(range.location);
    std::size_t last = copy.splitAt(range.end());
    AttributedString out;
    out.segments_.assign(copy.segments_.begin() + static_cast<std::ptrdiff_t>(first),
                         copy.segments_.begin() + static_cast<std::ptrdiff_t>(last));
    out.rebuild();
    return out;
}

// Restores the rule that no segment is empty and no two neighbours have equal attributes; runs and
// operator== rely on it. Units are added, not recounted, so the total length stays the same.
void AttributedString::coalesce() {
    std::vector<Segment> merged;
    for (Segment& s : segments_) {
        if (s.text.empty()) continue;
        if (!merged.empty() && merged.back().attributes == s.attributes) {
            merged.back().text += s.text;
            merged.back().units += s.units;
        } else {
            merged.push_back(std::move(s));
        }
    }
    segments_ = std::move(merged);
}

void AttributedString::rebuild() {
    string_.clear();
    length_ = 0;
    for (const Segment& s : segments_) {
        string_ += s.text;
        length_ += s.units;
    }
}

std::string AttributedString::description() const {
    std::string out;
    for (const Segment& s : segments_) {
        out += s.text + "{";
        bool first = true;
        for (const auto& [name, value] : s.attributes) {
            if (!first) out += "; ";
            first = false;
            out += name + " = " + toString(value);
        }
        out += "}";
    }
    return out;
}

// Equal text and equal segment counts are not enough: "ab" + "c" and "a" + "bc" join to the same
// string, so the segments' texts are compared too.
bool AttributedString::operator==(const AttributedString& other) const {
    if (string_ != other.string_ || segments_.size() != other.segments_.size()) return false;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (segments_[i].text != other.segments_[i].text ||
            segments_[i].attributes != other.segments_[i].attributes)
            return false;
    }
    return true;
}

}  // namespace gfx
