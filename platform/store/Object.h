#pragma once
// A row of the store as an object of one context. A context holds one object per row (fetching the same
// row twice gives the same object); objects are used on their context's thread only.
//
//   auto item = context->insert("Item");
//   item->setValue("title", "Heat");
//   item->setRelated("channel", channel);           // appends it to channel's ordered "items"
//   std::string title = item->stringValue("title");
//
// Typed classes wrap or derive from Object: give the entity a factory (EntityDescription::
// setObjectClass<T>()) and every fetch and insert of that entity returns T, which adds accessors over
// value()/setValue() and may override the hooks below.
//
// Attributes are read and written by name as fnd::Value: absent is nil; writing an absent or null value
// clears the attribute; other values are read as the attribute's type (see AttributeDescription::
// coerce). Writing a value equal to the current one is not a change.
//
// Once its stack is invalidated (or the object was deleted and saved, or deleted by a merge), an object
// reports itself invalid: it keeps the values it had for reading, ignores writes, never touches the
// store, and its relationships read as nil and empty.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Date.h"
#include "foundation/ThreadChecker.h"
#include "foundation/Value.h"
#include "store/detail/InlineArray.h"

namespace store {

class AttributeDescription;
class Context;
class EntityDescription;
namespace detail {
struct ContextImpl;
struct ObjectAccess;
}  // namespace detail

class Object : public fnd::Object, public std::enable_shared_from_this<Object> {
  public:
    Object();
    ~Object() override;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const EntityDescription& entity() const;
    const std::string& entityName() const;
    // The row's primary key; assigned at insertion and never reused while the stack lives.
    std::int64_t objectID() const { return pk_; }
    // The owning context; empty once the object is invalid.
    std::shared_ptr<Context> context() const;
    bool isValid() const;

    // Change tracking since the last save.
    bool isInserted() const;
    bool isUpdated() const;
    bool isDeleted() const;
    bool hasChanges() const;
    // The changed attributes and to-one relationships (objects as their objectID) by name.
    fnd::Dictionary changedValues() const;

    // Attributes. A value passed as a temporary (or moved in) is kept without a copy.
    fnd::Value value(std::string_view key) const;
    void setValue(std::string_view key, fnd::Value value);
    // The same for an attribute of this object's entity already looked up (an import sets thousands).
    void setValue(const AttributeDescription& attribute, fnd::Value value);
    void clearValue(std::string_view key) { setValue(key, fnd::Value()); }
    bool isNil(std::string_view key) const { return value(key).isAbsent(); }
    std::string stringValue(std::string_view key) const;  // "" for nil
    std::optional<std::string> optionalString(std::string_view key) const;
    std::int32_t int32Value(std::string_view key) const;  // 0 for nil
    std::int64_t int64Value(std::string_view key) const;
    double doubleValue(std::string_view key) const;
    bool boolValue(std::string_view key) const;
    std::optional<fnd::Date> dateValue(std::string_view key) const;
    fnd::Bytes dataValue(std::string_view key) const;  // empty for nil

    // To-one relationships. Setting one keeps the inverse to-many in step: the object is appended to the
    // new owner's members (or keeps its place when already there) and leaves the old owner's.
    std::shared_ptr<Object> related(std::string_view key) const;
    void setRelated(std::string_view key, const std::shared_ptr<Object>& object);

    // Ordered to-many relationships; the members' inverse to-one follows every change.
    std::vector<std::shared_ptr<Object>> relatedObjects(std::string_view key) const;
    std::size_t relatedCount(std::string_view key) const;
    // Appends; a member already there keeps its place.
    void addRelatedObject(std::string_view key, const std::shared_ptr<Object>& object);
    void insertRelatedObject(std::string_view key, const std::shared_ptr<Object>& object, std::size_t index);
    void removeRelatedObject(std::string_view key, const std::shared_ptr<Object>& object);
    void removeRelatedObjectAt(std::string_view key, std::size_t index);
    void replaceRelatedObjectAt(std::string_view key, std::size_t index,
                                const std::shared_ptr<Object>& object);
    // Replaces the members: old members not in `objects` are detached (their to-one becomes nil).
    void setRelatedObjects(std::string_view key, const std::vector<std::shared_ptr<Object>>& objects);

    std::string className() const override;
    std::string description() const;

  protected:
    // Hooks for typed subclasses, called on the context's thread.
    virtual void awakeFromInsert() {}
    virtual void awakeFromFetch() {}
    // After a merge or refresh changed stored values of this object: drop values derived from them.
    virtual void didRefresh() {}

  private:
    friend struct detail::ObjectAccess;

    // Writes an attribute of this object's entity, taking `value` over where it can.
    void assign(const AttributeDescription& attribute, fnd::Value& value);

    enum class State : std::uint8_t { Unchanged, Inserted, Updated, Deleted, Removed };

    std::shared_ptr<const EntityDescription> entity_;
    std::weak_ptr<Context> context_;
    // The context's internals while attached: a write checks and tracks its change without locking
    // the context (its invalidation detaches every live object first).
    detail::ContextImpl* contextImpl_ = nullptr;
    std::int64_t pk_ = 0;
    State state_ = State::Removed;
    bool invalid_ = true;
    bool pending_ = false;  // listed among its context's pending objects
    // Entities have a few relationships and some dozens of properties: held in place up to that.
    using Keys = detail::InlineArray<std::int64_t, 2>;
    using Flags = detail::InlineArray<std::uint8_t, 64>;
    std::vector<fnd::Value> values_;  // by attribute index
    Keys toOne_;                      // by relationship index: the destination's key, 0 for nil
    Keys order_;                      // by relationship index: place among the inverse's members
    Flags changed_;                   // by property (attributes, then relationships)
    struct Snapshot {
        std::vector<fnd::Value> values;
        Keys toOne;
        Keys order;
    };
    std::unique_ptr<Snapshot> committed_;  // stored state, kept while the object has changes
    fnd::ThreadChecker threadChecker_;     // its context's thread, bound when attached
};

}  // namespace store
