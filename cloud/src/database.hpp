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
  virtual void commit() = 0;
  virtual void rollback() = 0;
};

class Database {
 public:
  virtual ~Database() = default;
  virtual std::string engine() const = 0;

  // fn runs on a pooled connection inside one transaction: committed when it returns, rolled
  // back when it throws, run again (a few times) on RetryTransaction.
  void transaction(const std::function<void(Connection&)>& fn);
  // fn runs on a pooled connection, each statement on its own.
  void with(const std::function<void(Connection&)>& fn);

 protected:
  virtual std::unique_ptr<Connection> open() = 0;

 private:
  std::unique_ptr<Connection> acquire();
  void release(std::unique_ptr<Connection> c);
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

std::unique_ptr<Database> open_sqlite(const std::string& path);
std::unique_ptr<Database> open_postgres(const std::string& conninfo);

}  // namespace cloud
