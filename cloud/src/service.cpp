#include "service.hpp"

#include "address_block.hpp"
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
    // Who else holds a file: the stored total and the tidying of unused files ask.
    "CREATE INDEX IF NOT EXISTS workspace_media_sha256 ON workspace_media (sha256)",
    "CREATE TABLE IF NOT EXISTS attempts (scope TEXT NOT NULL, at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS attempts_scope ON attempts (scope, at)",
    // Facts about the service itself; 'store' is the identity of its media store's marker.
    "CREATE TABLE IF NOT EXISTS service_facts (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
    // Workspaces the operator made with `vansig-cloud invite`: kept while unused.
    "CREATE TABLE IF NOT EXISTS invitations (workspace_id TEXT PRIMARY KEY, created BIGINT NOT NULL)",
    // Each screen's newest picture of what it shows (base64 text: both engines keep text alike) and
    // how often the studio asked for a fresh one. A table of its own, so that a database made
    // before pictures gains it by this same list at start; it goes with its screen.
    "CREATE TABLE IF NOT EXISTS screen_pictures ("
    " screen_id TEXT PRIMARY KEY REFERENCES screens (id) ON DELETE CASCADE,"
    " look_seq BIGINT NOT NULL DEFAULT 0, at BIGINT, width BIGINT, height BIGINT, jpeg TEXT)",
    // What each screen played, one row per local hour (its start, ms): the seconds dark and, as JSON
    // text, each slide file's seconds. Kept 31 days; it goes with its screen.
    "CREATE TABLE IF NOT EXISTS screen_played ("
    " screen_id TEXT NOT NULL REFERENCES screens (id) ON DELETE CASCADE,"
    " hour BIGINT NOT NULL, dark BIGINT NOT NULL, slides TEXT NOT NULL, PRIMARY KEY (screen_id, hour))",
};

// A workspace's id follows from its key: a process that still remembers a workspace another one
// forgot (unused) goes on using the very id the next request makes again.
std::string workspace_id_for(const std::string& key_hash) {
  return "w" + sha256_hex("workspace:" + key_hash).substr(0, 16);
}

Response invitation_required() {
  return Response::error(403, "invitation_required",
                         "This internet service takes only computers that were invited. Ask whoever runs it "
                         "for a key, then paste it in Settings.");
}

bool starts_with(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

}  // namespace

Service::Service(Database& db, MediaStore& media, Limits limits)
    : db_(db), media_(media), limits_(limits) {}

void Service::create_tables() {
  db_.transaction([&](Connection& c) {
    for (const char* sql : kSchema) c.query(sql);
  });
}

void Service::prepare() {
  create_tables();
  // Nothing is forgotten at start-up because this machine cannot see a file: a recorded file
  // that is gone (a store restored from an older back-up) is asked for again by the next
  // publish that names it.
  check_store();
  int leftovers = media_.clear_leftovers();
  // Changes made through any process, this one included: long polls here hear them at once.
  db_.watch_changes({[this](const std::string& id) { screen_changed(id); },
                     [this](bool listening) {
                       poll_cache_.set_trusted(listening);
                       // Long polls that waited on the feed alone go back to looking for themselves.
                       if (!listening && wakeups_) wakeups_->wake_all();
                       if (!listening) log_event("warn", "change_feed_lost", {});
                     }});
  log_event("info", "ready",
            {{"engine", db_.engine()}, {"upload_leftovers_removed", leftovers}});
}

// These requests are taken by begin_upload(); route() has no case for them.
bool Service::streams_body(const Request& head) const {
  return head.method == "PUT" && starts_with(head.path, "/api/v1/media/");
}

// The cached answer goes before the wake-up: a screen that polls the moment it is woken could
// otherwise be given the old one. Handlers call this after their commit, and the change feed calls
// it too, with PostgreSQL from the listener's thread. wakeups_ stays null until set_wakeups() is
// called.
void Service::screen_changed(const std::string& screen_id) {
  poll_cache_.forget(screen_id);
  if (wakeups_) wakeups_->wake(screen_id);
}

// SUM over no rows is NULL, which COALESCE turns into 0 for a workspace without media.
std::int64_t Service::bytes_used(Connection& c, const std::string& ws) {
  auto rows = c.query("SELECT COALESCE(SUM(size), 0) FROM workspace_media WHERE workspace_id = ?", {ws});
  return rows.at(0).i64(0);
}

bool Service::held_by_a_workspace(Connection& c, const std::string& sha256) {
  return !c.query("SELECT 1 FROM workspace_media WHERE sha256 = ? LIMIT 1", {sha256}).empty();
}

// Rows made for a connect card count from the moment they are created, before any screen has
// joined with them.
std::int64_t Service::screens_used(Connection& c, const std::string& ws) {
  return c.query("SELECT COUNT(*) FROM screens WHERE workspace_id = ?", {ws}).at(0).i64(0);
}

std::int64_t Service::attempts(Connection& c, const std::string& scope, std::int64_t since) {
  return c.query("SELECT COUNT(*) FROM attempts WHERE scope = ? AND at > ?", {scope, since}).at(0).i64(0);
}

