// The studio's side: one workspace per key, its screens, publishing and media uploads.
#include <cerrno>
#include <map>
#include <set>
#include <variant>
#include <system_error>

#include "address_block.hpp"
#include "checks.hpp"
#include "clock.hpp"
#include "crypto.hpp"
#include "log.hpp"
#include "screen_record.hpp"
#include "service.hpp"

namespace cloud {

using nlohmann::json;

namespace {

// The screen routes below give this one answer both for an id that does not exist and for one that
// belongs to another workspace, since their queries match on id and workspace together. The caller
// cannot tell the two apart.
Response not_connected() {
  return Response::error(404, "not_found",
                         "That screen is not connected to this computer any more. Look again in My screens.");
}

// `what` lands in the middle of a sentence and the full stop is added here, so callers pass a
// lower-case clause without one.
Response bad_body(const std::string& what) {
  return Response::error(400, "bad_request", "The request was not understood: " + what + ".");
}

// The units are powers of 1024. Gigabytes get one decimal, so 1610612736 bytes give "1.5 GB", and
// megabytes are rounded to a whole number. Kilobytes are rounded up, so 1 byte reads "1 KB" and
// 1536 bytes read "2 KB"; only zero gives "0 KB".
std::string plain_size(std::int64_t bytes) {
  char buf[64];
  if (bytes >= (1LL << 30))
    std::snprintf(buf, sizeof buf, "%.1f GB", bytes / 1073741824.0);
  else if (bytes >= (1LL << 20))
    std::snprintf(buf, sizeof buf, "%.0f MB", bytes / 1048576.0);
  else
    std::snprintf(buf, sizeof buf, "%lld KB", static_cast<long long>((bytes + 1023) / 1024));
  return buf;
}

// Shared by the disk reserve check and the check on the total of stored media, both of which
// concern the whole service. A workspace that has used up its own allowance gets a different
// answer, a 413.
Response service_full() {
  return Response::error(507, "room_full",
                         "The internet service has no room for more files right now. Try again later, or put "
                         "this show on a memory card or USB stick.");
}

Response screen_limit(std::int64_t most) {
  return Response::error(403, "screen_limit",
                         "You have connected as many screens as you can (" + std::to_string(most) +
                             "). Disconnect one you no longer use, then try again.");
}

}  // namespace

// Usage is counted from the database on each call, while the limits come straight from the
// configuration. The studio gets both together, so it needs no second request to compare them.
Response Service::get_workspace(const std::string& ws) {
  std::int64_t screens = 0, bytes = 0;
  db_.with([&](Connection& c) {
    screens = screens_used(c, ws);
    bytes = bytes_used(c, ws);
  });
  return Response::json(200, {{"used", {{"screens", screens}, {"bytes", bytes}}},
                              {"limits",
                               {{"screens", limits_.screens},
                                {"bytes", limits_.bytes},
                                {"file_bytes", limits_.file_bytes}}},
                              {"poll_minutes", limits_.poll_minutes},
                              {"quiet_minutes", limits_.quiet_minutes}});
}

Response Service::list_screens(const Request& req, const std::string& ws) {
  // Starting from an explicit array makes a workspace without screens answer `[]`; a default
  // `json` would be sent as `null`.
  json list = json::array();
  db_.with([&](Connection& c) {
    auto rows = c.query(std::string("SELECT ") + kScreenColumns +
                            " FROM screens WHERE workspace_id = ? ORDER BY paired, id",
                        {ws});
    for (const auto& r : rows) list.push_back(screen_record(r, req.base_url));
  });
  return Response::json(200, {{"screens", list}});
}

// Pairs a waiting screen with this workspace by the code it shows. The transaction checks the try
// limits first, then looks up the code, then checks the screen limit, and only then changes the
// row. A correct code is therefore refused too while a try limit is in force, and a workspace at
// its screen limit is not charged a failed try for a correct code.
Response Service::claim(const Request& req, const std::string& ws) {
  auto body = parse_object(req.body);
  if (!body) return bad_body("the body is not a JSON object");
  if (!body->contains("code") || !(*body)["code"].is_string()) return bad_body("code is missing");
  std::string code = normalise_code((*body)["code"].get<std::string>());
  // The default stands when the name is absent or null. A name that is given but does not pass
  // `clean_name` refuses the request instead of falling back to this.
  std::string name = "My screen";
  if (body->contains("name") && !(*body)["name"].is_null()) {
    auto n = clean_name((*body)["name"]);
    if (!n) return bad_body("the name must be 1 to 60 characters");
    name = *n;
  }
  // Counted and recorded in the one transaction that looks the code up: concurrent wrong codes
  // cannot all pass the count before any of them is recorded.
  std::string ws_scope = "claim:w:" + ws, ip_scope = "claim:a:" + address_block(req.remote);
  std::int64_t now = now_ms();
  // Set by the body of the transaction when it refuses; empty afterwards means the screen was
  // paired.
  std::optional<Response> answer;
  json record;
  std::string screen_id;
  db_.transaction([&](Connection& c) {
    // The body starts by clearing what it reports, so a second run cannot carry over a refusal
    // from the first.
    answer.reset();
    std::int64_t since = now - limits_.claim_window_ms;
    // The workspace and the address block are counted separately and either one reaching the limit
    // is enough. Changing the key does not clear the count of the address, nor does changing the
    // address clear that of the workspace.
    if (attempts(c, ws_scope, since) >= limits_.claim_failures || attempts(c, ip_scope, since) >= limits_.claim_failures) {
      auto r = Response::error(429, "too_many_tries",
                               "Too many codes that no screen shows were typed here. Wait ten minutes, then "
                               "look at the screen again and type its code.");
      r.headers.emplace_back("Retry-After", std::to_string(limits_.claim_window_ms / 1000));
      r.delay_ms = limits_.claim_pause_ms;
      answer = std::move(r);
      return;
    }
    // A third count spans all callers over the last 60 seconds. It catches wrong codes spread over
    // so many workspaces and addresses that neither count above fills up.
    if (attempts(c, "claim:all", now - 60'000) >= limits_.claim_failures_per_minute) {
      auto r = Response::error(429, "too_many_tries",
                               "Too many people typed codes that no screen shows in the last minute. Wait a "
                               "minute, then type the code again.");
      r.headers.emplace_back("Retry-After", "60");
      r.delay_ms = limits_.claim_pause_ms;
      answer = std::move(r);
      return;
    }
    Rows rows;
    // A code of any other length skips the query and leaves `rows` empty, so it is recorded as a
    // failed try just like a wrong code of six characters.
    if (code.size() == 6)
      rows = c.query("SELECT id FROM screens WHERE code = ? AND code_expires > ? AND workspace_id IS NULL"
                     " AND secret_hash IS NOT NULL",
                     {code, now});
    if (rows.empty()) {
      // One wrong code writes three rows, one for each scope counted above. A scope left out here
      // would make its limit ineffective.
      for (const auto& scope : {ws_scope, ip_scope, std::string("claim:all")})
        c.query("INSERT INTO attempts (scope, at) VALUES (?, ?)", {scope, now});
      auto r = Response::error(404, "code_not_found", "No screen is showing that code right now.");
      r.delay_ms = limits_.claim_pause_ms;
      answer = std::move(r);
      return;
    }
    // This comes after the lookup and before the update, in the same transaction, so a refusal
    // leaves the screen unpaired with its code still usable.
    if (screens_used(c, ws) >= limits_.screens) {
      answer = screen_limit(limits_.screens);
      return;
    }
    screen_id = rows[0].text(0);
    // Clearing the code as the workspace is set makes it good for one pairing: the lookup above
    // matches neither a null code nor a row that has a workspace. Both counters go up in the same
    // statement, so the pairing and its new numbers become visible together.
    c.query("UPDATE screens SET workspace_id = ?, name = ?, paired = ?, code = NULL, code_expires = NULL,"
            " show_seq = show_seq + 1, event_seq = event_seq + 1 WHERE id = ?",
            {ws, name, now, screen_id});
    c.announce_change(screen_id);
    auto r = c.query(std::string("SELECT ") + kScreenColumns + " FROM screens WHERE id = ?", {screen_id});
    record = screen_record(r.at(0), req.base_url);
  });
  if (answer) {
    // Only the refusals for too many tries are logged here, not each mistyped code.
    if (answer->status == 429) log_event("warn", "claim_refused", {{"workspace", ws}, {"remote", req.remote}});
    return std::move(*answer);
  }
  // Reached only after the transaction has returned without a refusal, so it is not called for a
  // pairing that was not saved.
  screen_changed(screen_id);
  log_event("info", "screen_paired", {{"workspace", ws}, {"screen", screen_id}, {"by", "code"}});
  return Response::json(201, {{"screen", record}});
}

// Makes a screen that belongs to the workspace from the start, with no code to type. The player is
// to join through a link holding a random token, and the database keeps just the token's SHA-256.
// The link is built from the token in memory, so it cannot be rebuilt later from the stored row.
Response Service::create_for_card(const Request& req, const std::string& ws) {
  auto body = parse_object(req.body);
  if (!body) return bad_body("the body is not a JSON object");
  std::string name = "My screen";
  if (body->contains("name") && !(*body)["name"].is_null()) {
    auto n = clean_name((*body)["name"]);
    if (!n) return bad_body("the name must be 1 to 60 characters");
    name = *n;
  }
  // Eight random bytes give 16 hexadecimal digits, so an id has 17 characters. The 24 bytes of the
  // token become 32 base64url characters after its prefix.
  std::string id = "s" + to_hex(random_bytes(8));
  std::string token = "jt_" + base64url(random_bytes(24));
  std::int64_t now = now_ms();
  std::optional<Response> refused;
  json record;
  db_.transaction([&](Connection& c) {
    refused.reset();
    // The row inserted below takes up a place at once, whether or not a player has joined with its
    // link yet.
    if (screens_used(c, ws) >= limits_.screens) {
      refused = screen_limit(limits_.screens);
      return;
    }
    c.query("INSERT INTO screens (id, workspace_id, name, join_hash, created, paired) VALUES (?, ?, ?, ?, ?, ?)",
            {id, ws, name, sha256_hex(token), now, now});
    auto r = c.query(std::string("SELECT ") + kScreenColumns + " FROM screens WHERE id = ?", {id});
    record = screen_record(r.at(0), req.base_url, req.base_url + "/api/v1/player/join/" + token);
  });
  if (refused) return std::move(*refused);
  log_event("info", "screen_created", {{"workspace", ws}, {"screen", id}, {"by", "card"}});
  return Response::json(201, {{"screen", record}});
}

Response Service::rename(const Request& req, const std::string& ws, const std::string& id) {
  auto body = parse_object(req.body);
  if (!body) return bad_body("the body is not a JSON object");
  // Unlike pairing, renaming has no default: a missing name and an unusable one are refused alike.
  auto name = body->contains("name") ? clean_name((*body)["name"]) : std::nullopt;
  if (!name) return bad_body("the name must be 1 to 60 characters");
  json record;
  bool found = false;
  db_.transaction([&](Connection& c) {
    // The update is also the ownership check. RETURNING yields a row only if id and workspace both
    // matched, so no separate lookup is needed that could be out of date by the time of the write.
    found = !c.query("UPDATE screens SET name = ?, show_seq = show_seq + 1, event_seq = event_seq + 1"
                     " WHERE id = ? AND workspace_id = ?"
                     " RETURNING id",
                     {*name, id, ws})
                 .empty();
    if (found) {
      c.announce_change(id);
      auto r = c.query(std::string("SELECT ") + kScreenColumns + " FROM screens WHERE id = ?", {id});
      record = screen_record(r.at(0), req.base_url);
    }
  });
  if (!found) return not_connected();
  screen_changed(id);
  return Response::json(200, {{"screen", record}});
}

Response Service::remove(const std::string& ws, const std::string& id) {
  bool found = false;
  db_.transaction([&](Connection& c) {
    // The row holds the screen's secret hash: deleting it revokes the secret.
    found = !c.query("DELETE FROM screens WHERE id = ? AND workspace_id = ? RETURNING id", {id, ws}).empty();
    // Called inside the transaction, while `screen_changed` below waits until it is over. The
    // other changes to screens in this code keep the same order.
    if (found) c.announce_change(id);
  });
  if (!found) return not_connected();
  screen_changed(id);
  log_event("info", "screen_removed", {{"workspace", ws}, {"screen", id}});
  return Response::json(200, {{"ok", true}});
}

// A show as the studio sends it, checked: the same for one screen or many.
struct ShowToSend {
  std::string version, name;
  // `files` is rebuilt from checked fields, so extra fields the studio sends with a file are
  // dropped. `settings` is kept whole, and only its being an object is checked.
  json files = json::array(), settings = json::object();
  std::vector<std::pair<std::string, std::int64_t>> wanted;  // SHA-256 and size, in file order
};

namespace {

// Returns the first problem found as a ready answer, or the complete show. It needs no database:
// whether the files are really stored, and with the stated sizes, is left to `send_show`.
std::variant<ShowToSend, Response> read_show(const json& b) {
  ShowToSend s;
  // The 64 here counts bytes, whereas the name below is measured with `utf8_length`. The type test
  // must come before `get<std::string>()`, which throws on a value that is not a string.
  if (!b.contains("version") || !b["version"].is_string() || b["version"].get<std::string>().empty() ||
      b["version"].get<std::string>().size() > 64)
    return bad_body("version must be text of 1 to 64 characters");
  s.version = b["version"];
  if (b.contains("name") && !b["name"].is_null()) {
    if (!b["name"].is_string() || utf8_length(b["name"].get<std::string>()) > 200)
      return bad_body("name must be text of up to 200 characters");
    s.name = b["name"];
  }
  // An empty list passes, so a show without files can be published.
  if (!b.contains("files") || !b["files"].is_array() || b["files"].size() > 1000)
    return bad_body("files must be a list of up to 1000 files");
  // Leaving settings out means an empty object, but an explicit null is not an object and is
  // refused on the next line.
  s.settings = b.contains("settings") ? b["settings"] : json::object();
  if (!s.settings.is_object()) return bad_body("settings must be an object");
  for (const auto& f : b["files"]) {
    if (!f.is_object()) return bad_body("every file must be an object");
    if (!f.contains("name") || !f["name"].is_string()) return bad_body("a file has no name");
    std::string fname = f["name"];
    if (!is_usable_file_name(fname))
      return bad_body("a file name may have only letters, digits, '.', '-' and '_' (up to 120)");
    if (!f.contains("sha256") || !f["sha256"].is_string() || !is_sha256_hex(f["sha256"].get<std::string>()))
      return bad_body("a file has no SHA-256 in lower-case hexadecimal");
    auto size = f.contains("size") ? whole_number(f["size"], 0, INT64_MAX / 2) : std::nullopt;
    if (!size) return bad_body("a file has no size");
    s.files.push_back({{"name", fname}, {"sha256", f["sha256"]}, {"size", *size}});
    // A hash used by several file entries appears here once for each; `send_show` skips the
    // repeats.
    s.wanted.emplace_back(f["sha256"].get<std::string>(), *size);
  }
  return s;
}

}  // namespace

Response Service::publish(const Request& req, const std::string& ws, const std::string& id) {
  auto body = parse_object(req.body);
  if (!body) return bad_body("the body is not a JSON object");
  auto show = read_show(*body);
  if (auto* refused = std::get_if<Response>(&show)) return std::move(*refused);
  std::vector<json> records;
  // `records` is filled only on success, with one record per id in the order given, which is why
  // `at(0)` below is this screen.
  if (auto refused = send_show(req, ws, {id}, std::get<ShowToSend>(show), records)) {
    // One screen: a screen not found is the plain "not connected" answer.
    if (refused->status == 404) return not_connected();
    return std::move(*refused);
  }
  return Response::json(200, {{"ok", true}, {"screen", records.at(0)}});
}

Response Service::publish_many(const Request& req, const std::string& ws) {
  auto body = parse_object(req.body);
  if (!body) return bad_body("the body is not a JSON object");
  auto& b = *body;
  if (!b.contains("screens") || !b["screens"].is_array() || b["screens"].empty() ||
      b["screens"].size() > kMostScreensAPublish)
    return bad_body("screens must be a list of 1 to " + std::to_string(kMostScreensAPublish) + " screen ids");
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const auto& s : b["screens"]) {
    if (!s.is_string() || s.get<std::string>().empty() || s.get<std::string>().size() > 64)
      return bad_body("every screen id must be text of 1 to 64 characters");
    // Repeats are dropped while the order of first mention is kept. `send_show` compares row
    // counts with the number of ids, so it needs them distinct: "a", "b", "a" would be three ids
    // but two rows, and a valid publish would be answered with 404. Here it becomes "a", "b".
    if (seen.insert(s.get<std::string>()).second) ids.push_back(s);
  }
  auto show = read_show(b);
  if (auto* refused = std::get_if<Response>(&show)) return std::move(*refused);
  std::vector<json> records;
  if (auto refused = send_show(req, ws, ids, std::get<ShowToSend>(show), records)) return std::move(*refused);
  return Response::json(200, {{"ok", true}, {"screens", records}});
}

// Sends `show` to every screen of `ids` in one transaction: all of them have it, or none (a screen
// that is not this workspace's, or a file not sent yet, stops the whole publish).
std::optional<Response> Service::send_show(const Request& req, const std::string& ws,
                                           const std::vector<std::string>& ids, const ShowToSend& show,
                                           std::vector<json>& records) {
  // One time serves the whole publish, so the screens share the same `pub_at` and the files named
  // in it the same time of last use.
  std::int64_t now = now_ms();
  std::optional<Response> answer;
  std::string files_text = show.files.dump(), settings_text = show.settings.dump();
  // The screens go in one statement each step, not one per screen, and the transaction sees what
  // was committed before each statement: a publish to a thousand screens is never cancelled for
  // the screens' own reports that read their rows meanwhile. What it relies on it checks in its
  // writes: each file's row is locked by the update that finds it, and the screens' update must
  // change every screen named (one removed meanwhile undoes the whole publish).
  std::string in_ids = "(";
  // Builds one placeholder per id, for example "(?, ?, ?)" for three. The ids themselves are bound
  // as parameters and never become part of the SQL text. The list must not be empty, which both
  // callers ensure.
  for (std::size_t i = 0; i < ids.size(); ++i) in_ids += i ? ", ?" : "?";
  in_ids += ")";
  // Puts the ids after the other parameters. The IN list must therefore stay the last placeholder
  // group in each statement that uses this.
  auto with_ids = [&](std::vector<SqlValue> first) {
    first.insert(first.end(), ids.begin(), ids.end());
    return first;
  };
  // Thrown to leave the transaction by an exception, so that the screens already updated are
  // undone. A plain return, as the earlier refusals use, would not do that, but those come before
  // any screen is changed.
  struct ScreenGone {};
  auto send = [&](Connection& c) {
    answer.reset();
    records.clear();
    std::set<std::string> found;
    for (const auto& r : c.query("SELECT id FROM screens WHERE workspace_id = ? AND id IN " + in_ids, with_ids({ws})))
      found.insert(r.text(0));
    // `found` is a set of the rows that matched and `ids` holds no repeats, so equal sizes mean
    // that each screen was found. Otherwise the answer names the ones that were not.
    if (found.size() != ids.size()) {
      json unknown = json::array();
      for (const auto& id : ids)
        if (!found.count(id)) unknown.push_back(id);
      answer = Response::error(404, "not_found",
                               "Some of these screens are not connected to this computer any more. Look again in "
                               "My screens.",
                               {{"unknown", unknown}});
      return;
    }
    json missing = json::array();
    std::set<std::string> seen;
    for (const auto& [sha, size] : show.wanted) {
      // A file used several times in a show is looked up once, and is listed once in `missing`.
      if (!seen.insert(sha).second) continue;
      // Only this workspace's own uploads count: another workspace's copy of the same bytes
      // is never revealed or lent.
      // Named in a publish: the file counts as recently used from now on.
      auto rows = c.query("UPDATE workspace_media SET at = ? WHERE workspace_id = ? AND sha256 = ? RETURNING size",
                          {now, ws, sha});
      // A record whose file is gone (a store restored from an older back-up) is asked for again.
      if (rows.empty() || !media_.has(sha))
        missing.push_back(sha);
      else if (rows[0].i64(0) != size)
        answer = bad_body("the size of file " + sha.substr(0, 12) + " does not match what was sent");
    }
    // A wrong size takes precedence over missing files: sending the missing ones would not make
    // this publish succeed.
    if (answer) return;
    if (!missing.empty()) {
      answer = Response::error(409, "media_missing", "Some files are not there yet. Send them first.",
                               {{"missing", missing}});
      return;
    }
    // The parameters follow the placeholders: five published values, then the workspace, then the
    // ids. Files and settings are stored as the JSON text made before the transaction, so each
    // screen gets identical text.
    auto changed = c.query(
        "UPDATE screens SET pub_version = ?, pub_name = ?, pub_at = ?, pub_files = ?, pub_settings = ?,"
        " show_seq = show_seq + 1, event_seq = event_seq + 1 WHERE workspace_id = ? AND id IN " + in_ids +
            " RETURNING id",
        with_ids({show.version, show.name, now, files_text, settings_text, ws}));
    // The update repeats the workspace condition, so a screen that was deleted after the first
    // query is simply not among the returned rows. With three ids and two rows back, the whole
    // publish is undone.
    if (changed.size() != ids.size()) throw ScreenGone{};
    for (const auto& id : ids) c.announce_change(id);
    // SQL promises no row order without ORDER BY, so the records are gathered by id and then
    // handed out in the order of `ids`. Each is moved out of the map, which works because no id
    // occurs twice.
    std::map<std::string, json> by_id;
    for (const auto& r : c.query(std::string("SELECT ") + kScreenColumns + " FROM screens WHERE id IN " + in_ids,
                                 with_ids({})))
      by_id[r.text(0)] = screen_record(r, req.base_url);
    for (const auto& id : ids) records.push_back(std::move(by_id.at(id)));
  };
  try {
    db_.transaction(send, true);
  } catch (const ScreenGone&) {
    // Removed between the check and the update: nothing was published.
    return Response::error(404, "not_found",
                           "Some of these screens are not connected to this computer any more. Look again in "
                           "My screens.");
  }
  // Past this point the publish is saved. The notices and the log line must stay below it, or a
  // refused publish would be reported as done.
  if (answer) return answer;
  for (const auto& id : ids) screen_changed(id);
  log_event("info", "show_published",
            {{"workspace", ws}, {"screens", ids.size()}, {"screen", ids.front()}, {"version", show.version},
             {"files", show.files.size()}});
  return std::nullopt;
}

// Handles three requests: take a message away, show a message, or identify the screen for a while.
// `clear` wins over `text`, and identifying is what remains when neither is given. Just
// `event_seq` goes up, not `show_seq`, as the published show stays as it was.
Response Service::identify(const Request& req, const std::string& ws, const std::string& id) {
  auto body = parse_object(req.body);
  if (!body) return bad_body("the body is not a JSON object");
  auto& b = *body;
  // Leaving `seconds` out means 20. A value that is present but unusable is refused and not
  // replaced by the default.
  auto seconds = b.contains("seconds") ? whole_number(b["seconds"], 1, 3600) : std::optional<std::int64_t>(20);
  if (!seconds) return bad_body("seconds must be a whole number from 1 to 3600");
  // A `clear` that is not a boolean counts as false and does not raise an error.
  bool clear = b.contains("clear") && b["clear"].is_boolean() && b["clear"].get<bool>();
  std::optional<std::string> text;
  if (!clear && b.contains("text") && !b["text"].is_null()) {
    text = clean_text(b["text"], 200);
    if (!text) return bad_body("the message must be 1 to 200 characters");
  }
  // An absolute end time in milliseconds: 20 seconds give now + 20000. It is not used when a
  // message is cleared.
  std::int64_t until = now_ms() + *seconds * 1000;
  bool found = false;
  db_.transaction([&](Connection& c) {
    std::string sql;
    std::vector<SqlValue> params;
    if (clear) {
      sql = "UPDATE screens SET message_text = NULL, message_until = NULL, event_seq = event_seq + 1";
    } else if (text) {
      sql = "UPDATE screens SET message_text = ?, message_until = ?, event_seq = event_seq + 1";
      params = {*text, until};
    } else {
      sql = "UPDATE screens SET identify_until = ?, event_seq = event_seq + 1";
      params = {until};
    }
    // These two fill the WHERE clause appended below, so they must come after the parameters of
    // whichever SET clause was chosen.
    params.push_back(id);
    params.push_back(ws);
    found = !c.query(sql + " WHERE id = ? AND workspace_id = ? RETURNING id", params).empty();
    if (found) c.announce_change(id);
  });
  if (!found) return not_connected();
  screen_changed(id);
  return Response::json(200, {{"ok", true}});
}

// ---- uploads ------------------------------------------------------------------------------

class Service::UploadSlot {
 public:
  // Does not count anything itself: `take_upload_slot` has already raised both counters under the
  // lock. Creating a slot in any other way would make the destructor lower counts that were never
  // raised.
  UploadSlot(Service& s, std::string ws, std::string address)
      : s_(s), ws_(std::move(ws)), address_(std::move(address)) {}
  // Gives the place back however the upload ends, including a refusal after the slot was taken.
  // Entries that reach zero are erased, so the maps hold just the workspaces and addresses with
  // uploads under way.
  ~UploadSlot() {
    std::lock_guard lock(s_.uploads_mutex_);
    if (--s_.uploads_by_workspace_[ws_] == 0) s_.uploads_by_workspace_.erase(ws_);
    if (--s_.uploads_by_address_[address_] == 0) s_.uploads_by_address_.erase(address_);
  }

