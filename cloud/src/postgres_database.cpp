// PostgreSQL through libpq. Queries arrive with `?` placeholders and are sent as $1, $2, ...
// with every value as text; transactions are serialisable and run again on a conflict, so
// several service processes can share one database.
#include <libpq-fe.h>

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "database.hpp"
#include "log.hpp"

namespace cloud {
namespace {

// Used by announce_change() and listen() alike. Keep it lower case: LISTEN folds an unquoted name
// to lower case, while pg_notify takes its text as it is.
constexpr const char* kChangeChannel = "vansig_screen_changed";

// Turns "a = ? AND b = '?'" into "a = $1 AND b = '?'": question marks inside quoted text stay.
std::string numbered_placeholders(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  bool quoted = false;
  for (char c : sql) {
    // A doubled quote inside a text flips this twice and so leaves it as it was.
    if (c == '\'') quoted = !quoted;
    if (c == '?' && !quoted) {
      out += '$';
      out += std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

class PostgresConnection final : public Connection {
 public:
  explicit PostgresConnection(const std::string& conninfo) {
    conn_ = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string msg = PQerrorMessage(conn_);
      // libpq hands out a connection object even on failure, and a throwing constructor runs no
      // destructor, so it is released here, after its message was copied.
      PQfinish(conn_);
      throw DatabaseError("cannot reach PostgreSQL: " + msg);
    }
    PGresult* r = PQexec(conn_, "SET client_min_messages TO warning");
    PQclear(r);
  }
  ~PostgresConnection() override { PQfinish(conn_); }

  Rows query(const std::string& sql, const std::vector<SqlValue>& params) override {
    std::vector<std::string> storage;
    // More than a saving: `values` points into these strings, and if the vector grew, it would
    // move them and leave the pointers dangling.
    storage.reserve(params.size());
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) {
      if (std::holds_alternative<std::nullptr_t>(p)) {
        values.push_back(nullptr);
        continue;
      }
      if (auto* n = std::get_if<std::int64_t>(&p))
        storage.push_back(std::to_string(*n));
      else
        storage.push_back(std::get<std::string>(p));
      values.push_back(storage.back().c_str());
    }
    std::string text = numbered_placeholders(sql);
    // No types are given, so the server works them out from the statement. The last 0 asks for
    // results as text.
    PGresult* res = PQexecParams(conn_, text.c_str(), static_cast<int>(values.size()), nullptr,
                                 values.data(), nullptr, nullptr, 0);
    ExecStatusType status = PQresultStatus(res);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      // `state` points into the result, so it is compared before PQclear; the message is copied
      // for the same reason.
      const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
      std::string msg = PQresultErrorMessage(res);
      // 40001 is a serialisation failure and 40P01 a deadlock: both can succeed when the whole
      // transaction runs again. Other errors would only repeat.
      bool retry = state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0);
      PQclear(res);
      if (retry) throw RetryTransaction(msg);
      throw DatabaseError(msg);
    }
    Rows rows;
    int nrows = PQntuples(res), ncols = PQnfields(res);
    rows.reserve(nrows);
    for (int r = 0; r < nrows; ++r) {
      Row row;
      row.cells.reserve(ncols);
      for (int c = 0; c < ncols; ++c) {
        if (PQgetisnull(res, r, c))
          row.cells.emplace_back();
        else
          row.cells.emplace_back(std::string(PQgetvalue(res, r, c), PQgetlength(res, r, c)));
      }
      rows.push_back(std::move(row));
    }
    PQclear(res);
    return rows;
  }

  void announce_change(const std::string& screen_id) override {
    // Inside a transaction the notification goes out at commit, and not at all after a rollback.
    query("SELECT pg_notify('" + std::string(kChangeChannel) + "', ?)", {screen_id});
  }

  void begin() override { query("BEGIN ISOLATION LEVEL SERIALIZABLE", {}); }
  void begin_read_committed() override { query("BEGIN ISOLATION LEVEL READ COMMITTED", {}); }
  void commit() override { query("COMMIT", {}); }
  void rollback() override {
    // Sent only when a transaction is open or has failed, so it can also be called when none was
    // begun.
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) query("ROLLBACK", {});
  }

 private:
  PGconn* conn_ = nullptr;
};

class PostgresDatabase final : public Database {
 public:
  explicit PostgresDatabase(std::string conninfo) : conninfo_(std::move(conninfo)) {}
  // The listener uses this object's members, so it has to be joined before they go.
  ~PostgresDatabase() override { stop_watching(); }
  std::string engine() const override { return "postgres"; }

  void watch_changes(ChangeFeed feed) override {
    listener_ = std::thread([this, feed = std::move(feed)] { listen(feed); });
  }

