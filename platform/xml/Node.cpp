// The node tree: a node's kind, names and string value, its children, attributes and parent, a deep
// copy and the XML text. XPath on nodes is in XPath.cpp, step tables in StepTable.cpp.
#include "xml/Document.h"

#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "xml/detail/Arena.h"
#include "xml/detail/LibXml.h"

namespace xml {

using detail::appendText;
using detail::text;

namespace {

struct BufferFree {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};

// Splits at the first colon, so "media:content" is compared as prefix "media" and local name
// "content". Prefixes are compared as written, not by URI. A default namespace has no prefix, so
// plain "a" matches an element in one, whereas an unprefixed step of a step table matches only
// names in no namespace.
bool nameMatches(const xmlChar* localName, const xmlNs* ns, std::string_view name) {
    std::string_view local = name;
    std::string_view prefix;
    if (auto colon = name.find(':'); colon != std::string_view::npos) {
        prefix = name.substr(0, colon);
        local = name.substr(colon + 1);
    }
    const char* actualPrefix = ns && ns->prefix ? text(ns->prefix) : "";
    return localName && local == text(localName) && prefix == actualPrefix;
}

}  // namespace

// A null node reports Other, so the methods that test type() for specific kinds are also guarded
// against a null node_ before they read its fields.
NodeType Node::type() const {
    if (!node_) return NodeType::Other;
    switch (node_->type) {
        case XML_ELEMENT_NODE:
            return NodeType::Element;
        case XML_ATTRIBUTE_NODE:
            return NodeType::Attribute;
        case XML_TEXT_NODE:
            return NodeType::Text;
        case XML_CDATA_SECTION_NODE:
            return NodeType::CData;
        case XML_COMMENT_NODE:
            return NodeType::Comment;
        case XML_PI_NODE:
            return NodeType::ProcessingInstruction;
        case XML_ENTITY_REF_NODE:
            return NodeType::EntityReference;
        case XML_DOCUMENT_NODE:
            return NodeType::Document;
        default:
            return NodeType::Other;
    }
}

std::string Node::name() const {
    switch (type()) {
        case NodeType::Element:
        case NodeType::Attribute:
        case NodeType::ProcessingInstruction:
        case NodeType::EntityReference:
            return node_->name ? text(node_->name) : "";
        // libxml2 gives text and comment nodes names of its own, such as "text"; they are not part
        // of the XML, so these kinds report an empty name.
        default:
            return {};
    }
}

std::string Node::prefix() const {
    if (type() != NodeType::Element && type() != NodeType::Attribute) return {};
    // xmlAttr has the same leading fields as xmlNode up to `ns`, so this read works for attributes
    // as well as elements.
    return node_->ns && node_->ns->prefix ? text(node_->ns->prefix) : "";
}

std::string Node::qualifiedName() const {
    std::string p = prefix();
    return p.empty() ? name() : p + ":" + name();
}

// An element in a default namespace has a URI here although prefix() is empty, so an empty prefix
// does not mean that there is no namespace.
std::string Node::namespaceURI() const {
    if (type() != NodeType::Element && type() != NodeType::Attribute) return {};
    return node_->ns && node_->ns->href ? text(node_->ns->href) : "";
}

std::string Node::stringValue() const {
    std::string out;
    switch (type()) {
        case NodeType::Element:
        case NodeType::Attribute:
        case NodeType::Document:
            // These kinds keep their text in child nodes. An attribute or document is not really
            // an xmlNode and has no `content` field to read.
            appendText(node_, out);
            break;
        case NodeType::Text:
        case NodeType::CData:
        case NodeType::Comment:
        case NodeType::ProcessingInstruction:
            if (node_->content) out = text(node_->content);
            break;
        default:
            break;
    }
    return out;
}

NodeSet Node::children() const {
    NodeSet out;
    // For a document the result is its root element; comments and processing instructions beside
    // the root are skipped.
    if (type() != NodeType::Element && type() != NodeType::Document) return out;
    for (xmlNode* c = node_->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) out.push_back(Node(document_, c));
    }
    return out;
}

NodeSet Node::children(std::string_view name) const {
    NodeSet out;
    if (type() != NodeType::Element && type() != NodeType::Document) return out;
    for (xmlNode* c = node_->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && nameMatches(c->name, c->ns, name))
            out.push_back(Node(document_, c));
    }
    return out;
}

Node Node::child(std::string_view name) const {
    if (type() != NodeType::Element && type() != NodeType::Document) return {};
    for (xmlNode* c = node_->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && nameMatches(c->name, c->ns, name)) return Node(document_, c);
    }
    return {};
}

