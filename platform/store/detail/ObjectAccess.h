/*
 * Gives the store direct reach into an Object's private state. attach ties an object to its
 * entity, key and context and sizes its per-property arrays; detach cuts the context link. The
 * accessors between them mostly hand out references with no checks of their own, so callers change
 * members in place and index them by the entity's attribute and relationship indexes, which fit
 * only once attach has sized the arrays.
 */
#pragma once
// The store's own access to an object's state (its context, fetches and merges).

#include "store/Context.h"
#include "store/Model.h"
#include "store/Object.h"

namespace store::detail {

struct ContextImpl;

struct ObjectAccess {
    using State = Object::State;
    using Snapshot = Object::Snapshot;

    // Fills the slots with empty values and zero keys, zero meaning a nil relationship. There is
    // one change flag per property, so 5 attributes and 2 relationships give 7.
    static void attach(Object& o, std::shared_ptr<const EntityDescription> entity, Context& context,
                       std::int64_t pk, State state) {
        // Taken before the move below empties the parameter; the object's own pointer then keeps
        // the description alive.
        const auto& e = *entity;
        o.entity_ = std::move(entity);
        o.contextImpl_ = contextImpl(context);
        // The link is weak, so an object does not keep its context alive.
        o.context_ = context.weak_from_this();
        o.pk_ = pk;
        o.state_ = state;
        o.invalid_ = false;
        o.threadChecker_.detach();
        o.threadChecker_.check("store::Object attached");  // binds it to the context's thread
        o.values_.assign(e.attributes().size(), fnd::Value());
        o.toOne_.assign(e.relationships().size(), 0);
        o.order_.assign(e.relationships().size(), 0);
        o.changed_.assign(e.attributes().size() + e.relationships().size(), 0);
    }
    static State& state(Object& o) { return o.state_; }
    static State state(const Object& o) { return o.state_; }
    static bool& pending(Object& o) { return o.pending_; }
    static bool& invalid(Object& o) { return o.invalid_; }
    static bool invalid(const Object& o) { return o.invalid_; }
    static std::vector<fnd::Value>& values(Object& o) { return o.values_; }
    static const std::vector<fnd::Value>& values(const Object& o) { return o.values_; }
    using Keys = Object::Keys;
    using Flags = Object::Flags;
    static Keys& toOne(Object& o) { return o.toOne_; }
    static const Keys& toOne(const Object& o) { return o.toOne_; }
    static Keys& order(Object& o) { return o.order_; }
    static const Keys& order(const Object& o) { return o.order_; }
    static Flags& changed(Object& o) { return o.changed_; }
    static std::unique_ptr<Snapshot>& committed(Object& o) { return o.committed_; }
    // The entity, key, values and change flags stay as they are.
    static void detach(Object& o) {
        o.invalid_ = true;
        o.context_.reset();
        o.contextImpl_ = nullptr;
        o.pending_ = false;
        o.committed_.reset();
    }
    static int entityIndex(const Object& o) { return o.entity_->index(); }
    static void awakeFromInsert(Object& o) { o.awakeFromInsert(); }
    static void awakeFromFetch(Object& o) { o.awakeFromFetch(); }
    static void didRefresh(Object& o) { o.didRefresh(); }
    static ContextImpl* contextImpl(Context& c) { return c.impl_.get(); }
    static ContextImpl* contextImpl(const Object& o) { return o.contextImpl_; }
};

// Property flags kept in Object::changed_.
inline constexpr std::uint8_t kValueChanged = 1;
// A separate bit from kValueChanged, so one flag can hold both, as 3.
inline constexpr std::uint8_t kOrderChanged = 2;

}  // namespace store::detail
