/*
 * Keeps one live object per stored row and turns changes to these objects into SQL. Objects enter
 * through insert, load or fetch and are registered weakly by entity and key; the first change to a
 * stored one takes a snapshot and puts it on its entity's pending list, which holds it strongly.
 * Reads combine stored rows with the pending lists, save writes the lists in one transaction, and
 * rollback restores the snapshots. merge brings in row changes made elsewhere and keeps unsaved
 * values. Context is the public face and leaves most of the work to ContextImpl.
 */
#include "store/Context.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/Log.h"
#include "store/StoreError.h"
#include "store/detail/ContextImpl.h"
#include "store/detail/ObjectAccess.h"

namespace store {

using detail::ContextImpl;
using detail::kOrderChanged;
using detail::kValueChanged;
using detail::ObjectAccess;
using detail::RowChange;
using detail::Statement;
using detail::StatementScope;
using State = ObjectAccess::State;

namespace detail {

namespace {
// IN lists of keys are sent in chunks below SQLite's limit on parameters.
constexpr std::size_t kKeysPerStatement = 500;

// The value a change reports for a to-one relationship: the key of the object it named.
fnd::Value keyValue(std::int64_t key) {
    // Key 0 stands for no related object and is reported as a default Value, not as the number 0.
    fnd::Value value;
    if (key != 0) value = fnd::Value(key);
    return value;
}

// The changed properties of an object with changes, valued as `values` and `toOne` hold them.
std::vector<PropertyChange> valueChanges(Object& object, const std::vector<fnd::Value>& values,
                                         const ObjectAccess::Keys& toOne) {
    std::vector<PropertyChange> out;
    const auto& changed = ObjectAccess::changed(object);
    const std::size_t attributes = values.size();
    for (std::size_t i = 0; i < changed.size(); ++i) {
        // A relationship that has just its order flag set is not reported: the object it names is
        // still the same.
        if (!(changed[i] & kValueChanged)) continue;
        auto& change = out.emplace_back();
        change.property = i;
        // The flags list the attributes first and the relationships after them. With 3 attributes,
        // flag 4 belongs to relationship 1, so the old key is toOne[1].
        change.before = i < attributes ? values[i] : keyValue(toOne[i - attributes]);
    }
    return out;
}
}  // namespace

ContextImpl::ContextImpl(Context& owner, Context::Kind kind, std::shared_ptr<StoreCore> core)
    : owner(owner), kind(kind), stack(std::move(core)), model(stack->model) {
    // One list per entity, indexed by the entity's index; save, rollback and invalidate put back
    // the same shape.
    pending.resize(model->entities().size());
    if (kind == Context::Kind::Main) (void)threadChecker.calledOnValidThread();  // binds it here
}

Resolver ContextImpl::resolver() {
    // The function captures this context, so it must not outlive it. Key paths followed in memory
    // load their related objects through it.
    return [this](const EntityDescription& entity, std::int64_t pk) {
        return fnd::valueOrLogged(load(entity, pk), "a related object");
    };
}

// The registry does not keep objects alive. An entry whose object has died counts as not
// registered, and the next materialize of that key overwrites it.
std::shared_ptr<Object> ContextImpl::registeredObject(int entity, std::int64_t pk) const {
    auto it = registered.find(ObjectKey{entity, pk});
    return it == registered.end() ? nullptr : it->second.lock();
}

std::shared_ptr<Object> ContextImpl::materialize(const EntityDescription& entity, const Statement& row) {
    // The row must hold the key in column 0 and the entity's columns after it. The positions in
    // EntitySQL do not count the key, hence the 1 added in the reads below.
    std::int64_t pk = row.columnInt(0);
    // A registered object keeps its values: they are current (merges refresh them) and may hold
    // unsaved changes.
    if (auto existing = registeredObject(entity.index(), pk)) return existing;
    auto object = entity.makeObject();
    ObjectAccess::attach(*object, entityPointer(entity), owner, pk, State::Unchanged);
    const EntitySQL& sql = sqlOf(entity);
    auto& values = ObjectAccess::values(*object);
    for (const auto& a : entity.attributes()) {
        values[static_cast<std::size_t>(a.index())] =
            readAttribute(row, 1 + sql.attributeColumn[static_cast<std::size_t>(a.index())], a);
    }
    auto& toOne = ObjectAccess::toOne(*object);
    auto& order = ObjectAccess::order(*object);
    for (const auto& r : entity.relationships()) {
        if (r.isToMany()) continue;
        auto i = static_cast<std::size_t>(r.index());
        toOne[i] = row.columnInt(1 + sql.foreignKeyColumn[i]);
        order[i] = row.columnInt(1 + sql.orderColumn[i]);
    }
    // Registered before awakeFromFetch, so a lookup of this key from there finds this object and
    // does not build a second one.
    registered[ObjectKey{entity.index(), pk}] = object;
    ObjectAccess::awakeFromFetch(*object);
    return object;
}

fnd::Result<std::shared_ptr<Object>> ContextImpl::load(const EntityDescription& entity, std::int64_t pk) {
    // Key 0 and a row that does not exist both give a null object as a success; errors are left
    // for failing SQL. A registered object is returned without a query, unsaved changes included.
    if (invalid || pk == 0) return nullptr;
    if (auto existing = registeredObject(entity.index(), pk)) return existing;
    Statement* select = VANTOR_TRY(connection->cached(sqlOf(entity).selectByPK));
    StatementScope scope(*select);
    select->bindInt(1, pk);
    if (!VANTOR_TRY(select->step())) return nullptr;
    return materialize(entity, *select);
}

fnd::Result<void> ContextImpl::loadRows(const EntityDescription& entity,
                                        const std::vector<std::int64_t>& keys,
                                        const std::vector<std::size_t>& missing,
                                        std::vector<std::shared_ptr<Object>>& rows) {
    if (missing.empty()) return fnd::success();
    // Fills the holes in `rows` while keeping the order of `keys`, whatever order the statement
    // returns. With keys 7, 3, 9 and missing positions 0 and 2, `place` maps 7 to 0 and 9 to 2,
    // and each row read goes to its own position.
    Statement* select = VANTOR_TRY(connection->cached(sqlOf(entity).selectByPKs));
    std::unordered_map<std::int64_t, std::size_t> place;
    for (std::size_t start = 0; start < missing.size(); start += kKeysPerLoad) {
        std::size_t end = std::min(missing.size(), start + static_cast<std::size_t>(kKeysPerLoad));
        place.clear();
        StatementScope scope(*select);
        for (std::size_t m = start; m < end; ++m) {
            place.emplace(keys[missing[m]], missing[m]);
            select->bindInt(static_cast<int>(m - start + 1), keys[missing[m]]);
        }
        // The statement has a fixed number of parameters, so one cached text serves each batch.
        // Those left over in a short batch get 0, which is not used as a key; otherwise they could
        // still hold keys of the batch before.
        for (int k = static_cast<int>(end - start); k < kKeysPerLoad; ++k) select->bindInt(k + 1, 0);
        VANTOR_TRY(select->eachRow([&] {
            auto it = place.find(select->columnInt(0));
            if (it != place.end()) rows[it->second] = materialize(entity, *select);
        }));
    }
    // A key listed twice (it cannot be, keys are unique) or a row gone meanwhile leaves no hole.
    rows.erase(std::remove(rows.begin(), rows.end(), nullptr), rows.end());
    return fnd::success();
}

void ContextImpl::forget(const Object& object) {
    auto it = registered.find(ObjectKey{ObjectAccess::entityIndex(object), object.objectID()});
    // The key may already belong to a newer live object, whose entry must stay. So the entry goes
    // just when its weak pointer has expired.
    if (it != registered.end() && it->second.expired()) registered.erase(it);
}

// Must be called before a value is touched, and the change dropped when it returns false. The
// first change to an unchanged object copies its values, keys and order numbers, which rollback
// restores and save reports as the old values. Later changes, and changes to an inserted object,
// find another state and take no copy.
bool ContextImpl::beginChange(Object& object) {
    if (invalid || ObjectAccess::invalid(object)) return false;
    State& state = ObjectAccess::state(object);
    if (state == State::Deleted || state == State::Removed) {
        VLOG_WARNING("a deleted ", object.entityName(), " cannot change");
        return false;
    }
    if (state == State::Unchanged) {
        auto snapshot = std::make_unique<ObjectAccess::Snapshot>();
        snapshot->values = ObjectAccess::values(object);
        snapshot->toOne = ObjectAccess::toOne(object);
        snapshot->order = ObjectAccess::order(object);
        ObjectAccess::committed(object) = std::move(snapshot);
        state = State::Updated;
        addPending(object.shared_from_this());
    }
    return true;
}

void ContextImpl::addPending(const std::shared_ptr<Object>& object) {
    // The flag keeps an object from being listed twice and spares a search of the list. The list
    // holds a strong pointer, so a changed object survives until save or rollback even if nobody
    // else keeps it.
    bool& flag = ObjectAccess::pending(*object);
    if (flag) return;
    pending[static_cast<std::size_t>(ObjectAccess::entityIndex(*object))].push_back(object);
    ++pendingCount;
    flag = true;
}

// The list may hold the last strong pointer to the object, so the caller must own one of its own:
// the flag is still written after the erase.
void ContextImpl::removePending(Object& object) {
    bool& flag = ObjectAccess::pending(object);
    if (!flag) return;
    auto& list = pending[static_cast<std::size_t>(ObjectAccess::entityIndex(object))];
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &object; });
    if (it != list.end()) {
        list.erase(it);
        --pendingCount;
    }
    flag = false;
}