 private:
  // The slot refers back to the service, so it must be destroyed before the service is.
  Service& s_;
  std::string ws_, address_;
};

// Checks both limits and raises both counters under one lock, so two uploads starting together
// cannot both take the last place. A null result means a limit was reached and neither counter was
// changed. Looking up with `find` avoids creating empty entries for refused callers.
std::unique_ptr<Service::UploadSlot> Service::take_upload_slot(const std::string& ws, const std::string& address) {
  std::lock_guard lock(uploads_mutex_);
  auto w = uploads_by_workspace_.find(ws);
  auto a = uploads_by_address_.find(address);
  if ((w != uploads_by_workspace_.end() && w->second >= limits_.uploads_per_workspace) ||
      (a != uploads_by_address_.end() && a->second >= limits_.uploads_per_address))
    return nullptr;
  ++uploads_by_workspace_[ws];
  ++uploads_by_address_[address];
  return std::make_unique<UploadSlot>(*this, ws, address);
}

namespace {

constexpr const char* kDiskFull =
    "The internet service has no room left for your files just now. Try again later, or put this show on a "
    "memory card or USB stick.";

// The error code is first mapped to its portable condition, so the comparison does not depend on
// the category it was thrown with. A used-up disk quota has no name in `std::errc`, so that
// condition is built from the errno value.
bool disk_full(const std::system_error& e) {
  auto c = e.code().default_error_condition();
  return c == std::errc::no_space_on_device || c == std::error_condition(EDQUOT, std::generic_category());
}

}  // namespace

class Upload final : public UploadSink {
 public:
  // `held`: another workspace holds the file already, so it adds nothing to the stored total.
  Upload(Service& s, std::string ws, std::string sha, std::uint64_t size, bool held,
         std::unique_ptr<Service::UploadSlot> slot)
      : s_(s), ws_(std::move(ws)), sha_(std::move(sha)), in_(s.media_.incoming(sha_, size)), slot_(std::move(slot)),
        reserved_(static_cast<std::int64_t>(size)), reserved_new_(held ? 0 : reserved_) {
    // Reserves the full declared size before any data arrives, so `room_for` takes uploads under
    // way into account. For a file of 500 MB that another workspace holds, the first total rises
    // by 500 MB and the second by nothing.
    s_.incoming_bytes_ += reserved_;
    s_.incoming_new_bytes_ += reserved_new_;
  }
  ~Upload() override {
    // Must take off exactly what the constructor added. The reservation lasts as long as the
    // object, so it still counts while `finish` runs.
    s_.incoming_bytes_ -= reserved_;
    s_.incoming_new_bytes_ -= reserved_new_;
  }

