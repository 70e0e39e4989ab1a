/*
 * Builds immutable expression trees for fetch conditions and prints them as text. Key's
 * comparisons make single Compare leaves through Predicate::comparison(), and the operators &&, ||
 * and ! join existing trees under And, Or and Not nodes. Joining copies shared pointers to const
 * nodes, not whole subtrees, so one predicate can be part of several others without being changed.
 * Nothing here evaluates a tree or checks a key path.
 */
#include "store/Predicate.h"

#include "foundation/Date.h"

namespace store {
namespace {

using Node = Predicate::Node;

std::shared_ptr<const Node> constant(Node::Kind kind) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    return node;
}

// Recurses into arrays, so the list of an In comparison prints as {"a", "b"} and an empty one as
// {}. Absent and null are both written nil, and are tested first so that the type tests below see
// real values.
std::string quoted(const fnd::Value& value) {
    if (value.isAbsent() || value.isNull()) return "nil";
    if (value.isString()) return "\"" + value.stringValue() + "\"";
    if (value.isDate()) return "date(" + fnd::formatISO8601(*value.asDate()) + ")";
    if (value.isArray()) {
        std::string out = "{";
        bool first = true;
        for (const auto& item : value.arrayItems()) {
            if (!first) out += ", ";
            first = false;
            out += quoted(item);
        }
        return out + "}";
    }
    return value.description();
}

// Without a default label a compiler can warn when an enumerator is added to Comparison but not
// named here.
const char* operatorName(Comparison c) {
    switch (c) {
        case Comparison::Equal:
            return "==";
        case Comparison::NotEqual:
            return "!=";
        case Comparison::Less:
            return "<";
        case Comparison::LessOrEqual:
            return "<=";
        case Comparison::Greater:
            return ">";
        case Comparison::GreaterOrEqual:
            return ">=";
        case Comparison::In:
            return "IN";
        case Comparison::Contains:
            return "CONTAINS";
        case Comparison::BeginsWith:
            return "BEGINSWITH";
        case Comparison::EndsWith:
            return "ENDSWITH";
    }
    return "?";
}

std::string describe(const Node& node) {
    switch (node.kind) {
        case Node::Kind::True:
            return "TRUEPREDICATE";
        case Node::Kind::False:
            return "FALSEPREDICATE";
        case Node::Kind::Not:
            return "NOT (" + describe(*node.children.front()) + ")";
        case Node::Kind::And:
        case Node::Kind::Or: {
            std::string out;
            for (std::size_t i = 0; i < node.children.size(); ++i) {
                if (i) out += node.kind == Node::Kind::And ? " AND " : " OR ";
                const Node& child = *node.children[i];
                // Only And and Or children need parentheses, as Not writes its own and the other
                // kinds are single terms. a && (b || c) prints as a AND (b OR c); without them it
                // would read as (a AND b) OR c.
                bool group = child.kind == Node::Kind::And || child.kind == Node::Kind::Or;
                out += group ? "(" + describe(child) + ")" : describe(child);
            }
            return out;
        }
        case Node::Kind::Compare: {
            std::string op = operatorName(node.comparison);
            // Options become a suffix of the operator: kCaseDiacriticInsensitive is 3, both bits
            // set, so Equal prints as ==[cd], while 1 gives ==[c] and 0 adds nothing.
            if (node.options) {
                op += "[";
                if (node.options & kCaseInsensitive) op += "c";
                if (node.options & kDiacriticInsensitive) op += "d";
                op += "]";
            }
            return node.keyPath + " " + op + " " + quoted(node.value);
        }
    }
    return {};
}

}  // namespace

// Both constructors set node_, so node(), isTrue() and description() dereference it unchecked. A
// Predicate that was moved from holds null and must be assigned again before use.
Predicate::Predicate() : node_(constant(Node::Kind::True)) {}
Predicate Predicate::truePredicate() {
    return Predicate();
}
Predicate Predicate::falsePredicate() {
    return Predicate(constant(Node::Kind::False));
}

Predicate Predicate::comparison(std::string keyPath, Comparison comparison, fnd::Value value,
                                unsigned options) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Compare;
    node->keyPath = std::move(keyPath);
    node->comparison = comparison;
    node->value = std::move(value);
    node->options = options;
    return Predicate(std::move(node));
}

