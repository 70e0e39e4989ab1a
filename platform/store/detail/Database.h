#pragma once
// A thin layer over the SQLite C API for the store's own use: a connection with a cache of prepared
// statements, statements that reset themselves after use, and a transaction guard. Values are only
// ever bound as parameters.
//
//   Statement* select = VANTOR_TRY(connection.cached(kSelectByPK));
//   StatementScope scope(*select);            // reset and unbound when the scope ends
//   select->bindInt(1, pk);
//   VANTOR_TRY(select->eachRow([&] { read(*select); }));

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/Result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store::detail {

class Statement {
  public:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bindNull(int index);
    void bindInt(int index, std::int64_t value);
    void bindDouble(int index, double value);
    void bindText(int index, std::string_view text);
    void bindBlob(int index, const void* data, std::size_t size);
    // Without SQLite's own copy: the bytes must stay as they are until the statement is reset.
    void bindTextInPlace(int index, std::string_view text);
    void bindBlobInPlace(int index, const void* data, std::size_t size);

    // True when a row is ready, false when the statement is done.
    fnd::Result<bool> step();
    // Steps to the end, calling `row` for each row.
    template <class F>
    fnd::Result<void> eachRow(F&& row) {
        for (;;) {
            if (!VANTOR_TRY(step())) return fnd::success();
            row();
        }
    }
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    int columnType(int column) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
    std::int64_t columnInt(int column) const;
    double columnDouble(int column) const;
    std::string_view columnText(int column) const;
    std::string_view columnBlob(int column) const;

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

// Resets the statement when the scope ends, so that no cached SELECT keeps a read snapshot open.
class StatementScope {
  public:
    explicit StatementScope(Statement& statement) : statement_(statement) {}
    ~StatementScope() { statement_.reset(); }
    StatementScope(const StatementScope&) = delete;
    StatementScope& operator=(const StatementScope&) = delete;

  private:
    Statement& statement_;
};

class Connection {
  public:
    // Opens (creating when missing) the database with the store's pragmas: WAL journal, normal
    // synchronisation, a busy timeout, and the folding functions of the predicates.
    static fnd::Result<std::unique_ptr<Connection>> open(const std::string& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    fnd::Result<void> exec(const char* sql);
    // The statement for `sql`, prepared on first use and kept for the connection's life.
    fnd::Result<Statement*> cached(const std::string& sql);
    // An error of the store's domain carrying the connection's last SQLite code and message.
    [[nodiscard]] fnd::ErrorPtr lastError(std::string_view what) const;
    std::int64_t changes() const;
    sqlite3* handle() const { return db_; }

    // Called on the committing thread after each commit with the log's length in pages. The store's
    // connections do not checkpoint after commits themselves: their observer has it done elsewhere.
    using LogObserver = std::function<void(int pages)>;
    void observeLog(LogObserver observer);

  private:
    explicit Connection(sqlite3* db) : db_(db) {}
    sqlite3* db_;
    LogObserver logObserver_;
    std::unordered_map<std::string, std::unique_ptr<Statement>> statements_;
};

// BEGIN IMMEDIATE in begin(); ROLLBACK on destruction unless committed. Never throws.
class Transaction {
  public:
    static fnd::Result<Transaction> begin(Connection& connection);
    ~Transaction();
    Transaction(Transaction&& other) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    Transaction& operator=(Transaction&&) = delete;

    bool isActive() const { return active_; }
    fnd::Result<void> commit();

  private:
    explicit Transaction(Connection& connection) : connection_(&connection), active_(true) {}
    Connection* connection_;
    bool active_ = false;
};

bool isCorruptionError(const fnd::ErrorPtr& error);

}  // namespace store::detail