std::optional<std::string> Service::workspace_of(const Request& req, std::optional<Response>& refused) {
  refused.reset();
  std::string key = bearer(req.header("authorization"));
  if (!is_workspace_key(key)) return std::nullopt;
  std::string key_hash = sha256_hex(key);
  std::int64_t now = now_ms();
  {
    std::lock_guard lock(key_cache_mutex_);
    if (auto it = key_cache_.find(key_hash); it != key_cache_.end() && now - it->second.at < 10 * 60 * 1000)
      return it->second.workspace;
  }
  std::string id;
  bool made = false;
  std::string scope = "workspace:a:" + address_block(req.remote);
  db_.transaction([&](Connection& c) {
    refused.reset();
    made = false;
    auto rows = c.query("SELECT id FROM workspaces WHERE key_hash = ?", {key_hash});
    if (!rows.empty()) {
      id = rows[0].text(0);
      return;
    }
    if (limits_.invitation_only) {
      refused = invitation_required();
      return;
    }
    if (attempts(c, scope, now - limits_.claim_window_ms) >= limits_.new_workspaces) {
      auto r = Response::error(429, "too_many_tries",
                               "Too many new computers started using the internet service from here. Try again "
                               "in ten minutes.");
      r.headers.emplace_back("Retry-After", std::to_string(limits_.claim_window_ms / 1000));
      refused = std::move(r);
      return;
    }
    id = workspace_id_for(key_hash);
    c.query("INSERT INTO workspaces (id, key_hash, created) VALUES (?, ?, ?)", {id, key_hash, now});
    c.query("INSERT INTO attempts (scope, at) VALUES (?, ?)", {scope, now});
    made = true;
  });
  if (made) log_event("info", "workspace_created", {{"workspace", id}});
  if (refused) {
    log_event("warn", "workspace_refused", {{"remote", req.remote}, {"error", (*refused).status}});
    return std::nullopt;
  }
  std::lock_guard lock(key_cache_mutex_);
  if (key_cache_.size() > 100'000) key_cache_.clear();
  key_cache_[key_hash] = {id, now};
  return id;
}

std::string Service::invite() {
  create_tables();
  std::string key = "vs_" + base64url(random_bytes(32));
  std::string key_hash = sha256_hex(key);
  std::string id = workspace_id_for(key_hash);
  std::int64_t now = now_ms();
  db_.transaction([&](Connection& c) {
    c.query("INSERT INTO workspaces (id, key_hash, created) VALUES (?, ?, ?)", {id, key_hash, now});
    c.query("INSERT INTO invitations (workspace_id, created) VALUES (?, ?)", {id, now});
  });
  log_event("info", "workspace_invited", {{"workspace", id}});
  return key;
}

Response Service::health() {
  // What every request needs: each table answers a real read, the database takes a write, and
  // the media store is the one this database belongs to and takes files.
  bool db_ok = false, media_ok = false;
  std::optional<std::string> store;
  try {
    db_.transaction([&](Connection& c) {
      for (const char* table : {"workspaces", "screens", "media", "workspace_media", "attempts", "invitations",
                                "screen_pictures", "screen_played"})
        c.query(std::string("SELECT * FROM ") + table + " LIMIT 1");
      auto rows = c.query("UPDATE service_facts SET value = value WHERE name = 'store' RETURNING value");
      if (!rows.empty()) store = rows[0].text(0);
    });
    db_ok = store.has_value();
  } catch (const std::exception& e) {
    log_event("error", "health_database", {{"what", e.what()}});
  }
  try {
    media_ok = (!store || media_.marker() == store) && media_.writable();
  } catch (const std::exception& e) {
    log_event("error", "health_media", {{"what", e.what()}});
  }
  bool ok = db_ok && media_ok;
  return Response::json(ok ? 200 : 503, {{"ok", ok}, {"db", db_ok}, {"media", media_ok}});
}

namespace {

// Keys travel in a header, never a cookie, so any page may call the API.
void allow_any_origin(Response& r) {
  r.fixed_lines =
      "Access-Control-Allow-Origin: *\r\n"
      "Access-Control-Expose-Headers: ETag, X-Poll-After, Content-Range, Retry-After, X-Picture-At\r\n";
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
    if (rest == "picture") return m == "PUT" ? put_picture(req) : method_not_allowed();
    if (starts_with(rest, "media/"))
      return m == "GET" || m == "HEAD" ? media(req, rest.substr(6)) : method_not_allowed();
    return Response::error(404, "not_found", "That address is not known here.");
  }

  if (!starts_with(p, "/api/v1/")) return Response::error(404, "not_found", "That address is not known here.");
  std::optional<Response> refused;
  auto ws = workspace_of(req, refused);
  if (refused) return std::move(*refused);
  if (!ws)
    return Response::error(401, "bad_key",
                           "The key of this computer was not accepted by the internet service.");
  if (p == "/api/v1/workspace") return m == "GET" ? get_workspace(*ws) : method_not_allowed();
  if (p == "/api/v1/screens") {
    if (m == "GET") return list_screens(req, *ws);
    if (m == "POST") return create_for_card(req, *ws);
    return method_not_allowed();
  }
  if (p == "/api/v1/publish") return m == "POST" ? publish_many(req, *ws) : method_not_allowed();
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
    if (tail == "/picture") return m == "GET" ? get_picture(*ws, id) : method_not_allowed();
    if (tail == "/look") return m == "POST" ? look(req, *ws, id) : method_not_allowed();
    if (tail == "/played") return m == "GET" ? get_played(req, *ws, id) : method_not_allowed();
  }
  return Response::error(404, "not_found", "That address is not known here.");
}

}  // namespace cloud
