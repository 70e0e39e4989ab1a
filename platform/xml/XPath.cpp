// XPath on nodes: plain paths walked over the tree, every other expression compiled once per thread and
// evaluated by libxml2's engine in a context the document keeps for reuse.
#include "xml/Document.h"

#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "xml/detail/DocumentCaches.h"
#include "xml/detail/LibXml.h"
#include "xml/detail/PlainPath.h"

namespace xml {

using detail::compilePlain;
using detail::makeError;
using detail::PlainPath;
using detail::PlainStep;
using detail::text;
using detail::trimmed;

namespace {

struct XPathObjectFree {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};

void ignoreXPathError(void*, xmlError*) {}

struct CompiledExpressionFree {
    void operator()(xmlXPathCompExpr* expression) const { xmlXPathFreeCompExpr(expression); }
};
using CompiledExpression = std::unique_ptr<xmlXPathCompExpr, CompiledExpressionFree>;

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Compiled expressions of this thread. A compiled expression depends on no document (prefixes are
// looked up when it is evaluated), but libxml2 writes lookup caches into it while evaluating, so
// threads do not share them. The model tables use a few hundred paths; past the limit the cache starts
// over rather than grow with expressions built from data.
class CompiledExpressions {
  public:
    xmlXPathCompExpr* find(std::string_view expression) const {
        auto it = map_.find(expression);
        return it == map_.end() ? nullptr : it->second.get();
    }
    xmlXPathCompExpr* add(std::string expression, CompiledExpression compiled) {
        if (map_.size() >= kLimit) map_.clear();
        return map_.emplace(std::move(expression), std::move(compiled)).first->second.get();
    }

  private:
    static constexpr std::size_t kLimit = 1024;
    std::unordered_map<std::string, CompiledExpression, StringHash, std::equal_to<>> map_;
};

CompiledExpressions& compiledExpressions() {
    thread_local CompiledExpressions expressions;
    return expressions;
}

bool nameMatches(const xmlChar* name, const xmlNs* ns, const PlainStep& step, const char* uri) {
    if (!name || std::strcmp(text(name), step.name.c_str()) != 0) return false;
    if (!uri) return ns == nullptr;
    return ns && ns->href && std::strcmp(text(ns->href), uri) == 0;
}

// Plain paths of this thread: expression -> its steps, or nothing when the engine must evaluate it.
class PlainPaths {
  public:
    const std::optional<PlainPath>& find(std::string_view expression) {
        auto it = map_.find(expression);
        if (it != map_.end()) return it->second;
        if (map_.size() >= kLimit) map_.clear();
        return map_.emplace(std::string(expression), compilePlain(expression)).first->second;
    }

  private:
    static constexpr std::size_t kLimit = 1024;
    std::unordered_map<std::string, std::optional<PlainPath>, StringHash, std::equal_to<>> map_;
};

std::atomic<bool> plainPathsOn{true};

// The nodes a plain path finds from `start`, in document order: a vector of this thread's that the next
// walk reuses. Nullptr when a step's prefix is not declared on the root element. Prefixes resolve
// against the root element's declarations (`namespaces`), as the engine's context has them.
const std::vector<xmlNode*>* walkPlainPath(
    xmlNode* start, const PlainPath& plain,
    const std::vector<std::pair<std::string, std::string>>& namespaces) {
    // Scratch of this thread: the walk calls out to nothing, so it never re-enters.
    thread_local std::vector<const char*> uris;
    thread_local std::vector<xmlNode*> current, next;
    uris.clear();
    for (const PlainStep& step : plain) {
        const char* uri = nullptr;
        if (!step.prefix.empty()) {
            for (const auto& [prefix, href] : namespaces) {
                if (prefix == step.prefix) uri = href.c_str();
            }
            if (!uri) return nullptr;
        }
        uris.push_back(uri);
    }
    current.assign(1, start);
    for (std::size_t i = 0; i < plain.size() && !current.empty(); ++i) {
        const PlainStep& step = plain[i];
        next.clear();
        for (xmlNode* context : current) {
            switch (step.kind) {
                case PlainStep::Self:
                    next.push_back(context);
                    break;
                case PlainStep::SelfNamed:
                    if (context->type == XML_ELEMENT_NODE &&
                        nameMatches(context->name, context->ns, step, uris[i]))
                        next.push_back(context);
                    break;
                case PlainStep::Child:
                    if (context->type != XML_ELEMENT_NODE && context->type != XML_DOCUMENT_NODE) break;
                    for (xmlNode* child = context->children; child; child = child->next) {
                        if (child->type == XML_ELEMENT_NODE &&
                            nameMatches(child->name, child->ns, step, uris[i]))
                            next.push_back(child);
                    }
                    break;
                case PlainStep::Attribute:
                    if (context->type != XML_ELEMENT_NODE) break;
                    for (xmlAttr* a = context->properties; a; a = a->next) {
                        if (nameMatches(a->name, a->ns, step, uris[i]))
                            next.push_back(reinterpret_cast<xmlNode*>(a));
                    }
                    break;
                case PlainStep::Text:
                    if (context->type != XML_ELEMENT_NODE && context->type != XML_DOCUMENT_NODE) break;
                    for (xmlNode* child = context->children; child; child = child->next) {
                        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
                            next.push_back(child);
                    }
                    break;
            }
        }
        current.swap(next);
    }
    return &current;
}

}  // namespace

void setPlainPathsEnabled(bool enabled) {
    plainPathsOn = enabled;
}

bool plainPathsEnabled() {
    return plainPathsOn;
}

// MARK: - XPath contexts

xmlXPathContext* Document::takeXPathContext() const {
    {
        std::lock_guard lock(xpathContexts_->mutex);
        if (!xpathContexts_->idle.empty()) {
            xmlXPathContext* context = xpathContexts_->idle.back();
            xpathContexts_->idle.pop_back();
            return context;
        }
    }
    xmlXPathContext* context = xmlXPathNewContext(doc_.get());
    if (!context) return nullptr;
    context->error = ignoreXPathError;  // errors are read from lastError, not printed
    for (const auto& [prefix, uri] : namespaces_) {
        xmlXPathRegisterNs(context, reinterpret_cast<const xmlChar*>(prefix.c_str()),
                           reinterpret_cast<const xmlChar*>(uri.c_str()));
    }
    return context;
}

void Document::returnXPathContext(xmlXPathContext* context) const {
    try {
        std::lock_guard lock(xpathContexts_->mutex);
        xpathContexts_->idle.push_back(context);
        return;
    } catch (...) {
    }
    xmlXPathFreeContext(context);
}

// MARK: - Evaluation

XPathResult Node::evaluate(std::string_view expression) const {
    if (!node_) return makeError(ErrorCode::InvalidNode, "XPath evaluation on an empty node.");
    if (plainPathsOn.load(std::memory_order_relaxed)) {
        thread_local PlainPaths plainPaths;
        if (const std::optional<PlainPath>& plain = plainPaths.find(expression)) {
            const std::vector<xmlNode*>* found = walkPlainPath(node_, *plain, document_->namespaces_);
            if (!found) {
                const std::string expr(expression);
                return makeError(ErrorCode::UndefinedNamespacePrefix, "Undefined namespace prefix: " + expr,
                                 fnd::Dictionary{{"expression", expr}});
            }
            NodeSet nodes;
            nodes.reserve(found->size());
            for (xmlNode* n : *found) nodes.push_back(Node(document_, n));
            return nodes;
        }
    }
    auto giveBack = [document = document_.get()](xmlXPathContext* context) {
        document->returnXPathContext(context);
    };
    std::unique_ptr<xmlXPathContext, decltype(giveBack)> lease(document_->takeXPathContext(), giveBack);
    xmlXPathContext* ctx = lease.get();
    if (!ctx) return makeError(ErrorCode::XPathFailed, "Cannot create an XPath context.");
    // Everything an earlier evaluation may have left behind.
    ctx->node = node_;
    ctx->contextSize = -1;
    ctx->proximityPosition = -1;
    ctx->depth = 0;
    ctx->opCount = 0;
    xmlResetError(&ctx->lastError);

    auto failed = [&]() -> XPathResult {
        const std::string expr(expression);
        const xmlError& error = ctx->lastError;
        const bool undefinedPrefix = error.code == XML_XPATH_UNDEF_PREFIX_ERROR;
        std::string message = error.message ? trimmed(error.message) : "XPath evaluation failed";
        return makeError(undefinedPrefix ? ErrorCode::UndefinedNamespacePrefix : ErrorCode::XPathFailed,
                         message + ": " + expr, fnd::Dictionary{{"expression", expr}});
    };

    CompiledExpressions& cache = compiledExpressions();
    xmlXPathCompExpr* compiled = cache.find(expression);
    if (!compiled) {
        std::string key(expression);
        CompiledExpression fresh(xmlXPathCtxtCompile(ctx, reinterpret_cast<const xmlChar*>(key.c_str())));
        if (!fresh) return failed();
        compiled = cache.add(std::move(key), std::move(fresh));
    }

    std::unique_ptr<xmlXPathObject, XPathObjectFree> result(xmlXPathCompiledEval(compiled, ctx));
    if (!result) return failed();
    if (result->type != XPATH_NODESET) {
        const std::string expr(expression);
        return makeError(ErrorCode::XPathFailed, "The XPath result is not a node set: " + expr,
                         fnd::Dictionary{{"expression", expr}});
    }
    NodeSet nodes;
    if (const xmlNodeSet* set = result->nodesetval) {
        nodes.reserve(static_cast<std::size_t>(set->nodeNr));
        for (int i = 0; i < set->nodeNr; ++i) {
            xmlNode* n = set->nodeTab[i];
            // Namespace nodes are copies owned by the result object.
            if (n && n->type != XML_NAMESPACE_DECL) nodes.push_back(Node(document_, n));
        }
    }
    return nodes;
}

NodeSet Node::select(std::string_view expression) const {
    auto result = evaluate(expression);
    return result.ok() ? std::move(result).value() : NodeSet{};
}

}  // namespace xml
