#include "store/Stack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "store/Context.h"
#include "store/Model.h"
#include "store/StoreError.h"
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
constexpr const char* kCountTablesSQL =
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
constexpr const char* kModelNameKey = "model";
constexpr const char* kModelVersionKey = "version";
constexpr const char* kSchemaKey = "schema";

detail::ContextImpl& implOf(Context& context) {
    return *detail::ObjectAccess::contextImpl(context);
}

enum class SchemaState { Compatible, Empty, Incompatible };

std::optional<std::string> metadata(Connection& connection, const char* key) {
    fnd::ErrorPtr error;
    Statement* select = connection.cached(kSelectMetadataSQL, &error);
    if (!select) return std::nullopt;
    StatementScope scope(*select);
    select->bindText(1, key);
    if (select->step(&error) != Statement::Row) return std::nullopt;
    return std::string(select->columnText(0));
}

SchemaState inspect(Connection& connection, const Model& model, fnd::ErrorPtr* error) {
    Statement* count = connection.cached(kCountTablesSQL, error);
    if (!count) return SchemaState::Incompatible;
    std::int64_t tables = 0;
    {
        StatementScope scope(*count);
        if (count->step(error) != Statement::Row) return SchemaState::Incompatible;
        tables = count->columnInt(0);
    }
    if (tables == 0) return SchemaState::Empty;
    auto name = metadata(connection, kModelNameKey);
    auto version = metadata(connection, kModelVersionKey);
    auto schema = metadata(connection, kSchemaKey);
    if (name == model.name() && version == std::to_string(model.version()) &&
        schema == model.schemaFingerprint()) {
        return SchemaState::Compatible;
    }
    VLOG_INFO("store model ", name.value_or("?"), " version ", version.value_or("?"), " differs from ",
              model.name(), " version ", model.version(), "; recreating the store");
    return SchemaState::Incompatible;
}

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
    if (state.invalidated) {
        context->rollback();
        result.error = invalidatedError();
        return result;
    }
    if (!context->hasChanges()) return result;
    result.error = context->save().error();
    if (result.error) {
        VLOG_ERROR("background save failed: ", result.error->localizedDescription());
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
        if (state->invalidated || !state->mainContext) return;
        implOf(*state->mainContext).merge(changes);
    });
}

void queueCompletion(Stack::SaveCompletion completion, bool saved, fnd::ErrorPtr error) {
    if (!completion) return;
    fnd::dispatchMain(
        [run = std::move(completion).share(), saved, error = std::move(error)] { run(saved, error); });
}

