#pragma once
// Internals of a context and of the stack state they share.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/ObserverList.h"
#include "foundation/Queues.h"
#include "foundation/ThreadChecker.h"
#include "store/Context.h"
#include "store/Model.h"
#include "store/Object.h"
#include "store/detail/Database.h"
#include "store/detail/Query.h"
#include "store/detail/Schema.h"

namespace store::detail {

// One row written by a save, handed to the other context's merge.
struct RowChange {
    enum Kind : std::uint8_t { Inserted, Updated, Deleted };
    int entity = 0;
    std::int64_t pk = 0;
    Kind kind = Updated;
};

// What the stack and its contexts share: the model and its SQL, and key allocation. It holds no
// context, so contexts may keep it alive without a cycle.
class StoreCore {
  public:
    explicit StoreCore(std::shared_ptr<const Model> model);

    std::shared_ptr<const Model> model;
    std::vector<EntitySQL> schema;

    // Keys are allocated by the stack, so that objects have their final key from insertion on and
    // the two contexts never collide.
    std::int64_t allocatePK(int entity);
    std::int64_t allocateOrder();
    // Reads the largest stored keys and orders.
    fnd::Result<void> loadCounters(Connection& connection);

    static fnd::Result<void> createSchema(Connection& connection, const Model& model,
                                          const std::vector<EntitySQL>& schema);

  private:
    std::mutex mutex_;
    std::vector<std::int64_t> nextPK_;
    std::int64_t nextOrder_ = 1;
};

class Checkpointer;

// The stack's state: the contexts, the background queue, the checkpointer and the invalidated flag.
class StackState {
  public:
    StackState(std::shared_ptr<const Model> model, std::string path);
    ~StackState();

    std::shared_ptr<StoreCore> core;
    std::string path;
    std::atomic<bool> invalidated{false};
    std::unique_ptr<fnd::SerialQueue> queue;
    std::shared_ptr<Context> mainContext;        // main thread only
    std::shared_ptr<Context> backgroundContext;  // background queue only
    std::shared_ptr<Checkpointer> checkpointer;
};

struct ObjectKey {
    int entity;
    std::int64_t pk;
    bool operator==(const ObjectKey&) const = default;
};

struct ObjectKeyHash {
    std::size_t operator()(const ObjectKey& k) const {
        return std::hash<std::int64_t>{}(k.pk) * 31u + static_cast<std::size_t>(k.entity);
    }
};

struct ContextImpl {
    ContextImpl(Context& owner, Context::Kind kind, std::shared_ptr<StoreCore> core);

    Context& owner;
    Context::Kind kind;
    std::shared_ptr<StoreCore> stack;
    std::shared_ptr<const Model> model;
    std::unique_ptr<Connection> connection;
    bool invalid = false;
    // The main context belongs to the main thread; the background context to its queue's thread,
    // bound when it is first used there.
    fnd::ThreadChecker threadChecker{fnd::ThreadChecker::Detached{}};

    std::unordered_map<ObjectKey, std::weak_ptr<Object>, ObjectKeyHash> registered;
    std::vector<std::vector<std::shared_ptr<Object>>> pending;  // by entity, in order of first change
    std::size_t pendingCount = 0;
    std::vector<RowChange> lastSaved;
    fnd::ObserverList<Context&, const ChangeNotification&> observers;

    const EntitySQL& sqlOf(const EntityDescription& entity) const {
        return stack->schema[static_cast<std::size_t>(entity.index())];
    }
    std::shared_ptr<const EntityDescription> entityPointer(const EntityDescription& entity) const {
        return std::shared_ptr<const EntityDescription>(model, &entity);
    }
    Resolver resolver();

    std::shared_ptr<Object> registeredObject(int entity, std::int64_t pk) const;
    std::shared_ptr<Object> materialize(const EntityDescription& entity, const Statement& row);
    // The object of a row; null when there is no such row.
    fnd::Result<std::shared_ptr<Object>> load(const EntityDescription& entity, std::int64_t pk);
    // Loads rows[i] for every i in `missing` from keys[i], in chunks of kKeysPerLoad keys.
    fnd::Result<void> loadRows(const EntityDescription& entity, const std::vector<std::int64_t>& keys,
                               const std::vector<std::size_t>& missing,
                               std::vector<std::shared_ptr<Object>>& rows);
    void forget(const Object& object);

    // Change tracking.
    bool beginChange(Object& object);  // false when the object cannot change
    void addPending(const std::shared_ptr<Object>& object);
    void removePending(Object& object);
    void remove(Object& object);  // unregisters and invalidates
    void setToOne(Object& object, const RelationshipDescription& r, std::int64_t pk, bool renumber);
    std::vector<std::shared_ptr<Object>> members(const Object& owner, const RelationshipDescription& r);
    void renumber(Object& owner, const RelationshipDescription& r,
                  const std::vector<std::shared_ptr<Object>>& list);
    void deleteObject(Object& object);

    fnd::Result<std::vector<std::shared_ptr<Object>>> fetch(const FetchRequest& request);
    bool pendingAffects(const BoundQuery& query) const;
    fnd::Result<void> save();
    void rollback();
    void merge(const std::vector<RowChange>& changes);
    void invalidate();
    void notify(const ChangeNotification& change);
};

}  // namespace store::detail