// Takes the object out of the context at once, unsaved changes included, and rollback cannot bring
// it back. Entity index and key are read for both lookups before detach cuts the link to the
// context. Here too the caller must own a strong pointer.
void ContextImpl::remove(Object& object) {
    removePending(object);
    registered.erase(ObjectKey{ObjectAccess::entityIndex(object), object.objectID()});
    ObjectAccess::detach(object);
    ObjectAccess::state(object) = State::Removed;
}

void ContextImpl::setToOne(Object& object, const RelationshipDescription& r, std::int64_t pk, bool renumber) {
    auto i = static_cast<std::size_t>(r.index());
    std::int64_t& fk = ObjectAccess::toOne(object)[i];
    // Already a member: keeps its place.
    if (fk == pk && !renumber) return;
    if (!beginChange(object)) return;
    // The relationship flags follow those of the attributes, the same layout that valueChanges
    // reads.
    auto& changed = ObjectAccess::changed(object)[object.entity().attributes().size() + i];
    if (fk != pk) {
        fk = pk;
        changed |= kValueChanged;
    }
    // A new member gets a fresh order number and so goes to the end of the owner's list, provided
    // the numbers rise. Clearing the relationship sets the order to 0. With `renumber` and the
    // same key just the order flag is set, so the save writes the row but does not list the object
    // as updated.
    ObjectAccess::order(object)[i] = pk ? stack->allocateOrder() : 0;
    changed |= kOrderChanged;
}

