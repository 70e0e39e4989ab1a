#pragma once
// A predicate and sort descriptors bound to one entity: key paths resolved, constants read as the
// attribute's type. It writes the SQL of a fetch (with bound parameters) and evaluates and orders
// objects in memory with the same semantics (SQLite's ordering of storage classes: nil, numbers, text,
// bytes; text bytewise).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Result.h"
#include "store/Model.h"
#include "store/Predicate.h"

namespace store {
class Object;
}

namespace store::detail {

class Statement;
struct EntitySQL;

// A value as SQLite stores it.
struct SqlValue {
    enum Kind { Null, Int, Real, Text, Blob };
    Kind kind = Null;
    std::int64_t i = 0;
    double d = 0;
    std::string s;  // Text and Blob
};

// A non-owning view of a stored or in-memory value.
struct ValueView {
    SqlValue::Kind kind = SqlValue::Null;
    std::int64_t i = 0;
    double d = 0;
    std::string_view s;
};

ValueView viewOf(const fnd::Value& canonical, AttributeType type);
ValueView viewOf(const SqlValue& value);
// SQLite's order: nil < numbers (by value) < text (bytewise) < bytes (bytewise).
int compareViews(const ValueView& a, const ValueView& b);

void bindSql(Statement& statement, int index, const SqlValue& value);
// The stored form of an attribute's value; nothing when a transformable cannot be encoded.
std::optional<SqlValue> toSql(const fnd::Value& canonical, const AttributeDescription& attribute);
// Binds nil or a value that needs no encoding (any but a transformable's) and says so; text and data
// in place, as below.
bool bindInPlace(Statement& statement, int index, const fnd::Value& canonical,
                 const AttributeDescription& attribute);
// Fails (binding NULL) when a transformable cannot be encoded. Text and data are bound in place: the
// value must stay as it is until the statement is reset.
fnd::Result<void> bindAttribute(Statement& statement, int index, const fnd::Value& canonical,
                                const AttributeDescription& attribute);
fnd::Value readAttribute(const Statement& statement, int column, const AttributeDescription& attribute);

// Finds the object of a row in the context that evaluates (loading it when needed).
using Resolver = std::function<std::shared_ptr<Object>(const EntityDescription& entity, std::int64_t pk)>;

struct KeyRef {
    int hop = -1;           // to-one relationship of the fetched entity, or -1
    int attribute = -1;     // attribute of the target entity, or -1 for a to-one relationship
    int relationship = -1;  // to-one relationship of the target entity when attribute is -1
    const EntityDescription* target = nullptr;
    AttributeType type = AttributeType::String;
};

struct BoundNode {
    Predicate::Node::Kind kind = Predicate::Node::Kind::True;
    Comparison comparison = Comparison::Equal;
    unsigned options = 0;
    KeyRef key;
    std::vector<SqlValue> values;  // one constant, or the list of In (nil entries removed)
    bool listHasNull = false;
    bool stringMatch = false;  // contains, beginsWith, endsWith, equals with options
    std::string foldedNeedle;
    std::vector<BoundNode> children;
};

struct BoundSort {
    KeyRef key;
    bool ascending = true;
    bool caseInsensitive = false;
};

class BoundQuery {
  public:
    static fnd::Result<BoundQuery> bind(const EntityDescription& entity, const Predicate& predicate,
                                        const std::vector<SortDescriptor>& sorts);

    const EntityDescription& entity() const { return *entity_; }
    // Relationships of the fetched entity that key paths go through.
    const std::vector<int>& hops() const { return hops_; }

    // SELECT <columns of the entity> ... WHERE ... ORDER BY ..., t0.Z_PK [LIMIT ? OFFSET ?]
    // With keysOnly, only t0.Z_PK is selected.
    std::string selectSQL(const std::vector<EntitySQL>& schema, bool limited, bool keysOnly,
                          std::vector<SqlValue>* parameters) const;
    std::string countSQL(const std::vector<EntitySQL>& schema, std::vector<SqlValue>* parameters) const;

    // Whether the change of a property (an attribute index, or the attribute count plus a relationship
    // index) of an object reached through a relationship of the fetched entity, from `before` to its
    // value now, can change which objects match or their order.
    bool relatedChangeMatters(const Object& related, std::size_t property, const fnd::Value& before) const;

    bool matches(const Object& object, const Resolver& resolve) const;
    // Strict weak order of the sort descriptors, then the primary key.
    bool less(const Object& a, const Object& b, const Resolver& resolve) const;

  private:
    const EntityDescription* entity_ = nullptr;
    BoundNode root_;
    std::vector<BoundSort> sorts_;
    std::vector<int> hops_;

    std::string fromClause(const std::vector<EntitySQL>& schema) const;
    std::string whereClause(const std::vector<EntitySQL>& schema, const BoundNode& node,
                            std::vector<SqlValue>* parameters) const;
    std::string column(const std::vector<EntitySQL>& schema, const KeyRef& key) const;
    bool evaluate(const BoundNode& node, const Object& object, const Resolver& resolve) const;
};

}  // namespace store::detail
