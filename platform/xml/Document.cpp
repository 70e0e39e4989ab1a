#include "xml/Document.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "foundation/Sanitizers.h"

namespace xml {

namespace {

const char* text(const xmlChar* s) {
    return reinterpret_cast<const char*>(s);
}

}  // namespace

// MARK: Arena

// A parsed page is thousands of small nodes, names and texts that all die together. While
// Document::parse runs, libxml2's allocations on that thread come from an arena of the document's
// own, bump-allocated, and the document is dropped with its arena instead of being freed block by
// block (that walk cost a fifth of the parse). Everywhere else the hooks are the C heap.
//
// Arena memory lies in one reserved address range, so the free hook tells an arena block (nothing to
// do) from a heap block by its address alone, whoever made it: blocks allocated before the hooks were
// installed, and other users of libxml2 in the process, keep going to the heap.
// Under the sanitizers the hooks stay out, so that the nodes stay checked blocks of their own.
// A parsed document is never changed: a node added to it later would be a heap block that nobody frees.
class Arena {
  public:
    Arena() = default;
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // A block from the arena, or from the heap for large blocks (kept, to be freed with the arena).
    // Nullptr when even the heap has none.
    void* allocate(std::size_t size);
    // A heap block freed by libxml2 while parsing is no longer the arena's to free; one it reallocated
    // is kept under its new address.
    void forget(void* heapBlock);
    void moved(std::uintptr_t from, void* to);
    // Whether the document's every block is the arena's: otherwise it is freed by libxml2.
    bool ownsEverything() const { return !broken_; }
    // Keeps the large blocks alive: libxml2 frees them with the document.
    void releaseLargeBlocks() { large_.clear(); }

    static bool contains(const void* p);
    static bool available();  // the range is reserved and the hooks installed
    static void installHooks();

  private:
    static constexpr std::size_t kChunk = std::size_t{1} << 20;
    static constexpr std::size_t kLargest = 64 * 1024;  // larger blocks come from the heap
    static constexpr std::size_t kHeader = 8;           // the block's size, for realloc
    bool nextChunk();

    std::vector<char*> chunks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::vector<void*> large_;
    bool broken_ = false;
};

namespace {

#if !defined(VANTOR_ADDRESS_SANITIZER) && !defined(VANTOR_THREAD_SANITIZER)
constexpr bool kArenas = true;
#else
constexpr bool kArenas = false;
#endif

// The reserved range, committed a chunk at a time; chunks are reused, never given back to the range
// (so a pointer into it is always an arena block's), and idle ones past a few are emptied.
struct Region {
    static constexpr std::size_t kReserved = std::size_t{1} << 32;  // address space only
    static constexpr std::size_t kWarmIdleChunks = 32;
    std::atomic<char*> base{nullptr};
    std::size_t size = 0;  // set before base
    std::mutex mutex;
    std::size_t committed = 0;
    std::vector<char*> idle;
};

Region& region() {
    static Region* instance = new Region;  // used by hooks until the process ends
    return *instance;
}

thread_local Arena* currentArena = nullptr;

void* hookMalloc(std::size_t size) {
    if (Arena* arena = currentArena) return arena->allocate(size);
    return std::malloc(size);
}

void hookFree(void* p) {
    if (!p || Arena::contains(p)) return;
    if (Arena* arena = currentArena) arena->forget(p);
    std::free(p);
}

std::size_t blockSize(const void* p) {
    std::size_t size;
    std::memcpy(&size, static_cast<const char*>(p) - 8, sizeof size);
    return size;
}

void* hookRealloc(void* p, std::size_t size) {
    if (!p) return hookMalloc(size);
    if (Arena::contains(p)) {
        const std::size_t old = blockSize(p);
        if (size <= old) return p;
        void* grown = hookMalloc(size);
        if (grown) std::memcpy(grown, p, old);
        return grown;
    }
    const auto from = reinterpret_cast<std::uintptr_t>(p);
    void* grown = std::realloc(p, size);
    if (Arena* arena = currentArena; arena && grown) arena->moved(from, grown);
    return grown;
}

char* hookStrdup(const char* s) {
    const std::size_t size = std::strlen(s) + 1;
    auto* copy = static_cast<char*>(hookMalloc(size));
    if (copy) std::memcpy(copy, s, size);
    return copy;
}

// The parsing thread's arena, for the scope of one parse.
class ArenaScope {
  public:
    explicit ArenaScope(Arena* arena) : previous_(currentArena) { currentArena = arena; }
    ~ArenaScope() { currentArena = previous_; }
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;

