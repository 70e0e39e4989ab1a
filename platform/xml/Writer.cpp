/*
 * Appends XML to one growing string and keeps a stack of open element names that supplies the end
 * tags. A start tag is left without its closing bracket until text, a child or the end tag
 * arrives, and attributes can be added only in that window. Names pass through a repair step, and
 * values through an escaper that decodes UTF-8 one sequence at a time. An attribute, text or end
 * tag out of place is logged and dropped, so calls can be chained without checks.
 */
#include "xml/Writer.h"

#include <cstdint>

#include "foundation/Log.h"

namespace xml {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at `s[i]` and its code point, or 0 when it is not valid.
std::size_t decodeUTF8(std::string_view s, std::size_t i, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b0 = byte(i);
    std::size_t length;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        // min is the smallest code point that needs this length. The bytes C0 80 decode to 0,
        // which is below 0x80, so this overlong form is refused by the range check at the end.
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads the continuation bytes without checking the end of
    // the string.
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

// XML 1.0's Char production.
bool isXMLChar(char32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

std::string escape(std::string_view s, bool inAttribute) {
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const std::size_t length = decodeUTF8(s, i, cp);
        if (length == 0 || !isXMLChar(cp)) {
            out += kReplacement;
            // An undecodable byte is skipped alone, so decoding resumes at the very next byte: a
            // cut-off E2 82 yields two replacements. A valid sequence XML forbids, such as U+0001,
            // is skipped whole and yields one.
            i += length == 0 ? 1 : length;
            continue;
        }
        switch (cp) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '"':
                out += inAttribute ? "&quot;" : "\"";
                break;
            case '\'':
                out += inAttribute ? "&apos;" : "'";
                break;
            case '\t':
                out += inAttribute ? "&#9;" : "\t";
                break;
            case '\n':
                out += inAttribute ? "&#10;" : "\n";
                break;
            default:
                out.append(s.substr(i, length));
        }
        i += length;
    }
    return out;
}

bool isWriterNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}
bool isWriterNameChar(char c) {
    return isWriterNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Names are the code's own constants (ASCII); anything else is a mistake that must not break the XML.
std::string checkedName(std::string_view name) {
    std::string out(name);
    bool valid = !out.empty() && isWriterNameStart(out.front());
    for (char& c : out) {
        if (!isWriterNameChar(c)) {
            c = '_';
            valid = false;
        }
    }
    if (out.empty()) out = "_";
    if (!isWriterNameStart(out.front())) out.insert(out.begin(), '_');
    if (!valid) {
        VLOG_ERROR("invalid XML name written as ", out);
    }
    return out;
}

}  // namespace

std::string escapeText(std::string_view text) {
    return escape(text, false);
}
std::string escapeAttribute(std::string_view value) {
    return escape(value, true);
}

Writer& Writer::declaration() {
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    return *this;
}

void Writer::closeStartTag() {
    if (startTagOpen_) {
        out_ += '>';
        startTagOpen_ = false;
    }
}

Writer& Writer::startElement(std::string_view name) {
    // A parent's start tag may still be open here, and the child must not land inside it.
    closeStartTag();
    std::string checked = checkedName(name);
    out_ += '<';
    out_ += checked;
    // The repaired name is stored, not the caller's, so that the end tag matches the start tag
    // even when the name was changed.
    open_.push_back(std::move(checked));
    startTagOpen_ = true;
    return *this;
}

Writer& Writer::attribute(std::string_view name, std::string_view value) {
    if (!startTagOpen_) {
        VLOG_ERROR("XML attribute ", name, " written outside a start tag; ignored");
        return *this;
    }
    out_ += ' ';
    out_ += checkedName(name);
    out_ += "=\"";
    out_ += escapeAttribute(value);
    out_ += '"';
    return *this;
}

Writer& Writer::text(std::string_view text) {
    if (open_.empty()) {
        VLOG_ERROR("XML text written outside an element; ignored");
        return *this;
    }
    // Runs for empty text too, so an attribute after text("") is already too late and is ignored.
    closeStartTag();
    out_ += escapeText(text);
    return *this;
}

Writer& Writer::endElement() {
    if (open_.empty()) {
        VLOG_ERROR("XML end tag without an open element; ignored");
        return *this;
    }
    // "<a></a>" rather than "<a/>": the same bytes as the bodies written from templates.
    closeStartTag();
    out_ += "</";
    out_ += open_.back();
    out_ += '>';
    open_.pop_back();
    return *this;
}

Writer& Writer::element(std::string_view name, std::string_view text) {
    return startElement(name).text(text).endElement();
}

std::string Writer::finish() {
    while (!open_.empty()) endElement();
    std::string out = std::move(out_);
    // A moved-from string has an unspecified value, so it is cleared before the writer is used
    // again.
    out_.clear();
    startTagOpen_ = false;
    return out;
}

}  // namespace xml
