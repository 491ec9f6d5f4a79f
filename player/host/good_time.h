#pragma once
// The time the player goes by. A box without a battery clock may start after a power cut with a
// clock that is years behind, and a box without a time service may run minutes or hours off. The
// service's time, once heard, corrects the clock: it is carried forward on the steady clock, which
// no clock setting moves. The last time known to be right is kept on disk; the page plays the whole
// show rather than trust a clock earlier than it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "common/time.h"

namespace vansig::player {

inline constexpr std::int64_t kSaveEveryMs = 10 * 60 * 1000;

// Milliseconds of the box's own clock (since 1970, common/time.h's now_ms) or of a steady clock
// (any start, steady_ms).
using ClockReading = std::function<std::int64_t()>;

class GoodTime {
 public:
  // `follow_service` false: the service's time corrects nothing (a test's clock of its own).
  explicit GoodTime(std::filesystem::path file, ClockReading box = now_ms, ClockReading steady = steady_ms,
                    bool follow_service = true);

  std::optional<std::int64_t> last_good() const;
  // The box's own clock, as it stands.
  std::int64_t box_now() const { return box_(); }
  // The best time there is: the service's last time carried forward, else the box's clock.
  std::int64_t now() const;
  // The service's own time (from its answers), as of this moment: corrects the clock and is saved.
  void from_service(std::int64_t service_ms);
  // Called now and then with the time the player goes by; every 10 minutes a time that is not behind
  // the last good time is taken and saved.
  void tick(std::int64_t now_ms);

 private:
  void save_locked();

  std::filesystem::path file_;
  ClockReading box_, steady_;
  bool follow_service_ = true;
  mutable std::mutex mutex_;
  std::optional<std::int64_t> last_good_;
  std::int64_t last_save_at_ = 0;
  // The service's time and the steady clock at the same moment.
  std::optional<std::int64_t> service_at_, steady_at_;
};

}  // namespace vansig::player