  // An empty result means the data was taken and the upload goes on; a response means it has
  // failed and the partial file has been discarded.
  std::optional<Response> write(const char* data, std::size_t n) override {
    try {
      in_->write(data, n);
      return std::nullopt;
    } catch (const std::system_error& e) {
      return store_failed(e);
    }
  }
  void abort() override { in_->discard(); }

  // The studio's page reads the answer too (a browser checks the origin header on every answer).
  Response finish() override {
    Response r;
    try {
      r = store();
    } catch (const std::system_error& e) {
      // This handler must stand before the one for `std::exception`, from which
      // `std::system_error` derives; otherwise a full disk would be answered with the general 503.
      r = store_failed(e);
    } catch (const std::exception& e) {
      in_->discard();
      log_event("error", "upload_failed", {{"workspace", ws_}, {"sha256", sha_}, {"reason", e.what()}});
      r = Response::error(503, "unavailable", "The file could not be stored. Try again in a minute.");
    }
    r.headers.emplace_back("Access-Control-Allow-Origin", "*");
    return r;
  }

 private:
  // The disk (or the operator's quota on it) is full: the user is told, the operator warned.
  Response store_failed(const std::system_error& e) {
    in_->discard();
    // A full disk gives 507 and a warning, while other storage errors give 503 and an error in the
    // log.
    bool full = disk_full(e);
    log_event(full ? "warn" : "error", "upload_failed",
              {{"workspace", ws_}, {"sha256", sha_}, {"received", in_->received()}, {"reason", e.what()}});
    Response r = full ? Response::error(507, "room_full", kDiskFull)
                      : Response::error(503, "unavailable", "The file could not be stored. Try again in a minute.");
    r.headers.emplace_back("Access-Control-Allow-Origin", "*");
    return r;
  }

