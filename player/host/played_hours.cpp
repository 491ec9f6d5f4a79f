#include "player/host/played_hours.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "common/file.h"
#include "common/time.h"

namespace vansig::player {

namespace {

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kSaveEveryMs = 60'000;
constexpr std::size_t kMostNameBytes = 120;

std::int64_t seconds_of(std::int64_t ms) { return ms / 1000; }

}  // namespace

std::int64_t local_hour_start(std::int64_t ms) {
  // std::localtime shares one buffer: one caller at a time.
  static std::mutex local_time;
  std::lock_guard lock(local_time);
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  const std::tm* tm = std::localtime(&secs);
  if (!tm) return ms - ms % kHourMs;
  return ms - (static_cast<std::int64_t>(tm->tm_min) * 60 + tm->tm_sec) * 1000 - ms % 1000;
}

PlayedHours::PlayedHours(std::filesystem::path file, HourStart hour_start)
    : file_(std::move(file)), hour_start_(std::move(hour_start)) {
  auto text = read_whole_file(file_);
  if (!text) return;
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_object() || !j.contains("hours") || !j["hours"].is_array()) return;
  // A damaged entry is left out rather than the whole tally.
  for (const auto& h : j["hours"]) {
    if (!h.is_object() || !h.contains("start") || !h["start"].is_number_integer()) continue;
    PlayedHour hour{.start = h["start"].get<std::int64_t>()};
    if (h.contains("dark") && h["dark"].is_number_integer()) hour.dark_ms = std::clamp<std::int64_t>(h["dark"], 0, kHourMs);
    if (h.contains("slides") && h["slides"].is_object())
      for (const auto& [name, v] : h["slides"].items())
        if (v.is_number_integer() && hour.slides_ms.size() < kMostSlidesPerHour && name.size() <= kMostNameBytes)
          hour.slides_ms[name] = std::clamp<std::int64_t>(v, 0, kHourMs);
    if (hours_.empty() || hours_.back().start < hour.start) hours_.push_back(std::move(hour));
  }
  if (hours_.size() > kMostHoursKept) hours_.erase(hours_.begin(), hours_.end() - kMostHoursKept);
}

void PlayedHours::showing(std::int64_t now_ms, std::optional<std::string> slide) {
  std::lock_guard lock(mutex_);
  count_locked(now_ms);
  counting_ = true;
  since_ = now_ms;
  // A name no show file could have is not kept: its time counts as dark.
  if (slide && (slide->empty() || slide->size() > kMostNameBytes)) slide.reset();
  slide_ = std::move(slide);
}

void PlayedHours::tick(std::int64_t now_ms) {
  std::lock_guard lock(mutex_);
  const std::int64_t before = hours_.empty() ? 0 : hours_.back().start;
  count_locked(now_ms);
  const bool new_hour = !hours_.empty() && hours_.back().start != before;
  if (new_hour || now_ms - saved_at_ >= kSaveEveryMs || now_ms < saved_at_) save_locked(), saved_at_ = now_ms;
}

void PlayedHours::stopped(std::int64_t now_ms) {
  std::lock_guard lock(mutex_);
  count_locked(now_ms);
  counting_ = false;
  save_locked();
}

void PlayedHours::count_locked(std::int64_t now_ms) {
  if (!counting_) return;
  const std::int64_t from = since_;
  since_ = now_ms;
  // A clock set back, or a step the player cannot have watched, is not counted.
  if (now_ms <= from || now_ms - from > kMostCountedStepMs) return;
  add_locked(from, now_ms);
}

void PlayedHours::add_locked(std::int64_t from, std::int64_t to) {
  while (from < to) {
    const std::int64_t start = hour_start_(from);
    const std::int64_t end = std::min(to, start + kHourMs);
    if (end <= from) return;  // an hour function that does not move on: nothing more is counted
    if (hours_.empty() || hours_.back().start < start) {
      hours_.push_back(PlayedHour{.start = start});
      if (hours_.size() > kMostHoursKept) hours_.erase(hours_.begin());
    }
    // A time before the newest hour (the clock went back a little) is not counted again.
    if (hours_.back().start == start) {
      PlayedHour& hour = hours_.back();
      std::int64_t& bucket = !slide_ ? hour.dark_ms
                             : hour.slides_ms.contains(*slide_) || hour.slides_ms.size() < kMostSlidesPerHour
                                 ? hour.slides_ms[*slide_]
                                 : hour.dark_ms;
      bucket += end - from;
    }
    from = end;
  }
}

void PlayedHours::save_locked() {
  nlohmann::json hours = nlohmann::json::array();
  for (const auto& h : hours_) hours.push_back({{"start", h.start}, {"dark", h.dark_ms}, {"slides", h.slides_ms}});
  std::filesystem::path tmp = file_;
  tmp += ".tmp";
  if (write_file_synced(tmp, nlohmann::json{{"hours", hours}}.dump())) (void)replace_file(tmp, file_);
}

nlohmann::json PlayedHours::unsent(std::int64_t now_ms) {
  std::lock_guard lock(mutex_);
  count_locked(now_ms);
  nlohmann::json out = nlohmann::json::array();
  for (const auto& h : hours_) {
    if (out.size() >= kMostHoursPerReport) break;
    // Whole seconds, and never more than the hour holds (a clock set back a little may have
    // counted a few seconds twice): the service refuses an hour of more.
    std::int64_t room = 3600;
    auto take = [&](std::int64_t ms) {
      const std::int64_t s = std::min(room, seconds_of(ms));
      room -= s;
      return s;
    };
    nlohmann::json slides = nlohmann::json::object();
    for (const auto& [name, ms] : h.slides_ms)
      if (auto s = take(ms); s > 0) slides[name] = s;
    out.push_back({{"hour", iso_time(h.start, TimeDigits::Seconds)}, {"dark", take(h.dark_ms)}, {"slides", slides}});
  }
  return out;
}

void PlayedHours::acknowledged(const nlohmann::json& sent, std::int64_t now_ms) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> done;
  for (const auto& h : sent)
    if (h.is_object() && h.contains("hour") && h["hour"].is_string()) done.push_back(h["hour"]);
  const std::size_t before = hours_.size();
  std::erase_if(hours_, [&](const PlayedHour& h) {
    // The hour still running is counted on: it goes again, whole, with the next report.
    const bool over = h.start + kHourMs <= now_ms && !(counting_ && hour_start_(now_ms) == h.start);
    return over && std::find(done.begin(), done.end(), iso_time(h.start, TimeDigits::Seconds)) != done.end();
  });
  if (hours_.size() != before) save_locked();
}

std::vector<PlayedHour> PlayedHours::hours() const {
  std::lock_guard lock(mutex_);
  return hours_;
}

}  // namespace vansig::player
