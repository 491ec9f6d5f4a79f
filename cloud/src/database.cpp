/*
 * Lends out connections and runs callers' work on them, statement by statement or in a transaction
 * that is repeated on conflict. A loan comes from the calling thread's own slot, else from the
 * shared idle list under the lock, else from a newly opened connection. Returned connections fill
 * the slot first, then the list.
 */
#include "database.hpp"

#include <atomic>
#include <charconv>
#include <chrono>
#include <thread>

namespace cloud {

const std::string& Row::text(std::size_t i) const {
  const auto& c = cells.at(i);
  if (!c) throw DatabaseError("a null where text was expected");
  return *c;
}

std::int64_t Row::i64(std::size_t i) const {
  const std::string& t = text(i);
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The number must fill the whole cell: trailing characters or a value beyond 64 bits throw.
  if (ec != std::errc() || p != t.data() + t.size()) throw DatabaseError("not a number: " + t);
  return v;
}

namespace {

std::atomic<std::uint64_t> next_database_id{1};

// This thread's own connections, one per database; empty while lent out.
struct ThreadConnection {
  std::uint64_t database = 0;
  std::unique_ptr<Connection> connection;
};
thread_local std::vector<ThreadConnection> thread_connections;

ThreadConnection* thread_slot(std::uint64_t database) {
  for (auto& t : thread_connections)
    if (t.database == database) return &t;
  return nullptr;
}

}  // namespace

// Ids are counted up, so a slot left in a thread by a destroyed database does not match a later
// one.
Database::Database() : id_(next_database_id.fetch_add(1)) {}

std::unique_ptr<Connection> Database::acquire() {
  // Moving the connection out empties the slot, so a nested call on this thread gets a different
  // connection.
  if (auto* t = thread_slot(id_); t && t->connection) return std::move(t->connection);
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
  }
  return open();
}

void Database::release(std::unique_ptr<Connection> c) {
  auto* t = thread_slot(id_);
  if (!t) t = &thread_connections.emplace_back(ThreadConnection{id_, nullptr});
  if (!t->connection) {
    t->connection = std::move(c);
    return;
  }
  std::lock_guard lock(mutex_);
  // With 32 already idle, the connection is destroyed here instead of kept.
  if (idle_.size() < 32) idle_.push_back(std::move(c));
}

void Database::with(const std::function<void(Connection&)>& fn) {
  auto c = acquire();
  try {
    fn(*c);
  } catch (const DatabaseError&) {
    // A connection that failed may be broken (a restarted PostgreSQL): do not pool it.
    throw;
  } catch (...) {
    release(std::move(c));
    throw;
  }
  release(std::move(c));
}

void Database::transaction(const std::function<void(Connection&)>& fn, bool read_committed) {
  for (int attempt = 0;; ++attempt) {
    auto c = acquire();
    try {
      if (read_committed)
        c->begin_read_committed();
      else
        c->begin();
      fn(*c);
      c->commit();
      release(std::move(c));
      return;
    } catch (const RetryTransaction&) {
      try {
        c->rollback();
        release(std::move(c));
      } catch (...) {
      }
      // Waits grow from 2 ms by 5 ms each time; the twenty-first failed attempt passes the error
      // on.
      if (attempt >= 20) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(2 + attempt * 5));
    } catch (const DatabaseError&) {
      try {
        c->rollback();
      } catch (...) {
      }
      throw;
    } catch (...) {
      try {
        c->rollback();
        release(std::move(c));
      } catch (...) {
      }
      throw;
    }
  }
}

}  // namespace cloud
