/*
 * Implements a stored object: access to its attributes and relationships, with the context doing
 * the work that reaches beyond one object. Attribute writes pass through assign(), which converts
 * the value, skips a write that changes nothing, asks the context to begin the change, then stores
 * and marks it. A to-one relationship is held as the destination's key, with 0 for none. A to-many
 * one is worked out from the members, so its methods ask the context for them and change the keys
 * on their side. Relationship methods first go through relationshipNamed(), which gives null
 * unless the object is valid.
 */
#include "store/Object.h"

#include <algorithm>

#include "foundation/Log.h"
#include "store/Context.h"
#include "store/Model.h"
#include "store/detail/ContextImpl.h"
#include "store/detail/ObjectAccess.h"

namespace store {

using detail::ObjectAccess;

namespace detail {
// The context's internals, for the object's own operations.
struct ContextAccess {
    // Dereferences without a test, so callers must hold a live context. The methods below pass
    // *context() only after relationshipNamed() has found the object valid.
    static ContextImpl& impl(Context& context) { return *ObjectAccess::contextImpl(context); }
};
}  // namespace detail

namespace {

// entityName() returns a reference, so an object without an entity needs a string that outlives
// the call.
const std::string kNoEntity;

}  // namespace

Object::Object() = default;

// The context is held weakly and may be gone by now. If it is alive, it is told to forget this
// object while the members are still intact, as they are destroyed only after this body has run.
Object::~Object() {
    if (auto context = context_.lock()) ObjectAccess::contextImpl(*context)->forget(*this);
}

const EntityDescription& Object::entity() const {
    return *entity_;
}

const std::string& Object::entityName() const {
    return entity_ ? entity_->name() : kNoEntity;
}

// Null when the object was invalidated, when the context has been destroyed, or when the context
// still exists but is no longer valid.
std::shared_ptr<Context> Object::context() const {
    if (invalid_) return nullptr;
    auto context = context_.lock();
    return context && context->isValid() ? context : nullptr;
}

bool Object::isValid() const {
    return context() != nullptr;
}
bool Object::isInserted() const {
    return !invalid_ && state_ == State::Inserted;
}
bool Object::isUpdated() const {
    return !invalid_ && state_ == State::Updated;
}
bool Object::isDeleted() const {
    return !invalid_ && state_ == State::Deleted;
}
bool Object::hasChanges() const {
    return !invalid_ && pending_;
}

// The flags in changed_ stand attributes first, relationships after: with 3 attributes,
// relationship 1 is at changed_[4]. A to-one relationship is reported as the destination's key,
// not as an object. Cleared values are reported as null, which tells them from unchanged ones,
// left out altogether.
fnd::Dictionary Object::changedValues() const {
    fnd::Dictionary out;
    if (!entity_ || invalid_) return out;
    for (const auto& a : entity_->attributes()) {
        auto i = static_cast<std::size_t>(a.index());
        if (changed_[i] & detail::kValueChanged)
            out.set(a.name(), values_[i].isAbsent() ? fnd::Value::null() : values_[i]);
    }
    for (const auto& r : entity_->relationships()) {
        auto i = static_cast<std::size_t>(r.index());
        if (!r.isToMany() && (changed_[entity_->attributes().size() + i] & detail::kValueChanged)) {
            out.set(r.name(), toOne_[i] ? fnd::Value(toOne_[i]) : fnd::Value::null());
        }
    }
    return out;
}

// An attribute is read straight from values_, without asking whether the object is still valid. A
// to-one key goes through related(), which needs a valid object and may load the destination. A
// to-many key is logged as an error; relatedObjects() serves those.
fnd::Value Object::value(std::string_view key) const {
    threadChecker_.check("store::Object::value");
    if (!entity_) return {};
    if (const AttributeDescription* a = entity_->attribute(key))
        return values_[static_cast<std::size_t>(a->index())];
    if (const RelationshipDescription* r = entity_->relationship(key); r && !r->isToMany()) {
        if (auto object = related(key)) return fnd::Value(object);
        return {};
    }
    VLOG_ERROR(entityName(), " has no attribute \"", key, "\"");
    return {};
}

void Object::setValue(std::string_view key, fnd::Value value) {
    threadChecker_.check("store::Object::setValue");
    if (!entity_) return;
    if (const AttributeDescription* a = entity_->attribute(key)) {
        assign(*a, value);
        return;
    }
    if (const RelationshipDescription* r = entity_->relationship(key); r && !r->isToMany()) {
        setRelated(key, value.object<Object>());
        return;
    }
    VLOG_ERROR(entityName(), " has no attribute \"", key, "\"");
}

void Object::setValue(const AttributeDescription& attribute, fnd::Value value) {
    threadChecker_.check("store::Object::setValue");
    if (!entity_) return;
    auto i = static_cast<std::size_t>(attribute.index());
    // The index alone proves nothing, as another entity can have an attribute at the same
    // position. Comparing addresses makes sure the description is this entity's own. The range
    // test has to come first, or the lookup could run past the vector.
    if (i >= entity_->attributes().size() || &entity_->attributes()[i] != &attribute) {
        VLOG_ERROR(entityName(), " has no attribute ", attribute.name(), " of another entity");
        return;
    }
    assign(attribute, value);
}

// The order matters: conversion and comparison come before beginChange(), so a refused or
// unchanged value never reaches the context. The store comes after it, so a refusal by the context
// leaves the old value and its flag as they were.
void Object::assign(const AttributeDescription& attribute, fnd::Value& value) {
    auto i = static_cast<std::size_t>(attribute.index());
    // A value in the attribute's own form is stored as it is (taken over); any other is converted.
    fnd::Value converted;
    fnd::Value* stored = &value;
    if (!attribute.holdsAsIs(value)) {
        converted = attribute.coerce(value);
        // Absent made out of a real value means it could not be read as the type, and the old
        // value stays. Absent or null as input is the way to clear the attribute and goes on.
        if (converted.isAbsent() && !value.isAbsent() && !value.isNull()) {
            VLOG_ERROR(entityName(), ".", attribute.name(), " cannot hold ", value.description());
            return;
        }
        stored = &converted;
    }
    // A change of type alone counts as a change: a transformable attribute that holds the integer
    // 1 and is given the double 1.0 is written.
    if (values_[i].type() == stored->type() && values_[i] == *stored) return;
    if (invalid_ || !contextImpl_) {
        VLOG_WARNING("write to an invalid ", entityName(), " ignored");
        return;
    }
    if (!contextImpl_->beginChange(*this)) return;
    values_[i] = std::move(*stored);
    changed_[i] |= detail::kValueChanged;
}

// Nothing is converted: a value that is not a string gives an empty one, just as a missing value
// does. optionalString() keeps missing and empty apart.
std::string Object::stringValue(std::string_view key) const {
    fnd::Value v = value(key);
    return v.isString() ? *v.asString() : std::string();
}

std::optional<std::string> Object::optionalString(std::string_view key) const {
    fnd::Value v = value(key);
    if (auto* s = v.asString()) return *s;
    return std::nullopt;
}

// An Integer32 attribute set through assign() fits, since coerce() refuses anything wider. A
// larger number from an Integer64 attribute is cut to 32 bits here; int64Value() returns it whole.
std::int32_t Object::int32Value(std::string_view key) const {
    return static_cast<std::int32_t>(value(key).integerValue());
}
std::int64_t Object::int64Value(std::string_view key) const {
    return value(key).integerValue();
}
double Object::doubleValue(std::string_view key) const {
    return value(key).doubleValue();
}
bool Object::boolValue(std::string_view key) const {
    return value(key).boolValue();
}
std::optional<fnd::Date> Object::dateValue(std::string_view key) const {
    return value(key).asDate();
}
fnd::Bytes Object::dataValue(std::string_view key) const {
    fnd::Value v = value(key);
    if (auto* b = v.asBytes()) return *b;
    return {};
}

namespace {

// An invalid object gives null silently, while a wrong name or the wrong kind of relationship is
// logged. A non-null result also tells the caller that the object had a valid context.
const RelationshipDescription* relationshipNamed(const Object& o, std::string_view key, bool toMany) {
    if (!o.isValid()) return nullptr;
    const RelationshipDescription* r = o.entity().relationship(key);
    if (!r || r->isToMany() != toMany) {
        VLOG_ERROR(o.entityName(), " has no ", toMany ? "to-many" : "to-one", " relationship \"", key, "\"");
        return nullptr;
    }
    return r;
}

// A member or destination must be a live object of the same context and of the right entity.
bool acceptable(const Object& owner, const RelationshipDescription& r,
                const std::shared_ptr<Object>& object) {
    // Null passes because setRelated() takes it to clear a relationship; the to-many methods test
    // for null themselves.
    if (!object) return true;
    if (!object->isValid() || object->context() != owner.context()) {
        VLOG_ERROR(owner.entityName(), ".", r.name(),
                   ": the object belongs to another context or is invalid");
        return false;
    }
    // Compared by address, so an entity of the same name from another model does not match.
    if (&object->entity() != &r.destination()) {
        VLOG_ERROR(owner.entityName(), ".", r.name(), " holds ", r.destination().name(), ", not ",
                   object->entityName());
        return false;
    }
    if (object->isDeleted()) {
        VLOG_ERROR(owner.entityName(), ".", r.name(), ": the object is deleted");
        return false;
    }
    return true;
}

}  // namespace

// Key 0 is answered without asking the context. For other keys the context loads the destination;
// a failed load is logged and looks to the caller like an empty relationship.
std::shared_ptr<Object> Object::related(std::string_view key) const {
    const RelationshipDescription* r = relationshipNamed(*this, key, false);
    if (!r) return nullptr;
    std::int64_t fk = toOne_[static_cast<std::size_t>(r->index())];
    if (fk == 0) return nullptr;
    return fnd::valueOrLogged(detail::ContextAccess::impl(*context()).load(r->destination(), fk),
                              "a related object");
}

void Object::setRelated(std::string_view key, const std::shared_ptr<Object>& object) {
    const RelationshipDescription* r = relationshipNamed(*this, key, false);
    if (!r || !acceptable(*this, *r, object)) return;
    detail::ContextAccess::impl(*context()).setToOne(*this, *r, object ? object->objectID() : 0, false);
}

std::vector<std::shared_ptr<Object>> Object::relatedObjects(std::string_view key) const {
    const RelationshipDescription* r = relationshipNamed(*this, key, true);
    if (!r) return {};
    return detail::ContextAccess::impl(*context()).members(*this, *r);
}

// Builds the whole member list just to count it, so it costs as much as relatedObjects().
std::size_t Object::relatedCount(std::string_view key) const {
    return relatedObjects(key).size();
}

// The link is written on the member: adding an item to a channel with key 7 sets the item's own
// channel key to 7. The caller's object therefore becomes the one that setToOne() changes.
void Object::addRelatedObject(std::string_view key, const std::shared_ptr<Object>& object) {
    const RelationshipDescription* r = relationshipNamed(*this, key, true);
    if (!r || !object || !acceptable(*this, *r, object)) return;
    detail::ContextAccess::impl(*context()).setToOne(*object, r->inverse(), pk_, false);
}

void Object::insertRelatedObject(std::string_view key, const std::shared_ptr<Object>& object,
                                 std::size_t index) {
    const RelationshipDescription* r = relationshipNamed(*this, key, true);
    if (!r || !object || !acceptable(*this, *r, object)) return;
    auto& impl = detail::ContextAccess::impl(*context());
    auto list = impl.members(*this, *r);
    // Taken out first, so that inserting a present member moves it instead of doubling it. The
    // index counts in the shortened list: with A, B, C, inserting A at 2 gives B, C, A. An index
    // past the end appends.
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), object);
    impl.renumber(*this, *r, list);
}