// Combines the stored rows that name the owner with the pending objects, and judges each by its
// key in memory. For owner 7, a row stored with 7 but moved to 8 without saving is read and then
// dropped, while an object moved from 8 to 7 is found through the pending list. An object met in
// both places is listed once.
std::vector<std::shared_ptr<Object>> ContextImpl::members(const Object& owner,
                                                          const RelationshipDescription& r) {
    if (invalid || ObjectAccess::invalid(owner)) return {};
    const EntityDescription& destination = r.destination();
    auto inverse = static_cast<std::size_t>(r.inverse().index());
    std::int64_t ownerKey = owner.objectID();
    std::vector<std::shared_ptr<Object>> list;
    std::unordered_set<const Object*> seen;
    auto consider = [&](const std::shared_ptr<Object>& o) {
        State s = ObjectAccess::state(*o);
        if (s == State::Deleted || s == State::Removed) return;
        if (ObjectAccess::toOne(*o)[inverse] != ownerKey) return;
        if (seen.insert(o.get()).second) list.push_back(o);
    };
    // A newly inserted owner has no row yet, so the query is skipped and its members come from the
    // pending list alone.
    if (ObjectAccess::state(owner) != State::Inserted) {
        auto read = [&]() -> fnd::Result<void> {
            Statement* select = VANTOR_TRY(connection->cached(sqlOf(destination).selectMembers[inverse]));
            StatementScope scope(*select);
            select->bindInt(1, ownerKey);
            return select->eachRow([&] { consider(materialize(destination, *select)); });
        };
        // A failed read is logged and the result goes on with what was read so far and the pending
        // objects.
        if (auto done = read(); !done)
            VLOG_ERROR("reading ", owner.entityName(), ".", r.name(),
                       " failed: ", done.error()->localizedDescription());
    }
    for (std::size_t k = 0; k < pending[static_cast<std::size_t>(destination.index())].size(); ++k) {
        consider(pending[static_cast<std::size_t>(destination.index())][k]);
    }
    std::stable_sort(list.begin(), list.end(), [inverse](const auto& a, const auto& b) {
        auto oa = ObjectAccess::order(*a)[inverse], ob = ObjectAccess::order(*b)[inverse];
        // Equal order numbers fall back to the key, so the list has the same order each time.
        return oa != ob ? oa < ob : a->objectID() < b->objectID();
    });
    return list;
}

void ContextImpl::renumber(Object& owner, const RelationshipDescription& r,
                           const std::vector<std::shared_ptr<Object>>& list) {
    const RelationshipDescription& inverse = r.inverse();
    // Passing true gives members that already belong to the owner a new number as well. The
    // numbers are handed out in list order, and members() sorts by them; this relies on
    // allocateOrder returning rising numbers. Each member that can change becomes pending.
    for (const auto& member : list) setToOne(*member, inverse, owner.objectID(), true);
}

void ContextImpl::deleteObject(Object& object) {
    if (invalid || ObjectAccess::invalid(object)) return;
    State state = ObjectAccess::state(object);
    if (state == State::Deleted || state == State::Removed) return;
    // Taking a new object off the pending list can release its last strong pointer while this
    // method still uses it.
    auto keepAlive = object.shared_from_this();
    for (const auto& r : object.entity().relationships()) {
        if (!r.isToMany()) continue;
        // members() returns its own list, so deleting or unlinking a member does not disturb the
        // loop. It runs while the object is still attached, because for an invalid owner members()
        // returns nothing.
        for (const auto& member : members(object, r)) {
            if (r.deleteRule() == DeleteRule::Cascade) {
                deleteObject(*member);
            } else {
                setToOne(*member, r.inverse(), 0, false);
            }
        }
    }
    // A never saved object has no row to delete, so it leaves the context now instead of waiting
    // for the save.
    if (state == State::Inserted) {
        remove(object);
        return;
    }
    // beginChange takes the snapshot first if there is none, so that rollback can bring the object
    // back. The row itself goes at the next save.
    if (beginChange(object)) ObjectAccess::state(object) = State::Deleted;
}

// Errs on the side of true: a single pending object of the queried entity, or of an entity reached
// through a key path, is enough, whether or not its change touches the query. False means the SQL
// result can be used as it stands.
bool ContextImpl::pendingAffects(const BoundQuery& query) const {
    if (pendingCount == 0) return false;
    if (!pending[static_cast<std::size_t>(query.entity().index())].empty()) return true;
    for (int hop : query.hops()) {
        const auto& r = query.entity().relationships()[static_cast<std::size_t>(hop)];
        if (!pending[static_cast<std::size_t>(r.destination().index())].empty()) return true;
    }
    return false;
}