  // Turns the received bytes into a stored file in four steps: check the hash, claim the media
  // record, put the file in place, then claim again and record that this workspace holds it. The
  // limits are checked in the last transaction, next to the insert they guard.
  Response store() {
    // From here on the size is what was actually received, not what the request declared.
    std::uint64_t size = in_->received();
    std::string got;
    if (!in_->check(got)) {
      log_event("warn", "upload_mismatch", {{"workspace", ws_}, {"sha256", sha_}});
      return Response::error(400, "hash_mismatch",
                             "The file arrived damaged. Send the show again.",
                             {{"received_sha256", got}});
    }
    auto sz = static_cast<std::int64_t>(size);
    // The file's record is claimed as fresh before the file takes its name: tidying away unused
    // media (which removes a file only with its record) then either ended before, and the new
    // file stays, or waits for this claim and leaves the file alone.
    s_.db_.transaction([&](Connection& c) { s_.claim_media(c, sha_, sz, now_ms()); });
    // Comes after the hash check, so bytes that do not match never take the name of the hash.
    in_->place();
    std::optional<Response> refused;
    bool had = false;
    s_.db_.transaction([&](Connection& c) {
      refused.reset();
      std::int64_t now = now_ms();
      // Claimed again, which waits for any tidying under way; a file tidied away in between
      // (a grace period shorter than this upload's last steps) is not recorded as here.
      s_.claim_media(c, sha_, sz, now);
      // The order matters: the claim comes first, so that the file is looked for once tidying can
      // no longer remove it. Throwing undoes the transaction, and `finish` turns it into a 503
      // that invites another try.
      if (!s_.media_.has(sha_)) throw std::runtime_error("the file was tidied away while it was stored");
      had = !c.query("UPDATE workspace_media SET at = ? WHERE workspace_id = ? AND sha256 = ? RETURNING size",
                     {now, ws_, sha_})
                 .empty();
      // The workspace holds this file already, perhaps through a second upload that ended sooner.
      // Its bytes are counted, so the limits below do not apply and nothing is inserted.
      if (had) return;
      // A `total_bytes` of zero or less switches the limit on all stored media off.
      if (s_.limits_.total_bytes > 0 && !s_.held_by_a_workspace(c, sha_)) {
        // Checked again with the uploads that finished meanwhile (in any process): the files
        // workspaces hold. A file some workspace holds is counted already. Files only claimed by
        // uploads still landing are left out, or two racing for the last bytes would both fail.
        auto total = c.query("SELECT COALESCE(SUM(m.size), 0) FROM media m WHERE m.sha256 <> ? AND EXISTS ("
                             " SELECT 1 FROM workspace_media w WHERE w.sha256 = m.sha256)",
                             {sha_})
                         .at(0)
                         .i64(0);
        // The sum leaves this file out, so its size is added exactly once. With 90 stored and a
        // limit of 100, a file of 10 still fits and one of 11 is refused.
        if (total + sz > s_.limits_.total_bytes) {
          refused = service_full();
          return;
        }
      }
      // Checked again here: two uploads at once may both have passed the first check.
      if (s_.bytes_used(c, ws_) + sz > s_.limits_.bytes) {
        refused = Response::error(413, "room_full",
                                  "The room for your slides online is full. Send a show with shorter videos.");
        return;
      }
      c.query("INSERT INTO workspace_media (workspace_id, sha256, size, at) VALUES (?, ?, ?, ?)",
              {ws_, sha_, sz, now});
    });
    // A refusal at this stage leaves the file in place with its media record; what is not written
    // is the row that gives it to the workspace.
    if (refused) return std::move(*refused);
    log_event("info", "media_stored", {{"workspace", ws_}, {"sha256", sha_}, {"size", sz}});
    // 201 means the workspace gained the file and 200 that it held it before. Both are success and
    // carry the same fields.
    return Response::json(had ? 200 : 201, {{"sha256", sha_}, {"size", sz}});
  }

