#pragma once
// The last time the player knows was right. A box without a battery clock may start after a power
// cut with a clock that is years behind; the page then plays the whole show rather than trust it.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

namespace vansig::player {

inline constexpr std::int64_t kSaveEveryMs = 10 * 60 * 1000;

class GoodTime {
 public:
  explicit GoodTime(std::filesystem::path file);

  std::optional<std::int64_t> last_good() const;
  // The service's own time (from its answers): the best there is, saved at once.
  void from_service(std::int64_t service_ms);
  // Called now and then with the box's clock; every 10 minutes a clock that is not behind the last
  // good time is taken and saved.
  void tick(std::int64_t now_ms);

 private:
  void save_locked();

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::optional<std::int64_t> last_good_;
  std::int64_t last_save_at_ = 0;  // box clock of the last save
};

}  // namespace vansig::player
