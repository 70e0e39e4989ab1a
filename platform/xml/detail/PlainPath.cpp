/*
 * Splits an expression at its slashes and turns each piece into one step, in order. compilePlain
 * picks the step's kind from how the piece begins, and parseQName checks the name in it and fills
 * in prefix and name. A single piece that doesn't fit rejects the whole expression, so a caller
 * never gets a partial path.
 */
#include "xml/detail/PlainPath.h"

namespace xml::detail {

namespace {

// ASCII only: a name with any other letter makes compilePlain return nothing.
bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// "prefix:name" or "name" as XPath's name test; false for anything else (wildcards, node tests).
bool parseQName(std::string_view text, PlainStep& step) {
    auto valid = [](std::string_view part) {
        if (part.empty() || !isNameStart(part.front())) return false;
        for (char c : part) {
            if (!isNameChar(c)) return false;
        }
        return true;
    };
    auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        if (!valid(text)) return false;
        step.name = std::string(text);
        return true;
    }
    // Splits at the first colon; a second one stays in the name and fails there, as in "a:b:c".
    std::string_view prefix = text.substr(0, colon), name = text.substr(colon + 1);
    // The "xml" prefix is bound by the engine itself: left to it.
    if (!valid(prefix) || !valid(name) || prefix == "xml") return false;
    step.prefix = std::string(prefix);
    step.name = std::string(name);
    return true;
}

}  // namespace

std::optional<PlainPath> compilePlain(std::string_view expression) {
    PlainPath path;
    std::size_t start = 0;
    // `<=` lets a trailing slash yield one last empty piece: for "a/", start is 2 and so is the
    // size, and that piece is rejected instead of "a/" passing as "a".
    while (start <= expression.size()) {
        std::size_t slash = expression.find('/', start);
        std::string_view text = expression.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!path.empty() &&
            (path.back().kind == PlainStep::Attribute || path.back().kind == PlainStep::Text))
            return std::nullopt;  // nothing follows an attribute or text step here
        PlainStep step;
        if (text == ".") {
            step.kind = PlainStep::Self;
        } else if (text == "text()") {
            step.kind = PlainStep::Text;
        } else if (text.starts_with("self::")) {
            step.kind = PlainStep::SelfNamed;
            // Skips the six characters of "self::", so "self::media:group" leaves "media:group".
            if (!parseQName(text.substr(6), step)) return std::nullopt;
        } else if (text.starts_with("@")) {
            step.kind = PlainStep::Attribute;
            if (!parseQName(text.substr(1), step)) return std::nullopt;
        } else {
            step.kind = PlainStep::Child;
            if (!parseQName(text, step)) return std::nullopt;  // also an empty step: "//", a leading "/"
        }
        path.push_back(std::move(step));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (path.empty()) return std::nullopt;
    return path;
}

}  // namespace xml::detail
