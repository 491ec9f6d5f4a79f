#include "player/host/good_time.h"

#include <nlohmann/json.hpp>

#include "common/file.h"

namespace vansig::player {

GoodTime::GoodTime(std::filesystem::path file, ClockReading box, ClockReading steady, bool follow_service)
    : file_(std::move(file)), box_(std::move(box)), steady_(std::move(steady)), follow_service_(follow_service) {
  if (auto text = read_whole_file(file_)) {
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_object() && j.contains("last_good") && j["last_good"].is_number_integer())
      last_good_ = j["last_good"].get<std::int64_t>();
  }
}

std::optional<std::int64_t> GoodTime::last_good() const {
  std::lock_guard lock(mutex_);
  return last_good_;
}

std::int64_t GoodTime::now() const {
  std::lock_guard lock(mutex_);
  if (!service_at_) return box_();
  return *service_at_ + (steady_() - *steady_at_);
}

void GoodTime::from_service(std::int64_t service_ms) {
  std::lock_guard lock(mutex_);
  if (!follow_service_) return;
  service_at_ = service_ms;
  steady_at_ = steady_();
  last_good_ = service_ms;
  save_locked();
}

void GoodTime::tick(std::int64_t now_ms) {
  std::lock_guard lock(mutex_);
  if (last_good_ && now_ms < *last_good_) return;  // the clock is behind: keep what we know
  // A clock below the last save, yet not behind a lower service time, skips the ten-minute wait.
  if (last_save_at_ && now_ms - last_save_at_ < kSaveEveryMs && now_ms >= last_save_at_) return;
  last_good_ = now_ms;
  last_save_at_ = now_ms;
  save_locked();
}

void GoodTime::save_locked() {
  std::filesystem::path tmp = file_;
  tmp += ".tmp";
  if (write_file_synced(tmp, nlohmann::json{{"last_good", *last_good_}}.dump()))
    (void)replace_file(tmp, file_);
}

}  // namespace vansig::player
