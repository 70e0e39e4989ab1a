/*
 * Binds a predicate and its sort keys to an entity once, then answers it in two ways: as SQL for
 * SQLite and in memory against live objects. Binding resolves key paths, converts constants to SQL
 * values and collects the relationships to join; the SQL builders and the in-memory evaluation
 * both read that bound tree and must follow the same rules for nil, order and folding. A change to
 * one side therefore needs the same change on the other. The value conversions between objects,
 * parameters and result columns sit here too.
 */
#include "store/detail/Query.h"

#include <algorithm>
#include <cmath>

#include "foundation/Log.h"
#include "store/Object.h"
#include "store/StoreError.h"
#include "store/detail/Database.h"
#include "store/detail/ObjectAccess.h"
#include "store/detail/Schema.h"
#include "store/detail/TextFolding.h"

namespace store::detail {
namespace {

using Kind = Predicate::Node::Kind;

fnd::ErrorPtr fetchError(std::string text) {
    return makeError(StoreError::InvalidFetch, std::move(text));
}

SqlValue intValue(std::int64_t i) {
    SqlValue v;
    v.kind = SqlValue::Int;
    v.i = i;
    return v;
}

SqlValue realValue(double d) {
    SqlValue v;
    v.kind = SqlValue::Real;
    v.d = d;
    return v;
}

SqlValue textValue(std::string s, SqlValue::Kind kind = SqlValue::Text) {
    SqlValue v;
    v.kind = kind;
    v.s = std::move(s);
    return v;
}

// Whole numbers become integers and the rest stay real: 3.0 gives Int 3, 3.5 stays Real. The bound
// lies just under 2^53, up to which a double holds every whole number exactly, so the cast loses
// nothing; infinities and NaN fail the first test and stay real.
SqlValue numberValue(double d) {
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
        return intValue(static_cast<std::int64_t>(d));
    return realValue(d);
}

// A constant of a predicate read as the key's type; nothing when it cannot be compared with it.
std::optional<SqlValue> constantFor(const fnd::Value& value, const KeyRef& key, std::string* problem) {
    // A nil constant fits a key of any type; the callers turn it into a NULL test.
    if (value.isAbsent() || value.isNull()) return SqlValue{};
    if (key.attribute < 0) {
        // A to-one relationship: compared with an object of the destination or its key.
        if (auto object = value.object<Object>()) return intValue(object->objectID());
        if (auto i = value.asInteger()) return intValue(*i);
        *problem = "a relationship is compared with an object or nil";
        return std::nullopt;
    }
    switch (key.type) {
        case AttributeType::String:
            if (value.isString()) return textValue(value.stringValue());
            // A number compared with a string attribute is compared as its text.
            if (value.isNumber()) return textValue(value.stringValue());
            break;
        case AttributeType::Integer32:
        case AttributeType::Integer64:
        case AttributeType::Boolean:
        case AttributeType::Double:
            // Integers are tried before doubles, so that a large one is not rounded on its way
            // through a double.
            if (auto b = value.asBool()) return intValue(*b ? 1 : 0);
            if (auto i = value.asInteger()) return intValue(*i);
            if (auto d = value.asDouble()) return realValue(*d);
            if (value.isString()) return numberValue(value.doubleValue());
            if (auto date = value.asDate()) return realValue(date->timeIntervalSince1970());
            break;
        case AttributeType::Date:
            // Dates are compared as seconds since 1970, the same form bindInPlace writes, so a
            // plain number is read as such seconds.
            if (auto date = value.asDate()) return realValue(date->timeIntervalSince1970());
            if (auto i = value.asInteger()) return intValue(*i);
            if (auto d = value.asDouble()) return realValue(*d);
            break;
        case AttributeType::Binary:
            // The bytes travel in the value's string, which may hold zero bytes; the Blob kind
            // keeps SQLite from treating them as text.
            if (auto* bytes = value.asBytes())
                return textValue(std::string(bytes->begin(), bytes->end()), SqlValue::Blob);
            if (value.isString()) return textValue(value.stringValue(), SqlValue::Blob);
            break;
        case AttributeType::Transformable:
            *problem = "a transformable attribute is only compared with nil";
            return std::nullopt;
    }
    *problem = "the constant " + value.description() + " cannot be compared with this attribute";
    return std::nullopt;
}

// Splits a path into at most one relationship and a property. "SELF.author.name" loses its first
// five characters, "author" becomes the hop, and "name" is looked up on the hop's destination.
// Without a dot the hop stays negative, which later code reads as the object itself. On failure
// the reason goes to `problem` and the result is empty.
std::optional<KeyRef> resolveKey(const EntityDescription& entity, std::string_view path,
                                 std::vector<int>& hops, std::string* problem) {
    if (path.substr(0, 5) == "SELF.") path.remove_prefix(5);
    KeyRef key;
    const EntityDescription* target = &entity;
    auto dot = path.find('.');
    if (dot != std::string_view::npos) {
        std::string_view first = path.substr(0, dot);
        const RelationshipDescription* r = entity.relationship(first);
        if (!r || r->isToMany()) {
            *problem = "\"" + std::string(first) + "\" is not a to-one relationship of " + entity.name();
            return std::nullopt;
        }
        key.hop = r->index();
        // A relationship is listed once however many keys go through it, and its position decides
        // its table alias: with hops {4, 2}, relationship 4 is joined as t1 and relationship 2 as
        // t2. Reordering the list after binding would rename the tables.
        if (std::find(hops.begin(), hops.end(), key.hop) == hops.end()) hops.push_back(key.hop);
        target = &r->destination();
        path.remove_prefix(dot + 1);
        if (path.find('.') != std::string_view::npos) {
            *problem = "key paths go through one relationship at most";
            return std::nullopt;
        }
    }
    key.target = target;
    if (const AttributeDescription* a = target->attribute(path)) {
        key.attribute = a->index();
        key.type = a->type();
        return key;
    }
    // A to-many relationship has no single foreign key to compare. For a to-one, key.attribute
    // stays negative, and that is how the rest of the code tells a relationship key from an
    // attribute.
    if (const RelationshipDescription* r = target->relationship(path); r && !r->isToMany()) {
        key.relationship = r->index();
        key.type = AttributeType::Integer64;
        return key;
    }
    *problem =
        "\"" + std::string(path) + "\" is not an attribute or to-one relationship of " + target->name();
    return std::nullopt;
}

// Decides which comparisons go through the folding match. Equality does so just when an option
// asks for folding and the constant is a string; plain equality and tests against nil stay
// ordinary SQL comparisons, which can use a column's index.
bool isStringMatch(const Predicate::Node& node) {
    switch (node.comparison) {
        case Comparison::Contains:
        case Comparison::BeginsWith:
        case Comparison::EndsWith:
            return true;
        case Comparison::Equal:
        case Comparison::NotEqual:
            return node.options != 0 && node.value.isString();
        default:
            return false;
    }
}

// NotEqual maps to Equals as well: whereClause and outcome negate the answer themselves.
StringMatch stringMatchOf(Comparison c) {
    switch (c) {
        case Comparison::Contains:
            return StringMatch::Contains;
        case Comparison::BeginsWith:
            return StringMatch::BeginsWith;
        case Comparison::EndsWith:
            return StringMatch::EndsWith;
        default:
            return StringMatch::Equals;
    }
}

// Binds a node and its children in order, giving up at the first that fails. A bound comparison
// has one of three shapes: a string match with its needle, a list of non-nil values with a flag
// for nil, or exactly one value. The SQL builder takes the front value without looking, so a new
// comparison kind must keep to these shapes.
std::optional<BoundNode> bindNode(const EntityDescription& entity, const Predicate::Node& node,
                                  std::vector<int>& hops, std::string* problem) {
    BoundNode bound;
    bound.kind = node.kind;
    if (node.kind != Kind::Compare) {
        for (const auto& child : node.children) {
            auto b = bindNode(entity, *child, hops, problem);
            if (!b) return std::nullopt;
            bound.children.push_back(std::move(*b));
        }
        return bound;
    }
    auto key = resolveKey(entity, node.keyPath, hops, problem);
    if (!key) return std::nullopt;
    bound.key = *key;
    bound.comparison = node.comparison;
    bound.options = node.options & (kCaseInsensitive | kDiacriticInsensitive);
    if (isStringMatch(node)) {
        if (key->attribute < 0 || key->type != AttributeType::String) {
            *problem = "string comparisons apply to string attributes (" + node.keyPath + ")";
            return std::nullopt;
        }
        if (!node.value.isString()) {
            *problem = "string comparisons need a string (" + node.keyPath + ")";
            return std::nullopt;
        }
        bound.stringMatch = true;
        // The SQL function gets the needle as written, while the in-memory match uses the folded
        // copy. Folding it here does that work once per query instead of once per object.
        bound.values.push_back(textValue(node.value.stringValue()));
        bound.foldedNeedle = foldText(node.value.stringValue(), bound.options);
        return bound;
    }
    // The comparisons below are exact, so folding options have no effect on lists and orderings.
    bound.options = 0;
    if (node.comparison == Comparison::In) {
        // A single value counts as a list of one.
        fnd::Array items = node.value.isArray() ? node.value.arrayItems() : fnd::Array{node.value};
        for (const auto& item : items) {
            auto c = constantFor(item, *key, problem);
            if (!c) return std::nullopt;
            // Nil is kept out of the list because SQL's IN never matches NULL, and a NULL among
            // the items turns a miss into NULL instead of false. The flag becomes an IS NULL test
            // of its own.
            if (c->kind == SqlValue::Null) {
                bound.listHasNull = true;
            } else {
                bound.values.push_back(std::move(*c));
            }
        }
        return bound;
    }
    // The order of row keys says nothing about the related objects. Lists have already returned
    // above.
    bool ordering = node.comparison != Comparison::Equal && node.comparison != Comparison::NotEqual;
    if (ordering && key->attribute < 0) {
        *problem = "relationships are compared with == and != only";
        return std::nullopt;
    }
    if (key->type == AttributeType::Transformable && !(node.value.isAbsent() || node.value.isNull())) {
        *problem = "a transformable attribute is only compared with nil";
        return std::nullopt;
    }
    auto c = constantFor(node.value, *key, problem);
    if (!c) return std::nullopt;
    bound.values.push_back(std::move(*c));
    return bound;
}

// Lives at namespace scope so that outcome can refer to it when a node has no value.
const SqlValue kNull{};

}  // namespace

// Gives a value the kind its attribute is stored as, without copying: text and bytes still belong
// to `v`, which must outlive the view. The attribute's type decides, so a whole number in a Double
// attribute is viewed as Real. A transformable yields a Blob with no content, enough to tell nil
// from not nil.
ValueView viewOf(const fnd::Value& v, AttributeType type) {
    ValueView view;
    if (v.isAbsent() || v.isNull()) return view;
    switch (type) {
        case AttributeType::String:
            if (auto* s = v.asString()) {
                view.kind = SqlValue::Text;
                view.s = *s;
            }
            return view;
        case AttributeType::Integer32:
        case AttributeType::Integer64:
            view.kind = SqlValue::Int;
            view.i = v.integerValue();
            return view;
        case AttributeType::Boolean:
            view.kind = SqlValue::Int;
            view.i = v.boolValue() ? 1 : 0;
            return view;
        case AttributeType::Double:
            view.kind = SqlValue::Real;
            view.d = v.doubleValue();
            return view;
        case AttributeType::Date:
            view.kind = SqlValue::Real;
            view.d = v.asDate() ? v.asDate()->timeIntervalSince1970() : 0;
            return view;
        case AttributeType::Binary:
            view.kind = SqlValue::Blob;
            if (auto* b = v.asBytes())
                view.s = std::string_view(reinterpret_cast<const char*>(b->data()), b->size());
            return view;
        case AttributeType::Transformable:
            view.kind = SqlValue::Blob;
            return view;
    }
    return view;
}

// Borrows the string too, so the SqlValue must outlive the view.
ValueView viewOf(const SqlValue& value) {
    ValueView view;
    view.kind = value.kind;
    view.i = value.i;
    view.d = value.d;
    view.s = value.s;
    return view;
}

// Orders values as SQLite orders its storage classes: NULL, then numbers, then text, then blobs.
// Int 2 equals Real 2.0, any number comes before any text, and two NULLs are equal. Callers that
// want nil to fail a comparison must test for it first.
int compareViews(const ValueView& a, const ValueView& b) {
    auto rank = [](SqlValue::Kind k) {
        switch (k) {
            case SqlValue::Null:
                return 0;
            case SqlValue::Int:
            case SqlValue::Real:
                return 1;
            case SqlValue::Text:
                return 2;
            case SqlValue::Blob:
                return 3;
        }
        return 0;
    };
    int ra = rank(a.kind), rb = rank(b.kind);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
        case 0:
            return 0;
        case 1: {
            // Two integers are compared as they are, since large neighbours could become equal as
            // floating point. Mixed pairs use long double, which on platforms with a 64-bit
            // mantissa holds every int64 exactly.
            if (a.kind == SqlValue::Int && b.kind == SqlValue::Int)
                return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
            long double x = a.kind == SqlValue::Int ? static_cast<long double>(a.i) : a.d;
            long double y = b.kind == SqlValue::Int ? static_cast<long double>(b.i) : b.d;
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        default: {
            // The bytes compare as unsigned, and a prefix comes first, as in SQLite's default
            // binary collation: "ab" is before "abc", and a UTF-8 "é" is after "z".
            int c = a.s.compare(b.s);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
    }
}

// Uses the copying binds, so `value` may be gone before the statement is stepped.
void bindSql(Statement& statement, int index, const SqlValue& value) {
    switch (value.kind) {
        case SqlValue::Null:
            statement.bindNull(index);
            break;
        case SqlValue::Int:
            statement.bindInt(index, value.i);
            break;
        case SqlValue::Real:
            statement.bindDouble(index, value.d);
            break;
        case SqlValue::Text:
            statement.bindText(index, value.s);
            break;
        case SqlValue::Blob:
            statement.bindBlob(index, value.s.data(), value.s.size());
            break;
    }
}

// Binds text and bytes without a copy, so `v` must stay alive and unchanged until the statement is
// reset. It returns false, with nothing bound, just for a transformable that is not nil, which has
// to be archived first. A String attribute must hold a string and a Binary one bytes, because
// their pointers are used without a test.
bool bindInPlace(Statement& statement, int index, const fnd::Value& v,
                 const AttributeDescription& attribute) {
    const auto type = v.type();
    if (type == fnd::Value::Type::Absent || type == fnd::Value::Type::Null) {
        statement.bindNull(index);
        return true;
    }
    switch (attribute.type()) {
        case AttributeType::String:
            statement.bindTextInPlace(index, *v.asString());
            return true;
        case AttributeType::Integer32:
        case AttributeType::Integer64:
            statement.bindInt(index, v.integerValue());
            return true;
        case AttributeType::Boolean:
            statement.bindInt(index, v.boolValue() ? 1 : 0);
            return true;
        case AttributeType::Double:
            statement.bindDouble(index, v.doubleValue());
            return true;
        case AttributeType::Date:
            statement.bindDouble(index, v.asDate() ? v.asDate()->timeIntervalSince1970() : 0);
            return true;
        case AttributeType::Binary: {
            const fnd::Bytes* b = v.asBytes();
            statement.bindBlobInPlace(index, b->data(), b->size());
            return true;
        }
        case AttributeType::Transformable:
            return false;
    }
    return true;
}

// Binds in place where it can, so `v` must last until the statement is reset here too.
fnd::Result<void> bindAttribute(Statement& statement, int index, const fnd::Value& v,
                                const AttributeDescription& attribute) {
    if (bindInPlace(statement, index, v, attribute)) return fnd::success();
    // A transformable's value, archived by its transformer.
    auto data = attribute.transformer().encode ? attribute.transformer().encode(v) : std::nullopt;
    // The parameter is set to NULL, so that it does not keep what an earlier row bound to it, and
    // the caller gets the error.
    if (!data) {
        statement.bindNull(index);
        return makeError(StoreError::SQLite,
                         "the value of " + attribute.name() + " cannot be archived: " + v.description());
    }
    // This bind copies, because the archived bytes go away when the function returns.
    statement.bindBlob(index, data->data(), data->size());
    return fnd::success();
}

// The owning counterpart of viewOf: the result has its own copy of text and bytes and may outlive
// `v`. An empty result means that a transformable could not be archived, which differs from a
// value of kind Null.
std::optional<SqlValue> toSql(const fnd::Value& v, const AttributeDescription& attribute) {
    if (attribute.type() == AttributeType::Transformable) {
        if (v.isAbsent() || v.isNull()) return SqlValue{};
        auto data = attribute.transformer().encode ? attribute.transformer().encode(v) : std::nullopt;
        if (!data) return std::nullopt;
        return textValue(std::string(data->begin(), data->end()), SqlValue::Blob);
    }
    ValueView view = viewOf(v, attribute.type());
    SqlValue out;
    out.kind = view.kind;
    out.i = view.i;
    out.d = view.d;
    out.s = std::string(view.s);
    return out;
}

// Copies text and bytes out of the row, as SQLite's own buffers last just until the next step or
// reset.
fnd::Value readAttribute(const Statement& statement, int column, const AttributeDescription& attribute) {
    if (statement.isNull(column)) return {};
    switch (attribute.type()) {
        case AttributeType::String:
            return fnd::Value(std::string(statement.columnText(column)));
        case AttributeType::Integer32:
        case AttributeType::Integer64:
            return fnd::Value(statement.columnInt(column));
        case AttributeType::Boolean:
            return fnd::Value(statement.columnInt(column) != 0);
        case AttributeType::Double:
            return fnd::Value(statement.columnDouble(column));
        case AttributeType::Date:
            return fnd::Value(fnd::Date(statement.columnDouble(column)));
        case AttributeType::Binary: {
            std::string_view blob = statement.columnBlob(column);
            return fnd::Value(fnd::Bytes(blob.begin(), blob.end()));
        }
        case AttributeType::Transformable: {
            std::string_view blob = statement.columnBlob(column);
            fnd::Bytes data(blob.begin(), blob.end());
            auto decoded =
                attribute.transformer().decode ? attribute.transformer().decode(data) : std::nullopt;
            // An unreadable value costs that attribute alone; the rest of the row still loads.
            if (!decoded) {
                VLOG_WARNING("the stored value of ", attribute.name(), " cannot be decoded; reading nil");
                return {};
            }
            return *decoded;
        }
    }
    return {};
}

// Resolves the predicate first and the sort keys after it. The query keeps pointers to the entity
// and to the destinations its keys reach, so those descriptions must outlive it. A bad key or
// constant is logged and returned as an InvalidFetch error.
fnd::Result<BoundQuery> BoundQuery::bind(const EntityDescription& entity, const Predicate& predicate,
                                         const std::vector<SortDescriptor>& sorts) {
    BoundQuery query;
    query.entity_ = &entity;
    std::string problem;
    auto root = bindNode(entity, predicate.node(), query.hops_, &problem);
    if (!root) {
        VLOG_ERROR("invalid predicate on ", entity.name(), ": ", predicate.description(), ": ", problem);
        return fetchError(problem);
    }
    query.root_ = std::move(*root);
    for (const auto& sort : sorts) {
        // Sort keys add to the same hops as the predicate, so filtering and sorting through one
        // relationship share a join.
        auto key = resolveKey(entity, sort.keyPath, query.hops_, &problem);
        if (!key) {
            VLOG_ERROR("invalid sort key on ", entity.name(), ": ", problem);
            return fetchError(problem);
        }
        query.sorts_.push_back(BoundSort{*key, sort.ascending, sort.caseInsensitive});
    }
    return query;
}

// Names a key's column, such as t0.X for the object itself. With hops {4, 2}, a key through
// relationship 2 is found at position 1 and gets alias t2, which must match the numbering in
// fromClause. The schema is indexed by entity index, and each entity maps its attribute and
// relationship indexes to column positions.
std::string BoundQuery::column(const std::vector<EntitySQL>& schema, const KeyRef& key) const {
    std::string alias = "t0";
    if (key.hop >= 0) {
        auto position = std::find(hops_.begin(), hops_.end(), key.hop) - hops_.begin();
        alias = "t" + std::to_string(position + 1);
    }
    const EntitySQL& sql = schema[static_cast<std::size_t>(key.target->index())];
    int c = key.attribute >= 0 ? sql.attributeColumn[static_cast<std::size_t>(key.attribute)]
                               : sql.foreignKeyColumn[static_cast<std::size_t>(key.relationship)];
    return alias + "." + sql.columns[static_cast<std::size_t>(c)];
}

// The joins are LEFT so that an object whose relationship is nil keeps its row, with NULL in the
// related columns. An inner join would drop it, and a test such as "author.name == nil" could not
// find it.
std::string BoundQuery::fromClause(const std::vector<EntitySQL>& schema) const {
    const EntitySQL& own = schema[static_cast<std::size_t>(entity_->index())];
    std::string out = " FROM " + own.table + " t0";
    for (std::size_t i = 0; i < hops_.size(); ++i) {
        const RelationshipDescription& r = entity_->relationships()[static_cast<std::size_t>(hops_[i])];
        const EntitySQL& destination = schema[static_cast<std::size_t>(r.destination().index())];
        std::string alias = "t" + std::to_string(i + 1);
        out +=
            " LEFT JOIN " + destination.table + " " + alias + " ON " + alias + ".Z_PK = t0." +
            own.columns[static_cast<std::size_t>(own.foreignKeyColumn[static_cast<std::size_t>(hops_[i])])];
    }
    return out;
}

// Appends one parameter for each placeholder, in the order the placeholders appear in the text,
// since they are bound by position. The plain comparisons test for NULL themselves and so yield 0
// or 1: a NULL result would stay NULL under NOT and lose rows that evaluate accepts.
std::string BoundQuery::whereClause(const std::vector<EntitySQL>& schema, const BoundNode& node,
                                    std::vector<SqlValue>* parameters) const {
    switch (node.kind) {
        case Kind::True:
            return "1";
        case Kind::False:
            return "0";
        case Kind::Not:
            return "(NOT " + whereClause(schema, node.children.front(), parameters) + ")";
        case Kind::And:
        case Kind::Or: {
            // An empty AND holds and an empty OR does not, as in evaluate; bare parentheses would
            // not be valid SQL.
            if (node.children.empty()) return node.kind == Kind::And ? "1" : "0";
            std::string out = "(";
            for (std::size_t i = 0; i < node.children.size(); ++i) {
                if (i) out += node.kind == Kind::And ? " AND " : " OR ";
                out += whereClause(schema, node.children[i], parameters);
            }
            return out + ")";
        }
        case Kind::Compare:
            break;
    }
    std::string col = column(schema, node.key);
    if (node.stringMatch) {
        // The pushes follow the call's arguments: match kind, options, then the needle after the
        // column, which takes no parameter.
        parameters->push_back(intValue(static_cast<int>(stringMatchOf(node.comparison))));
        parameters->push_back(intValue(node.options));
        parameters->push_back(node.values.front());
        std::string call = std::string(kMatchFunction) + "(?, ?, " + col + ", ?)";
        return node.comparison == Comparison::NotEqual ? "(NOT " + call + ")" : call;
    }
    if (node.comparison == Comparison::In) {
        // A list of nothing but nils becomes a NULL test, and an empty list matches no row.
        if (node.values.empty()) return node.listHasNull ? "(" + col + " IS NULL)" : "0";
        std::string list;
        for (const auto& v : node.values) {
            // Three values give "?, ?, ?". Each list length makes a different SQL text, and so an
            // entry of its own in a connection's statement cache.
            list += list.empty() ? "?" : ", ?";
            parameters->push_back(v);
        }
        if (node.listHasNull) return "(" + col + " IS NULL OR " + col + " IN (" + list + "))";
        return "(" + col + " IS NOT NULL AND " + col + " IN (" + list + "))";
    }
    const SqlValue& constant = node.values.front();
    bool isNull = constant.kind == SqlValue::Null;
    const char* op = "=";
    switch (node.comparison) {
        case Comparison::Equal:
            if (isNull) return "(" + col + " IS NULL)";
            parameters->push_back(constant);
            // Not "IS ?": an equality lets SQLite search the column's index and turn a key path's
            // LEFT JOIN into a join driven by the related row, instead of scanning the whole table.
            // The NULL test keeps the result two-valued under NOT.
            return "(" + col + " IS NOT NULL AND " + col + " = ?)";
        case Comparison::NotEqual:
            if (isNull) return "(" + col + " IS NOT NULL)";
            parameters->push_back(constant);
            // IS NOT counts a NULL column as different from the constant, where <> would give NULL
            // and drop the row. A nil attribute thus matches "!= 5", as it does in outcome.
            return "(" + col + " IS NOT ?)";
        case Comparison::Less:
            op = "<";
            break;
        case Comparison::LessOrEqual:
            op = "<=";
            break;
        case Comparison::Greater:
            op = ">";
            break;
        case Comparison::GreaterOrEqual:
            op = ">=";
            break;
        default:
            break;
    }
    // Nothing is less or greater than nil. No parameter is pushed, as this text has no
    // placeholder.
    if (isNull) return "0";
    parameters->push_back(constant);
    return "(" + col + " IS NOT NULL AND " + col + " " + op + " ?)";
}

// `parameters` receives the values of the WHERE clause alone. When `limited`, the caller binds the
// limit and then the offset after them: with three values in the list they are parameters 4 and 5.
std::string BoundQuery::selectSQL(const std::vector<EntitySQL>& schema, bool limited, bool keysOnly,
                                  std::vector<SqlValue>* parameters) const {
    const EntitySQL& own = schema[static_cast<std::size_t>(entity_->index())];
    std::string sql = "SELECT " + (keysOnly ? std::string("t0.Z_PK") : own.selectList) + fromClause(schema);
    if (root_.kind != Kind::True) sql += " WHERE " + whereClause(schema, root_, parameters);
    sql += " ORDER BY ";
    for (const auto& sort : sorts_) {
        sql += column(schema, sort.key);
        if (sort.caseInsensitive) sql += std::string(" COLLATE ") + kFoldCollation;
        sql += sort.ascending ? " ASC, " : " DESC, ";
    }
    // The key breaks ties, so rows with equal sort values have a fixed order and pages cut by
    // LIMIT and OFFSET do not shuffle them. less ends with the same test.
    sql += "t0.Z_PK ASC";
    if (limited) sql += " LIMIT ? OFFSET ?";
    return sql;
}

// Keeps the joins, because the WHERE clause may name their aliases, but needs no order.
std::string BoundQuery::countSQL(const std::vector<EntitySQL>& schema,
                                 std::vector<SqlValue>* parameters) const {
    std::string sql = "SELECT COUNT(*)" + fromClause(schema);
    if (root_.kind != Kind::True) sql += " WHERE " + whereClause(schema, root_, parameters);
    return sql;
}

namespace {

// Calls `use` with the view of the key's value for the object; a nil hop gives nil.
template <class Use>
auto withKey(const Object& object, const KeyRef& key, const Resolver& resolve, Use&& use) {
    const Object* target = &object;
    // Keeps the related object alive while `use` runs, since the view may point into its strings.
    // `use` must not hand the view back to its caller.
    std::shared_ptr<Object> hold;
    if (key.hop >= 0) {
        std::int64_t fk = ObjectAccess::toOne(object)[static_cast<std::size_t>(key.hop)];
        if (fk == 0) return use(ValueView{});
        hold = resolve(*key.target, fk);
        // An object the resolver cannot find counts as nil, just as the LEFT JOIN gives NULL for a
        // missing row.
        if (!hold) return use(ValueView{});
        target = hold.get();
    }
    if (key.attribute >= 0) {
        return use(viewOf(ObjectAccess::values(*target)[static_cast<std::size_t>(key.attribute)], key.type));
    }
    ValueView view;
    std::int64_t fk = ObjectAccess::toOne(*target)[static_cast<std::size_t>(key.relationship)];
    if (fk != 0) {
        view.kind = SqlValue::Int;
        view.i = fk;
    }
    return use(view);
}

// A comparison's answer for one value of its key.
bool outcome(const BoundNode& node, const ValueView& v) {
    // A value that is not text fails the match, so a nil attribute satisfies a folding "!=".
    if (node.stringMatch) {
        bool m = v.kind == SqlValue::Text &&
                 matchFolded(stringMatchOf(node.comparison), v.s, node.foldedNeedle, node.options);
        return node.comparison == Comparison::NotEqual ? !m : m;
    }
    if (node.comparison == Comparison::In) {
        // Handled first because a nil is not among the values: binding moved it into the flag.
        if (v.kind == SqlValue::Null) return node.listHasNull;
        for (const auto& c : node.values) {
            if (compareViews(v, viewOf(c)) == 0) return true;
        }
        return false;
    }
    const SqlValue& constant = node.values.empty() ? kNull : node.values.front();
    bool isNull = constant.kind == SqlValue::Null;
    // Nil equals nil and differs from everything else, matching the IS NULL and IS NOT forms in
    // whereClause.
    if (node.comparison == Comparison::Equal) {
        return isNull ? v.kind == SqlValue::Null
                      : (v.kind != SqlValue::Null && compareViews(v, viewOf(constant)) == 0);
    }
    if (node.comparison == Comparison::NotEqual) {
        return isNull ? v.kind != SqlValue::Null
                      : (v.kind == SqlValue::Null || compareViews(v, viewOf(constant)) != 0);
    }
    // An ordering with nil on either side is false, not unknown, so NOT (age < 5) accepts an
    // object whose age is nil, in SQL as well as here.
    if (isNull || v.kind == SqlValue::Null) return false;
    int c = compareViews(v, viewOf(constant));
    switch (node.comparison) {
        case Comparison::Less:
            return c < 0;
        case Comparison::LessOrEqual:
            return c <= 0;
        case Comparison::Greater:
            return c > 0;
        case Comparison::GreaterOrEqual:
            return c >= 0;
        default:
            return false;
    }
}

}  // namespace

// Walks the tree and stops at the first child that settles an AND or OR, so related objects behind
// the remaining children are not resolved.
bool BoundQuery::evaluate(const BoundNode& node, const Object& object, const Resolver& resolve) const {
    switch (node.kind) {
        case Kind::True:
            return true;
        case Kind::False:
            return false;
        case Kind::Not:
            return !evaluate(node.children.front(), object, resolve);
        case Kind::And:
            for (const auto& child : node.children) {
                if (!evaluate(child, object, resolve)) return false;
            }
            return true;
        case Kind::Or:
            for (const auto& child : node.children) {
                if (evaluate(child, object, resolve)) return true;
            }
            return false;
        case Kind::Compare:
            break;
    }
    return withKey(object, node.key, resolve, [&](const ValueView& v) { return outcome(node, v); });
}

bool BoundQuery::matches(const Object& object, const Resolver& resolve) const {
    return evaluate(root_, object, resolve);
}

namespace {

// Properties are numbered with the attributes first and the relationships after them: with 5
// attributes, relationship 1 is property 6. Keys without a hop are left out, as they read the
// fetched object itself and not a related one.
bool readsProperty(const KeyRef& key, const EntityDescription& target, std::size_t property) {
    if (key.hop < 0 || key.target != &target) return false;
    if (key.attribute >= 0) return static_cast<std::size_t>(key.attribute) == property;
    return target.attributes().size() + static_cast<std::size_t>(key.relationship) == property;
}

// Turns key 0 into nil, as withKey does, so both give a comparison the same input.
ValueView keyView(std::int64_t key) {
    ValueView view;
    if (key != 0) {
        view.kind = SqlValue::Int;
        view.i = key;
    }
    return view;
}

}  // namespace

// Tells whether changing one property of a related object could alter the result's members or
// order; `before` is the old value, and the new one is read from `related`. For "author.age > 18",
// going from 20 to 25 does not matter, but 17 to 20 does. It may say yes when the whole predicate
// would still give the same answer, for example when another branch of an OR already holds.
bool BoundQuery::relatedChangeMatters(const Object& related, std::size_t property,
                                      const fnd::Value& before) const {
    const EntityDescription& target = related.entity();
    // A sort key counts without comparing the values, since any new value may move objects.
    if (std::any_of(sorts_.begin(), sorts_.end(),
                    [&](const BoundSort& sort) { return readsProperty(sort.key, target, property); }))
        return true;
    const std::size_t attributes = target.attributes().size();
    // Every object that reaches `related` gets the same answer from each comparison before and after,
    // or the change matters.
    std::function<bool(const BoundNode&)> matters = [&](const BoundNode& node) {
        if (node.kind != Kind::Compare)
            return std::any_of(node.children.begin(), node.children.end(), matters);
        if (!readsProperty(node.key, target, property)) return false;
        if (property < attributes) {
            const fnd::Value& now = ObjectAccess::values(related)[property];
            return outcome(node, viewOf(before, node.key.type)) != outcome(node, viewOf(now, node.key.type));
        }
        // An old relationship value arrives as an integer key; anything else is taken as nil.
        std::int64_t was = before.isInteger() ? before.integerValue() : 0;
        return outcome(node, keyView(was)) !=
               outcome(node, keyView(ObjectAccess::toOne(related)[property - attributes]));
    };
    return matters(root_);
}

// The in-memory form of the ORDER BY in selectSQL: the first sort key that differs decides.
bool BoundQuery::less(const Object& a, const Object& b, const Resolver& resolve) const {
    for (const auto& sort : sorts_) {
        // The calls are nested so that both objects, and the strings their views borrow, are alive
        // during the comparison.
        int c = withKey(a, sort.key, resolve, [&](const ValueView& va) {
            return withKey(b, sort.key, resolve, [&](const ValueView& vb) {
                // Folding applies to two texts. With a nil on either side the usual ranking holds,
                // which puts nil first when ascending and last when descending.
                if (sort.caseInsensitive && va.kind == SqlValue::Text && vb.kind == SqlValue::Text) {
                    return compareFolded(va.s, vb.s);
                }
                return compareViews(va, vb);
            });
        });
        if (c != 0) return sort.ascending ? c < 0 : c > 0;
    }
    // Ties go by ascending key even under a descending sort. Distinct keys therefore never compare
    // as equivalent, and the order does not depend on the sorting algorithm.
    return a.objectID() < b.objectID();
}

}  // namespace store::detail
