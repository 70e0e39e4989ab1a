#pragma once
// XML documents and nodes over libxml2, read-only once parsed.
//
// Parsing is hardened for bodies that come from the network: no network access, no entity
// substitution, no DTD loading or default attributes, a size limit, and libxml2's own limits left on
// (elements nested deeper than 256 and amplifying entity declarations are refused). XPath expressions
// see the namespace prefixes declared on the root element, and only those.
//
//   auto parsed = xml::Document::parse(body);
//   if (!parsed.ok()) return parsed.error();
//   for (const xml::Node& item : parsed.value()->rootElement().select("channel/item"))
//       use(item.child("title").stringValue(), item.attribute("media:status"));
//
// A Node keeps its document alive, so nodes may outlive the Document handle they came from.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Result.h"
#include "foundation/Value.h"

struct _xmlDoc;
struct _xmlNode;
struct _xmlXPathContext;

namespace xml {

inline constexpr const char* kErrorDomain = "VantorXMLErrorDomain";

namespace ErrorCode {
inline constexpr int ParseFailed = 1;
inline constexpr int DocumentTooLarge = 2;
inline constexpr int XPathFailed = 3;
inline constexpr int UndefinedNamespacePrefix = 4;  // the prefix is not declared on the root element
inline constexpr int InvalidNode = 5;               // an empty Node handle
inline constexpr int TransformerFailed = 6;
inline constexpr int InvalidModelDescription = 7;
}  // namespace ErrorCode

template <class T>
using Result = fnd::Result<T>;

class Arena;
class Document;
class Node;
class StepTable;
namespace detail {
struct ResolvedSteps;
}
using NodeSet = std::vector<Node>;
using ParseResult = Result<std::shared_ptr<Document>>;
using XPathResult = Result<NodeSet>;

enum class NodeType {
    Element,
    Attribute,
    Text,
    CData,
    Comment,
    ProcessingInstruction,
    EntityReference,
    Document,
    Other
};

struct ParseOptions {
    // Bodies above this size are refused before parsing.
    std::size_t maxBytes = 16 * 1024 * 1024;
};

class Node {
  public:
    Node() = default;  // the empty handle

    explicit operator bool() const { return node_ != nullptr; }
    bool isNull() const { return node_ == nullptr; }
    NodeType type() const;
    bool isElement() const { return type() == NodeType::Element; }

    // Local name ("content" for <media:content>); empty for text and document nodes.
    std::string name() const;
    std::string prefix() const;         // "media", or empty
    std::string qualifiedName() const;  // "media:content"
    std::string namespaceURI() const;   // empty without a namespace

    // The XPath string value: the text of an element (its text and CDATA descendants), the value of
    // an attribute, the content of a text node. References to entities declared in the document are
    // not expanded.
    std::string stringValue() const;

    // Child elements, in document order; with a name, only those whose name matches (a plain name
    // matches an element without a prefix, "media:content" matches prefix and local name).
    NodeSet children() const;
    NodeSet children(std::string_view name) const;
    Node child(std::string_view name) const;  // the first match, or the empty handle

    // Attributes of an element, by the same naming rule as children.
    std::optional<std::string> attribute(std::string_view name) const;
    NodeSet attributes() const;

    // The parent element, or the document node for the root element; an attribute's element.
    Node parent() const;
    Node root() const;  // the document's root element
    std::shared_ptr<const Document> document() const { return document_; }

    // XPath on this node as the context node. A prefix that the root element does not declare fails
    // with ErrorCode::UndefinedNamespacePrefix; any other failed evaluation with XPathFailed; an
    // expression whose result is not a node set fails too. Namespace nodes are left out of results.
    // Safe to call from several threads on nodes of the same document.
    // Plain paths (child elements by prefix and name, ".", "self::name", a last "@name" or "text()")
    // are answered by walking the tree, with the XPath engine's result; every other expression goes
    // to the engine.
    XPathResult evaluate(std::string_view expression) const;
    // The same, with a failed evaluation finding nothing.
    NodeSet select(std::string_view expression) const;

