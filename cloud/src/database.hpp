#pragma once
// The storage interface: plain SQL with positional `?` parameters that both engines understand.
// SQLite (the embedded default) and PostgreSQL sit behind it; the store above writes its queries
// once in the subset of SQL the two share.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace cloud {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;

struct Row {
  std::vector<std::optional<std::string>> cells;
  bool null(std::size_t i) const { return !cells.at(i).has_value(); }
  const std::string& text(std::size_t i) const;
  std::int64_t i64(std::size_t i) const;
};

using Rows = std::vector<Row>;

struct DatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A busy SQLite file or a PostgreSQL serialisation conflict: the transaction runs again.
struct RetryTransaction : DatabaseError {
  using DatabaseError::DatabaseError;
};

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Rows query(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
  virtual void begin() = 0;
  // A transaction whose statements each see what was committed before them, for work that
  // checks what it writes in the write itself (a row lock taken, a count of rows changed):
  // it is never cancelled for what other transactions merely read.
  virtual void begin_read_committed() { begin(); }
  virtual void commit() = 0;
  virtual void rollback() = 0;
  // Tells every service process, once this transaction commits, that a screen changed.
  virtual void announce_change(const std::string& /*screen_id*/) {}
};

// Changes to screens made by any service process sharing the database.
struct ChangeFeed {
  std::function<void(const std::string& screen_id)> changed;
  // true once every later change will be heard; false when changes may go unheard.
  std::function<void(bool)> listening;
};

class Database {
 public:
  Database();
  virtual ~Database() = default;
  virtual std::string engine() const = 0;

  // fn runs on a pooled connection inside one transaction: committed when it returns, rolled
  // back when it throws, run again (a few times) on RetryTransaction.
  void transaction(const std::function<void(Connection&)>& fn, bool read_committed = false);
  // fn runs on a pooled connection, each statement on its own.
  void with(const std::function<void(Connection&)>& fn);
  // Starts hearing changes. The embedded engine has one process only, so it hears all of them.
  virtual void watch_changes(ChangeFeed feed) { feed.listening(true); }
  virtual void stop_watching() {}

 protected:
  virtual std::unique_ptr<Connection> open() = 0;

 private:
  std::unique_ptr<Connection> acquire();
  void release(std::unique_ptr<Connection> c);
  // Each thread (one per event loop) keeps one connection of its own, so most requests take
  // no lock; the shared pool serves the rest.
  const std::uint64_t id_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

std::unique_ptr<Database> open_sqlite(const std::string& path);
std::unique_ptr<Database> open_postgres(const std::string& conninfo);

}  // namespace cloud