fnd::Result<std::vector<std::shared_ptr<Object>>> ContextImpl::fetch(const FetchRequest& request) {
    if (invalid) return invalidatedError();
    const EntityDescription* entity = model->entity(request.entityName);
    if (!entity) {
        VLOG_ERROR("fetch of unknown entity ", request.entityName);
        return makeError(StoreError::InvalidFetch, "unknown entity " + request.entityName);
    }
    auto query = VANTOR_TRY(BoundQuery::bind(*entity, request.predicate, request.sortDescriptors));
    bool relevant = pendingAffects(query);
    // The limit can go into the SQL just when unsaved changes do not matter. Suppose the limit is
    // 1 and the first stored match is deleted but not saved: SQL would return that row alone, and
    // the result would be empty although a second match exists.
    bool limited = !relevant && (request.fetchLimit > 0 || request.fetchOffset > 0);
    std::vector<SqlValue> parameters;
    // Keys first, then the rows the context does not hold yet: sorting the keys alone is cheap, while
    // sorting whole rows copies every column of every row through SQLite's sorter.
    std::string sql = query.selectSQL(stack->schema, limited, true, &parameters);
    Statement* select = VANTOR_TRY(connection->cached(sql));
    std::vector<std::int64_t> keys;
    {
        StatementScope scope(*select);
        int index = 1;
        for (const auto& p : parameters) bindSql(*select, index++, p);
        if (limited) {
            // In SQLite a limit of -1 means no limit, which is needed when just an offset is
            // given. Limit and offset are bound after the predicate's parameters.
            select->bindInt(index++,
                            request.fetchLimit > 0 ? static_cast<std::int64_t>(request.fetchLimit) : -1);
            select->bindInt(index++, static_cast<std::int64_t>(request.fetchOffset));
        }
        if (auto read = select->eachRow([&] { keys.push_back(select->columnInt(0)); }); !read) {
            VLOG_ERROR("fetch of ", entity->name(), " failed: ", read.error()->localizedDescription());
            return read.error();
        }
    }
    std::vector<std::shared_ptr<Object>> rows(keys.size());
    std::vector<std::size_t> missing;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // Positions follow the sorted keys. What the context already holds is used directly, and
        // the other positions are left for loadRows.
        rows[k] = registeredObject(entity->index(), keys[k]);
        if (!rows[k]) missing.push_back(k);
    }
    if (auto loaded = loadRows(*entity, keys, missing, rows); !loaded) {
        VLOG_ERROR("fetch of ", entity->name(), " failed: ", loaded.error()->localizedDescription());
        return loaded.error();
    }
    // Without relevant changes the SQL has already filtered, sorted and limited the rows.
    if (!relevant) return rows;

    // Unsaved changes: evaluate in memory every candidate, that is the stored matches, the pending
    // objects of the entity, and the rows whose related object (through a key path) has changed.
    Resolver resolve = resolver();
    std::vector<std::shared_ptr<Object>> matches;
    auto consider = [&](const std::shared_ptr<Object>& o) {
        State s = ObjectAccess::state(*o);
        if (s == State::Deleted || s == State::Removed) return;
        // Stored matches are tested again, because related objects may have unsaved values that
        // the SQL did not see.
        if (query.matches(*o, resolve)) matches.push_back(o);
    };
    // Pending objects are considered once, from the pending list; stored rows that are not pending
    // once, from the results or (failing that) from the rows found through changed related objects.
    for (const auto& o : rows) {
        if (!ObjectAccess::pending(*o)) consider(o);
    }
    const auto& own = pending[static_cast<std::size_t>(entity->index())];
    for (std::size_t k = 0; k < own.size(); ++k) consider(own[k]);
    // Holds the stored matches and the rows found through earlier hops or chunks, so that none is
    // considered twice. It is filled just when some hop has pending objects.
    std::unordered_set<const Object*> seen;
    bool seenFilled = false;
    // A row can start to match because its related object changed, while its own stored row did
    // not match. Such rows are found by asking which ones name a pending object of the hop's
    // entity.
    for (int hop : query.hops()) {
        const auto& r = entity->relationships()[static_cast<std::size_t>(hop)];
        std::vector<std::int64_t> keys;
        for (const auto& o : pending[static_cast<std::size_t>(r.destination().index())])
            keys.push_back(o->objectID());
        if (!keys.empty() && !seenFilled) {
            for (const auto& o : rows) seen.insert(o.get());
            seenFilled = true;
        }
        for (std::size_t start = 0; start < keys.size(); start += kKeysPerStatement) {
            // 1200 keys go out as chunks of 500, 500 and 200. The number of question marks is part
            // of the text, so the first two share a cached statement and the last has its own.
            std::size_t end = std::min(keys.size(), start + kKeysPerStatement);
            std::string sqlByKeys = sqlOf(*entity).selectByForeignKeys[static_cast<std::size_t>(hop)] + "(";
            for (std::size_t k = start; k < end; ++k) sqlByKeys += k == start ? "?" : ", ?";
            sqlByKeys += ")";
            Statement* byKeys = VANTOR_TRY(connection->cached(sqlByKeys));
            StatementScope scope(*byKeys);
            for (std::size_t k = start; k < end; ++k)
                byKeys->bindInt(static_cast<int>(k - start + 1), keys[k]);
            // The rows are gathered before they are judged, so the loads that matching may cause
            // do not run in the middle of this statement.
            std::vector<std::shared_ptr<Object>> related;
            VANTOR_TRY(byKeys->eachRow([&] { related.push_back(materialize(*entity, *byKeys)); }));
            for (const auto& o : related) {
                if (!ObjectAccess::pending(*o) && seen.insert(o.get()).second) consider(o);
            }
        }
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [&](const auto& a, const auto& b) { return query.less(*a, *b, resolve); });
    // Offset first, then limit, as in SQL. The offset is capped at the number of matches: 5 with 3
    // matches removes those 3 and does not run past the end.
    if (request.fetchOffset > 0) {
        matches.erase(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(
                                                             std::min(request.fetchOffset, matches.size())));
    }
    if (request.fetchLimit > 0 && matches.size() > request.fetchLimit) matches.resize(request.fetchLimit);
    return matches;
}