  // Can be called more than once, as the destructor does after an explicit stop: a joined thread
  // is no longer joinable. The flag stays set, so a later listener would end at once.
  void stop_watching() override {
    stopping_ = true;
    if (listener_.joinable()) listener_.join();
  }

 protected:
  std::unique_ptr<Connection> open() override {
    return std::make_unique<PostgresConnection>(conninfo_);
  }

 private:
  // One connection of its own that LISTENs; when it breaks, the feed says so and it connects
  // again. A connection can also freeze without breaking (its server process stopped, a NAT
  // that forgot it): every second it sends itself a heartbeat through the same channel, and one
  // that is not back within three seconds counts as a broken feed.
  void listen(const ChangeFeed& feed) {
    constexpr std::int64_t kHeartbeatEveryMs = 1000, kHeartbeatDeadlineMs = 3000;
    const std::string heartbeat_prefix = "~heartbeat:";
    auto steady_ms = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
    bool announced = false;
    while (!stopping_) {
      // Named, so that an operator (and a test) can tell this connection in pg_stat_activity.
      const char* keys[] = {"dbname", "application_name", "connect_timeout", nullptr};
      const char* values[] = {conninfo_.c_str(), "vansig-cloud changes", "10", nullptr};
      // The final 1 lets `dbname` hold a whole connection string, which is unpacked; the keywords
      // after it override what that string says.
      PGconn* conn = PQconnectdbParams(keys, values, 1);
      PGresult* r = PQstatus(conn) == CONNECTION_OK
                        ? PQexec(conn, ("LISTEN " + std::string(kChangeChannel)).c_str())
                        : nullptr;
      bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
      if (ok) {
        // Said only once LISTEN has succeeded: from here on, committed changes reach this
        // connection.
        feed.listening(true);
        announced = true;
      }
      std::uint64_t sent = 0, heard = 0;
      std::int64_t sent_at = 0;
      while (ok && !stopping_) {
        std::int64_t now = steady_ms();
        // With a beat sent at 10,000 ms and not back, the first round after 13,000 gives the
        // connection up.
        if (heard < sent && now - sent_at > kHeartbeatDeadlineMs) {
          log_event("warn", "change_feed_silent", {{"ms", now - sent_at}});
          break;
        }
        // At most one beat is under way, so a new one is never sent while the last is unanswered.
        if (heard == sent && now - sent_at >= kHeartbeatEveryMs) {
          std::string beat = "SELECT pg_notify('" + std::string(kChangeChannel) + "', '" + heartbeat_prefix +
                             std::to_string(sent + 1) + "')";
          if (!PQsendQuery(conn, beat.c_str())) break;
          ++sent;
          sent_at = now;
        }
        pollfd p{PQsocket(conn), POLLIN, 0};
        // Wakes at least every 200 ms, so that a stop and an overdue heartbeat are noticed when
        // nothing arrives. A signal is no failure.
        if (::poll(&p, 1, 200) < 0 && errno != EINTR) break;
        if (PQconsumeInput(conn) == 0) break;
        // Each result has to be fetched up to the final null before libpq accepts the next
        // PQsendQuery.
        while (!PQisBusy(conn)) {
          PGresult* res = PQgetResult(conn);
          if (!res) break;
          // Ends the loop only after this round's notifications have been passed on.
          if (PQresultStatus(res) == PGRES_FATAL_ERROR) ok = false;
          PQclear(res);
        }
        while (PGnotify* n = PQnotifies(conn)) {
          std::string payload = n->extra;
          if (payload.rfind(heartbeat_prefix, 0) == 0) {
            // Every process hears every heartbeat; only its own tells it something.
            if (n->be_pid == PQbackendPID(conn) && payload == heartbeat_prefix + std::to_string(sent)) heard = sent;
          } else {
            feed.changed(payload);
          }
          // Each notification belongs to the caller and is freed with libpq's own function.
          PQfreemem(n);
        }
      }
      PQfinish(conn);
      // Reports a break only after a start: failed attempts to connect in between stay silent.
      if (announced) {
        feed.listening(false);
        announced = false;
      }
      // About a second between attempts, in short naps so that stopping need not wait for all of
      // it.
      for (int i = 0; i < 5 && !stopping_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  std::string conninfo_;
  std::atomic<bool> stopping_{false};
  std::thread listener_;
};

}  // namespace

// Only keeps the connection text: a wrong one shows when the first connection is opened.
std::unique_ptr<Database> open_postgres(const std::string& conninfo) {
  return std::make_unique<PostgresDatabase>(conninfo);
}

}  // namespace cloud
