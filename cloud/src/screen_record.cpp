/*
 * Turns one row selected with kScreenColumns into a screen's JSON object, reading columns by
 * position, so a change to that list's order must be matched by the indexes here.
 */
#include "screen_record.hpp"

#include <cstdlib>

#include "clock.hpp"

namespace cloud {

nlohmann::json screen_record(const Row& r, const std::string& base_url,
                             const std::optional<std::string>& join_url) {
  using nlohmann::json;
  json s = json::object();
  s["id"] = r.text(0);
  s["name"] = r.null(1) ? "" : r.text(1);
  s["created"] = r.null(2) ? json(nullptr) : json(iso_time(r.i64(2)));
  // Without a seen_at the whole object is null, even if the state or clock columns hold values.
  if (r.null(3)) {
    s["seen"] = nullptr;
  } else {
    json seen = {{"at", iso_time(r.i64(3))},
                 {"state", r.null(4) ? json(nullptr) : json(r.text(4))},
                 {"playing", r.null(5) ? json(nullptr) : json(r.text(5))}};
    if (!r.null(6)) {
      // The seconds are cut toward zero but the flag compares milliseconds: 120000 gives 120 and
      // false, 120900 gives 120 and true.
      std::int64_t off = r.i64(6);
      seen["clock_offset_seconds"] = off / 1000;
      seen["clock_wrong"] = std::llabs(off) > kClockWrongMs;
    }
    s["seen"] = seen;
  }
  s["published"] = r.null(7) ? json(nullptr)
                             : json{{"version", r.text(7)},
                                    {"name", r.null(8) ? "" : r.text(8)},
                                    {"at", iso_time(r.i64(9))}};
  // Column 12 is join_hash: "card" shows for as long as the row keeps one.
  bool waiting = !r.null(12);
  s["linked"] = waiting ? json("card") : json(nullptr);
  s["device"] = r.null(10) || r.null(11) ? json(nullptr)
                                         : json{{"width", r.i64(10)}, {"height", r.i64(11)}};
  // The subqueries give null when the screen has no picture row or its jpeg is null.
  s["picture"] = r.null(13) || r.null(14) || r.null(15)
                     ? json(nullptr)
                     : json{{"at", iso_time(r.i64(13))}, {"width", r.i64(14)}, {"height", r.i64(15)}};
  s["sync_url"] = join_url ? *join_url : base_url + "/api/v1/player/show";
  return s;
}

}  // namespace cloud
