#include "store/detail/Database.h"

#include <sqlite3.h>

#include <utility>

#include "foundation/Log.h"
#include "store/StoreError.h"
#include "store/detail/TextFolding.h"

namespace store::detail {
namespace {

constexpr const char* kConnectionPragmasSQL =
    // Set before the log mode, so that it takes on a new store (an existing one keeps its own). An item
    // row is a few kilobytes: on 16 KB pages it stays on its page instead of spilling into overflow
    // pages, and a new catalogue page writes a third of the log frames it writes on 4 KB pages.
    "PRAGMA page_size=16384;"
    "PRAGMA journal_mode=WAL;"
    // The store is a cache: the last saves may be lost with the machine, but a WAL store stays sound.
    "PRAGMA synchronous=NORMAL;"
    "PRAGMA foreign_keys=OFF;"
    "PRAGMA temp_store=MEMORY;"
    // Each connection lives as long as its context: a page cache that holds the catalogue's working
    // set. The file is not memory-mapped: the map is redone as the file grows, and each unmapping
    // flushes the other threads' address translations, which cost an import more than the copies.
    "PRAGMA cache_size=-16384;"
    "PRAGMA mmap_size=0;"
    // A checkpoint writes the log back into the file and syncs both: tens of milliseconds that a
    // commit would wait for. The stack's checkpointer does it on its own connection and thread.
    "PRAGMA wal_autocheckpoint=0;";
constexpr int kBusyTimeoutMilliseconds = 10000;
constexpr const char* kBeginSQL = "BEGIN IMMEDIATE";
constexpr const char* kCommitSQL = "COMMIT";
constexpr const char* kRollbackSQL = "ROLLBACK";

fnd::ErrorPtr sqliteError(int code, std::string_view what, const char* message) {
    fnd::Dictionary info;
    std::string text = std::string(what) + ": " + (message ? message : sqlite3_errstr(code));
    info.set(fnd::kLocalizedDescriptionKey, text);
    info.set(kSQLiteCodeKey, static_cast<std::int64_t>(code));
    info.set(kSQLiteMessageKey, std::string(message ? message : sqlite3_errstr(code)));
    return fnd::Error::make(kStoreErrorDomain, StoreError::SQLite, std::move(info));
}

}  // namespace

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

void Statement::bindNull(int index) {
    sqlite3_bind_null(stmt_, index);
}
void Statement::bindInt(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
}
void Statement::bindDouble(int index, double value) {
    sqlite3_bind_double(stmt_, index, value);
}
void Statement::bindText(int index, std::string_view text) {
    sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}
void Statement::bindBlob(int index, const void* data, std::size_t size) {
    // A zero-length blob is still a blob, not NULL.
    static const char empty = 0;
    sqlite3_bind_blob64(stmt_, index, size ? data : &empty, size, SQLITE_TRANSIENT);
}

void Statement::bindTextInPlace(int index, std::string_view text) {
    sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}
void Statement::bindBlobInPlace(int index, const void* data, std::size_t size) {
    static const char empty = 0;
    sqlite3_bind_blob64(stmt_, index, size ? data : &empty, size, SQLITE_STATIC);
}

fnd::Result<bool> Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return sqliteError(rc, "statement failed", sqlite3_errmsg(db_));
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const {
    return sqlite3_column_count(stmt_);
}
bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}
int Statement::columnType(int column) const {
    return sqlite3_column_type(stmt_, column);
}
std::int64_t Statement::columnInt(int column) const {
    return sqlite3_column_int64(stmt_, column);
}
double Statement::columnDouble(int column) const {
    return sqlite3_column_double(stmt_, column);
}
std::string_view Statement::columnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    int length = sqlite3_column_bytes(stmt_, column);
    return text ? std::string_view(text, static_cast<std::size_t>(length)) : std::string_view();
}
std::string_view Statement::columnBlob(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    int length = sqlite3_column_bytes(stmt_, column);
    return data ? std::string_view(data, static_cast<std::size_t>(length)) : std::string_view();
}

fnd::Result<std::unique_ptr<Connection>> Connection::open(const std::string& path) {
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        auto error = sqliteError(rc, "cannot open the store", db ? sqlite3_errmsg(db) : nullptr);
        sqlite3_close_v2(db);
        return error;
    }
    std::unique_ptr<Connection> connection(new Connection(db));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
    rc = registerTextFunctions(db);
    if (rc != SQLITE_OK) return sqliteError(rc, "cannot register text functions", sqlite3_errmsg(db));
    VANTOR_TRY(connection->exec(kConnectionPragmasSQL));
    return connection;
}

Connection::~Connection() {
    statements_.clear();
    sqlite3_wal_hook(db_, nullptr, nullptr);
    sqlite3_close_v2(db_);
}

void Connection::observeLog(LogObserver observer) {
    logObserver_ = std::move(observer);
    if (!logObserver_) {
        sqlite3_wal_hook(db_, nullptr, nullptr);
        return;
    }
    sqlite3_wal_hook(
        db_,
        [](void* self, sqlite3*, const char*, int pages) {
            static_cast<Connection*>(self)->logObserver_(pages);
            return SQLITE_OK;
        },
        this);
}

fnd::Result<void> Connection::exec(const char* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return fnd::success();
    auto error = sqliteError(rc, "statement failed", message ? message : sqlite3_errmsg(db_));
    sqlite3_free(message);
    return error;
}

fnd::Result<Statement*> Connection::cached(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second.get();
    // Statements built from predicates vary; keep the cache bounded.
    if (statements_.size() > 256) statements_.clear();
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &stmt, nullptr);
    if (rc != SQLITE_OK) {
        auto error = sqliteError(rc, "cannot prepare a statement", sqlite3_errmsg(db_));
        VLOG_ERROR("cannot prepare: ", sql, ": ", sqlite3_errmsg(db_));
        sqlite3_finalize(stmt);
        return error;
    }
    auto statement = std::make_unique<Statement>(db_, stmt);
    Statement* raw = statement.get();
    statements_.emplace(sql, std::move(statement));
    return raw;
}

fnd::ErrorPtr Connection::lastError(std::string_view what) const {
    return sqliteError(sqlite3_extended_errcode(db_), what, sqlite3_errmsg(db_));
}

std::int64_t Connection::changes() const {
    return sqlite3_changes64(db_);
}

fnd::Result<Transaction> Transaction::begin(Connection& connection) {
    VANTOR_TRY(connection.exec(kBeginSQL));
    return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(other.connection_), active_(std::exchange(other.active_, false)) {}

Transaction::~Transaction() {
    // A full disk or an I/O error can make SQLite roll the transaction back itself; nothing is left
    // to undo then.
    if (active_ && !sqlite3_get_autocommit(connection_->handle())) {
        if (auto rolledBack = connection_->exec(kRollbackSQL); !rolledBack)
            VLOG_ERROR("rollback failed: ", rolledBack.error()->localizedDescription());
    }
}

fnd::Result<void> Transaction::commit() {
    if (!active_) return sqliteError(SQLITE_MISUSE, "commit", "no transaction is active");
    VANTOR_TRY(connection_->exec(kCommitSQL));
    active_ = false;
    return fnd::success();
}

bool isCorruptionError(const fnd::ErrorPtr& error) {
    if (!error || error->domain() != kStoreErrorDomain || error->code() != StoreError::SQLite) return false;
    int code = static_cast<int>(error->userInfo().get(kSQLiteCodeKey).integerValue()) & 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

}  // namespace store::detail