void Object::removeRelatedObject(std::string_view key, const std::shared_ptr<Object>& object) {
    const RelationshipDescription* r = relationshipNamed(*this, key, true);
    if (!r || !object || !acceptable(*this, *r, object)) return;
    // Without this test, removing an object that belongs to another owner would detach it from
    // that owner.
    if (ObjectAccess::toOne(*object)[static_cast<std::size_t>(r->inverse().index())] != pk_) return;
    detail::ContextAccess::impl(*context()).setToOne(*object, r->inverse(), 0, false);
}

void Object::removeRelatedObjectAt(std::string_view key, std::size_t index) {
    const RelationshipDescription* r = relationshipNamed(*this, key, true);
    if (!r) return;
    auto& impl = detail::ContextAccess::impl(*context());
    auto list = impl.members(*this, *r);
    if (index >= list.size()) {
        VLOG_ERROR(entityName(), ".", r->name(), ": index ", index, " beyond ", list.size(), " members");
        return;
    }
    impl.setToOne(*list[index], r->inverse(), 0, false);
}

void Object::replaceRelatedObjectAt(std::string_view key, std::size_t index,
                                    const std::shared_ptr<Object>& object) {
    const RelationshipDescription* r = relationshipNamed(*this, key, true);
    if (!r || !object || !acceptable(*this, *r, object)) return;
    auto& impl = detail::ContextAccess::impl(*context());
    auto list = impl.members(*this, *r);
    if (index >= list.size()) {
        VLOG_ERROR(entityName(), ".", r->name(), ": index ", index, " beyond ", list.size(), " members");
        return;
    }
    auto old = list[index];
    if (old == object) return;
    // The new list holds the object once, at the replaced place, and drops any earlier position it
    // had: with A, B, C, putting C at 0 gives C, B. The list can thus end up one shorter. The old
    // member is no longer in it and is detached separately.
    std::vector<std::shared_ptr<Object>> replaced;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i == index) {
            replaced.push_back(object);
        } else if (list[i] != object) {
            replaced.push_back(list[i]);
        }
    }
    impl.setToOne(*old, r->inverse(), 0, false);
    impl.renumber(*this, *r, replaced);
}