  private:
    Arena* previous_;
};

}  // namespace

bool Arena::contains(const void* p) {
    const auto base = reinterpret_cast<std::uintptr_t>(region().base.load(std::memory_order_acquire));
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return base && address - base < Region::kReserved;
}

bool Arena::available() {
    return region().base.load(std::memory_order_acquire) != nullptr;
}

void Arena::installHooks() {
    if (!kArenas) return;
    void* range =
        ::mmap(nullptr, Region::kReserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED) return;
    region().size = Region::kReserved;
    region().base.store(static_cast<char*>(range), std::memory_order_release);
    xmlMemSetup(hookFree, hookMalloc, hookRealloc, hookStrdup);
}

bool Arena::nextChunk() {
    Region& r = region();
    char* chunk = nullptr;
    {
        std::lock_guard lock(r.mutex);
        if (!r.idle.empty()) {
            chunk = r.idle.back();
            r.idle.pop_back();
        } else if (r.committed + kChunk <= r.size) {
            char* fresh = r.base.load(std::memory_order_relaxed) + r.committed;
            if (::mprotect(fresh, kChunk, PROT_READ | PROT_WRITE) == 0) {
                chunk = fresh;
                r.committed += kChunk;
            }
        }
    }
    if (!chunk) return false;
    try {
        chunks_.push_back(chunk);
    } catch (...) {
        std::lock_guard lock(r.mutex);
        r.idle.push_back(chunk);
        return false;
    }
    // Blocks start 8 bytes into a 16-byte line, so that their data is 16-byte aligned after the header.
    next_ = chunk + kHeader;
    end_ = chunk + kChunk;
    return true;
}

void* Arena::allocate(std::size_t size) {
    if (size > kLargest) {
        void* block = std::malloc(size);
        if (!block) return nullptr;
        try {
            large_.push_back(block);
        } catch (...) {
            broken_ = true;  // not kept: the document is freed by libxml2
        }
        return block;
    }
    const std::size_t total = (size + kHeader + 15) & ~std::size_t{15};
    if (static_cast<std::size_t>(end_ - next_) < total && !nextChunk()) {
        broken_ = true;
        return std::malloc(size);
    }
    char* block = next_;
    next_ += total;
    std::memcpy(block, &size, sizeof size);
    return block + kHeader;
}

void Arena::forget(void* heapBlock) {
    auto it = std::find(large_.begin(), large_.end(), heapBlock);
    if (it != large_.end()) large_.erase(it);
}

void Arena::moved(std::uintptr_t from, void* to) {
    auto it = std::find_if(large_.begin(), large_.end(),
                           [from](void* block) { return reinterpret_cast<std::uintptr_t>(block) == from; });
    if (it != large_.end()) *it = to;
}

Arena::~Arena() {
    for (void* block : large_) std::free(block);
    if (chunks_.empty()) return;
    Region& r = region();
    std::lock_guard lock(r.mutex);
    for (char* chunk : chunks_) {
        if (r.idle.size() >= Region::kWarmIdleChunks) ::madvise(chunk, kChunk, MADV_DONTNEED);
        try {
            r.idle.push_back(chunk);
        } catch (...) {
        }
    }
}

namespace {

void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        Arena::installHooks();
        xmlInitParser();
    });
}

