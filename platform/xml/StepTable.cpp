// Step tables: single steps compiled once, resolved once per document against its names, and answered
// together in one walk over an element's children and attributes.
#include "xml/Document.h"

#include <libxml/tree.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "xml/detail/DocumentCaches.h"
#include "xml/detail/LibXml.h"
#include "xml/detail/PlainPath.h"

namespace xml {

using detail::appendText;
using detail::compilePlain;
using detail::PlainPath;
using detail::PlainStep;
using detail::text;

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

}  // namespace xml