fnd::Result<void> ContextImpl::save() {
    // Cleared before the first check, so after a failed or empty save the list does not show the
    // rows of an earlier one.
    lastSaved.clear();
    if (invalid) return invalidatedError();
    if (pendingCount == 0) return fnd::success();
    // Required values are checked before the transaction starts, so a missing one costs no writes.
    // Objects to be deleted are not checked.
    for (const auto& list : pending) {
        for (const auto& o : list) {
            State s = ObjectAccess::state(*o);
            if (s != State::Inserted && s != State::Updated) continue;
            for (const auto& a : o->entity().attributes()) {
                if (!a.isOptional() &&
                    ObjectAccess::values(*o)[static_cast<std::size_t>(a.index())].isAbsent()) {
                    return makeError(StoreError::MissingValue,
                                     o->entityName() + "." + a.name() + " is required");
                }
            }
        }
    }
    // Until the commit nothing in memory is altered. An error on the way returns with the pending
    // lists, snapshots and flags intact, so the caller can correct the value and save again, or
    // roll back.
    auto transaction = VANTOR_TRY(Transaction::begin(*connection));
    for (std::size_t e = 0; e < pending.size(); ++e) {
        const EntityDescription& entity = *model->entities()[e];
        const EntitySQL& sql = stack->schema[e];
        // The first value that cannot be stored fails the save.
        auto bindColumns = [&](Statement& statement, const Object& o, int first) {
            fnd::Result<void> bound;
            const auto& values = ObjectAccess::values(o);
            for (const auto& a : entity.attributes()) {
                auto i = static_cast<std::size_t>(a.index());
                const int column = first + sql.attributeColumn[i];
                // bindInPlace is tried first; when it declines, bindAttribute does the work and
                // can report an error. The loop goes on after a failure, but the first error is
                // the one kept.
                if (bindInPlace(statement, column, values[i], a)) continue;
                auto one = bindAttribute(statement, column, values[i], a);
                if (bound && !one) bound = std::move(one);
            }
            for (const auto& r : entity.relationships()) {
                if (r.isToMany()) continue;
                auto i = static_cast<std::size_t>(r.index());
                std::int64_t fk = ObjectAccess::toOne(o)[i];
                // No related object is stored as NULL in both columns, not as key 0.
                if (fk) {
                    statement.bindInt(first + sql.foreignKeyColumn[i], fk);
                    statement.bindInt(first + sql.orderColumn[i], ObjectAccess::order(o)[i]);
                } else {
                    statement.bindNull(first + sql.foreignKeyColumn[i]);
                    statement.bindNull(first + sql.orderColumn[i]);
                }
            }
            return bound;
        };
        for (const auto& o : pending[e]) {
            Statement* statement = nullptr;
            fnd::Result<void> bound;
            switch (ObjectAccess::state(*o)) {
                case State::Inserted:
                    statement = VANTOR_TRY(connection->cached(sql.insert));
                    // An insert takes the key as parameter 1 and the columns from 2 on. An update
                    // takes the columns from 1 and the key last: with 4 columns the key is
                    // parameter 5.
                    statement->bindInt(1, o->objectID());
                    bound = bindColumns(*statement, *o, 2);
                    break;
                case State::Updated:
                    // An empty text means there is nothing to write for this entity; the object
                    // still goes through the bookkeeping after the commit.
                    if (sql.update.empty()) continue;
                    statement = VANTOR_TRY(connection->cached(sql.update));
                    bound = bindColumns(*statement, *o, 1);
                    statement->bindInt(static_cast<int>(sql.columns.size()) + 1, o->objectID());
                    break;
                case State::Deleted:
                    statement = VANTOR_TRY(connection->cached(sql.deleteByPK));
                    statement->bindInt(1, o->objectID());
                    break;
                default:
                    continue;
            }
            // Taken before the bind result is looked at, so the scope also covers the early return
            // on the next line.
            StatementScope scope(*statement);
            VANTOR_TRY(std::move(bound));  // a value that could not be stored
            // These statements must finish without a row, so a step that reports one is an error
            // too.
            if (auto stepped = statement->step(); !stepped || *stepped) {
                auto error =
                    stepped ? makeError(StoreError::SQLite, "a change returned rows") : stepped.error();
                VLOG_ERROR("saving ", entity.name(), " failed: ", error->localizedDescription());
                return error;
            }
        }
    }
    VANTOR_TRY(transaction.commit());

    ChangeNotification note;
    bool complete = true;
    for (std::size_t e = 0; e < pending.size(); ++e) {
        if (pending[e].empty()) continue;
        note.entityIndexes.push_back(static_cast<int>(e));
        for (const auto& o : pending[e]) {
            State& s = ObjectAccess::state(*o);
            auto& changed = ObjectAccess::changed(*o);
            // Separates real value changes from pure reordering. A reordered object is left out of
            // `updated`, but lastSaved lists it, since its row was written.
            bool valueChanged =
                std::any_of(changed.begin(), changed.end(), [](auto f) { return f & kValueChanged; });
            switch (s) {
                case State::Inserted:
                    note.inserted.push_back(o);
                    lastSaved.push_back({static_cast<int>(e), o->objectID(), RowChange::Inserted});
                    break;
                case State::Updated:
                    if (valueChanged) {
                        note.updated.push_back(o);
                        // An updated object keeps its stored state from its first change on.
                        if (const auto& snapshot = ObjectAccess::committed(*o))
                            note.changedProperties.push_back(
                                valueChanges(*o, snapshot->values, snapshot->toOne));
                        else
                            complete = false;
                    }
                    lastSaved.push_back({static_cast<int>(e), o->objectID(), RowChange::Updated});
                    break;
                case State::Deleted:
                    note.deleted.push_back(o);
                    lastSaved.push_back({static_cast<int>(e), o->objectID(), RowChange::Deleted});
                    break;
                default:
                    break;
            }
            // Has to follow the switch above, which still reads the flags and the snapshot to
            // describe the change.
            std::fill(changed.begin(), changed.end(), 0);
            ObjectAccess::committed(*o).reset();
            ObjectAccess::pending(*o) = false;
            if (s == State::Deleted) {
                registered.erase(ObjectKey{static_cast<int>(e), o->objectID()});
                ObjectAccess::detach(*o);
                s = State::Removed;
            } else {
                s = State::Unchanged;
            }
        }
    }
    // The old lists stay alive until the method returns, so the saved objects do too. The context
    // has fresh, empty lists before observers run, so changes they make go to the next save.
    auto saved = std::move(pending);
    pending.assign(model->entities().size(), {});
    pendingCount = 0;
    // With one entry missing the rest would line up with the wrong objects, so the details are
    // dropped as a whole.
    if (!complete) note.changedProperties.clear();
    notify(note);
    return fnd::success();
}

