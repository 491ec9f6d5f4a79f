#include "service.hpp"

#include "checks.hpp"
#include "clock.hpp"
#include "crypto.hpp"
#include "log.hpp"

namespace cloud {

namespace {

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS workspaces ("
    " id TEXT PRIMARY KEY, key_hash TEXT NOT NULL UNIQUE, created BIGINT NOT NULL)",
    // A screen row exists from registration (no workspace yet, a code) or from a connect card
    // (a workspace, a join token, no secret yet).
    "CREATE TABLE IF NOT EXISTS screens ("
    " id TEXT PRIMARY KEY, workspace_id TEXT, name TEXT,"
    " secret_hash TEXT UNIQUE, join_hash TEXT UNIQUE,"
    " code TEXT UNIQUE, code_expires BIGINT,"
    " created BIGINT NOT NULL, paired BIGINT,"
    " device_w BIGINT, device_h BIGINT,"
    " seen_at BIGINT, seen_state TEXT, seen_playing TEXT, clock_offset_ms BIGINT,"
    " pub_version TEXT, pub_name TEXT, pub_at BIGINT, pub_files TEXT, pub_settings TEXT,"
    " show_seq BIGINT NOT NULL DEFAULT 1,"
    " event_seq BIGINT NOT NULL DEFAULT 1, identify_until BIGINT,"
    " message_text TEXT, message_until BIGINT)",
    "CREATE INDEX IF NOT EXISTS screens_workspace ON screens (workspace_id)",
    "CREATE TABLE IF NOT EXISTS media ("
    " sha256 TEXT PRIMARY KEY, size BIGINT NOT NULL, created BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS workspace_media ("
    " workspace_id TEXT NOT NULL, sha256 TEXT NOT NULL, size BIGINT NOT NULL, at BIGINT NOT NULL,"
    " PRIMARY KEY (workspace_id, sha256))",
    "CREATE TABLE IF NOT EXISTS attempts (scope TEXT NOT NULL, at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS attempts_scope ON attempts (scope, at)",
};

bool starts_with(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

}  // namespace

Service::Service(Database& db, MediaFiles& media, Limits limits)
    : db_(db), media_(media), limits_(limits) {}

void Service::prepare() {
  db_.transaction([&](Connection& c) {
    for (const char* sql : kSchema) c.query(sql);
  });
  int leftovers = media_.clear_leftovers();
  // A media row whose file is gone (a disk restored from an older back-up) is forgotten, so the
  // next publish asks for the file again instead of sending screens to a missing file.
  std::vector<std::string> lost;
  std::size_t recorded = 0;
  db_.with([&](Connection& c) {
    auto rows = c.query("SELECT sha256 FROM media");
    recorded = rows.size();
    for (const auto& r : rows)
      if (!media_.has(r.text(0))) lost.push_back(r.text(0));
  });
  if (recorded > 0 && lost.size() == recorded) {
    // Not one file there: more likely a shared store that is not mounted than a lost disk.
    log_event("warn", "media_store_empty", {{"records", recorded}});
    lost.clear();
  }
  for (const auto& sha : lost)
    db_.transaction([&](Connection& c) {
      c.query("DELETE FROM workspace_media WHERE sha256 = ?", {sha});
      c.query("DELETE FROM media WHERE sha256 = ?", {sha});
    });
  // Changes made through any process, this one included: long polls here hear them at once.
  db_.watch_changes({[this](const std::string& id) { screen_changed(id); },
                     [this](bool listening) {
                       poll_cache_.set_trusted(listening);
                       if (!listening) log_event("warn", "change_feed_lost", {});
                     }});
  log_event("info", "ready",
            {{"engine", db_.engine()}, {"upload_leftovers_removed", leftovers},
             {"media_rows_without_file", lost.size()}});
}

bool Service::streams_body(const Request& head) const {
  return head.method == "PUT" && starts_with(head.path, "/api/v1/media/");
}

void Service::screen_changed(const std::string& screen_id) {
  poll_cache_.forget(screen_id);
  if (wakeups_) wakeups_->wake(screen_id);
}

std::int64_t Service::bytes_used(Connection& c, const std::string& ws) {
  auto rows = c.query("SELECT COALESCE(SUM(size), 0) FROM workspace_media WHERE workspace_id = ?", {ws});
  return rows.at(0).i64(0);
}

std::int64_t Service::screens_used(Connection& c, const std::string& ws) {
  return c.query("SELECT COUNT(*) FROM screens WHERE workspace_id = ?", {ws}).at(0).i64(0);
}

bool Service::over_limit(const std::string& scope_a, const std::string& scope_b, int most) {
  bool over = false;
  std::int64_t since = now_ms() - limits_.claim_window_ms;
  db_.with([&](Connection& c) {
    for (const auto& scope : {scope_a, scope_b}) {
      if (scope.empty()) continue;
      auto n = c.query("SELECT COUNT(*) FROM attempts WHERE scope = ? AND at > ?", {scope, since})
                   .at(0)
                   .i64(0);
      if (n >= most) over = true;
    }
  });
  return over;
}

std::optional<std::string> Service::workspace_of(const Request& req) {
  std::string key = bearer(req.header("authorization"));
  if (!is_workspace_key(key)) return std::nullopt;
  std::string key_hash = sha256_hex(key);
  {
    std::lock_guard lock(key_cache_mutex_);
    if (auto it = key_cache_.find(key_hash); it != key_cache_.end()) return it->second;
  }
  std::string id;
  db_.transaction([&](Connection& c) {
    auto rows = c.query("SELECT id FROM workspaces WHERE key_hash = ?", {key_hash});
    if (!rows.empty()) {
      id = rows[0].text(0);
      return;
    }
    id = "w" + hex(random_bytes(8));
    c.query("INSERT INTO workspaces (id, key_hash, created) VALUES (?, ?, ?)", {id, key_hash, now_ms()});
    log_event("info", "workspace_created", {{"workspace", id}});
  });
  std::lock_guard lock(key_cache_mutex_);
  if (key_cache_.size() > 100'000) key_cache_.clear();
  key_cache_[key_hash] = id;
  return id;
}

Response Service::health() {
  bool ok = false;
  try {
    db_.with([&](Connection& c) { ok = c.query("SELECT 1").size() == 1; });
  } catch (const std::exception&) {
    ok = false;
  }
  return Response::json(ok ? 200 : 503, {{"ok", ok}, {"db", ok}});
}

namespace {

// Keys travel in a header, never a cookie, so any page may call the API.
void allow_any_origin(Response& r) {
  r.headers.emplace_back("Access-Control-Allow-Origin", "*");
  r.headers.emplace_back("Access-Control-Expose-Headers", "ETag, X-Poll-After, Content-Range, Retry-After");
}

}  // namespace

std::optional<Response> Service::answer_at_once(const Request& req) {
  std::optional<Response> r;
  if (req.method == "OPTIONS") {
    r.emplace();
    r->status = 204;
    r->headers = {{"Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE"},
                  {"Access-Control-Allow-Headers", "Authorization, Content-Type, If-None-Match, Range"},
                  {"Access-Control-Max-Age", "600"}};
  } else if (req.method == "GET" && req.path == "/api/v1/player/show") {
    r = poll_from_memory(req);
  }
  if (r) allow_any_origin(*r);
  return r;
}

Reply Service::handle(const Request& req) {
  if (auto r = answer_at_once(req)) return std::move(*r);
  Reply reply;
  try {
    reply = route(req);
  } catch (const std::exception& e) {
    log_event("error", "handler_failed", {{"path", req.path}, {"what", e.what()}});
    reply = Response::error(503, "unavailable", "The internet service is having trouble. Try again in a minute.");
  }
  if (auto* r = std::get_if<Response>(&reply)) allow_any_origin(*r);
  return reply;
}

Reply Service::route(const Request& req) {
  const std::string& p = req.path;
  const std::string& m = req.method;
  auto method_not_allowed = [] {
    return Response::error(405, "method_not_allowed", "That request is not known here.");
  };
  if (p == "/healthz" || p == "/api/v1/health") return m == "GET" ? health() : method_not_allowed();

  if (starts_with(p, "/api/v1/player/")) {
    std::string rest = p.substr(15);
    if (rest == "register") return m == "POST" ? register_screen(req) : method_not_allowed();
    if (starts_with(rest, "join/")) return m == "POST" ? join(req, rest.substr(5)) : method_not_allowed();
    if (rest == "show") return m == "GET" ? poll_show(req) : method_not_allowed();
    if (rest == "report") return m == "POST" ? report(req) : method_not_allowed();
    if (rest == "events") return m == "GET" ? events(req) : method_not_allowed();
    if (starts_with(rest, "media/"))
      return m == "GET" || m == "HEAD" ? media(req, rest.substr(6)) : method_not_allowed();
    return Response::error(404, "not_found", "That address is not known here.");
  }

  if (!starts_with(p, "/api/v1/")) return Response::error(404, "not_found", "That address is not known here.");
  auto ws = workspace_of(req);
  if (!ws)
    return Response::error(401, "bad_key",
                           "The key of this computer was not accepted by the internet service.");
  if (p == "/api/v1/workspace") return m == "GET" ? get_workspace(*ws) : method_not_allowed();
  if (p == "/api/v1/screens") {
    if (m == "GET") return list_screens(req, *ws);
    if (m == "POST") return create_for_card(req, *ws);
    return method_not_allowed();
  }
  if (p == "/api/v1/screens/claim") return m == "POST" ? claim(req, *ws) : method_not_allowed();
  if (starts_with(p, "/api/v1/screens/")) {
    std::string rest = p.substr(16);
    auto slash = rest.find('/');
    std::string id = rest.substr(0, slash);
    std::string tail = slash == std::string::npos ? "" : rest.substr(slash);
    if (id.empty() || id.size() > 64) return Response::error(404, "not_found", "That screen is not connected here.");
    if (tail.empty()) {
      if (m == "PATCH") return rename(req, *ws, id);
      if (m == "DELETE") return remove(*ws, id);
      return method_not_allowed();
    }
    if (tail == "/show") return m == "PUT" ? publish(req, *ws, id) : method_not_allowed();
    if (tail == "/identify") return m == "POST" ? identify(req, *ws, id) : method_not_allowed();
  }
  return Response::error(404, "not_found", "That address is not known here.");
}

}  // namespace cloud
