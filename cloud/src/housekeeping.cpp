// Tidying that no request waits for. Every step is safe with several service processes on one
// database and one media store: each runs in a transaction that conflicts with the requests it
// could race (on SQLite the write lock, on PostgreSQL serialisable row conflicts).
#include "clock.hpp"
#include "log.hpp"
#include "played_hours.hpp"
#include "service.hpp"

namespace cloud {

Service::~Service() { shutdown(); }

void Service::start_housekeeping() {
  housekeeper_ = std::thread([this] {
    std::unique_lock lock(housekeeping_mutex_);
    while (!stopping_) {
      lock.unlock();
      try {
        housekeeping();
      } catch (const std::exception& e) {
        log_event("error", "housekeeping_failed", {{"what", e.what()}});
      }
      lock.lock();
      housekeeping_wake_.wait_for(lock, std::chrono::milliseconds(limits_.housekeeping_every_ms),
                                  [this] { return stopping_; });
    }
  });
}

void Service::shutdown() {
  {
    std::lock_guard lock(housekeeping_mutex_);
    stopping_ = true;
  }
  housekeeping_wake_.notify_all();
  if (housekeeper_.joinable()) housekeeper_.join();
  db_.stop_watching();
}

void Service::housekeeping() {
  forget_old_attempts_and_strays();
  forget_old_played_hours();
  forget_idle_workspaces();
  remove_unused_media();
  if (int n = media_.clear_leftovers(); n > 0) log_event("info", "upload_leftovers_removed", {{"files", n}});
}

void Service::forget_old_attempts_and_strays() {
  std::int64_t now = now_ms();
  Rows gone;
  db_.transaction([&](Connection& c) {
    c.query("DELETE FROM attempts WHERE at < ?", {now - limits_.claim_window_ms});
    // Screens that registered but were never paired are forgotten after a day.
    gone = c.query("DELETE FROM screens WHERE workspace_id IS NULL AND created < ? RETURNING id",
                   {now - 86'400'000});
    for (const auto& r : gone) c.announce_change(r.text(0));
  });
  for (const auto& r : gone) screen_changed(r.text(0));
}

void Service::forget_old_played_hours() {
  db_.with([&](Connection& c) { c.query("DELETE FROM screen_played WHERE hour < ?", {now_ms() - kPlayedKeptMs}); });
}

void Service::forget_idle_workspaces() {
  // Nothing is lost: the key makes its workspace again (with the same id) on its next request.
  Rows gone;
  db_.transaction([&](Connection& c) {
    gone = c.query(
        "DELETE FROM workspaces WHERE created < ?"
        " AND NOT EXISTS (SELECT 1 FROM screens s WHERE s.workspace_id = workspaces.id)"
        " AND NOT EXISTS (SELECT 1 FROM workspace_media m WHERE m.workspace_id = workspaces.id)"
        " AND NOT EXISTS (SELECT 1 FROM invitations i WHERE i.workspace_id = workspaces.id)"
        " RETURNING key_hash",
        {now_ms() - limits_.idle_workspace_ms});
  });
  if (gone.empty()) return;
  {
    std::lock_guard lock(key_cache_mutex_);
    for (const auto& r : gone) key_cache_.erase(r.text(0));
  }
  log_event("info", "idle_workspaces_removed", {{"workspaces", gone.size()}});
}

void Service::claim_media(Connection& c, const std::string& sha256, std::int64_t size, std::int64_t now) {
  // `created` is when the file was last claimed by an upload.
  c.query("INSERT INTO media (sha256, size, created) VALUES (?, ?, ?)"
          " ON CONFLICT (sha256) DO UPDATE SET created = excluded.created",
          {sha256, size, now});
}

void Service::remove_unused_media() {
  std::int64_t before = now_ms() - limits_.media_grace_ms;
  // A workspace lets go of a file that none of its screens' shows names and that it has not
  // sent or published since `before`. (A SHA-256 is 64 hexadecimal digits: finding it in the
  // show's file list cannot mistake one file for another; at worst a file name that spells
  // one keeps that file.)
  Rows let_go;
  db_.transaction([&](Connection& c) {
    let_go = c.query(
        "DELETE FROM workspace_media WHERE at < ? AND NOT EXISTS ("
        " SELECT 1 FROM screens s WHERE s.workspace_id = workspace_media.workspace_id"
        " AND s.pub_files LIKE '%' || workspace_media.sha256 || '%')"
        " RETURNING workspace_id, sha256",
        {before});
  });
  // A file no workspace holds goes with its record. The file is removed before the record's
  // removal commits: an upload claiming the same record waits for that commit (or makes this
  // transaction fail, keeping the file), and only then puts its own file in place.
  // A few at a time: the embedded database takes no other writes while files are removed.
  constexpr int kBatch = 100;
  std::size_t removed = 0;
  for (;;) {
    Rows batch;
    db_.transaction([&](Connection& c) {
      batch = c.query(
          "DELETE FROM media WHERE sha256 IN (SELECT m.sha256 FROM media m WHERE m.created < ? AND NOT EXISTS ("
          " SELECT 1 FROM workspace_media w WHERE w.sha256 = m.sha256) LIMIT ?) RETURNING sha256",
          {before, static_cast<std::int64_t>(kBatch)});
      for (const auto& r : batch) media_.remove(r.text(0));
    });
    removed += batch.size();
    if (batch.size() < kBatch) break;
  }
  if (!let_go.empty() || removed > 0)
    log_event("info", "unused_media_removed", {{"workspace_files", let_go.size()}, {"files", removed}});
}

}  // namespace cloud
