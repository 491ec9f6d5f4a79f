#pragma once
// The staff code's lock: five wrong codes in a row lock it for a minute. Kept in the player's data
// folder, so that closing the player (or a power cut) does not give a guesser fresh tries.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace vansig::player {

inline constexpr int kStaffTries = 5;
inline constexpr std::int64_t kStaffLockMs = 60'000;

class StaffLock {
 public:
  explicit StaffLock(std::filesystem::path file);

  // "open", "wrong" or "locked" for a typed code against the screen's code at this time (ms).
  // No code set opens nothing.
  std::string check(const std::string& typed, const std::string& code, std::int64_t now_ms);

 private:
  void save_locked();

  std::filesystem::path file_;
  std::mutex mutex_;
  int wrong_ = 0;
  std::int64_t locked_until_ = 0;
};

}  // namespace vansig::player