void ContextImpl::rollback() {
    if (invalid || pendingCount == 0) return;
    ChangeNotification note;
    // The lists are taken over first, so the context already counts as unchanged while the objects
    // are being restored, and changes made by observers start on new lists.
    auto dropped = std::move(pending);
    pending.assign(model->entities().size(), {});
    pendingCount = 0;
    for (std::size_t e = 0; e < dropped.size(); ++e) {
        if (dropped[e].empty()) continue;
        note.entityIndexes.push_back(static_cast<int>(e));
        for (const auto& o : dropped[e]) {
            ObjectAccess::pending(*o) = false;
            State& s = ObjectAccess::state(*o);
            // A new object has no stored state to return to. It leaves the context and observers
            // hear of it as a deletion.
            if (s == State::Inserted) {
                registered.erase(ObjectKey{static_cast<int>(e), o->objectID()});
                ObjectAccess::detach(*o);
                s = State::Removed;
                note.deleted.push_back(o);
                continue;
            }
            // Told as a change from the dropped values back to the stored ones.
            std::vector<PropertyChange> dropped =
                valueChanges(*o, ObjectAccess::values(*o), ObjectAccess::toOne(*o));
            if (auto& snapshot = ObjectAccess::committed(*o)) {
                ObjectAccess::values(*o) = std::move(snapshot->values);
                ObjectAccess::toOne(*o) = std::move(snapshot->toOne);
                ObjectAccess::order(*o) = std::move(snapshot->order);
                snapshot.reset();
            }
            auto& changed = ObjectAccess::changed(*o);
            bool valueChanged =
                std::any_of(changed.begin(), changed.end(), [](auto f) { return f & kValueChanged; });
            // An object that was merely deleted or reordered returns to Unchanged without being
            // listed; observers learn of it through its entity index alone.
            if (valueChanged) {
                note.updated.push_back(o);
                note.changedProperties.push_back(std::move(dropped));
            }
            std::fill(changed.begin(), changed.end(), 0);
            s = State::Unchanged;
        }
    }
    notify(note);
}

namespace {

// Copies the row's values into the object; with keepChanges its unsaved properties stay as they are
// ("in memory wins", property by property). Says whether a value or to-one relationship changed, and
// which ones in `changedProperties` when given.
bool refreshFromRow(ContextImpl& ctx, Object& object, const Statement& row, bool keepChanges,
                    std::vector<PropertyChange>* changedProperties = nullptr) {
    const EntityDescription& entity = object.entity();
    const EntitySQL& sql = ctx.sqlOf(entity);
    auto& snapshot = ObjectAccess::committed(object);
    auto& changed = ObjectAccess::changed(object);
    auto& values = ObjectAccess::values(object);
    bool any = false;
    std::size_t attributeCount = entity.attributes().size();
    if (changedProperties) changedProperties->clear();
    for (const auto& a : entity.attributes()) {
        auto i = static_cast<std::size_t>(a.index());
        fnd::Value stored = readAttribute(row, 1 + sql.attributeColumn[i], a);
        // The snapshot takes the stored value even where the unsaved one is kept. If the snapshot
        // holds A, the row now holds B and the unsaved value is C, the object keeps C, and a later
        // rollback gives B, not the outdated A.
        if (snapshot) snapshot->values[i] = stored;
        if (keepChanges && (changed[i] & kValueChanged)) continue;
        // The type is compared as well, so values that compare equal but differ in type are still
        // replaced by the stored one.
        if (values[i] != stored || values[i].type() != stored.type()) {
            if (changedProperties) {
                auto& change = changedProperties->emplace_back();
                change.property = i;
                change.before = std::move(values[i]);
            }
            values[i] = std::move(stored);
            any = true;
        }
    }
    for (const auto& r : entity.relationships()) {
        if (r.isToMany()) continue;
        auto i = static_cast<std::size_t>(r.index());
        std::int64_t fk = row.columnInt(1 + sql.foreignKeyColumn[i]);
        std::int64_t order = row.columnInt(1 + sql.orderColumn[i]);
        if (snapshot) {
            snapshot->toOne[i] = fk;
            snapshot->order[i] = order;
        }
        // Either flag keeps both key and order: they are saved together, and an unsaved reordering
        // must not be overwritten. For attributes above, just the value flag counts.
        if (keepChanges && changed[attributeCount + i]) continue;
        if (ObjectAccess::toOne(object)[i] != fk) {
            if (changedProperties) {
                auto& change = changedProperties->emplace_back();
                change.property = attributeCount + i;
                change.before = keyValue(ObjectAccess::toOne(object)[i]);
            }
            ObjectAccess::toOne(object)[i] = fk;
            any = true;
        }
        // A new order number alone is taken over quietly and does not make the result true.
        ObjectAccess::order(object)[i] = order;
    }
    return any;
}

}  // namespace

