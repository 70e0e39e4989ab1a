/*
 * Reads XML text into libxml2 trees, looks things up in them, and builds small XML replies as
 * strings. A tree belongs to the DocPtr that parse returns, while root and firstChild hand out
 * plain pointers into it, so such a pointer must not outlive its document. Text, attributes and
 * dumps are copied into std::string and the libxml2 buffers are freed on the spot. The reply
 * builders escape element text; element names and the extra part of resultDocument go in as given.
 */
#include "Xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

namespace vantor::backend::xml {

namespace {
// 8 << 20 is 8,388,608 bytes, which also keeps the size within the int that xmlReadMemory takes.
constexpr size_t kMaxDocumentBytes = 8 << 20;
}

std::string namespaceDeclarations() {
    return std::string(" xmlns:media=\"") + kMediaNamespace + "\" xmlns:tessaro=\"" + kTessaroNamespace +
           "\" xmlns:dcterms=\"" + kDctermsNamespace + "\"";
}

void DocFree::operator()(_xmlDoc* doc) const {
    xmlFreeDoc(doc);
}

DocPtr parse(std::string_view text, std::string& error) {
    if (text.size() > kMaxDocumentBytes) {
        error = "document too large";
        return nullptr;
    }
    // NOERROR and NOWARNING stop libxml2 from printing; the message is taken from its last-error
    // record below instead.
    DocPtr doc(xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        // The message must be copied before xmlResetLastError, which releases it. libxml2 ends its
        // messages with a newline, hence the trimming.
        const xmlError* e = xmlGetLastError();
        error = e && e->message ? std::string("not well-formed XML: ") + e->message : "not well-formed XML";
        while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
        xmlResetLastError();
        return nullptr;
    }
    // A DOCTYPE leaves an internal subset on the parsed document, so the check comes after
    // parsing; the DocPtr frees the refused tree on return.
    if (doc->intSubset || doc->extSubset) {
        error = "documents with a DTD are not accepted";
        return nullptr;
    }
    if (!xmlDocGetRootElement(doc.get())) {
        error = "no root element";
        return nullptr;
    }
    return doc;
}

_xmlNode* root(_xmlDoc* doc) {
    return xmlDocGetRootElement(doc);
}

bool isElement(const _xmlNode* node, std::string_view name, const char* ns) {
    if (!node || node->type != XML_ELEMENT_NODE) return false;
    // libxml2 keeps the prefix apart from node->name, so <media:group> is found as "group" with
    // kMediaNamespace.
    if (name != reinterpret_cast<const char*>(node->name)) return false;
    const char* href = node->ns ? reinterpret_cast<const char*>(node->ns->href) : nullptr;
    if (!ns) return href == nullptr;
    return href && std::strcmp(href, ns) == 0;
}

_xmlNode* firstChild(const _xmlNode* node, std::string_view name, const char* ns) {
    if (!node) return nullptr;
    // Looks at direct children in document order, not at deeper descendants; isElement passes over
    // text and comment nodes.
    for (xmlNode* c = node->children; c; c = c->next)
        if (isElement(c, name, ns)) return c;
    return nullptr;
}

std::string text(const _xmlNode* node) {
    if (!node) return {};
    // Joins the text of all descendants, so <a>x<b>y</b></a> gives "xy". The result is a copy that
    // the caller must free.
    xmlChar* content = xmlNodeGetContent(node);
    std::string out = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return out;
}

std::string childText(const _xmlNode* node, std::string_view name, const char* ns) {
    return text(firstChild(node, name, ns));
}

std::string attribute(const _xmlNode* node, const char* name) {
    if (!node) return {};
    // Finds an attribute without a namespace. A missing attribute and an empty one both come back
    // as "".
    xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return out;
}

std::string dump(_xmlDoc* doc, _xmlNode* node) {
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer) return {};
    xmlNodeDump(buffer, doc, node, 0, 0);
    std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)), size_t(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return out;
}

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // Control characters other than tab, newline and return are not allowed in XML 1.0.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
                // The unsigned cast above matters here: bytes of 0x80 and up may be negative as
                // char, and without it UTF-8 letters would be dropped as control characters.
                out += c;
        }
    }
    return out;
}

std::string element(std::string_view name, std::string_view text) {
    std::string out;
    // The 5 counts the characters "<", ">", "</" and ">". Escaping can make the text longer, and
    // then the string simply grows.
    out.reserve(name.size() * 2 + text.size() + 5);
    out.append("<").append(name).append(">").append(escape(text)).append("</").append(name).append(">");
    return out;
}

std::string errorDocument(std::string_view status, std::string_view errorCode, std::string_view userMessage,
                          std::string_view systemMessage) {
    return std::string(kDeclaration) + "<result>" + element("status", status) +
           element("errorCode", errorCode) + element("userMessage", userMessage) +
           element("systemMessage", systemMessage) + "</result>\n";
}

std::string resultDocument(std::string_view status, std::string_view extra) {
    return std::string(kDeclaration) + "<result>" + element("status", status) + std::string(extra) +
           "</result>\n";
}

}  // namespace vantor::backend::xml
