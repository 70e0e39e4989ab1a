#pragma once
// Internal: what a document keeps for the evaluations on it, made once and reused: idle XPath contexts
// and the step tables resolved against its names.

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "xml/Document.h"

namespace xml {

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

}  // namespace xml
