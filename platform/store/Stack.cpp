/*
 * Opens a SQLite store for a model, recreating it when it does not fit, and runs work on two
 * contexts with a connection each: one for the main thread, one for a serial background queue.
 * Both share a StoreCore, which hands out keys. A background block runs and is saved on its queue,
 * then the changed rows travel to the main queue, where they are merged into the main context
 * before the completion runs. Queued work holds the StackState by shared pointer, so it can
 * outlive the Stack, and checks the invalidated flag again after each hop.
 */
#include "store/Stack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "store/Context.h"
#include "store/Model.h"
#include "store/StoreError.h"
#include "store/detail/Checkpointer.h"
#include "store/detail/ContextImpl.h"
#include "store/detail/ObjectAccess.h"

namespace store {

using detail::Connection;
using detail::RowChange;
using detail::StackState;
using detail::Statement;
using detail::StatementScope;
using detail::Transaction;

namespace {

constexpr const char* kCreateMetadataSQL = "CREATE TABLE Z_METADATA (Z_KEY TEXT PRIMARY KEY, Z_VALUE TEXT)";
constexpr const char* kInsertMetadataSQL = "INSERT OR REPLACE INTO Z_METADATA (Z_KEY, Z_VALUE) VALUES (?, ?)";
constexpr const char* kSelectMetadataSQL = "SELECT Z_VALUE FROM Z_METADATA WHERE Z_KEY = ?";
// The underscore is a wildcard in LIKE, hence the escape. SQLite's own tables, such as
// sqlite_sequence, are left out, so a file holding nothing else still counts as empty.
constexpr const char* kCountTablesSQL =
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
constexpr const char* kModelNameKey = "model";
constexpr const char* kModelVersionKey = "version";
constexpr const char* kSchemaKey = "schema";

detail::ContextImpl& implOf(Context& context) {
    return *detail::ObjectAccess::contextImpl(context);
}

enum class SchemaState { Compatible, Empty, Incompatible };

// Gives nullopt for a missing row and for a failed query alike. A database without a Z_METADATA
// table therefore looks like one with no entries, and inspect() calls it Incompatible.
std::optional<std::string> metadata(Connection& connection, const char* key) {
    auto cached = connection.cached(kSelectMetadataSQL);
    if (!cached) return std::nullopt;
    Statement* select = *cached;
    StatementScope scope(*select);
    select->bindText(1, key);
    if (!select->step().valueOr(false)) return std::nullopt;
    return std::string(select->columnText(0));
}

// Fails when the store cannot be read at all.
fnd::Result<SchemaState> inspect(Connection& connection, const Model& model) {
    Statement* count = VANTOR_TRY(connection.cached(kCountTablesSQL));
    std::int64_t tables = 0;
    {
        StatementScope scope(*count);
        if (!VANTOR_TRY(count->step())) return SchemaState::Incompatible;
        tables = count->columnInt(0);
    }
    if (tables == 0) return SchemaState::Empty;
    auto name = metadata(connection, kModelNameKey);
    auto version = metadata(connection, kModelVersionKey);
    auto schema = metadata(connection, kSchemaKey);
    // An empty optional never equals a string, so missing metadata is a mismatch. The three
    // entries must match exactly: a store saved with version "3" is Incompatible with a model of
    // version 4, older or newer making no difference, and openStore() then deletes its files.
    if (name == model.name() && version == std::to_string(model.version()) &&
        schema == model.schemaFingerprint()) {
        return SchemaState::Compatible;
    }
    VLOG_INFO("store model ", name.value_or("?"), " version ", version.value_or("?"), " differs from ",
              model.name(), " version ", model.version(), "; recreating the store");
    return SchemaState::Incompatible;
}

// saved false with a null error means that the block left nothing to save. changes is filled only
// after a successful save.
struct BackgroundResult {
    bool saved = false;
    fnd::ErrorPtr error;
    std::vector<RowChange> changes;
};

// On the background queue.
BackgroundResult runBlock(StackState& state, const Stack::Block& block) {
    BackgroundResult result;
    auto context = state.backgroundContext;
    if (state.invalidated || !context || !context->isValid()) {
        result.error = invalidatedError();
        return result;
    }
    if (block) block(*context);
    // The stack can be invalidated from another thread while the block runs, so the flag is read
    // again before saving, and the block's changes are dropped.
    if (state.invalidated) {
        context->rollback();
        result.error = invalidatedError();
        return result;
    }
    if (!context->hasChanges()) return result;
    result.error = context->save().error();
    if (result.error) {
        VLOG_ERROR("background save failed: ", result.error->localizedDescription());
        // The next block uses the same context; without the rollback it would inherit the changes
        // that could not be saved and try to save them again.
        context->rollback();
        return result;
    }
    result.saved = true;
    result.changes = std::move(implOf(*context).lastSaved);
    return result;
}

void queueMerge(const std::shared_ptr<StackState>& state, std::vector<RowChange> changes) {
    if (changes.empty()) return;
    fnd::dispatchMain([state, changes = std::move(changes)] {
        // The stack may have been invalidated between posting and running, so the test belongs
        // here and not in the caller.
        if (state->invalidated || !state->mainContext) return;
        implOf(*state->mainContext).merge(changes);
    });
}

void queueCompletion(Stack::SaveCompletion completion, bool saved, fnd::ErrorPtr error) {
    if (!completion) return;
    fnd::dispatchMain(
        [run = std::move(completion).share(), saved, error = std::move(error)] { run(saved, error); });
}

// On the background queue: the block and its save, then one turn of the main queue for both the merge
// and the completion, which sees the rows.
template <class Completion>
void saveAndMerge(const std::shared_ptr<StackState>& state, const Stack::Block& block, Completion run) {
    BackgroundResult result = runBlock(*state, block);
    fnd::dispatchMain([state, run = std::move(run), saved = result.saved, error = std::move(result.error),
                       changes = std::move(result.changes)]() mutable {
        // On a stack invalidated in the meantime the merge is skipped, but the completion still
        // runs and reports the outcome of the save, as the rows were already written.
        if (!changes.empty() && !state->invalidated && state->mainContext)
            implOf(*state->mainContext).merge(changes);
        run(saved, std::move(error));
    });
}

// "/a/b.sqlite" gives "/a" and "/b.sqlite" gives "/". A bare "b.sqlite" gives an empty string, for
// which openStore() creates no folder.
std::string parentFolder(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

namespace detail {

// The later initialisers read the member model, since m has been moved from, so model must stay
// declared before schema and nextPK_. Keys start at 1 because objects use 0 for a nil to-one
// relationship.
StoreCore::StoreCore(std::shared_ptr<const Model> m)
    : model(std::move(m)), schema(generateSchema(*model)), nextPK_(model->entities().size(), 1) {}

StackState::StackState(std::shared_ptr<const Model> model, std::string p)
    : core(std::make_shared<StoreCore>(std::move(model))), path(std::move(p)) {}

StackState::~StackState() = default;

// Locked because the main and background contexts draw from the same counters on different
// threads. Each entity counts separately, and a key is not handed back when its insert is rolled
// back, so gaps are normal.
std::int64_t StoreCore::allocatePK(int entity) {
    std::lock_guard lock(mutex_);
    return nextPK_[static_cast<std::size_t>(entity)]++;
}

std::int64_t StoreCore::allocateOrder() {
    std::lock_guard lock(mutex_);
    return nextOrder_++;
}

// Continues numbering after the highest stored values. A largest key of 41 makes the next one 42,
// and a query without a row counts as 0, which gives 1. The order counter is shared by all
// entities, so it takes the highest result over all their queries: 5, 12 and 3 lead to at least
// 13. It must run before a context can insert, or keys already in the store would be handed out
// again.
fnd::Result<void> StoreCore::loadCounters(Connection& connection) {
    std::lock_guard lock(mutex_);
    auto maxOf = [&](const std::string& sql) -> fnd::Result<std::int64_t> {
        Statement* select = VANTOR_TRY(connection.cached(sql));
        StatementScope scope(*select);
        if (!VANTOR_TRY(select->step())) return 0;
        return select->columnInt(0);
    };
    for (std::size_t e = 0; e < schema.size(); ++e) {
        nextPK_[e] = VANTOR_TRY(maxOf(schema[e].maxPK)) + 1;
        for (const auto& sql : schema[e].maxOrder) {
            if (!sql.empty()) nextOrder_ = std::max(nextOrder_, VANTOR_TRY(maxOf(sql)) + 1);
        }
    }
    return fnd::success();
}

fnd::Result<void> StoreCore::createSchema(Connection& connection, const Model& model,
                                          const std::vector<EntitySQL>& schema) {
    // Tables, indexes and metadata are committed together. Tables without their metadata would be
    // taken for an Incompatible store at the next open.
    auto transaction = VANTOR_TRY(Transaction::begin(connection));
    VANTOR_TRY(connection.exec(kCreateMetadataSQL));
    for (const auto& entity : schema) {
        VANTOR_TRY(connection.exec(entity.createTable.c_str()));
        for (const auto& index : entity.createIndexes) VANTOR_TRY(connection.exec(index.c_str()));
    }
    const std::pair<const char*, std::string> rows[] = {
        {kModelNameKey, model.name()},
        {kModelVersionKey, std::to_string(model.version())},
        {kSchemaKey, model.schemaFingerprint()},
    };
    for (const auto& [key, value] : rows) {
        Statement* insert = VANTOR_TRY(connection.cached(kInsertMetadataSQL));
        StatementScope scope(*insert);
        insert->bindText(1, key);
        insert->bindText(2, value);
        VANTOR_TRY(insert->step());
    }
    return transaction.commit();
}

}  // namespace detail

StackConfiguration Stack::defaultConfiguration(std::shared_ptr<Model> model) {
    StackConfiguration configuration;
    std::string folder = fnd::files::dataFolder();
    std::string bundleName = fnd::Bundle::main().bundleName();
    if (!bundleName.empty()) folder = fnd::files::join(folder, bundleName);
    configuration.storePath =
        fnd::files::join(folder, (model ? model->name() : std::string("store")) + ".sqlite");
    configuration.model = std::move(model);
    return configuration;
}

fnd::Result<std::shared_ptr<Stack>> Stack::create(StackConfiguration configuration) {
    auto stack = std::make_shared<Stack>(std::move(configuration));
    VANTOR_TRY(stack->open());
    return stack;
}

Stack::Stack(StackConfiguration configuration) : configuration_(std::move(configuration)) {}

Stack::~Stack() {
    invalidate();
}

bool Stack::isOpen() const {
    return state_ && !state_->invalidated;
}

fnd::Result<void> Stack::open() {
    // A stack opens once: later calls succeed without doing anything, even after invalidate(). A
    // failed attempt leaves state_ null, so open() can be tried again.
    if (state_) return {};
    auto opened = openStore();
    openError_ = opened.error();
    return opened;
}

fnd::ErrorPtr Stack::unavailableError() const {
    return !state_ && openError_ ? openError_ : invalidatedError();
}

fnd::Result<void> Stack::openStore() {
    if (!configuration_.model) return makeError(StoreError::InvalidModel, "no model");
    VANTOR_TRY(configuration_.model->finalize());
    const std::string& path = configuration_.storePath;
    if (path.empty()) return makeError(StoreError::FileOperation, "no store path");
    std::string folder = parentFolder(path);
    if (!folder.empty()) VANTOR_TRY(fnd::files::createDirectories(folder));
    auto state = std::make_shared<StackState>(configuration_.model, path);
    const Model& model = *state->core->model;

    std::unique_ptr<Connection> main;
    fnd::ErrorPtr error;
    // The first pass may delete an unusable store, the second starts from what is left. For a
    // store of an older model, pass 0 finds Incompatible and removes the files, then pass 1 finds
    // Empty, creates the schema and leaves with main set. A new or matching store is done in pass
    // 0.
    for (int attempt = 0; attempt < 2 && !main; ++attempt) {
        error = nullptr;
        std::unique_ptr<Connection> connection;
        if (auto opened = Connection::open(path)) {
            connection = std::move(opened).value();
        } else {
            error = opened.error();
        }
        SchemaState schema = SchemaState::Incompatible;
        if (connection) {
            auto inspected = inspect(*connection, model);
            if (inspected)
                schema = *inspected;
            else
                error = inspected.error();
            if (schema == SchemaState::Empty) {
                auto created = detail::StoreCore::createSchema(*connection, model, state->core->schema);
                if (created)
                    schema = SchemaState::Compatible;
                else
                    error = created.error();
            }
            if (schema == SchemaState::Compatible) {
                main = std::move(connection);
                break;
            }
        }
        // If the file could not even be opened, it is deleted only when the error means
        // corruption; other failures keep the data and are returned. This must be worked out
        // before the reset below clears connection.
        bool recreate = connection ? true : detail::isCorruptionError(error);
        // The connection has to be closed before its files are deleted and a new store is made at
        // the same path.
        connection.reset();
        // A second failure ends the loop before the deletion, so the files are removed at most
        // once per open.
        if (!recreate || attempt == 1) break;
        if (error)
            VLOG_WARNING("store ", path, " cannot be used (", error->localizedDescription(),
                         "); recreating it");
        if (auto removed = deleteStoreFiles(path); !removed) return removed.error();
    }
    if (!main) return error ? error : makeError(StoreError::SQLite, "the store cannot be opened");
    VANTOR_TRY(state->core->loadCounters(*main));
    auto background = VANTOR_TRY(Connection::open(path));
    auto checkpointer = VANTOR_TRY(detail::Checkpointer::open(
        path, configuration_.checkpointPages, configuration_.backgroundQueueLabel + ".checkpoint"));
    checkpointer->watch(*main);
    checkpointer->watch(*background);
    state->checkpointer = std::move(checkpointer);

    state->queue = std::make_unique<fnd::SerialQueue>(configuration_.backgroundQueueLabel);
    state->mainContext = std::make_shared<Context>(Context::Kind::Main, state->core);
    implOf(*state->mainContext).connection = std::move(main);
    state->backgroundContext = std::make_shared<Context>(Context::Kind::Background, state->core);
    implOf(*state->backgroundContext).connection = std::move(background);
    // Published last, so a failure in an earlier step leaves state_ null and the stack simply not
    // open, with no half-built state visible to other methods.
    state_ = std::move(state);
    return fnd::success();
}

std::shared_ptr<Context> Stack::mainContext() const {
    return state_ ? state_->mainContext : nullptr;
}

void Stack::backgroundSave(Block block, SaveCompletion completion) {
    auto state = state_;
    if (!state || state->invalidated) {
        queueCompletion(std::move(completion), false, unavailableError());
        return;
    }
    state->queue->async([state, block = std::move(block), run = std::move(completion).share()]() mutable {
        saveAndMerge(state, block, std::move(run));
    });
}

std::shared_ptr<fnd::DispatchQueue> Stack::backgroundQueue() const {
    auto state = state_;
    if (!state || !state->queue) return nullptr;
    // Holds the state, so the queue outlives the stack while someone still posts to it.
    return std::shared_ptr<fnd::DispatchQueue>(state, state->queue.get());
}

// Must be called on the background queue. The block and its save run before this returns; only the
// merge and the completion are left to the main queue.
void Stack::saveOnBackgroundQueue(Block block, SaveCompletion completion) {
    auto state = state_;
    if (!state) {
        queueCompletion(std::move(completion), false, unavailableError());
        return;
    }
    // runBlock answers "store invalidated" itself; the background context's thread check catches a
    // call from another thread.
    saveAndMerge(state, block, std::move(completion).share());
}

fnd::Result<bool> Stack::backgroundSaveAndWait(Block block) {
    auto state = state_;
    if (!state || state->invalidated) return unavailableError();
    BackgroundResult result;
    state->queue->sync([&] { result = runBlock(*state, block); });
    // The merge is posted, not awaited: when this returns the rows are saved, but the main context
    // may not show them yet. A result of false means that the block changed nothing.
    queueMerge(state, std::move(result.changes));
    if (result.error) return result.error;
    return result.saved;
}

void Stack::deleteAllData(SaveCompletion completion) {
    auto state = state_;
    if (!state || state->invalidated) {
        queueCompletion(std::move(completion), false, unavailableError());
        return;
    }
    state->queue->async([state, completion = std::move(completion).share()]() mutable {
        auto context = state->backgroundContext;
        if (state->invalidated || !context || !context->isValid()) {
            queueCompletion(std::move(completion), false, invalidatedError());
            return;
        }
        context->rollback();
        auto& impl = implOf(*context);
        std::vector<RowChange> changes;
        auto deleteRows = [&]() -> fnd::Result<void> {
            auto transaction = VANTOR_TRY(Transaction::begin(*impl.connection));
            const auto& schema = state->core->schema;
            for (std::size_t e = 0; e < schema.size(); ++e) {
                const auto& sql = schema[e];
                Statement* select = VANTOR_TRY(impl.connection->cached(sql.selectAllPKs));
                {
                    StatementScope scope(*select);
                    VANTOR_TRY(select->eachRow([&] {
                        // Keys are collected before the rows go, since afterwards nothing could
                        // tell the contexts which objects were deleted. If a later step fails, the
                        // list is dropped unmerged.
                        changes.push_back({static_cast<int>(e), select->columnInt(0), RowChange::Deleted});
                    }));
                }
                VANTOR_TRY(impl.connection->exec(sql.deleteAll.c_str()));
            }
            return transaction.commit();
        };
        if (auto deleted = deleteRows(); !deleted) {
            VLOG_ERROR("deleting all data failed: ", deleted.error()->localizedDescription());
            queueCompletion(std::move(completion), false, deleted.error());
            return;
        }
        // The rows were deleted by plain SQL, behind the back of the background context, so it
        // needs the merge as well. It reads changes before they are moved away, and the main
        // context's merge is posted ahead of the completion.
        impl.merge(changes);
        queueMerge(state, std::move(changes));
        queueCompletion(std::move(completion), true, nullptr);
    });
}

namespace {

// On the background queue.
void closeBackgroundContext(StackState& state) {
    if (!state.backgroundContext) return;
    implOf(*state.backgroundContext).invalidate();
    state.backgroundContext.reset();
}

}  // namespace

void Stack::invalidate() {
    auto state = state_;
    // The exchange lets only the first caller through, so the destructor can follow an explicit
    // invalidate(). Setting the flag before closing makes blocks still waiting in the queue end
    // with an error and merges already posted do nothing.
    if (!state || state->invalidated.exchange(true)) return;
    if (state->mainContext) implOf(*state->mainContext).invalidate();
    // The background context belongs to its queue: it is closed there, after the block that runs.
    state->queue->async([state] { closeBackgroundContext(*state); });
    state->checkpointer->close();
}

bool Stack::isInvalidated() const {
    return !state_ || state_->invalidated;
}

fnd::Result<void> Stack::deleteStoreFile() {
    if (!isInvalidated()) {
        VLOG_WARNING("deleting the store file of a live stack: invalidating it first");
        invalidate();
    }
    // The background and checkpoint connections must be closed before their files go: closing later,
    // they would checkpoint into and delete the write-ahead log of the store that replaces this one at
    // the same path.
    if (auto state = state_; state && state->queue) {
        // Waits for the running block and for the close that invalidate() queued earlier, which
        // may not have run yet.
        state->queue->sync([state] { closeBackgroundContext(*state); });
        state->checkpointer->closeAndWait();
    }
    return deleteStoreFiles(configuration_.storePath);
}

fnd::Result<void> Stack::deleteStoreFiles(const std::string& storePath) {
    if (storePath.empty() || !fnd::files::exists(storePath)) return fnd::success();
    // SQLite keeps its shared-memory index and write-ahead log beside the database under these
    // suffixes. They belong to the old content and go with it; either may be absent.
    for (const std::string& path : {storePath, storePath + "-shm", storePath + "-wal"}) {
        if (!fnd::files::exists(path)) continue;
        if (std::remove(path.c_str()) != 0) {
            auto error =
                makeError(StoreError::FileOperation, "cannot remove " + path + ": " + std::strerror(errno));
            VLOG_ERROR(error->localizedDescription());
            return error;
        }
    }
    return fnd::success();
}

}  // namespace store