std::string parentFolder(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

namespace detail {

StoreCore::StoreCore(std::shared_ptr<const Model> m)
    : model(std::move(m)), schema(generateSchema(*model)), nextPK_(model->entities().size(), 1) {}

StackState::StackState(std::shared_ptr<const Model> model, std::string p)
    : core(std::make_shared<StoreCore>(std::move(model))), path(std::move(p)) {}

StackState::~StackState() = default;

std::int64_t StoreCore::allocatePK(int entity) {
    std::lock_guard lock(mutex_);
    return nextPK_[static_cast<std::size_t>(entity)]++;
}

std::int64_t StoreCore::allocateOrder() {
    std::lock_guard lock(mutex_);
    return nextOrder_++;
}

fnd::ErrorPtr StoreCore::loadCounters(Connection& connection) {
    std::lock_guard lock(mutex_);
    fnd::ErrorPtr error;
    auto maxOf = [&](const std::string& sql) -> std::int64_t {
        Statement* select = connection.cached(sql, &error);
        if (!select) return 0;
        StatementScope scope(*select);
        if (select->step(&error) != Statement::Row) return 0;
        return select->columnInt(0);
    };
    for (std::size_t e = 0; e < schema.size(); ++e) {
        nextPK_[e] = maxOf(schema[e].maxPK) + 1;
        for (const auto& sql : schema[e].maxOrder) {
            if (!sql.empty()) nextOrder_ = std::max(nextOrder_, maxOf(sql) + 1);
        }
    }
    return error;
}

fnd::ErrorPtr StoreCore::createSchema(Connection& connection, const Model& model,
                                      const std::vector<EntitySQL>& schema) {
    fnd::ErrorPtr error;
    Transaction transaction(connection, &error);
    if (error) return error;
    if (auto e = connection.exec(kCreateMetadataSQL)) return e;
    for (const auto& entity : schema) {
        if (auto e = connection.exec(entity.createTable.c_str())) return e;
        for (const auto& index : entity.createIndexes) {
            if (auto e = connection.exec(index.c_str())) return e;
        }
    }
    const std::pair<const char*, std::string> rows[] = {
        {kModelNameKey, model.name()},
        {kModelVersionKey, std::to_string(model.version())},
        {kSchemaKey, model.schemaFingerprint()},
    };
    for (const auto& [key, value] : rows) {
        Statement* insert = connection.cached(kInsertMetadataSQL, &error);
        if (!insert) return error;
        StatementScope scope(*insert);
        insert->bindText(1, key);
        insert->bindText(2, value);
        if (insert->step(&error) != Statement::Done) return error;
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
    if (state_) return {};
    openError_ = openStore();
    if (openError_) return openError_;
    return {};
}

fnd::ErrorPtr Stack::unavailableError() const {
    return !state_ && openError_ ? openError_ : invalidatedError();
}

fnd::ErrorPtr Stack::openStore() {
    if (!configuration_.model) return makeError(StoreError::InvalidModel, "no model");
    if (auto finalized = configuration_.model->finalize(); !finalized) return finalized.error();
    const std::string& path = configuration_.storePath;
    if (path.empty()) return makeError(StoreError::FileOperation, "no store path");
    std::string folder = parentFolder(path);
    if (!folder.empty()) {
        if (auto e = fnd::files::createDirectories(folder)) return e;
    }
    auto state = std::make_shared<StackState>(configuration_.model, path);
    const Model& model = *state->core->model;

    std::unique_ptr<Connection> main;
    fnd::ErrorPtr error;
    for (int attempt = 0; attempt < 2 && !main; ++attempt) {
        error = nullptr;
        auto connection = Connection::open(path, &error);
        SchemaState schema = SchemaState::Incompatible;
        if (connection) {
            schema = inspect(*connection, model, &error);
            if (schema == SchemaState::Empty) {
                error = detail::StoreCore::createSchema(*connection, model, state->core->schema);
                if (!error) schema = SchemaState::Compatible;
            }
            if (schema == SchemaState::Compatible) {
                main = std::move(connection);
                break;
            }
        }
        bool recreate = connection ? true : detail::isCorruptionError(error);
        connection.reset();
        if (!recreate || attempt == 1) break;
        if (error)
            VLOG_WARNING("store ", path, " cannot be used (", error->localizedDescription(),
                         "); recreating it");
        if (auto removed = deleteStoreFiles(path); !removed) return removed.error();
    }
    if (!main) return error ? error : makeError(StoreError::SQLite, "the store cannot be opened");
    if (auto e = state->core->loadCounters(*main)) return e;
    auto background = Connection::open(path, &error);
    if (!background) return error;

    state->queue = std::make_unique<fnd::SerialQueue>(configuration_.backgroundQueueLabel);
    state->mainContext = std::make_shared<Context>(Context::Kind::Main, state->core);
    implOf(*state->mainContext).connection = std::move(main);
    state->backgroundContext = std::make_shared<Context>(Context::Kind::Background, state->core);
    implOf(*state->backgroundContext).connection = std::move(background);
    state_ = std::move(state);
    return nullptr;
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
        BackgroundResult result = runBlock(*state, block);
        // One turn of the main queue for both: the merge, then the completion, which sees the rows.
        fnd::dispatchMain([state, run, saved = result.saved, error = std::move(result.error),
                           changes = std::move(result.changes)]() mutable {
            if (!changes.empty() && !state->invalidated && state->mainContext)
                implOf(*state->mainContext).merge(changes);
            run(saved, std::move(error));
        });
    });
}

fnd::Result<bool> Stack::backgroundSaveAndWait(Block block) {
    auto state = state_;
    if (!state || state->invalidated) return unavailableError();
    BackgroundResult result;
    state->queue->sync([&] { result = runBlock(*state, block); });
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
        fnd::ErrorPtr error;
        {
            Transaction transaction(*impl.connection, &error);
            const auto& schema = state->core->schema;
            for (std::size_t e = 0; e < schema.size() && !error; ++e) {
                const auto& sql = schema[e];
                Statement* select = impl.connection->cached(sql.selectAllPKs, &error);
                if (!select) break;
                {
                    StatementScope scope(*select);
                    for (;;) {
                        auto step = select->step(&error);
                        if (step != Statement::Row) break;
                        changes.push_back({static_cast<int>(e), select->columnInt(0), RowChange::Deleted});
                    }
                }
                if (!error) error = impl.connection->exec(sql.deleteAll.c_str());
            }
            if (!error) error = transaction.commit();
        }
        if (error) {
            VLOG_ERROR("deleting all data failed: ", error->localizedDescription());
            queueCompletion(std::move(completion), false, std::move(error));
            return;
        }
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
    if (!state || state->invalidated.exchange(true)) return;
    if (state->mainContext) implOf(*state->mainContext).invalidate();
    // The background context belongs to its queue: it is closed there, after the block that runs.
    state->queue->async([state] { closeBackgroundContext(*state); });
}

bool Stack::isInvalidated() const {
    return !state_ || state_->invalidated;
}

fnd::Result<void> Stack::deleteStoreFile() {
    if (!isInvalidated()) {
        VLOG_WARNING("deleting the store file of a live stack: invalidating it first");
        invalidate();
    }
    // The background connection must be closed before its files go: closing later, it would checkpoint
    // into and delete the write-ahead log of the store that replaces this one at the same path.
    if (auto state = state_; state && state->queue)
        state->queue->sync([state] { closeBackgroundContext(*state); });
    return deleteStoreFiles(configuration_.storePath);
}

fnd::Result<void> Stack::deleteStoreFiles(const std::string& storePath) {
    if (storePath.empty() || !fnd::files::exists(storePath)) return fnd::success();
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