std::string trimmed(const char* message) {
    std::string s = message ? message : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

fnd::ErrorPtr makeError(int code, std::string description, fnd::Dictionary extra = {}) {
    fnd::Dictionary info = std::move(extra);
    info.set(fnd::kLocalizedDescriptionKey, std::move(description));
    return std::make_shared<const fnd::Error>(kErrorDomain, code, std::move(info));
}

// Network input: no network, no entity substitution (XML_PARSE_NOENT is left out), no DTD loading or
// default attributes, libxml2's own depth and amplification limits (XML_PARSE_HUGE is left out).
// Parsed documents are never changed, so short texts are kept inside their nodes (XML_PARSE_COMPACT):
// a catalogue page has thousands of them, each one allocation fewer to make and to free.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

struct ParserContextFree {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct XPathObjectFree {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
struct BufferFree {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};

// Text and CDATA below `top`, in document order; entity references are not followed, so the result is
// never larger than the document.
void appendText(const xmlNode* top, std::string& out) {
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

// MARK: Plain paths

// A path of plain steps, walked over the tree. It answers exactly what the XPath engine would: child
// elements whose local name and namespace URI match (an unprefixed name matches elements in no
// namespace), in document order; a prefix the root element does not declare is an error.
struct PlainStep {
    enum Kind { Self, SelfNamed, Child, Attribute, Text };
    Kind kind = Child;
    std::string prefix;
    std::string name;
};
using PlainPath = std::vector<PlainStep>;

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
    std::string_view prefix = text.substr(0, colon), name = text.substr(colon + 1);
    // The "xml" prefix is bound by the engine itself: left to it.
    if (!valid(prefix) || !valid(name) || prefix == "xml") return false;
    step.prefix = std::string(prefix);
    step.name = std::string(name);
    return true;
}

std::optional<PlainPath> compilePlain(std::string_view expression) {
    PlainPath path;
    std::size_t start = 0;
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

}  // namespace

void setPlainPathsEnabled(bool enabled) {
    plainPathsOn = enabled;
}

bool plainPathsEnabled() {
    return plainPathsOn;
}

// MARK: - XPath contexts

// Contexts not in use. A context is set up once (the namespace registration is what costs) and then
// reused by every evaluation on the document; more than one exists only while several threads
// evaluate at the same time.
struct Document::XPathContexts {
    std::mutex mutex;
    std::vector<xmlXPathContext*> idle;

    ~XPathContexts() {
        for (xmlXPathContext* context : idle) xmlXPathFreeContext(context);
    }
};

namespace detail {

// A step table as one document names things: the namespace URI of each step's prefix, each name as the
// document's dictionary holds it, and the usable steps by kind. A page maps every item and every
// nested element with the same few tables, so this is worked out once per document and table.
struct ResolvedSteps {
    xmlDict* dict = nullptr;            // the document's names, when it has a dictionary
    std::vector<const xmlChar*> names;  // the interned name; nullptr when the document has none such
    std::vector<const char*> uris;      // the prefix's URI; nullptr for a step without a prefix
    // Indices of the usable steps (a prefix the root element does not declare finds nothing).
    std::vector<std::size_t> children, attributes, texts, selves;
    // The child steps by interned name, ordered by address: an element of the dictionary is looked up
    // instead of compared with every step (an item has some thirty children and as many steps).
    std::vector<std::pair<const xmlChar*, std::size_t>> childrenByName;
    // No two attribute steps name the same attribute: each attribute matches one step at most.
    bool attributesUnique = false;
};

}  // namespace detail

struct Document::StepCache {
    // Tables with the first ids (the models' own, compiled early) are found without the lock: a page
    // asks for them some fifty times an item.
    static constexpr std::size_t kByID = 256;
    std::array<std::atomic<const detail::ResolvedSteps*>, kByID> byID{};
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, std::unique_ptr<const detail::ResolvedSteps>>> tables;
};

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

// MARK: - Document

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

// MARK: - Node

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
        default:
            return {};
    }
}

std::string Node::prefix() const {
    if (type() != NodeType::Element && type() != NodeType::Attribute) return {};
    return node_->ns && node_->ns->prefix ? text(node_->ns->prefix) : "";
}

std::string Node::qualifiedName() const {
    std::string p = prefix();
    return p.empty() ? name() : p + ":" + name();
}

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
    for (xmlAttr* a = node_->properties; a; a = a->next)
        out.push_back(Node(document_, reinterpret_cast<xmlNode*>(a)));
    return out;
}

