#pragma once
// Internal: small helpers the XML sources share over libxml2's types.

#include <libxml/tree.h>

#include <string>
#include <utility>

#include "foundation/Error.h"
#include "foundation/Value.h"
#include "xml/Document.h"

namespace xml::detail {

inline const char* text(const xmlChar* s) {
    return reinterpret_cast<const char*>(s);
}

// Text and CDATA below `top`, in document order; entity references are not followed, so the result is
// never larger than the document.
inline void appendText(const xmlNode* top, std::string& out) {
    const xmlNode* cur = top->children;
    while (cur) {
        if (cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE) {
            if (cur->content) out += text(cur->content);
        } else if (cur->type == XML_ELEMENT_NODE && cur->children) {
            cur = cur->children;
            continue;
        }
        while (cur != top && cur->next == nullptr) cur = cur->parent;
        if (cur == top) break;
        cur = cur->next;
    }
}

// A message of libxml2 without its trailing newline.
inline std::string trimmed(const char* message) {
    std::string s = message ? message : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

inline fnd::ErrorPtr makeError(int code, std::string description, fnd::Dictionary extra = {}) {
    fnd::Dictionary info = std::move(extra);
    info.set(fnd::kLocalizedDescriptionKey, std::move(description));
    return std::make_shared<const fnd::Error>(kErrorDomain, code, std::move(info));
}

}  // namespace xml::detail
