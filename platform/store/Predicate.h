#pragma once
// Predicates of fetches: an expression tree built in C++. Every predicate compiles to SQL with bound
// parameters (for stored rows) and evaluates in memory (for unsaved objects and change detection);
// both give the same answer.
//
//   using store::Key;
//   auto p = Key("channel.guid") == guid && Key("channel.ttlExpiration") > fnd::Date::now() &&
//            !Key("guid").in({"a", "b"});
//   auto kids = Key("keywords").contains("kids", store::kCaseDiacriticInsensitive);  // [cd]
//
// Key paths name an attribute, a to-one relationship (compared with an object or nil), or one hop
// through a to-one relationship ("channel.guid"); a leading "SELF." is ignored. A relationship that
// is nil makes the hop's value nil.
//
// Semantics, the same in SQL and in memory:
// - `== nil` matches nil (an absent or null constant is nil); `!= nil` matches any value.
// - `== v` is false for nil; `!= v` is true for nil (it is the negation of `== v`).
// - `< <= > >=` are false when either side is nil. Numbers compare by value, strings bytewise (UTF-8),
//   dates by time.
// - `in` matches a value equal to one of the list (nil when the list holds nil); an empty list matches
//   nothing.
// - contains, beginsWith, endsWith and equals(text, options) apply to string attributes only; nil never
//   matches and an empty needle matches nothing (equals excepted). kCaseInsensitive folds case (full
//   Unicode folding), kDiacriticInsensitive drops accents ("é" matches "e").
// - Constants are read as the attribute's type when the predicate is used (a number compared with a
//   string attribute is compared as its text). "Now" is whatever date the caller put in: it is taken
//   when the predicate is built.

#include <memory>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace store {

enum StringOptions : unsigned {
    kStringOptionsNone = 0,
    kCaseInsensitive = 1,           // [c]
    kDiacriticInsensitive = 2,      // [d]
    kCaseDiacriticInsensitive = 3,  // [cd]
};

enum class Comparison {
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    In,
    Contains,
    BeginsWith,
    EndsWith
};

class Predicate {
  public:
    struct Node {
        enum class Kind { True, False, And, Or, Not, Compare };
        Kind kind = Kind::True;
        std::vector<std::shared_ptr<const Node>> children;  // And, Or (any count), Not (one)
        std::string keyPath;                                // Compare
        Comparison comparison = Comparison::Equal;
        fnd::Value value;  // Compare (an array for In)
        unsigned options = kStringOptionsNone;
    };

    Predicate();  // matches every object
    static Predicate truePredicate();
    static Predicate falsePredicate();
    static Predicate comparison(std::string keyPath, Comparison comparison, fnd::Value value,
                                unsigned options = kStringOptionsNone);
    static Predicate conjunction(const std::vector<Predicate>& predicates);  // empty: true
    static Predicate disjunction(const std::vector<Predicate>& predicates);  // empty: false
    static Predicate negation(const Predicate& predicate);

    bool isTrue() const { return node_->kind == Node::Kind::True; }
    const Node& node() const { return *node_; }
    // A readable form for logs and test names: channel.guid == "abc" AND NOT (guid IN {"a", "b"}).
    std::string description() const;

  private:
    explicit Predicate(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    std::shared_ptr<const Node> node_;
};

Predicate operator&&(const Predicate& a, const Predicate& b);
Predicate operator||(const Predicate& a, const Predicate& b);
Predicate operator!(const Predicate& a);

// Builds comparisons on one key path.
class Key {
  public:
    explicit Key(std::string keyPath) : keyPath_(std::move(keyPath)) {}
    const std::string& keyPath() const { return keyPath_; }

    Predicate operator==(const fnd::Value& value) const;
    Predicate operator!=(const fnd::Value& value) const;
    Predicate operator<(const fnd::Value& value) const;
    Predicate operator<=(const fnd::Value& value) const;
    Predicate operator>(const fnd::Value& value) const;
    Predicate operator>=(const fnd::Value& value) const;
    Predicate isNil() const;
    Predicate in(fnd::Array values) const;
    Predicate equals(std::string text, unsigned options) const;  // ==[c], ==[cd]
    Predicate contains(std::string text, unsigned options = kStringOptionsNone) const;
    Predicate beginsWith(std::string text, unsigned options = kStringOptionsNone) const;
    Predicate endsWith(std::string text, unsigned options = kStringOptionsNone) const;

  private:
    std::string keyPath_;
};

// Sorting of fetches: by key path (an attribute, or one hop), ascending or descending. Ties keep a
// stable order (the order rows were inserted). Nil sorts before every value when ascending.
// `caseInsensitive` sorts strings by their case- and diacritic-folded text.
struct SortDescriptor {
    std::string keyPath{};
    bool ascending = true;
    bool caseInsensitive = false;
};

}  // namespace store