    // For each step of the table, what evaluate() finds for it from this node, in one walk.
    std::vector<NodeSet> evaluate(const StepTable& steps) const;
    // The same into `sets`, whose vectors are emptied and reused (their room is kept).
    void evaluate(const StepTable& steps, std::vector<NodeSet>& sets) const;
    // Whether step `index` of the table finds this node itself (a "self::" step).
    bool matches(const StepTable& steps, std::size_t index) const;
    // Calls visit(index, value) with the string value of the first node each step finds, in the
    // table's order, skipping steps that find nothing; the value lives during the call only.
    void visitFirstStringValues(const StepTable& steps,
                                const std::function<void(std::size_t, std::string_view)>& visit) const;

    // A deep copy of an element (or of the document node's root) in a new document of its own,
    // which also declares the namespaces of the original root element. Other nodes give the empty
    // handle.
    Node copy() const;

    // The node as XML text, for logs.
    std::string xmlString() const;

    // Asks the processor to load the memory from this node up to `next` (a later sibling) into cache,
    // without waiting for it: the parser lays a document's nodes out in document order, so that is
    // this node's subtree, which a walk started a little later then finds in cache. Nothing when
    // `next` does not lie after this node or lies more than 256 KB away.
    void prefetchUntil(const Node& next) const;

    bool operator==(const Node& other) const { return node_ == other.node_; }
    bool operator!=(const Node& other) const { return node_ != other.node_; }

  private:
    friend class Document;
    Node(std::shared_ptr<const Document> document, _xmlNode* node)
        : document_(std::move(document)), node_(node) {}

    std::shared_ptr<const Document> document_;
    _xmlNode* node_ = nullptr;
};

// Single steps compiled once and answered together in one walk over an element's children and
// attributes: "name" and "prefix:name" (child elements), "@name" and "@prefix:name" (attributes),
// "text()" (text and CDATA children), "self::name" and "self::prefix:name" (the node itself). Each
// finds what Node::evaluate() finds for it, except that a prefix the root element does not declare
// finds nothing instead of failing.
//
//   static const auto steps = xml::StepTable::compile({"@url", "@width", "media:title"});
//   node.visitFirstStringValues(*steps, [&](std::size_t i, std::string_view value) { ... });
class StepTable {
  public:
    // Nothing when one of the paths is not such a step.
    static std::optional<StepTable> compile(const std::vector<std::string>& paths);
    std::size_t size() const { return steps_.size(); }

    // The compiled form, read by the walk.
    enum class Kind { Child, Attribute, Text, Self };
    struct Step {
        Kind kind = Kind::Child;
        std::string prefix;
        std::string name;
    };

  private:
    friend class Node;
    friend class Document;
    std::vector<Step> steps_;
    std::uint64_t id_ = 0;  // the same for copies: what a document resolved for it stays valid
};

// Whether plain paths bypass the XPath engine (on by default); tests turn it off to compare results.
void setPlainPathsEnabled(bool enabled);
bool plainPathsEnabled();

class Document : public fnd::Object, public std::enable_shared_from_this<Document> {
  public:
    static ParseResult parse(std::string_view data, const ParseOptions& options = {});
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    Node rootElement() const;   // may be the empty handle
    Node documentNode() const;  // the context of absolute paths and of "./rss/channel"
    // Namespaces declared on the root element, (prefix, URI); the default namespace is left out.
    const std::vector<std::pair<std::string, std::string>>& rootNamespaces() const { return namespaces_; }

    std::string className() const override { return "XMLDocument"; }

  private:
    friend class Node;
    struct DocFree {
        void operator()(_xmlDoc* doc) const;
    };
    struct XPathContexts;
    explicit Document(_xmlDoc* doc, std::unique_ptr<Arena> arena = nullptr);
    Node wrap(_xmlNode* node) const { return Node(shared_from_this(), node); }
    // An XPath context of this document with the root's prefixes registered, for one evaluation at a
    // time; hand it back when done.
    _xmlXPathContext* takeXPathContext() const;
    void returnXPathContext(_xmlXPathContext* context) const;
    // The table's steps as this document names them (interned names, namespace URIs), resolved once.
    const detail::ResolvedSteps& resolved(const StepTable& steps) const;

    std::unique_ptr<Arena> arena_;  // where the parsed tree lives, if it was parsed into one
    std::unique_ptr<_xmlDoc, DocFree> doc_;
    std::vector<std::pair<std::string, std::string>> namespaces_;
    // Declared after doc_: the contexts go first.
    std::unique_ptr<XPathContexts> xpathContexts_;
    struct StepCache;
    std::unique_ptr<StepCache> stepCache_;
};

}  // namespace xml