Node Node::parent() const {
    if (!node_ || type() == NodeType::Document || !node_->parent) return {};
    return Node(document_, node_->parent);
}

Node Node::root() const {
    return document_ ? document_->rootElement() : Node();
}

XPathResult Node::evaluate(std::string_view expression) const {
    if (!node_) return makeError(ErrorCode::InvalidNode, "XPath evaluation on an empty node.");
    if (plainPathsOn.load(std::memory_order_relaxed)) {
        thread_local PlainPaths plainPaths;
        if (const std::optional<PlainPath>& plain = plainPaths.find(expression)) {
            // Prefixes resolve against the root element's declarations, as the engine's context has them.
            // Scratch of this thread: the walk calls out to nothing, so it never re-enters.
            thread_local std::vector<const char*> uris;
            thread_local std::vector<xmlNode*> current, next;
            uris.clear();
            for (const PlainStep& step : *plain) {
                const char* uri = nullptr;
                if (!step.prefix.empty()) {
                    for (const auto& [prefix, href] : document_->namespaces_) {
                        if (prefix == step.prefix) uri = href.c_str();
                    }
                    if (!uri) {
                        const std::string expr(expression);
                        return makeError(ErrorCode::UndefinedNamespacePrefix,
                                         "Undefined namespace prefix: " + expr,
                                         fnd::Dictionary{{"expression", expr}});
                    }
                }
                uris.push_back(uri);
            }
            current.assign(1, node_);
            for (std::size_t i = 0; i < plain->size() && !current.empty(); ++i) {
                const PlainStep& step = (*plain)[i];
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
                            if (context->type != XML_ELEMENT_NODE && context->type != XML_DOCUMENT_NODE)
                                break;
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
                            if (context->type != XML_ELEMENT_NODE && context->type != XML_DOCUMENT_NODE)
                                break;
                            for (xmlNode* child = context->children; child; child = child->next) {
                                if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
                                    next.push_back(child);
                            }
                            break;
                    }
                }
                current.swap(next);
            }
            NodeSet nodes;
            nodes.reserve(current.size());
            for (xmlNode* n : current) nodes.push_back(Node(document_, n));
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

// MARK: - Step tables

std::optional<StepTable> StepTable::compile(const std::vector<std::string>& paths) {
    static std::atomic<std::uint64_t> lastID{0};
    StepTable table;
    table.steps_.reserve(paths.size());
    for (const std::string& path : paths) {
        std::optional<PlainPath> plain = compilePlain(path);
        if (!plain || plain->size() != 1) return std::nullopt;
        PlainStep& only = plain->front();
        Step step;
        switch (only.kind) {
            case PlainStep::Child:
                step.kind = Kind::Child;
                break;
            case PlainStep::Attribute:
                step.kind = Kind::Attribute;
                break;
            case PlainStep::Text:
                step.kind = Kind::Text;
                break;
            case PlainStep::SelfNamed:
                step.kind = Kind::Self;
                break;
            case PlainStep::Self:
                return std::nullopt;
        }
        step.prefix = std::move(only.prefix);
        step.name = std::move(only.name);
        table.steps_.push_back(std::move(step));
    }
    table.id_ = ++lastID;
    return table;
}

const detail::ResolvedSteps& Document::resolved(const StepTable& steps) const {
    const bool byID = steps.id_ < StepCache::kByID;
    if (byID) {
        if (const detail::ResolvedSteps* known = stepCache_->byID[steps.id_].load(std::memory_order_acquire))
            return *known;
    }
    std::lock_guard lock(stepCache_->mutex);
    for (const auto& [id, known] : stepCache_->tables) {
        if (id == steps.id_) return *known;
    }
    auto fresh = std::make_unique<detail::ResolvedSteps>();
    const std::size_t count = steps.steps_.size();
    fresh->dict = doc_->dict;
    fresh->names.assign(count, nullptr);
    fresh->uris.assign(count, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        const StepTable::Step& step = steps.steps_[i];
        if (!step.prefix.empty()) {
            for (const auto& [prefix, href] : namespaces_) {
                if (prefix == step.prefix) fresh->uris[i] = href.c_str();
            }
            if (!fresh->uris[i]) continue;
        }
        if (fresh->dict && !step.name.empty()) {
            fresh->names[i] = xmlDictExists(fresh->dict, reinterpret_cast<const xmlChar*>(step.name.data()),
                                            static_cast<int>(step.name.size()));
        }
        switch (step.kind) {
            case StepTable::Kind::Child:
                fresh->children.push_back(i);
                break;
            case StepTable::Kind::Attribute:
                fresh->attributes.push_back(i);
                break;
            case StepTable::Kind::Text:
                fresh->texts.push_back(i);
                break;
            case StepTable::Kind::Self:
                fresh->selves.push_back(i);
                break;
        }
    }
    for (std::size_t i : fresh->children) {
        if (fresh->names[i]) fresh->childrenByName.emplace_back(fresh->names[i], i);
    }
    // By namespace URI and name: two prefixes may stand for one namespace.
    std::vector<std::tuple<bool, std::string_view, std::string_view>> attributeNames;
    for (std::size_t i : fresh->attributes) {
        const char* uri = fresh->uris[i];
        attributeNames.emplace_back(uri != nullptr, uri ? uri : "", steps.steps_[i].name);
    }
    std::sort(attributeNames.begin(), attributeNames.end());
    fresh->attributesUnique =
        std::adjacent_find(attributeNames.begin(), attributeNames.end()) == attributeNames.end();
    std::sort(fresh->childrenByName.begin(), fresh->childrenByName.end(),
              [](const auto& a, const auto& b) { return std::less<const xmlChar*>()(a.first, b.first); });
    stepCache_->tables.emplace_back(steps.id_, std::move(fresh));
    const detail::ResolvedSteps* made = stepCache_->tables.back().second.get();
    if (byID) stepCache_->byID[steps.id_].store(made, std::memory_order_release);
    return *made;
}

namespace {

// A step without a prefix (no URI) matches names in no namespace.
bool namespaceMatches(const xmlNs* ns, const char* uri) {
    if (!uri) return ns == nullptr;
    return ns && ns->href && std::strcmp(text(ns->href), uri) == 0;
}

bool stepNameMatches(const xmlChar* name, const xmlNs* ns, const std::string& stepName, const char* uri) {
    // Most names differ in their first character: compared before calling out.
    if (!name || name[0] != static_cast<unsigned char>(stepName[0]) ||
        std::strcmp(text(name), stepName.c_str()) != 0)
        return false;
    return namespaceMatches(ns, uri);
}

// Names of one node against the resolved steps. In a document with a dictionary (only the parser gives
// one, and parsed documents are never changed) every element and attribute name is the dictionary's, and
// equals a step's name only if it is the same interned string; names of a document without one (a copy)
// are compared as text.
class NameMatcher {
  public:
    NameMatcher(const std::vector<StepTable::Step>& steps, const detail::ResolvedSteps& resolved)
        : steps_(steps), resolved_(resolved) {}

    bool operator()(const xmlChar* name, const xmlNs* ns, bool interned, std::size_t i) const {
        if (!interned) return stepNameMatches(name, ns, steps_[i].name, resolved_.uris[i]);
        return name == resolved_.names[i] && namespaceMatches(ns, i);
    }
    bool namespaceMatches(const xmlNs* ns, std::size_t i) const {
        return xml::namespaceMatches(ns, resolved_.uris[i]);
    }
    bool interned(const xmlChar* name) const { return resolved_.dict && name; }

  private:
    const std::vector<StepTable::Step>& steps_;
    const detail::ResolvedSteps& resolved_;
};

// Walks the children and attributes once; found(index, node) for every match, in document order for
// each step.
template <class Found>
void walkSteps(xmlNode* node, const std::vector<StepTable::Step>& steps,
               const detail::ResolvedSteps& resolved, Found&& found) {
    const NameMatcher matches(steps, resolved);
    if (node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE) {
        for (xmlNode* child = node->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE) {
                if (resolved.children.empty()) continue;
                if (matches.interned(child->name)) {
                    const auto& byName = resolved.childrenByName;
                    auto step = std::lower_bound(byName.begin(), byName.end(), child->name,
                                                 [](const auto& entry, const xmlChar* name) {
                                                     return std::less<const xmlChar*>()(entry.first, name);
                                                 });
                    for (; step != byName.end() && step->first == child->name; ++step) {
                        if (matches.namespaceMatches(child->ns, step->second)) found(step->second, child);
                    }
                    continue;
                }
                for (std::size_t i : resolved.children) {
                    if (matches(child->name, child->ns, false, i)) found(i, child);
                }
            } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
                for (std::size_t i : resolved.texts) found(i, child);
            }
        }
    }
    if (node->type == XML_ELEMENT_NODE) {
        if (!resolved.attributes.empty()) {
            const std::vector<std::size_t>& steps = resolved.attributes;
            // An element's attributes mostly come in the order of the table's steps: the search for
            // the next one starts after the last one found, and ends at the step that matches.
            std::size_t next = 0;
            for (xmlAttr* a = node->properties; a; a = a->next) {
                const bool interned = matches.interned(a->name);
                if (!resolved.attributesUnique) {
                    for (std::size_t i : steps) {
                        if (matches(a->name, a->ns, interned, i)) found(i, reinterpret_cast<xmlNode*>(a));
                    }
                    continue;
                }
                for (std::size_t tried = 0, at = next; tried < steps.size(); ++tried) {
                    if (matches(a->name, a->ns, interned, steps[at])) {
                        found(steps[at], reinterpret_cast<xmlNode*>(a));
                        next = at + 1 == steps.size() ? 0 : at + 1;
                        break;
                    }
                    at = at + 1 == steps.size() ? 0 : at + 1;
                }
            }
        }
        if (!resolved.selves.empty()) {
            const bool interned = matches.interned(node->name);
            for (std::size_t i : resolved.selves) {
                if (matches(node->name, node->ns, interned, i)) found(i, node);
            }
        }
    }
}