void ContextImpl::merge(const std::vector<RowChange>& changes) {
    if (invalid) return;
    ChangeNotification note;
    note.isMerge = true;
    std::vector<bool> touched(model->entities().size(), false);
    std::vector<bool> unlisted(model->entities().size(), false);
    std::vector<PropertyChange> properties;
    for (const auto& change : changes) {
        // Changes to rows that have no live object here cannot be listed one by one. They mark
        // their entity as unlisted, so observers can tell that the lists of objects do not cover
        // everything.
        touched[static_cast<std::size_t>(change.entity)] = true;
        auto object = registeredObject(change.entity, change.pk);
        if (!object) {
            unlisted[static_cast<std::size_t>(change.entity)] = true;
            continue;
        }
        const EntityDescription& entity = *model->entities()[static_cast<std::size_t>(change.entity)];
        // An Inserted change to a registered object needs no work beyond marking its entity.
        if (change.kind == RowChange::Updated) {
            auto select = connection->cached(sqlOf(entity).selectByPK);
            if (!select) continue;
            StatementScope scope(**select);
            (*select)->bindInt(1, change.pk);
            if ((*select)->step().valueOr(false)) {
                if (refreshFromRow(*this, *object, **select, true, &properties)) {
                    note.updated.push_back(object);
                    // The vector is empty or unspecified after the move; refreshFromRow clears it
                    // before the next use.
                    note.changedProperties.push_back(std::move(properties));
                    ObjectAccess::didRefresh(*object);
                }
                continue;
            }
        }
        // An Updated change gets this far just when the step gave no row.
        if (change.kind == RowChange::Deleted || change.kind == RowChange::Updated) {
            // Deletions win over unsaved changes: the row is gone.
            remove(*object);
            note.deleted.push_back(object);
        }
    }
    for (std::size_t e = 0; e < touched.size(); ++e) {
        if (touched[e]) note.entityIndexes.push_back(static_cast<int>(e));
        if (unlisted[e]) note.unlistedEntityIndexes.push_back(static_cast<int>(e));
    }
    notify(note);
}

void ContextImpl::invalidate() {
    if (invalid) return;
    // Set before the work starts: a repeated call returns at once, and beginChange, load and
    // notify refuse from here on.
    invalid = true;
    // Strong pointers are collected first, so no object dies while the registry and the lists are
    // being cleared. The objects are detached before these pointers go, so one that dies here no
    // longer belongs to the context.
    std::vector<std::shared_ptr<Object>> live;
    for (auto& [key, weak] : registered) {
        if (auto o = weak.lock()) live.push_back(std::move(o));
    }
    for (auto& list : pending) {
        for (auto& o : list) live.push_back(o);
    }
    registered.clear();
    pending.assign(model->entities().size(), {});
    pendingCount = 0;
    for (auto& o : live) ObjectAccess::detach(*o);
    live.clear();
    observers.clear();
    connection.reset();
}

void ContextImpl::notify(const ChangeNotification& change) {
    // Without a touched entity there is nothing to tell, so an empty round stays silent.
    if (change.entityIndexes.empty() || invalid) return;
    // Invalidating the context during the round clears the list: no one is told after that.
    observers.notify(owner, change);
}

}  // namespace detail

Context::Context(Kind kind, std::shared_ptr<detail::StoreCore> stack)
    : impl_(std::make_unique<ContextImpl>(*this, kind, std::move(stack))) {}

Context::~Context() {
    // Objects that outlive the context become invalid.
    impl_->invalidate();
}

Context::Kind Context::kind() const {
    return impl_->kind;
}
const Model& Context::model() const {
    return *impl_->model;
}
bool Context::isValid() const {
    return !impl_->invalid;
}

std::shared_ptr<Object> Context::insert(std::string_view entityName) {
    impl_->threadChecker.check("store::Context::insert");
    if (impl_->invalid) {
        VLOG_WARNING("insert into an invalidated context");
        return nullptr;
    }
    const EntityDescription* entity = impl_->model->entity(entityName);
    if (!entity) {
        VLOG_ERROR("insert of unknown entity ", entityName);
        return nullptr;
    }
    auto object = entity->makeObject();
    // The key is allocated now, not at save, so other objects can refer to this one while it is
    // still unsaved.
    ObjectAccess::attach(*object, impl_->entityPointer(*entity), *this,
                         impl_->stack->allocatePK(entity->index()), State::Inserted);
    auto& values = ObjectAccess::values(*object);
    for (const auto& a : entity->attributes()) {
        // The values start absent: only the defaults are set.
        if (!a.defaultValue().isAbsent()) values[static_cast<std::size_t>(a.index())] = a.defaultValue();
    }
    impl_->registered[detail::ObjectKey{entity->index(), object->objectID()}] = object;
    impl_->addPending(object);
    // Comes last, so the hook sees the defaults, and the object is already registered and pending
    // when it runs.
    ObjectAccess::awakeFromInsert(*object);
    return object;
}

void Context::deleteObject(const std::shared_ptr<Object>& object) {
    impl_->threadChecker.check("store::Context::deleteObject");
    if (!object) return;
    if (object->context().get() != this) {
        VLOG_ERROR("deleteObject: the ", object->entityName(), " belongs to another context");
        return;
    }
    impl_->deleteObject(*object);
}

std::shared_ptr<Object> Context::objectWithID(std::string_view entityName, std::int64_t objectID) {
    const EntityDescription* entity = impl_->model->entity(entityName);
    if (!entity || impl_->invalid) return nullptr;
    return fnd::valueOrLogged(impl_->load(*entity, objectID), "an object by its key");
}

