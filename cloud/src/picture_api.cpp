// Pictures of what the screens show: a screen sends its newest, the studio looks at it and asks
// for a fresh one. Only the newest per screen is kept; it counts in no workspace's room.
#include "checks.hpp"
#include "clock.hpp"
#include "crypto.hpp"
#include "jpeg_header.hpp"
#include "service.hpp"

namespace cloud {

namespace {

constexpr std::size_t kMostPictureBytes = 256 * 1024;
constexpr int kMostPictureSide = 640;
constexpr std::int64_t kPictureEveryMs = 2000;

// Used both for a screen that does not exist and for one in another workspace, so the answer does
// not reveal which it was.
Response not_connected() {
  return Response::error(404, "not_found",
                         "That screen is not connected to this computer any more. Look again in My screens.");
}

}  // namespace

// The request's shape, size and JPEG header are checked before the database is touched. The screen
// is then found by the hash of its bearer secret, and the rate check and the store share one
// transaction.
Response Service::put_picture(const Request& req) {
  std::string secret = bearer(req.header("authorization"));
  if (secret.size() < 8 || secret.size() > 100)
    return Response::error(401, "screen_unknown", "This screen is not known to the service. Register again.");
  if (!req.has_content_length)
    return Response::error(411, "length_required", "A picture must be sent with its length.");
  if (req.body.size() > kMostPictureBytes)
    return Response::error(413, "too_big", "That picture is too big: at most 256 KB are taken.");
  auto size = jpeg_size(req.body);
  if (!size || size->width > kMostPictureSide || size->height > kMostPictureSide)
    return Response::error(400, "not_a_picture", "That is not a JPEG picture of at most 640 by 640 pixels.");
  std::int64_t now = now_ms();
  std::optional<Response> refused;
  std::string id;
  db_.transaction([&](Connection& c) {
    // Clears a refusal from an earlier run, should the transaction body be run more than once.
    refused.reset();
    auto s = c.query("SELECT id, workspace_id FROM screens WHERE secret_hash = ?", {sha256_hex(secret)});
    if (s.empty()) {
      refused = Response::error(401, "screen_unknown", "This screen is not known to the service. Register again.");
      return;
    }
    // A screen waiting for its pairing belongs to nobody who could look at its picture.
    if (s[0].null(1)) {
      refused = Response::error(409, "not_paired", "This screen is not connected to a studio yet.");
      return;
    }
    id = s[0].text(0);
    auto last = c.query("SELECT at FROM screen_pictures WHERE screen_id = ?", {id});
    // The time may be null because look() can create the row before any picture exists. If the
    // clock was set back and now lies before the stored time, the picture is accepted rather than
    // refused until the clock catches up.
    if (!last.empty() && !last[0].null(0) && now - last[0].i64(0) < kPictureEveryMs && now >= last[0].i64(0)) {
      auto r = Response::error(429, "too_many_tries", "Pictures come at most one every two seconds.");
      // Adding 999 rounds up to whole seconds: 500 ms after the last picture, 1500 ms remain and
      // the header says 2. It is never 0.
      r.headers.emplace_back("Retry-After", std::to_string((kPictureEveryMs - (now - last[0].i64(0)) + 999) / 1000));
      refused = std::move(r);
      return;
    }
    // One row per screen, overwritten in place. look_seq is not in the update list, so the count
    // kept by look() survives a new picture.
    c.query("INSERT INTO screen_pictures (screen_id, at, width, height, jpeg) VALUES (?, ?, ?, ?, ?)"
            " ON CONFLICT (screen_id) DO UPDATE SET at = excluded.at, width = excluded.width,"
            " height = excluded.height, jpeg = excluded.jpeg",
            {id, now, std::int64_t{size->width}, std::int64_t{size->height}, base64(req.body)});
  });
  if (refused) return std::move(*refused);
  return Response::json(200, {{"ok", true}, {"at", iso_time(now)}});
}

Response Service::get_picture(const std::string& ws, const std::string& id) {
  std::optional<std::string> jpeg;
  std::int64_t at = 0;
  bool screen = false;
  db_.with([&](Connection& c) {
    // The left join separates three cases: no row means no such screen in this workspace, a row
    // with nulls means a screen without a picture, and a full row has one.
    auto rows = c.query("SELECT p.at, p.jpeg FROM screens s LEFT JOIN screen_pictures p ON p.screen_id = s.id"
                        " WHERE s.id = ? AND s.workspace_id = ?",
                        {id, ws});
    if (rows.empty()) return;
    screen = true;
    if (rows[0].null(0) || rows[0].null(1)) return;
    at = rows[0].i64(0);
    jpeg = from_base64(rows[0].text(1));
  });
  if (!screen) return not_connected();
  if (!jpeg) return Response::error(404, "not_found", "This screen has not sent a picture yet.");
  Response r;
  // The same address gives a different picture each time, so caches must not keep it; X-Picture-At
  // tells the viewer how old it is.
  r.headers = {{"Content-Type", "image/jpeg"}, {"Cache-Control", "no-store"}, {"X-Picture-At", iso_time(at)}};
  r.body = std::move(*jpeg);
  return r;
}

// Asks a screen for a fresh picture by raising counters; it neither waits for the picture nor
// returns it. An empty body is accepted, any other must be a JSON object.
Response Service::look(const Request& req, const std::string& ws, const std::string& id) {
  if (!req.body.empty() && !parse_object(req.body))
    return Response::error(400, "bad_request", "The request was not understood: the body is not a JSON object.");
  bool found = false;
  db_.transaction([&](Connection& c) {
    // The workspace in the condition makes this one statement both the ownership check and the
    // increment; no returned row means nothing was changed.
    found = !c.query("UPDATE screens SET event_seq = event_seq + 1 WHERE id = ? AND workspace_id = ? RETURNING id",
                     {id, ws})
                 .empty();
    if (!found) return;
    // The first look creates a row with look_seq 1 and no picture, later ones count on to 2, 3 and
    // so forth.
    c.query("INSERT INTO screen_pictures (screen_id, look_seq) VALUES (?, 1)"
            " ON CONFLICT (screen_id) DO UPDATE SET look_seq = screen_pictures.look_seq + 1",
            {id});
    c.announce_change(id);
  });
  if (!found) return not_connected();
  // Called after the transaction has ended, so the raised counters are already committed by then.
  screen_changed(id);
  return Response::json(200, {{"ok", true}});
}

}  // namespace cloud