namespace {

std::shared_ptr<const Node> compound(Node::Kind kind, const std::vector<std::shared_ptr<const Node>>& nodes) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    for (const auto& child : nodes) {
        // Flatten nested groups of the same kind, so that long chains of && stay shallow.
        if (child->kind == kind) {
            // Splicing one level is enough: a child of this kind was itself built here, so it
            // holds no nested group of the same kind. (a && b) && c becomes one And of a, b and c,
            // while in (a || b) && c the Or stays a single child.
            node->children.insert(node->children.end(), child->children.begin(), child->children.end());
        } else {
            node->children.push_back(child);
        }
    }
    return node;
}

}  // namespace

Predicate Predicate::conjunction(const std::vector<Predicate>& predicates) {
    if (predicates.empty()) return truePredicate();
    // A single predicate is returned without a wrapping And. Constants in longer lists are kept,
    // not folded: truePredicate() && p is an And of two children, and isTrue() is false for it.
    if (predicates.size() == 1) return predicates.front();
    std::vector<std::shared_ptr<const Node>> nodes;
    for (const auto& p : predicates) nodes.push_back(p.node_);
    return Predicate(compound(Node::Kind::And, nodes));
}

Predicate Predicate::disjunction(const std::vector<Predicate>& predicates) {
    if (predicates.empty()) return falsePredicate();
    if (predicates.size() == 1) return predicates.front();
    std::vector<std::shared_ptr<const Node>> nodes;
    for (const auto& p : predicates) nodes.push_back(p.node_);
    return Predicate(compound(Node::Kind::Or, nodes));
}

Predicate Predicate::negation(const Predicate& predicate) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Not;
    node->children.push_back(predicate.node_);
    return Predicate(std::move(node));
}

std::string Predicate::description() const {
    return describe(*node_);
}

// Being overloaded, && and || evaluate both operands, with no short circuit. The usual precedence
// still holds, so a || b && c groups as a || (b && c).
Predicate operator&&(const Predicate& a, const Predicate& b) {
    return Predicate::conjunction({a, b});
}
Predicate operator||(const Predicate& a, const Predicate& b) {
    return Predicate::disjunction({a, b});
}
Predicate operator!(const Predicate& a) {
    return Predicate::negation(a);
}

Predicate Key::operator==(const fnd::Value& value) const {
    return Predicate::comparison(keyPath_, Comparison::Equal, value);
}
Predicate Key::operator!=(const fnd::Value& value) const {
    return Predicate::comparison(keyPath_, Comparison::NotEqual, value);
}
Predicate Key::operator<(const fnd::Value& value) const {
    return Predicate::comparison(keyPath_, Comparison::Less, value);
}
Predicate Key::operator<=(const fnd::Value& value) const {
    return Predicate::comparison(keyPath_, Comparison::LessOrEqual, value);
}
Predicate Key::operator>(const fnd::Value& value) const {
    return Predicate::comparison(keyPath_, Comparison::Greater, value);
}
Predicate Key::operator>=(const fnd::Value& value) const {
    return Predicate::comparison(keyPath_, Comparison::GreaterOrEqual, value);
}
Predicate Key::isNil() const {
    return Predicate::comparison(keyPath_, Comparison::Equal, fnd::Value());
}
Predicate Key::in(fnd::Array values) const {
    return Predicate::comparison(keyPath_, Comparison::In, fnd::Value(std::move(values)));
}
Predicate Key::equals(std::string text, unsigned options) const {
    return Predicate::comparison(keyPath_, Comparison::Equal, fnd::Value(std::move(text)), options);
}
Predicate Key::contains(std::string text, unsigned options) const {
    return Predicate::comparison(keyPath_, Comparison::Contains, fnd::Value(std::move(text)), options);
}
Predicate Key::beginsWith(std::string text, unsigned options) const {
    return Predicate::comparison(keyPath_, Comparison::BeginsWith, fnd::Value(std::move(text)), options);
}
Predicate Key::endsWith(std::string text, unsigned options) const {
    return Predicate::comparison(keyPath_, Comparison::EndsWith, fnd::Value(std::move(text)), options);
}

}  // namespace store
