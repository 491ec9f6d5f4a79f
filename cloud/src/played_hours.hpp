#pragma once
// What each screen played, hour by hour, as its reports bring it: checked here, kept 31 days.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace cloud {

inline constexpr std::size_t kMostPlayedHoursPerReport = 24;
inline constexpr std::size_t kMostPlayedSlidesPerHour = 100;
inline constexpr std::int64_t kPlayedKeptMs = 31LL * 24 * 3600 * 1000;
// The longest stretch one request for a screen's hours may span.
inline constexpr std::int64_t kMostPlayedSpanMs = kPlayedKeptMs;

struct PlayedHour {
  std::int64_t hour = 0;  // the start of the screen's local hour, ms since 1970
  std::int64_t dark = 0;  // seconds
  std::map<std::string, std::int64_t> slides;  // file -> seconds
};

// A report's `played` field: the hours, or why it is refused. Hours older than the 31 days kept (or
// two days ahead of `now`: a box whose clock is wrong) are left out, not refused: the screen would
// send them again and again.
std::variant<std::vector<PlayedHour>, std::string> read_played(const nlohmann::json& field, std::int64_t now);

}  // namespace cloud