std::optional<std::string> Node::attribute(std::string_view name) const {
    // Only a real element has the `properties` list; the kind check keeps other structures from
    // being read as if they had one. A missing attribute gives nullopt, while one present without
    // text gives an empty string.
    if (type() != NodeType::Element) return std::nullopt;
    for (xmlAttr* a = node_->properties; a; a = a->next) {
        if (nameMatches(a->name, a->ns, name))
            return Node(document_, reinterpret_cast<xmlNode*>(a)).stringValue();
    }
    return std::nullopt;
}

NodeSet Node::attributes() const {
    NodeSet out;
    if (type() != NodeType::Element) return out;
    // Namespace declarations are not listed: libxml2 keeps them in nsDef, apart from the
    // attributes.
    for (xmlAttr* a = node_->properties; a; a = a->next)
        out.push_back(Node(document_, reinterpret_cast<xmlNode*>(a)));
    return out;
}

Node Node::parent() const {
    // The root element's parent is the document node, so a walk upwards passes through a node of
    // kind Document before it ends with an empty one.
    if (!node_ || type() == NodeType::Document || !node_->parent) return {};
    return Node(document_, node_->parent);
}

Node Node::root() const {
    return document_ ? document_->rootElement() : Node();
}

// Puts a deep copy of the element, or of a document's root element, into a new document as its
// root. Ancestors and siblings are left behind, and other kinds of node give an empty one.
Node Node::copy() const {
    xmlNode* source = nullptr;
    if (type() == NodeType::Element)
        source = node_;
    else if (type() == NodeType::Document)
        source = xmlDocGetRootElement(document_->doc_.get());
    if (!source) return {};

    xmlDoc* doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (!doc) return {};
    std::shared_ptr<Document> copied(new Document(doc));  // owns doc from here on
    // The last argument, 1, asks for a recursive copy with attributes and namespaces. The result
    // belongs to no tree until xmlDocSetRootElement attaches it, after which it is freed with the
    // document.
    xmlNode* copy = xmlDocCopyNode(source, doc, 1);
    if (!copy) return {};
    xmlDocSetRootElement(doc, copy);
    // Paths evaluated on the copy see the same prefixes as on the original.
    for (const auto& [prefix, uri] : document_->namespaces_) {
        const auto* p = reinterpret_cast<const xmlChar*>(prefix.c_str());
        // Only prefixes the copy cannot resolve are added. If the root bound "media" to one URI
        // and this element rebinds it to another, the element's own binding stays.
        if (!xmlSearchNs(doc, copy, p)) xmlNewNs(copy, reinterpret_cast<const xmlChar*>(uri.c_str()), p);
    }
    copied->namespaces_.clear();
    // The list is rebuilt from the copy's declarations instead of taken from the original, so it
    // holds the URIs actually in force on the new root. A default namespace has no prefix for a
    // path to use and is left out.
    for (const xmlNs* ns = copy->nsDef; ns; ns = ns->next) {
        if (ns->prefix && ns->href) copied->namespaces_.emplace_back(text(ns->prefix), text(ns->href));
    }
    return Node(copied, copy);
}

void Node::prefetchUntil(const Node& next) const {
    constexpr std::uintptr_t kLine = 64;
    constexpr std::uintptr_t kMost = 256 * 1024;
    const auto begin = reinterpret_cast<std::uintptr_t>(node_);
    const auto end = reinterpret_cast<std::uintptr_t>(next.node_);
    // The order of the tests matters: the subtraction is unsigned and would wrap if `next` lay
    // before this node. Ranges above 256 KiB are skipped altogether, which bounds a call to about
    // 4096 prefetches.
    if (!node_ || !next.node_ || end <= begin || end - begin > kMost) return;
    // Rounds down to the start of the cache line: from 0x1010 to 0x1090 it touches 0x1000, 0x1040
    // and 0x1080. A prefetch is only a hint and does not fault, so gaps between the two nodes do
    // no harm.
    for (std::uintptr_t line = begin & ~(kLine - 1); line < end; line += kLine)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

std::string Node::xmlString() const {
    if (!node_) return {};
    std::unique_ptr<xmlBuffer, BufferFree> buffer(xmlBufferCreate());
    if (!buffer) return {};
    // A document is written as its root element alone, without the XML declaration or anything
    // beside the root; with no root the result is empty. The final 0 turns off formatting, so no
    // indentation is added.
    if (type() == NodeType::Document) {
        xmlNode* root = xmlDocGetRootElement(document_->doc_.get());
        if (root) xmlNodeDump(buffer.get(), document_->doc_.get(), root, 0, 0);
    } else {
        xmlNodeDump(buffer.get(), document_->doc_.get(), node_, 0, 0);
    }
    const xmlChar* content = xmlBufferContent(buffer.get());
    return content ? text(content) : "";
}

}  // namespace xml