  Service& s_;
  std::string ws_;
  // Must stay declared before `in_`, because members are initialised in order of declaration and
  // `in_` is created from this hash. In the same way `reserved_` must precede `reserved_new_`.
  std::string sha_;
  std::unique_ptr<MediaStore::Incoming> in_;
  std::unique_ptr<Service::UploadSlot> slot_;
  std::int64_t reserved_;
  std::int64_t reserved_new_;  // what it may add to the stored total
};

// Decides from the request head alone whether an upload may start, giving either a sink for the
// bytes or a final answer. Cheap checks on key, hash and size come first, then the upload slot,
// then the database and the disk. The work sits in a lambda so that its many early returns and the
// errors caught below pass through one place at the end.
UploadStart Service::begin_upload(const Request& head) {
  auto start = [&]() -> UploadStart {
    std::optional<Response> refused;
    auto ws = workspace_of(head, refused);
    if (refused) return std::move(*refused);
    if (!ws)
      return Response::error(401, "bad_key", "The key of this computer was not accepted by the internet service.");
    std::string sha = head.path.substr(std::string("/api/v1/media/").size());
    // An upper-case hash is accepted here and lowered, so it matches the lower-case form that
    // `read_show` demands and the records use. The cast to `unsigned char` is needed because
    // `std::tolower` is undefined for negative values.
    for (auto& ch : sha) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (!is_sha256_hex(sha)) return bad_body("the address does not end in a SHA-256");
    if (!head.has_content_length)
      return Response::error(411, "length_required", "The upload must say how big the file is.");
    // A declared length above the signed range would turn negative in the cast and slip under the
    // size limit. Capping it first keeps it positive and very large.
    auto size = static_cast<std::int64_t>(std::min<std::uint64_t>(head.content_length, INT64_MAX / 2));
    if (size > limits_.file_bytes)
      return Response::error(413, "too_big",
                             "This file is too big to send over the internet (" + plain_size(size) +
                                 "; the most is " + plain_size(limits_.file_bytes) + ").");
    // Held in a local variable until the upload takes it over, so each return before that gives
    // the place back.
    auto slot = take_upload_slot(*ws, address_block(head.remote));
    if (!slot) {
      log_event("warn", "uploads_refused", {{"workspace", *ws}, {"remote", head.remote}});
      auto r = Response::error(429, "too_many_uploads",
                               "This computer is sending too many files at once. Wait until they are done, then "
                               "try again.");
      r.headers.emplace_back("Retry-After", "30");
      return r;
    }
    std::optional<Response> early;
    bool held = false;
    db_.transaction([&](Connection& c) {
      early.reset();
      // Sent again: its time as a recent upload starts again, so a publish about to name it
      // finds it still there.
      auto had = c.query("UPDATE workspace_media SET at = ? WHERE workspace_id = ? AND sha256 = ? RETURNING size",
                         {now_ms(), *ws, sha});
      // Needs both the record and the file. If the record is there but the file is gone, the
      // upload goes ahead to restore it.
      if (!had.empty() && media_.has(sha)) {
        early = Response::json(200, {{"sha256", sha}, {"size", had[0].i64(0)}});
        return;
      }
      // Applies to files new to the workspace; one it has a record for is already part of
      // `bytes_used` and would be counted twice.
      if (had.empty() && bytes_used(c, *ws) + size > limits_.bytes)
        early = Response::error(413, "room_full",
                                "The room for your slides online is full. Send a show with shorter videos.");
      // Worked out only when a total limit is set, since `room_for` does not look at it otherwise.
      held = limits_.total_bytes > 0 && held_by_a_workspace(c, sha);
    });
    if (early) return std::move(*early);
    // Runs before the `Upload` exists, so the reserved totals do not yet include this file and
    // `room_for` adds its size itself.
    if (auto full = room_for(size, held)) return std::move(*full);
    return std::make_unique<Upload>(*this, *ws, sha, static_cast<std::uint64_t>(size), held, std::move(slot));
  };
  UploadStart s;
  try {
    s = start();
  } catch (const std::system_error& e) {
    // No room even for the file that would take the upload.
    log_event(disk_full(e) ? "warn" : "error", "upload_start_failed", {{"what", e.what()}});
    s = disk_full(e) ? Response::error(507, "room_full", kDiskFull)
                     : Response::error(503, "unavailable", "The internet service is having trouble. Try again in a minute.");
  } catch (const std::exception& e) {
    log_event("error", "upload_start_failed", {{"what", e.what()}});
    s = Response::error(503, "unavailable", "The internet service is having trouble. Try again in a minute.");
  }
  if (auto* r = std::get_if<Response>(&s)) r->headers.emplace_back("Access-Control-Allow-Origin", "*");
  return s;
}

// Two separate checks: free space on the disk, and the limit on all stored media. An empty result
// means there is room.
std::optional<Response> Service::room_for(std::int64_t size, bool held) {
  // The disk takes every upload's bytes while it arrives, even of a file already stored.
  std::int64_t incoming = incoming_bytes_.load();
  auto free = media_.free_bytes();
  // With 10 GB free, 3 GB reserved by other uploads and 2 GB asked for, 5 GB would remain, which
  // is refused if 6 GB must stay free. The cap on the free figure keeps the arithmetic within the
  // signed range. If the store cannot tell its free space, this check is skipped.
  if (free && static_cast<std::int64_t>(std::min<std::uint64_t>(*free, INT64_MAX / 4)) - incoming - size <
                  limits_.keep_free_bytes) {
    log_event("warn", "media_disk_reserve_reached",
              {{"free_bytes", *free}, {"keep_free_bytes", limits_.keep_free_bytes}, {"size", size}});
    return service_full();
  }
  if (limits_.total_bytes > 0 && !held) {
    // Each stored file counts once, whichever workspaces hold it.
    std::int64_t total = 0;
    db_.with([&](Connection& c) { total = c.query("SELECT COALESCE(SUM(size), 0) FROM media").at(0).i64(0); });
    // A first estimate, stricter than the one in `store`: it counts each media record, even those
    // no workspace holds, plus the new bytes still arriving. It turns away a file that cannot fit
    // before its bytes are sent.
    if (total + incoming_new_bytes_.load() + size > limits_.total_bytes) {
      log_event("warn", "media_total_limit_reached", {{"total_bytes", total}, {"size", size}});
      return service_full();
    }
  }
  return std::nullopt;
}

}  // namespace cloud