// The first node each step finds, kept on the stack for the usual table sizes.
class Firsts {
  public:
    explicit Firsts(std::size_t count) : count_(count) {
        if (count > kInline) spill_.assign(count, nullptr);
    }
    xmlNode*& operator[](std::size_t i) { return count_ > kInline ? spill_[i] : inline_[i]; }
    std::size_t size() const { return count_; }

  private:
    static constexpr std::size_t kInline = 48;
    std::size_t count_;
    xmlNode* inline_[kInline] = {};
    std::vector<xmlNode*> spill_;
};

}  // namespace

bool Node::matches(const StepTable& steps, std::size_t index) const {
    if (!node_ || index >= steps.steps_.size() || node_->type != XML_ELEMENT_NODE) return false;
    if (steps.steps_[index].kind != StepTable::Kind::Self) return false;
    const detail::ResolvedSteps& resolved = document_->resolved(steps);
    if (!steps.steps_[index].prefix.empty() && !resolved.uris[index]) return false;
    const NameMatcher matcher(steps.steps_, resolved);
    return matcher(node_->name, node_->ns, matcher.interned(node_->name), index);
}

std::vector<NodeSet> Node::evaluate(const StepTable& steps) const {
    std::vector<NodeSet> sets;
    evaluate(steps, sets);
    return sets;
}

