// The document: parsing a body into a tree, hardened for network input, and the tree's lifetime (in an
// arena of its own where one is available). The nodes are in Node.cpp, XPath in XPath.cpp, step tables
// in StepTable.cpp.
#include "xml/Document.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "xml/detail/Arena.h"
#include "xml/detail/DocumentCaches.h"
#include "xml/detail/LibXml.h"

namespace xml {

using detail::makeError;
using detail::text;
using detail::trimmed;

namespace {

void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        Arena::installHooks();
        xmlInitParser();
    });
}

// Network input: no network, no entity substitution (XML_PARSE_NOENT is left out), no DTD loading or
// default attributes, libxml2's own depth and amplification limits (XML_PARSE_HUGE is left out).
// Parsed documents are never changed, so short texts are kept inside their nodes (XML_PARSE_COMPACT):
// a catalogue page has thousands of them, each one allocation fewer to make and to free.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

struct ParserContextFree {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

}  // namespace

void Document::DocFree::operator()(_xmlDoc* doc) const {
    xmlFreeDoc(doc);
}

Document::Document(_xmlDoc* doc, std::unique_ptr<Arena> arena)
    : arena_(std::move(arena)),
      doc_(doc),
      xpathContexts_(std::make_unique<XPathContexts>()),
      stepCache_(std::make_unique<StepCache>()) {
    if (const xmlNode* root = xmlDocGetRootElement(doc)) {
        for (const xmlNs* ns = root->nsDef; ns; ns = ns->next) {
            if (ns->prefix && ns->href) namespaces_.emplace_back(text(ns->prefix), text(ns->href));
        }
    }
}

Document::~Document() {
    xpathContexts_.reset();
    if (arena_ && arena_->ownsEverything()) {
        // Every block of the tree is the arena's: it goes with it, unwalked.
        static_cast<void>(doc_.release());
        return;
    }
    doc_.reset();
    if (arena_) arena_->releaseLargeBlocks();
}

namespace {

// An error libxml2 copied into the thread's last error while parsing is in the arena: cleared, so that
// nothing keeps pointing into memory the next document reuses.
void forgetLastErrorInArena() {
    const xmlError* last = xmlGetLastError();
    if (!last) return;
    for (const void* text : {static_cast<const void*>(last->message), static_cast<const void*>(last->file),
                             static_cast<const void*>(last->str1), static_cast<const void*>(last->str2),
                             static_cast<const void*>(last->str3)}) {
        if (text && Arena::contains(text)) {
            xmlResetLastError();
            return;
        }
    }
}

}  // namespace

ParseResult Document::parse(std::string_view data, const ParseOptions& options) {
    if (data.size() > options.maxBytes || data.size() > static_cast<std::size_t>(INT_MAX)) {
        return makeError(ErrorCode::DocumentTooLarge,
                         "The XML document is larger than " + std::to_string(options.maxBytes) + " bytes.");
    }
    initLibrary();
    std::unique_ptr<Arena> arena = Arena::available() ? std::make_unique<Arena>() : nullptr;
    xmlDoc* doc = nullptr;
    fnd::ErrorPtr failure;
    {
        // Everything libxml2 allocates until the parser is freed (declared after the scope) is the
        // arena's.
        ArenaScope scope(arena.get());
        std::unique_ptr<xmlParserCtxt, ParserContextFree> ctxt;
        if (data.empty()) {
            // libxml2 makes no memory parser for nothing; this one reports the empty document.
            ctxt.reset(xmlNewParserCtxt());
            if (!ctxt) return makeError(ErrorCode::ParseFailed, "Cannot create an XML parser.");
            doc = xmlCtxtReadMemory(ctxt.get(), data.data(), 0, nullptr, nullptr, kParseOptions);
        } else {
            ctxt.reset(xmlCreateMemoryParserCtxt(data.data(), static_cast<int>(data.size())));
            if (!ctxt) return makeError(ErrorCode::ParseFailed, "Cannot create an XML parser.");
            xmlCtxtUseOptions(ctxt.get(), kParseOptions);
            // Nothing here looks nodes up by ID, so attributes are not checked for being IDs or
            // references (xmlCtxtReadMemory would reset this flag, hence the parse by hand).
            ctxt->loadsubset |= XML_SKIP_IDS;
            xmlParseDocument(ctxt.get());
            doc = std::exchange(ctxt->myDoc, nullptr);
            if (doc && !ctxt->wellFormed) {
                xmlFreeDoc(doc);
                doc = nullptr;
            }
        }
        if (!doc || !xmlDocGetRootElement(doc)) {
            if (doc) xmlFreeDoc(doc);
            doc = nullptr;
            const xmlError* error = xmlCtxtGetLastError(ctxt.get());
            std::string message =
                error && error->message ? trimmed(error->message) : "The document is empty.";
            fnd::Dictionary extra;
            if (error) extra.set("line", error->line);
            failure = makeError(ErrorCode::ParseFailed, "The XML document is not well-formed: " + message,
                                std::move(extra));
        }
        forgetLastErrorInArena();
    }
    if (failure) return failure;
    return std::shared_ptr<Document>(new Document(doc, std::move(arena)));
}

Node Document::rootElement() const {
    xmlNode* root = xmlDocGetRootElement(doc_.get());
    return root ? wrap(root) : Node();
}

Node Document::documentNode() const {
    return wrap(reinterpret_cast<xmlNode*>(doc_.get()));
}

}  // namespace xml
