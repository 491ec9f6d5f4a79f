/*
 * Counts wrong staff codes and, after the fifth, refuses every code for a minute. The constructor
 * loads the count and the lock's end from a JSON file, and check writes them back when they
 * change.
 */
#include "player/host/staff_lock.h"

#include <algorithm>

#include "core/args.h"
#include "common/file.h"

namespace vansig::player {

StaffLock::StaffLock(std::filesystem::path file) : file_(std::move(file)) {
  auto text = read_whole_file(file_);
  if (!text) return;
  json j = json::parse(*text, nullptr, false);
  if (!j.is_object()) return;
  if (auto w = j.find("wrong"); w != j.end() && w->is_number_integer())
    wrong_ = static_cast<int>(std::clamp<std::int64_t>(w->get<std::int64_t>(), 0, kStaffTries));
  if (auto u = j.find("locked_until"); u != j.end() && u->is_number_integer()) locked_until_ = u->get<std::int64_t>();
}

std::string StaffLock::check(const std::string& typed, const std::string& code, std::int64_t now_ms) {
  std::lock_guard lock(mutex_);
  // A clock set back never makes the lock longer than a minute from now.
  locked_until_ = std::min(locked_until_, now_ms + kStaffLockMs);
  // Tries made during the lock are not counted and do not extend it.
  if (now_ms < locked_until_) return "locked";
  if (!code.empty() && typed == code) {
    if (wrong_ || locked_until_) {
      wrong_ = 0;
      locked_until_ = 0;
      save_locked();
    }
    return "open";
  }
  // The fifth miss takes the count from 4 to 5, sets the lock and returns the count to 0, leaving
  // five new tries afterwards.
  ++wrong_;
  bool locked = wrong_ >= kStaffTries;
  if (locked) {
    wrong_ = 0;
    locked_until_ = now_ms + kStaffLockMs;
  }
  save_locked();
  return locked ? "locked" : "wrong";
}

// The caller must hold mutex_.
void StaffLock::save_locked() {
  std::filesystem::path tmp = file_;
  tmp += ".tmp";
  if (write_file_synced(tmp, json{{"wrong", wrong_}, {"locked_until", locked_until_}}.dump()))
    (void)replace_file(tmp, file_);
}

}  // namespace vansig::player