void Node::evaluate(const StepTable& steps, std::vector<NodeSet>& sets) const {
    sets.resize(steps.steps_.size());
    for (NodeSet& set : sets) set.clear();
    if (!node_) return;
    // Found first and counted, so that each set is allocated once at its size: an item's sets hold
    // one to three nodes, and growing them one by one cost more than the walk.
    constexpr std::size_t kInline = 64;
    std::pair<std::size_t, xmlNode*> inlineFound[kInline];
    std::vector<std::pair<std::size_t, xmlNode*>> spill;
    std::size_t count = 0;
    walkSteps(node_, steps.steps_, document_->resolved(steps), [&](std::size_t i, xmlNode* found) {
        if (count < kInline) {
            inlineFound[count] = {i, found};
        } else {
            if (spill.empty()) spill.assign(inlineFound, inlineFound + kInline);
            spill.emplace_back(i, found);
        }
        ++count;
    });
    const std::pair<std::size_t, xmlNode*>* all = count > kInline ? spill.data() : inlineFound;
    std::size_t inlineSizes[kInline];
    std::vector<std::size_t> spillSizes;
    std::size_t* sizes = inlineSizes;
    if (sets.size() > kInline) {
        spillSizes.resize(sets.size());
        sizes = spillSizes.data();
    }
    std::fill_n(sizes, sets.size(), std::size_t{0});
    for (std::size_t k = 0; k < count; ++k) ++sizes[all[k].first];
    for (std::size_t i = 0; i < sets.size(); ++i) {
        if (sizes[i]) sets[i].reserve(sizes[i]);
    }
    for (std::size_t k = 0; k < count; ++k) sets[all[k].first].push_back(Node(document_, all[k].second));
}

