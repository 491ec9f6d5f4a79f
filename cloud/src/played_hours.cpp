/*
 * Turns the JSON list of played hours from a report into PlayedHour values, or into a text saying
 * what is wrong with it. The first malformed entry rejects the whole list, while a well-formed
 * hour outside the accepted time window is merely dropped. The current time is passed in and no
 * state is kept between calls.
 */
#include "played_hours.hpp"

#include "checks.hpp"
#include "clock.hpp"

namespace cloud {

namespace {

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kQuarterMs = 15 * 60 * 1000;
constexpr std::int64_t kAheadMs = 2 * 24 * kHourMs;

}  // namespace

std::variant<std::vector<PlayedHour>, std::string> read_played(const nlohmann::json& field, std::int64_t now) {
  if (!field.is_array()) return std::string("played must be a list of hours");
  if (field.size() > kMostPlayedHoursPerReport)
    return "played holds at most " + std::to_string(kMostPlayedHoursPerReport) + " hours";
  std::vector<PlayedHour> hours;
  for (const auto& h : field) {
    bool known = h.is_object();
    if (known)
      for (const auto& [k, v] : h.items()) known = known && (k == "hour" || k == "dark" || k == "slides");
    if (!known) return std::string("each played hour is an object of hour, dark and slides");
    // A missing or non-text hour gives nullopt and fails the next check, as does 10:20, which lies
    // 5 minutes past a quarter; 10:30 passes.
    auto at = h.contains("hour") && h["hour"].is_string() ? parse_iso_time(h["hour"].get<std::string>()) : std::nullopt;
    // Local hours begin on a quarter hour in every time zone there is.
    if (!at || *at % kQuarterMs != 0) return std::string("a played hour must begin on a whole hour");
    PlayedHour hour;
    hour.hour = *at;
    // Dark time and all slides share the hour: 600 dark seconds leave at most 3000 for slides.
    std::int64_t total = 0;
    if (h.contains("dark")) {
      auto dark = whole_number(h["dark"], 0, 3600);
      if (!dark) return std::string("dark must be 0 to 3600 seconds");
      hour.dark = *dark;
      total += *dark;
    }
    if (h.contains("slides")) {
      const auto& slides = h["slides"];
      if (!slides.is_object()) return std::string("slides must name files with their seconds");
      if (slides.size() > kMostPlayedSlidesPerHour)
        return "an hour names at most " + std::to_string(kMostPlayedSlidesPerHour) + " slides";
      for (const auto& [name, seconds] : slides.items()) {
        if (!is_usable_file_name(name)) return std::string("a slide must be named by its show file");
        auto s = whole_number(seconds, 0, 3600);
        if (!s) return std::string("a slide's seconds must be 0 to 3600");
        total += *s;
        hour.slides[name] = *s;
      }
    }
    if (total > 3600) return std::string("an hour holds at most 3600 seconds");
    for (const auto& seen : hours)
      if (seen.hour == hour.hour) return std::string("an hour is sent once per report");
    // Skipped, not refused, so that one hour too old or too far ahead does not cost the screen the
    // rest of its report. Both limits are inclusive.
    if (hour.hour < now - kPlayedKeptMs || hour.hour > now + kAheadMs) continue;
    hours.push_back(std::move(hour));
  }
  return hours;
}

}  // namespace cloud
