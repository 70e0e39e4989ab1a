#pragma once
// An object context: a scratch pad of objects over one SQLite connection. The stack's main context is
// used on the main thread; its background context only inside background-save blocks.
//
//   auto ctx = stack->mainContext();
//   auto item = VANTOR_TRY(ctx->fetchFirst("Item", store::Key("guid") == guid));
//   auto rows = ctx->fetch({.entityName = "Item", .predicate = store::Key("channel.guid") == g,
//                           .sortDescriptors = {{"indexInChannel"}}});
//   if (!rows) return rows.error();
//   item->setValue("isInWatchlist", true);
//   if (auto saved = ctx->save(); !saved) log(saved.error());
//
// Objects belong to their context's thread. Objects of the background context must not outlive the
// block that fetched them: hand keys or guids to other threads, never objects.
//
// Fetches see the context's unsaved changes: inserted objects that match, updated objects by their
// current values, never deleted ones. Every fetch operation returns a Result: its failure is never an
// empty list.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Result.h"
#include "foundation/Subscription.h"
#include "store/Predicate.h"

namespace store {

class Object;
class Model;
class Context;
class EntityDescription;
namespace detail {
struct ObjectAccess;
struct ContextImpl;
class StoreCore;
}  // namespace detail

struct FetchRequest {
    std::string entityName{};
    Predicate predicate{};
    std::vector<SortDescriptor> sortDescriptors{};
    std::size_t fetchLimit = 0;  // 0: no limit
    std::size_t fetchOffset = 0;
};

// What a save, a merge or a rollback changed, as seen by the context that reports it. A merge lists the
// objects of the context it refreshed or dropped; rows inserted elsewhere, and rows it holds no object
// of, are not loaded for it: only their entity is named, in unlistedEntityIndexes as well.
// One changed property of an updated object, with its value before the change.
struct PropertyChange {
    std::size_t property = 0;  // the entity's attributes by index, then its relationships by index
    fnd::Value before;         // for a to-one relationship, the key of the object it named (absent: none)
};

struct ChangeNotification {
    std::vector<std::shared_ptr<Object>> inserted;
    std::vector<std::shared_ptr<Object>> updated;  // attributes or to-one relationships changed
    // Beside each updated object (same order), what changed in it; empty when not known.
    std::vector<std::vector<PropertyChange>> changedProperties;
    std::vector<std::shared_ptr<Object>> deleted;
    std::vector<int> entityIndexes;          // every entity with inserted, changed or deleted rows
    std::vector<int> unlistedEntityIndexes;  // entities with changed rows that are not listed above
    bool isMerge = false;
};

class Context : public std::enable_shared_from_this<Context> {
  public:
    enum class Kind { Main, Background };

    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Kind kind() const;
    bool isMainContext() const { return kind() == Kind::Main; }
    const Model& model() const;
    bool isValid() const;

    // Objects.
    std::shared_ptr<Object> insert(std::string_view entityName);
    template <class T>
    std::shared_ptr<T> insert(std::string_view entityName) {
        return std::dynamic_pointer_cast<T>(insert(entityName));
    }
    void deleteObject(const std::shared_ptr<Object>& object);
    // The object of the row with that key, loading it when needed; nullptr when there is no such row.
    std::shared_ptr<Object> objectWithID(std::string_view entityName, std::int64_t objectID);
    // Reloads the object's stored values; with mergeChanges its unsaved changes are kept, else dropped.
    void refreshObject(const std::shared_ptr<Object>& object, bool mergeChanges);

    // Fetches. A failure (an unknown entity or key path, a database error, an invalidated context) is
    // the result's error; a fetch that finds nothing is an empty list or a null object.
    using Objects = std::vector<std::shared_ptr<Object>>;
    fnd::Result<Objects> fetch(const FetchRequest& request);
    fnd::Result<Objects> fetch(std::string_view entityName, const Predicate& predicate,
                               std::vector<SortDescriptor> sortDescriptors = {});
    fnd::Result<std::shared_ptr<Object>> fetchFirst(std::string_view entityName, const Predicate& predicate);
    fnd::Result<std::shared_ptr<Object>> fetchFirst(std::string_view entityName, std::string_view attribute,
                                                    const fnd::Value& value);
    fnd::Result<std::size_t> count(std::string_view entityName, const Predicate& predicate);
    // Deletes every matching object (in this context: not saved by itself). Returns how many.
    fnd::Result<std::size_t> deleteAll(std::string_view entityName, const Predicate& predicate);

    // The matching objects of class T (others are left out).
    template <class T>
    fnd::Result<std::vector<std::shared_ptr<T>>> fetchAs(const FetchRequest& request) {
        auto objects = fetch(request);
        if (!objects) return objects.releaseError();
        std::vector<std::shared_ptr<T>> out;
        for (auto& o : *objects) {
            if (auto typed = std::dynamic_pointer_cast<T>(o)) out.push_back(std::move(typed));
        }
        return out;
    }

    // Changes.
    bool hasChanges() const;
    std::vector<std::shared_ptr<Object>> insertedObjects() const;
    std::vector<std::shared_ptr<Object>> updatedObjects() const;
    std::vector<std::shared_ptr<Object>> deletedObjects() const;
    // Writes every change in one transaction. Nothing to save is not an error. On failure the changes
    // stay in the context (roll them back or fix them and save again).
    fnd::Result<void> save();
    // Drops every unsaved change: inserted objects become invalid, others get their stored values back.
    void rollback();

    // Observation: the observer is told after a save of the context, a merge into it or a rollback, on
    // the context's thread, while the token lives (keep it beside what the observer holds weakly). An
    // invalidated context tells no one; its tokens end harmlessly.
    using ChangeObserver = std::function<void(Context& context, const ChangeNotification& change)>;
    [[nodiscard]] fnd::Subscription addObserver(ChangeObserver observer);

    Context(Kind kind, std::shared_ptr<detail::StoreCore> core);  // made by the stack

  private:
    friend struct detail::ObjectAccess;
    std::unique_ptr<detail::ContextImpl> impl_;
};

}  // namespace store