void Context::refreshObject(const std::shared_ptr<Object>& object, bool mergeChanges) {
    if (!object || object->context().get() != this) return;
    // An unsaved new object has no row to refresh from; the lookup below would miss and remove it.
    if (ObjectAccess::state(*object) == State::Inserted) return;
    const EntityDescription& entity = object->entity();
    auto cached = impl_->connection->cached(impl_->sqlOf(entity).selectByPK);
    if (!cached) return;
    Statement* select = *cached;
    StatementScope scope(*select);
    select->bindInt(1, object->objectID());
    auto found = select->step();
    if (!found)
        VLOG_ERROR("refreshing a ", object->entityName(), " failed: ", found.error()->localizedDescription());
    if (!found.valueOr(false)) {
        impl_->remove(*object);
        return;
    }
    // Drops the unsaved state before the row is copied. An unsaved deletion is undone as well,
    // since the state returns to Unchanged. With mergeChanges the object stays pending and
    // refreshFromRow skips its changed properties.
    if (!mergeChanges) {
        impl_->removePending(*object);
        auto& changed = ObjectAccess::changed(*object);
        std::fill(changed.begin(), changed.end(), 0);
        ObjectAccess::committed(*object).reset();
        ObjectAccess::state(*object) = State::Unchanged;
    }
    if (detail::refreshFromRow(*impl_, *object, *select, mergeChanges)) ObjectAccess::didRefresh(*object);
}

fnd::Result<Context::Objects> Context::fetch(const FetchRequest& request) {
    impl_->threadChecker.check("store::Context::fetch");
    return impl_->fetch(request);
}

fnd::Result<Context::Objects> Context::fetch(std::string_view entityName, const Predicate& predicate,
                                             std::vector<SortDescriptor> sortDescriptors) {
    FetchRequest request;
    request.entityName = std::string(entityName);
    request.predicate = predicate;
    request.sortDescriptors = std::move(sortDescriptors);
    return fetch(request);
}

fnd::Result<std::shared_ptr<Object>> Context::fetchFirst(std::string_view entityName,
                                                         const Predicate& predicate) {
    FetchRequest request;
    request.entityName = std::string(entityName);
    request.predicate = predicate;
    // There is no sort order in this request, so with several matches the caller cannot rely on
    // which one comes back. No match is a success with a null object.
    request.fetchLimit = 1;
    auto rows = VANTOR_TRY(fetch(request));
    return rows.empty() ? nullptr : rows.front();
}

fnd::Result<std::shared_ptr<Object>> Context::fetchFirst(std::string_view entityName,
                                                         std::string_view attribute,
                                                         const fnd::Value& value) {
    return fetchFirst(entityName, Key(std::string(attribute)) == value);
}

fnd::Result<std::size_t> Context::count(std::string_view entityName, const Predicate& predicate) {
    if (impl_->invalid) return invalidatedError();
    const EntityDescription* entity = impl_->model->entity(entityName);
    if (!entity) return makeError(StoreError::InvalidFetch, "unknown entity " + std::string(entityName));
    auto query = VANTOR_TRY(detail::BoundQuery::bind(*entity, predicate, {}));
    // SQL counts stored rows and knows nothing of unsaved changes, so when those may matter the
    // matches are fetched and counted instead.
    if (impl_->pendingAffects(query)) return VANTOR_TRY(fetch(entityName, predicate)).size();
    std::vector<detail::SqlValue> parameters;
    Statement* statement =
        VANTOR_TRY(impl_->connection->cached(query.countSQL(impl_->stack->schema, &parameters)));
    StatementScope scope(*statement);
    int index = 1;
    for (const auto& p : parameters) detail::bindSql(*statement, index++, p);
    if (!VANTOR_TRY(statement->step()))
        return makeError(StoreError::InvalidFetch, "no count for " + std::string(entityName));
    return static_cast<std::size_t>(statement->columnInt(0));
}

fnd::Result<std::size_t> Context::deleteAll(std::string_view entityName, const Predicate& predicate) {
    auto rows = VANTOR_TRY(fetch(entityName, predicate));
    // A cascade may already have deleted a later object of the list; deleteObject then returns
    // without doing anything. The result counts the matches, not what cascades removed, and the
    // rows stay stored until save.
    for (const auto& o : rows) impl_->deleteObject(*o);
    return rows.size();
}

bool Context::hasChanges() const {
    return impl_->pendingCount > 0;
}

namespace {
std::vector<std::shared_ptr<Object>> pendingIn(const ContextImpl& impl, State state) {
    std::vector<std::shared_ptr<Object>> out;
    // The order is by entity index, and within an entity by when the objects became pending.
    for (const auto& list : impl.pending) {
        for (const auto& o : list) {
            if (ObjectAccess::state(*o) == state) out.push_back(o);
        }
    }
    return out;
}
}  // namespace

std::vector<std::shared_ptr<Object>> Context::insertedObjects() const {
    return pendingIn(*impl_, State::Inserted);
}
std::vector<std::shared_ptr<Object>> Context::updatedObjects() const {
    return pendingIn(*impl_, State::Updated);
}
std::vector<std::shared_ptr<Object>> Context::deletedObjects() const {
    return pendingIn(*impl_, State::Deleted);
}

fnd::Result<void> Context::save() {
    impl_->threadChecker.check("store::Context::save");
    // An observer told during the save may release the last outside pointer to this context. It
    // must be owned by a shared_ptr, since shared_from_this throws otherwise; rollback has the
    // same need.
    auto keepAlive = shared_from_this();
    return impl_->save();
}

void Context::rollback() {
    auto keepAlive = shared_from_this();
    impl_->rollback();
}

fnd::Subscription Context::addObserver(ChangeObserver observer) {
    // An empty observer or an invalidated context gives an empty subscription, and nothing is
    // registered.
    if (!observer || impl_->invalid) return {};
    return impl_->observers.add(std::move(observer));
}

}  // namespace store
