#pragma once
// What the screen showed, hour by hour (the box's local hours): the seconds each slide file was on
// screen and the seconds it was dark (night hours, no slide for this time, nothing to play yet).
// What is not counted was off: the hours before the player started and after it stopped, and the
// moments before the page first said what it shows. The tally is kept on disk across restarts and
// bounded (kMostHoursKept hours, kMostSlidesPerHour files an hour); the service gets the hours it
// has not acknowledged yet with the screen's reports.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vansig::player {

inline constexpr std::size_t kMostHoursKept = 7 * 24;
inline constexpr std::size_t kMostSlidesPerHour = 100;
inline constexpr std::size_t kMostHoursPerReport = 24;
// A longer step of the clock between two looks is not counted: the box slept, or its clock was set.
inline constexpr std::int64_t kMostCountedStepMs = 10 * 60 * 1000;

struct PlayedHour {
  std::int64_t start = 0;  // ms since 1970 of the local hour's beginning
  std::int64_t dark_ms = 0;
  std::map<std::string, std::int64_t> slides_ms;
};

// The start (ms since 1970) of the local hour that holds `ms`.
using HourStart = std::function<std::int64_t(std::int64_t ms)>;
std::int64_t local_hour_start(std::int64_t ms);

class PlayedHours {
 public:
  explicit PlayedHours(std::filesystem::path file, HourStart hour_start = local_hour_start);

  // What the page shows from `now_ms` on: a slide's file, or nothing (dark).
  void showing(std::int64_t now_ms, std::optional<std::string> slide);
  // Counts the time since the last look; saved now and then, and at every new hour.
  void tick(std::int64_t now_ms);
  // The player stops: what it showed until now is counted and saved; the time after counts as off.
  void stopped(std::int64_t now_ms);

  // The oldest hours the service has not acknowledged, at most kMostHoursPerReport, as the report's
  // `played` field: [{"hour": "<ISO start>", "dark": s, "slides": {"001-a.jpg": s}}].
  nlohmann::json unsent(std::int64_t now_ms);
  // The service stored `sent` (unsent()'s answer): the hours among them that are over are dropped;
  // the hour still running goes again with the next report.
  void acknowledged(const nlohmann::json& sent, std::int64_t now_ms);

  std::vector<PlayedHour> hours() const;

 private:
  void count_locked(std::int64_t now_ms);
  void add_locked(std::int64_t from, std::int64_t to);
  void save_locked();

  std::filesystem::path file_;
  HourStart hour_start_;
  mutable std::mutex mutex_;
  std::vector<PlayedHour> hours_;  // oldest first
  // Set while the page has said what it shows: counting runs from `since_`.
  bool counting_ = false;
  std::optional<std::string> slide_;
  std::int64_t since_ = 0;
  std::int64_t saved_at_ = 0;
};

}  // namespace vansig::player
