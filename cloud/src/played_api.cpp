// A workspace reads what its screens played, hour by hour; the screens send it with their reports.
#include "checks.hpp"
#include "clock.hpp"
#include "played_hours.hpp"
#include "service.hpp"

namespace cloud {

using nlohmann::json;

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// A date-time text in the address, its ":" and "+" percent-encoded or not.
std::optional<std::int64_t> time_param(const Request& req, const char* name, std::int64_t fallback, bool& bad) {
  auto v = req.query_param(name);
  if (!v) return fallback;
  std::string text;
  for (std::size_t i = 0; i < v->size(); ++i) {
    if ((*v)[i] == '%' && i + 2 < v->size()) {
      const std::string hex = v->substr(i + 1, 2);
      if (hex == "3A" || hex == "3a") text += ':';
      else if (hex == "2B" || hex == "2b") text += '+';
      else break;  // no other character belongs in a date-time text
      i += 2;
    } else {
      text += (*v)[i];
    }
  }
  auto t = parse_iso_time(text);
  if (!t) bad = true;
  return t;
}

}  // namespace

Response Service::get_played(const Request& req, const std::string& ws, const std::string& id) {
  const std::int64_t now = now_ms();
  bool bad = false;
  auto to = time_param(req, "to", now, bad);
  auto from = time_param(req, "from", (to ? *to : now) - kDayMs, bad);
  if (bad || !from || !to)
    return Response::error(400, "bad_request", "The request was not understood: from and to must be date-time texts.");
  if (*to < *from || *to - *from > kMostPlayedSpanMs)
    return Response::error(400, "bad_request", "The request was not understood: from must come before to, at most 31 days apart.");
  bool screen = false;
  json hours = json::array();
  db_.with([&](Connection& c) {
    if (c.query("SELECT id FROM screens WHERE id = ? AND workspace_id = ?", {id, ws}).empty()) return;
    screen = true;
    // The hours that overlap [from, to): an hour that began before `from` still counts.
    for (const auto& r : c.query("SELECT hour, dark, slides FROM screen_played WHERE screen_id = ? AND hour > ? AND hour < ?"
                                 " ORDER BY hour",
                                 {id, *from - 3'600'000, *to})) {
      json slides = json::parse(r.text(2), nullptr, false);
      hours.push_back({{"hour", iso_time(r.i64(0))}, {"dark", r.i64(1)}, {"slides", slides.is_object() ? slides : json::object()}});
    }
  });
  if (!screen)
    return Response::error(404, "not_found", "That screen is not connected to this computer any more. Look again in My screens.");
  return Response::json(200, {{"hours", hours}});
}

}  // namespace cloud
