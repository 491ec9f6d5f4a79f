// SQLite in WAL mode: readers never wait for the writer; writers take the lock at BEGIN so a
// transaction never fails half-way on a lock upgrade.
#include <sqlite3.h>

#include <unordered_map>

#include "database.hpp"

namespace cloud {
namespace {

// One connection with its prepared statements. NOMUTEX turns off SQLite's own locking, so only one
// thread at a time may use it.
class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const std::string& path) {
    int rc = sqlite3_open_v2(path.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      // A failed open usually still gives a handle, which holds the message and has to be closed;
      // so the message is copied first.
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw DatabaseError("cannot open the database: " + msg);
    }
    sqlite3_busy_timeout(db_, 5000);
    query("PRAGMA journal_mode=WAL");
    query("PRAGMA synchronous=NORMAL");
    query("PRAGMA foreign_keys=ON");
  }
  ~SqliteConnection() override {
    // Statements go first: sqlite3_close() refuses to close a connection that still has some.
    for (auto& [_, st] : statements_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }

  Rows query(const std::string& sql, const std::vector<SqlValue>& params) override {
    sqlite3_stmt* st = prepare(sql);
    // The statement may come from the cache with its last run and values still in place. A
    // parameter left unbound would otherwise keep its old value.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (std::size_t i = 0; i < params.size(); ++i) {
      int idx = static_cast<int>(i + 1);
      if (std::holds_alternative<std::nullptr_t>(params[i]))
        sqlite3_bind_null(st, idx);
      else if (auto* n = std::get_if<std::int64_t>(&params[i]))
        sqlite3_bind_int64(st, idx, *n);
      else {
        const auto& s = std::get<std::string>(params[i]);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
        sqlite3_bind_text(st, idx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      }
    }
    Rows rows;
    for (;;) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        std::string msg = sqlite3_errmsg(db_);
        // The message is copied before the reset, and the reset ends the failed run so that the
        // cached statement can be used again.
        sqlite3_reset(st);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) throw RetryTransaction(msg);
        throw DatabaseError(msg);
      }
      Row row;
      int n = sqlite3_column_count(st);
      row.cells.reserve(n);
      for (int c = 0; c < n; ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_NULL) {
          row.cells.emplace_back();
        } else {
          // The text is asked for before its length, because the call may convert the value: the
          // integer 42 becomes "42", and the length is then 2.
          auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
          row.cells.emplace_back(std::string(p, sqlite3_column_bytes(st, c)));
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_reset(st);
    return rows;
  }

  void begin() override { query("BEGIN IMMEDIATE"); }
  void commit() override { query("COMMIT"); }
  void rollback() override {
    // Some errors make SQLite roll back by itself. Autocommit is then on again, and a further
    // ROLLBACK would fail.
    if (!sqlite3_get_autocommit(db_)) query("ROLLBACK");
  }

 private:
  Rows query(const char* sql) { return query(std::string(sql), {}); }

  // Statements are kept by their exact SQL text until the connection closes. Values should
  // therefore travel as parameters: text with values written into it would add an entry for each
  // value.
  sqlite3_stmt* prepare(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
    if (rc != SQLITE_OK) {
      if (rc == SQLITE_BUSY) throw RetryTransaction(sqlite3_errmsg(db_));
      throw DatabaseError(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    }
    statements_.emplace(sql, st);
    return st;
  }

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

class SqliteDatabase final : public Database {
 public:
  explicit SqliteDatabase(std::string path) : path_(std::move(path)) {}
  std::string engine() const override { return "sqlite"; }

 protected:
  std::unique_ptr<Connection> open() override {
    return std::make_unique<SqliteConnection>(path_);
  }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<Database> open_sqlite(const std::string& path) {
  return std::make_unique<SqliteDatabase>(path);
}

}  // namespace cloud