void Node::visitFirstStringValues(const StepTable& steps,
                                  const std::function<void(std::size_t, std::string_view)>& visit) const {
    if (!node_) return;
    // The visitor may map nested nodes, so each call keeps its own firsts.
    Firsts firsts(steps.steps_.size());
    walkSteps(node_, steps.steps_, document_->resolved(steps), [&](std::size_t i, xmlNode* found) {
        if (!firsts[i]) firsts[i] = found;
    });
    std::string scratch;
    for (std::size_t i = 0; i < firsts.size(); ++i) {
        xmlNode* first = firsts[i];
        if (!first) continue;
        if (first->type == XML_TEXT_NODE || first->type == XML_CDATA_SECTION_NODE) {
            visit(i, first->content ? std::string_view(text(first->content)) : std::string_view());
            continue;
        }
        // An element or attribute whose value is one text node is read in place.
        const xmlNode* only = first->children;
        if (!only) {
            visit(i, {});
        } else if (!only->next && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE)) {
            visit(i, only->content ? std::string_view(text(only->content)) : std::string_view());
        } else {
            scratch.clear();
            appendText(first, scratch);
            visit(i, scratch);
        }
    }
}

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
    xmlNode* copy = xmlDocCopyNode(source, doc, 1);
    if (!copy) return {};
    xmlDocSetRootElement(doc, copy);
    // Paths evaluated on the copy see the same prefixes as on the original.
    for (const auto& [prefix, uri] : document_->namespaces_) {
        const auto* p = reinterpret_cast<const xmlChar*>(prefix.c_str());
        if (!xmlSearchNs(doc, copy, p)) xmlNewNs(copy, reinterpret_cast<const xmlChar*>(uri.c_str()), p);
    }
    copied->namespaces_.clear();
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
    if (!node_ || !next.node_ || end <= begin || end - begin > kMost) return;
    for (std::uintptr_t line = begin & ~(kLine - 1); line < end; line += kLine)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

std::string Node::xmlString() const {
    if (!node_) return {};
    std::unique_ptr<xmlBuffer, BufferFree> buffer(xmlBufferCreate());
    if (!buffer) return {};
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
