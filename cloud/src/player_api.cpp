// The screens' side: registering, joining by connect card, polling for the show, reporting,
// long-polled identify/message events and media downloads with byte ranges.
#include <charconv>
#include <chrono>
#include <random>

#include "address_block.hpp"
#include "checks.hpp"
#include "clock.hpp"
#include "crypto.hpp"
#include "log.hpp"
#include "played_hours.hpp"
#include "service.hpp"

namespace cloud {

using nlohmann::json;

namespace {

// A code lives 600,000 ms. registering and poll_show() both add this to their own `now`, so the
// expiry is by the service's clock, not the screen's.
constexpr std::int64_t kCodeLifeMs = 10 * 60 * 1000;
// Part of the ETag as well as of the answer, so a screen that goes from unpaired to paired gets a
// new tag even from the change of pace alone.
constexpr int kUnpairedPollSeconds = 5;

Response screen_unknown() {
  return Response::error(401, "screen_unknown", "This screen is not known to the service. Register again.");
}

// `what` is set in mid-sentence and the full stop is added here: pass a clause without one.
Response bad_body(const std::string& what) {
  return Response::error(400, "bad_request", "The request was not understood: " + what + ".");
}

// 24 random bytes make 32 characters, 35 with the prefix, which must stay inside the 8 to 100 that
// poll_show() accepts. The database is given only the SHA-256 of it.
std::string new_screen_secret() { return "ss_" + base64url(random_bytes(24)); }

// Seconds until the next poll, spread ±20 % so that screens switched on together drift apart.
std::string poll_after(int seconds) {
  // Spread needs no secrecy: a cheap generator per thread, seeded once from the strong source.
  thread_local std::minstd_rand spread([] {
    // Each byte goes through unsigned char first: a plain char of 0x80 or more may be negative,
    // and its sign bits would overwrite the other bytes.
    std::string seed = random_bytes(4);
    return static_cast<std::uint32_t>(static_cast<unsigned char>(seed[0]) << 24 | static_cast<unsigned char>(seed[1]) << 16 |
                                      static_cast<unsigned char>(seed[2]) << 8 | static_cast<unsigned char>(seed[3]));
  }());
  // The factor runs from 0.8 to 1.2 and adding 0.5 rounds to the nearest second: 5 gives 4 to 6,
  // 300 gives 240 to 360. The floor of 1 keeps a tiny pace from becoming 0.
  double f = 0.8 + 0.4 * std::uniform_real_distribution<double>(0.0, 1.0)(spread);
  return std::to_string(std::max(1, static_cast<int>(seconds * f + 0.5)));
}

// Both sides or nothing: a missing, odd or out-of-range width or height gives nullopt, not an
// error, so a bad size never costs a screen its registration or report.
std::optional<std::pair<std::int64_t, std::int64_t>> read_device(const json& b) {
  if (!b.contains("device") || !b["device"].is_object()) return std::nullopt;
  const auto& d = b["device"];
  auto w = d.contains("width") ? whole_number(d["width"], 1, 100000) : std::nullopt;
  auto h = d.contains("height") ? whole_number(d["height"], 1, 100000) : std::nullopt;
  if (!w || !h) return std::nullopt;
  return std::make_pair(*w, *h);
}

// "<screen>.<show sequence>.<poll seconds>", quoted: a new show or a new poll pace is a new ETag.
void show_etag_into(std::string& out, std::string_view screen_id, std::string_view show_seq, int poll_seconds) {
  // An int of 32 bits needs at most 11 characters with its sign, so to_chars has room and `ec`
  // needs no check.
  char pace[12];
  auto [pace_end, ec] = std::to_chars(pace, pace + sizeof pace, poll_seconds);
  // clear() leaves the string its room, which is what lets poll_from_memory() build a tag on each
  // poll without allocating. Screen s1 with show 7 at 300 seconds gives "s1.7.300", quotes
  // included.
  out.clear();
  out += '"';
  out += screen_id;
  out += '.';
  out += show_seq;
  out += '.';
  out.append(pace, pace_end);
  out += '"';
}

std::string show_etag(const std::string& screen_id, const std::string& show_seq, int poll_seconds) {
  std::string out;
  show_etag_into(out, screen_id, show_seq, poll_seconds);
  return out;
}

// The 304 carries a freshly spread X-Poll-After too, so screens go on drifting apart while nothing
// changes.
Response not_modified(std::string etag, int poll_seconds) {
  Response r;
  r.status = 304;
  r.headers.reserve(3);
  r.headers.emplace_back("ETag", std::move(etag));
  r.headers.emplace_back("X-Poll-After", poll_after(poll_seconds));
  r.headers.emplace_back("Cache-Control", "no-cache");
  return r;
}

}  // namespace

// Draws the id and secret once, then tries pairing codes until a row goes in. The limit is counted
// per address block, and the answer is the one place where this secret is given out in clear.
Response Service::register_screen(const Request& req) {
  json b = json::object();
  // An empty body is allowed and counts as {}: the screen is then stored without a size. Only a
  // body that is there and is no JSON object is refused.
  if (!req.body.empty()) {
    auto parsed = parse_object(req.body);
    if (!parsed) return bad_body("the body is not a JSON object");
    b = *parsed;
  }
  std::string scope = "register:a:" + address_block(req.remote);
  bool over = false;
  auto device = read_device(b);
  std::string id = "s" + to_hex(random_bytes(8));
  std::string secret = new_screen_secret();
  std::int64_t now = now_ms();
  std::string code;
  // Only the code is drawn again on each round; the id and the secret stay the same.
  for (int attempt = 0;; ++attempt) {
    code = new_pairing_code();
    try {
      db_.transaction([&](Connection& c) {
        // Counted in the same transaction as the insert below, so the limit and the new row are
        // judged together. `over` is set afresh each time, as the transaction may run more than
        // once.
        over = attempts(c, scope, now - limits_.claim_window_ms) >= limits_.registrations;
        if (over) return;
        // A code may be handed out again only once its earlier screen's code ran out.
        c.query("UPDATE screens SET code = NULL WHERE code = ? AND code_expires <= ?", {code, now});
        c.query("INSERT INTO screens (id, secret_hash, code, code_expires, created, device_w, device_h)"
                " VALUES (?, ?, ?, ?, ?, ?, ?)",
                {id, sha256_hex(secret), code, now + kCodeLifeMs, now,
                 device ? SqlValue(device->first) : SqlValue(nullptr),
                 device ? SqlValue(device->second) : SqlValue(nullptr)});
        // Reached only after the insert went through, so a code that was already taken does not
        // get this far and is not counted as a registration.
        c.query("INSERT INTO attempts (scope, at) VALUES (?, ?)", {scope, now});
      });
      break;
    } catch (const RetryTransaction&) {
      // A conflict says nothing about the code, so it goes to the caller instead of using up one
      // of the draws below. This catch has to stand before the wider one.
      throw;
    } catch (const DatabaseError&) {
      // Attempts 0 to 4: after the fifth failure the error goes up, so a database that fails for
      // another reason cannot hold the loop for ever.
      if (attempt >= 4) throw;  // a code in use: draw another
    }
  }
  // The lambda can only leave itself, so the refusal is made here. Nothing was written in that
  // case.
  if (over) {
    auto r = Response::error(429, "too_many_tries", "Too many screens registered from here. Try again later.");
    r.headers.emplace_back("Retry-After", "600");
    return r;
  }
  log_event("info", "screen_registered", {{"screen", id}, {"remote", req.remote}});
  // The secret cannot be read back later, since only its hash was stored: a screen that loses this
  // answer has to register again.
  return Response::json(201, {{"secret", secret},
                              {"code", code},
                              {"code_expires", iso_time(now + kCodeLifeMs)},
                              {"poll_seconds", kUnpairedPollSeconds}});
}

// Trades a card's token for a new secret. Finding the card and using it up are one UPDATE, so of
// two screens that present the same card one gets the row and the other finds none and gets 410.
Response Service::join(const Request& req, const std::string& token) {
  json b = json::object();
  if (!req.body.empty()) {
    auto parsed = parse_object(req.body);
    if (!parsed) return bad_body("the body is not a JSON object");
    b = *parsed;
  }
  auto device = read_device(b);
  std::string secret = new_screen_secret();
  std::string id;
  db_.transaction([&](Connection& c) {
    // Replacing secret_hash shuts out whichever secret the screen had before. COALESCE keeps the
    // stored size when the body brings none, and the higher show_seq makes earlier ETags stale.
    auto rows = c.query("UPDATE screens SET join_hash = NULL, secret_hash = ?,"
                        " device_w = COALESCE(?, device_w), device_h = COALESCE(?, device_h),"
                        " show_seq = show_seq + 1 WHERE join_hash = ? RETURNING id",
                        {sha256_hex(secret), device ? SqlValue(device->first) : SqlValue(nullptr),
                         device ? SqlValue(device->second) : SqlValue(nullptr), sha256_hex(token)});
    id = rows.empty() ? "" : rows[0].text(0);
    // Announced inside the transaction: PostgreSQL delivers a notification at commit and drops it
    // on rollback, so no process hears of a join that did not happen.
    if (!id.empty()) c.announce_change(id);
  });
  if (id.empty())
    return Response::error(410, "card_used",
                           "This connect card was used already, or its screen was disconnected. Make a new one.");
  // Outside the lambda, which may run again after a conflict, and only once the new state is in
  // the database for others to read.
  screen_changed(id);
  log_event("info", "screen_joined", {{"screen", id}, {"by", "card"}});
  return Response::json(201, {{"secret", secret}, {"poll_seconds", limits_.poll_minutes * 60}});
}

// The quick way for a poll with nothing new. An empty result means "ask poll_show()" and is never
// a refusal, so each doubt here, such as a missing header, an odd secret or an unknown screen,
// simply returns nullopt.
std::optional<Response> Service::poll_from_memory(const Request& req) {
  const std::string* inm = req.header("if-none-match");
  if (!inm) return std::nullopt;
  std::string_view secret = bearer_view(req.header("authorization"));
  if (secret.size() < 8 || secret.size() > 100) return std::nullopt;
  // Kept per thread: the routine poll costs no allocation until its answer.
  thread_local PollEntry known;
  thread_local std::string etag;
  if (!poll_cache_.find_into(sha256_digest(secret), known) || !known.paired) return std::nullopt;
  int poll_seconds = limits_.poll_minutes * 60;
  // A 64-bit number takes at most 20 characters with its sign, so 24 are enough and `ec` can be
  // left alone.
  char seq[24];
  auto [seq_end, ec] = std::to_chars(seq, seq + sizeof seq, known.show_seq);
  show_etag_into(etag, known.screen_id, std::string_view(seq, static_cast<std::size_t>(seq_end - seq)), poll_seconds);
  // Compared as a whole text: a weak tag or a list of tags does not match and goes on to
  // poll_show().
  if (*inm != etag) return std::nullopt;
  return not_modified(*inm, poll_seconds);
}

// Works in two steps: who is asking and which show it has, from memory or the database, and then,
// only when the ETag differs, the full body from a second read. A poll that repeats the current
// tag ends after the first step.
Response Service::poll_show(const Request& req) {
  std::string secret = bearer(req.header("authorization"));
  if (secret.size() < 8 || secret.size() > 100) return screen_unknown();
  Sha256Digest digest = sha256_digest(secret);
  std::int64_t now = now_ms();
  // Most polls come from paired screens with nothing new: answered from memory, without the
  // database. (A screen waiting to be paired asks the database: its code runs out.)
  std::optional<PollEntry> known = poll_cache_.find(digest);
  if (!known) {
    // The cache goes by the raw digest, the database by its hex text. This must come out the same
    // as the sha256_hex() that registering and joining store.
    const std::string hash = to_hex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
    // Taken before the read on purpose: if the screen changes between the read and keep(), the
    // epoch has moved and the old row is not kept. Taken after the read, it would hide that
    // change.
    std::uint64_t epoch = poll_cache_.epoch();
    auto read = [&] {
      std::optional<PollEntry> e;
      db_.with([&](Connection& c) {
        auto rows = c.query("SELECT id, workspace_id, show_seq, code_expires FROM screens WHERE secret_hash = ?", {hash});
        if (rows.empty()) return;
        const Row& r = rows[0];
        // A screen is paired when it has a workspace. A missing expiry reads as 0, which is always
        // in the past, so an unpaired screen without one gets a new code below.
        e = PollEntry{r.text(0), r.i64(2), !r.null(1), r.null(3) ? 0 : r.i64(3)};
      });
      return e;
    };
    known = read();
    if (!known) return screen_unknown();
    if (!known->paired && known->code_expires <= now) {
      // The code ran out: a new one, as on the screen's first start.
      const std::string id = known->screen_id;
      // A code already in use makes the UPDATE fail and another is drawn, up to five times. If
      // none fits, the poll goes on with what the row holds.
      for (int attempt = 0; attempt < 5; ++attempt) {
        try {
          std::string code = new_pairing_code();
          db_.transaction([&](Connection& c) {
            c.query("UPDATE screens SET code = NULL WHERE code = ? AND code_expires <= ?", {code, now});
            // The sequence number goes up with the code, or a screen still showing the old code
            // would send a matching ETag and be told 304.
            c.query("UPDATE screens SET code = ?, code_expires = ?, show_seq = show_seq + 1 WHERE id = ?",
                    {code, now + kCodeLifeMs, id});
            c.announce_change(id);
          });
          break;
        } catch (const RetryTransaction&) {
          throw;
        } catch (const DatabaseError&) {
        }
      }
      screen_changed(id);
      // The earlier epoch belongs to the row before the new code. Both are taken again, the epoch
      // first, for the same reason as above.
      epoch = poll_cache_.epoch();
      known = read();
      if (!known) return screen_unknown();
    }
    // Unpaired screens are left out because their code runs out by time alone, with no change to
    // make the cache forget them.
    if (known->paired) poll_cache_.keep(digest, *known, epoch);
  }
  const std::string id = known->screen_id;
  bool paired = known->paired;
  int poll_seconds = paired ? limits_.poll_minutes * 60 : kUnpairedPollSeconds;
  std::string etag = show_etag(id, std::to_string(known->show_seq), poll_seconds);
  if (const std::string* inm = req.header("if-none-match"); inm && *inm == etag)
    return not_modified(std::move(etag), poll_seconds);
  json body;
  db_.with([&](Connection& c) {
    // A second read, as the cache holds only what the ETag needs. The row may have changed or gone
    // since the first one.
    auto rows = c.query("SELECT name, code, code_expires, pub_version, pub_name, pub_at, pub_files, pub_settings,"
                        " show_seq, workspace_id FROM screens WHERE id = ?",
                        {id});
    if (rows.empty()) return;
    const Row& r = rows[0];
    // Read again with the rest: the screen may have been paired since.
    paired = !r.null(9);
    poll_seconds = paired ? limits_.poll_minutes * 60 : kUnpairedPollSeconds;
    // The tag is made again from this very row, so that tag and body belong together. An older tag
    // would cost one needless poll, and a newer one would hide a show the screen never got.
    etag = show_etag(id, r.text(8), poll_seconds);
    if (!paired) {
      body = {{"paired", false},
              {"code", r.null(1) ? json(nullptr) : json(r.text(1))},
              {"code_expires", r.null(2) ? json(nullptr) : json(iso_time(r.i64(2)))},
              {"poll_seconds", poll_seconds}};
      return;
    }
    // Stays null for a paired screen to which nothing has been published yet.
    json show = nullptr;
    if (!r.null(3)) {
      // The stored list has no addresses: each is built for this request from its base_url and the
      // file's sha256, and leads to media().
      json files = json::parse(r.text(6));
      for (auto& f : files)
        f["url"] = req.base_url + "/api/v1/player/media/" + f["sha256"].get<std::string>();
      show = {{"version", r.text(3)},
              {"name", r.null(4) ? "" : r.text(4)},
              {"at", iso_time(r.i64(5))},
              {"settings", json::parse(r.text(7))},
              {"files", files}};
    }
    body = {{"paired", true},
            {"screen", {{"id", id}, {"name", r.null(0) ? "" : r.text(0)}}},
            {"poll_seconds", poll_seconds},
            {"show", show}};
  });
  // Still null only when the row was gone at the second read.
  if (body.is_null()) return screen_unknown();
  Response r = Response::json(200, body);
  r.headers.emplace_back("ETag", etag);
  r.headers.emplace_back("X-Poll-After", poll_after(poll_seconds));
  r.headers.emplace_back("Cache-Control", "no-cache");
  return r;
}

// Checks the whole body before it touches the database, so a report with one bad field stores
// nothing. What is left goes in as one transaction: the screen's latest state and its played
// hours.
Response Service::report(const Request& req) {
  std::string secret = bearer(req.header("authorization"));
  if (secret.empty() || secret.size() > 100) return screen_unknown();
  auto parsed = parse_object(req.body);
  if (!parsed) return bad_body("the body is not a JSON object");
  auto& b = *parsed;
  std::string state = "playing";
  if (b.contains("state") && !b["state"].is_null()) {
    auto s = clean_text(b["state"], 32);
    if (!s) return bad_body("state must be text of 1 to 32 characters");
    state = *s;
  }
  // When left out, null is stored over the earlier value, and the clock offset below is treated
  // alike. Only the device size keeps its old value.
  std::optional<std::string> playing;
  if (b.contains("playing") && !b["playing"].is_null()) {
    if (!b["playing"].is_string() || b["playing"].get<std::string>().size() > 64)
      return bad_body("playing must be a version text");
    playing = b["playing"].get<std::string>();
  }
  std::int64_t now = now_ms();
  std::optional<std::int64_t> offset;
  if (b.contains("clock") && !b["clock"].is_null()) {
    std::optional<std::int64_t> clock;
    if (b["clock"].is_string())
      clock = parse_iso_time(b["clock"].get<std::string>());
    else
      clock = whole_number(b["clock"], 0, 32503680000000LL);
    if (!clock) return bad_body("clock must be a date-time text or milliseconds");
    // Positive when the screen's clock is ahead: 12:00:05 there against 12:00:00 here gives 5000,
    // answered as 5 seconds. The division drops the rest towards zero, so -1500 is answered as -1.
    offset = *clock - now;
  }
  auto device = read_device(b);
  std::vector<PlayedHour> played;
  if (b.contains("played") && !b["played"].is_null()) {
    // Yields the list or the reason for refusal. The list may be empty although hours were sent,
    // since those outside the kept time are left out.
    auto read = read_played(b["played"], now);
    if (auto* why = std::get_if<std::string>(&read)) return bad_body(*why);
    played = std::move(std::get<std::vector<PlayedHour>>(read));
  }
  bool found = false;
  db_.transaction([&](Connection& c) {
    auto id = c.query("UPDATE screens SET seen_at = ?, seen_state = ?, seen_playing = ?, clock_offset_ms = ?,"
                     " device_w = COALESCE(?, device_w), device_h = COALESCE(?, device_h)"
                     " WHERE secret_hash = ? RETURNING id",
                     {now, state, playing ? SqlValue(*playing) : SqlValue(nullptr),
                      offset ? SqlValue(*offset) : SqlValue(nullptr),
                      device ? SqlValue(device->first) : SqlValue(nullptr),
                      device ? SqlValue(device->second) : SqlValue(nullptr), sha256_hex(secret)});
    // No row means an unknown secret: the loop then writes nothing, and `id` must not be indexed.
    found = !id.empty();
    // The screen sends each hour whole, as far as it has counted it: the newest count replaces.
    for (const auto& h : played)
      if (found)
        c.query("INSERT INTO screen_played (screen_id, hour, dark, slides) VALUES (?, ?, ?, ?)"
                " ON CONFLICT (screen_id, hour) DO UPDATE SET dark = excluded.dark, slides = excluded.slides",
                {id[0].text(0), h.hour, h.dark, json(h.slides).dump()});
  });
  if (!found) return screen_unknown();
  json answer = {{"ok", true}};
  answer["clock_offset_seconds"] = offset ? json(*offset / 1000) : json(nullptr);
  return Response::json(200, answer);
}

// Refuses bad requests at once, otherwise hands back a Wait, whose `check` makes the answer later.
// The screen sends the last `seq` it saw as `after` and is answered when that number has changed
// or the time is up.
Reply Service::events(const Request& req) {
  std::string secret = bearer(req.header("authorization"));
  if (secret.empty() || secret.size() > 100) return screen_unknown();
  Sha256Digest digest = sha256_digest(secret);
  std::string hash = to_hex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
  // Stands for "seen nothing yet": a sequence number of 0 or more differs from it, so the first
  // check answers at once.
  std::int64_t after = -1;
  int wait = 25;
  if (auto a = req.query_param("after")) {
    try {
      // Text without a leading number and numbers too large for 64 bits both throw, and both end
      // as a 400.
      after = std::stoll(*a);
    } catch (...) {
      return bad_body("after must be a number");
    }
  }
  if (auto w = req.query_param("wait")) {
    try {
      // Out-of-range waits are bent, not refused: 120 becomes 55 and -3 becomes 0.
      wait = std::clamp(std::stoi(*w), 0, 55);
    } catch (...) {
      return bad_body("wait must be a number");
    }
  }
  std::string id;
  db_.with([&](Connection& c) {
    auto rows = c.query("SELECT id FROM screens WHERE secret_hash = ?", {hash});
    if (!rows.empty()) id = rows[0].text(0);
  });
  if (id.empty()) return screen_unknown();
  Wait w;
  w.key = id;
  w.deadline_ms = steady_ms() + wait * 1000LL;
  // Everything but `this` is captured by value, because the check runs after this call and its
  // locals are gone. An empty result means keep waiting; with `final` set it must answer.
  w.check = [this, digest, hash, after](bool final) -> std::optional<Response> {
    std::optional<Response> out;
    db_.with([&](Connection& c) {
      auto rows = c.query("SELECT event_seq, identify_until, message_text, message_until, show_seq,"
                          " (SELECT look_seq FROM screen_pictures p WHERE p.screen_id = screens.id), id"
                          " FROM screens WHERE secret_hash = ?",
                          {hash});
      // Looked up by the hash again, not by the id: if the secret was replaced during the wait, as
      // join() does, the old holder gets 401.
      if (rows.empty()) {
        out = screen_unknown();
        return;
      }
      const Row& r = rows[0];
      std::int64_t seq = r.i64(0);
      if (seq == after && !final) return;
      // This read may see a change before the change feed has told this process (a wait answers
      // at its start and its deadline too, not only when woken), and the screen asks for its show
      // at once: what this process remembers for it (or a poll under way is about to remember)
      // must not answer "nothing new", or the screen would have the show only at its next timed
      // poll. Forgetting also moves the epoch on, so a poll that read the database before the
      // change keeps nothing.
      thread_local PollEntry remembered;
      // A wait that merely ran out, with the same `seq` and show, forgets nothing, so the next
      // poll can still be answered from memory.
      if (seq != after || (poll_cache_.find_into(digest, remembered) && remembered.show_seq != r.i64(4)))
        poll_cache_.forget(r.text(6));
      // Read at each check, not when the wait began, so a message or identify that ran out
      // meanwhile is answered as null.
      std::int64_t now = now_ms();
      json message = nullptr;
      if (!r.null(2) && !r.null(3) && r.i64(3) > now)
        message = {{"text", r.text(2)}, {"until", iso_time(r.i64(3))}};
      json body = {{"seq", seq},
                   {"show_seq", r.i64(4)},
                   {"picture_seq", r.null(5) ? 0 : r.i64(5)},
                   {"identify_until", !r.null(1) && r.i64(1) > now ? json(iso_time(r.i64(1))) : json(nullptr)},
                   {"message", message}};
      out = Response::json(200, body);
    });
    return out;
  };
  // A function and not a value, since the change feed can break while the wait goes on.
  w.feed_trusted = [this] { return poll_cache_.trusted(); };
  return w;
}

// A screen gets only files listed for its own workspace. A malformed hash, a file of another
// workspace and one missing from the store give the same 404, so the answer does not tell which it
// was.
Response Service::media(const Request& req, const std::string& sha) {
  std::string secret = bearer(req.header("authorization"));
  if (secret.empty() || secret.size() > 100) return screen_unknown();
  if (!is_sha256_hex(sha)) return Response::error(404, "not_found", "That file is not here.");
  std::optional<std::int64_t> size;
  // Kept apart from `size` to tell an unknown screen (401) from a known one without this file
  // (404).
  bool known = false;
  db_.with([&](Connection& c) {
    auto s = c.query("SELECT workspace_id FROM screens WHERE secret_hash = ?", {sha256_hex(secret)});
    if (s.empty()) return;
    known = true;
    // An unpaired screen has no workspace and so no files: it is known, and ends at the 404.
    if (s[0].null(0)) return;
    auto m = c.query("SELECT size FROM workspace_media WHERE workspace_id = ? AND sha256 = ?", {s[0].text(0), sha});
    if (!m.empty()) size = m[0].i64(0);
  });
  if (!known) return screen_unknown();
  if (!size) return Response::error(404, "not_found", "That file is not here.");
  auto delivery = media_.deliver(sha, req.method);
  if (!delivery) return Response::error(404, "not_found", "That file is not here.");
  if (delivery->path.empty()) {
    // The object store hands the bytes out itself, ranges and all; the address lives a short while.
    Response to;
    // 307 keeps the method, so a HEAD stays a HEAD. no-store matters because a remembered address
    // would soon stop working.
    to.status = 307;
    to.headers = {{"Location", delivery->redirect}, {"Cache-Control", "no-store"}};
    return to;
  }
  auto total = static_cast<std::uint64_t>(*size);
  Response r;
  r.head_only = req.method == "HEAD";
  // The name of the file is the hash of its content, so what lies behind one address does not
  // change: it can serve as the ETag and be cached for a year.
  r.headers = {{"Accept-Ranges", "bytes"},
               {"ETag", "\"" + sha + "\""},
               {"Content-Type", "application/octet-stream"},
               {"Cache-Control", "private, max-age=31536000, immutable"}};
  // Both ends are inclusive. An empty file is handled apart, as 0 - 1 would wrap round to a huge
  // number.
  std::uint64_t first = 0, last = total ? total - 1 : 0;
  bool ranged = false;
  // Other units and lists of several ranges are ignored, and the whole file is sent with 200.
  if (const std::string* range = req.header("range"); range && range->rfind("bytes=", 0) == 0 &&
                                                      range->find(',') == std::string::npos) {
    std::string spec = range->substr(6);
    auto dash = spec.find('-');
    // 19 digits at most: even nineteen nines fit in 64 unsigned bits, so stoull below cannot
    // throw.
    auto digits = [](const std::string& s) {
      return !s.empty() && s.size() <= 19 && s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (dash != std::string::npos) {
      std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
      bool ok = true;
      if (digits(a) && (b.empty() || digits(b))) {
        first = std::stoull(a);
        // An end past the file is cut to its last byte: of 1000 bytes, 900-2000 gives 900 to 999,
        // and 900- gives the same.
        last = b.empty() ? (total ? total - 1 : 0) : std::min<std::uint64_t>(std::stoull(b), total ? total - 1 : 0);
        // Compares the end as it was sent, not as cut: 1500-2000 of 1000 bytes stays well-formed
        // and reaches the 416, whereas 500-200 is ignored.
        if (!b.empty() && std::stoull(b) < first) ok = false;
      } else if (a.empty() && digits(b)) {
        std::uint64_t n = std::stoull(b);
        if (n == 0) ok = false;
        // The last n bytes: -200 of 1000 gives 800 to 999, and -5000 gives the whole file, still
        // as a 206.
        first = n >= total ? 0 : total - n;
        last = total ? total - 1 : 0;
      } else {
        ok = false;
      }
      // For an empty file each well-formed range ends here, since `first` is never below 0.
      if (ok && first >= total) {
        Response bad = Response::error(416, "range_not_satisfiable", "That part of the file does not exist.");
        bad.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
        return bad;
      }
      ranged = ok;
    }
  }
  // A range that was given up may have left its numbers behind, as 500-200 leaves `first` at 500.
  if (!ranged) {
    first = 0;
    last = total ? total - 1 : 0;
  }
  // 900 to 999 is 100 bytes. Without the case for 0, an empty file would come out as 1 byte long.
  std::uint64_t length = total == 0 ? 0 : last - first + 1;
  r.status = ranged ? 206 : 200;
  if (ranged)
    r.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                std::to_string(total));
  r.file = FileSlice{delivery->path, first, length};
  return r;
}

}  // namespace cloud