// The objects are checked before any is changed, so one null or unacceptable entry leaves the
// relationship as it was. Repeats keep their first place: A, B, A becomes A, B. Members missing
// from the new list are then detached, and the rest are put in order by renumber(). An empty
// vector detaches all members.
void Object::setRelatedObjects(std::string_view key, const std::vector<std::shared_ptr<Object>>& objects) {
    const RelationshipDescription* r = relationshipNamed(*this, key, true);
    if (!r) return;
    std::vector<std::shared_ptr<Object>> unique;
    for (const auto& o : objects) {
        if (!o || !acceptable(*this, *r, o)) return;
        if (std::find(unique.begin(), unique.end(), o) == unique.end()) unique.push_back(o);
    }
    auto& impl = detail::ContextAccess::impl(*context());
    for (const auto& member : impl.members(*this, *r)) {
        if (std::find(unique.begin(), unique.end(), member) == unique.end()) {
            impl.setToOne(*member, r->inverse(), 0, false);
        }
    }
    impl.renumber(*this, *r, unique);
}

// Gives the entity's name, not the C++ class made by the factory.
std::string Object::className() const {
    return entityName();
}

// Usable on an invalid object and on one without an entity, which gets no attribute list. Absent
// attributes are skipped, so the separator depends on what has been written, not on the position.
// Relationships are left out, so describing an object loads no others.
std::string Object::description() const {
    std::string out = "<" + entityName() + " " + std::to_string(pk_);
    if (!isValid()) out += " invalid";
    out += ">";
    if (!entity_) return out;
    out += " {";
    bool first = true;
    for (const auto& a : entity_->attributes()) {
        const auto& v = values_[static_cast<std::size_t>(a.index())];
        if (v.isAbsent()) continue;
        out += (first ? "" : ", ") + a.name() + " = " + v.description();
        first = false;
    }
    return out + "}";
}

}  // namespace store
