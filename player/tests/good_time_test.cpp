// The last known good time: a clock that starts years behind after a power cut never lowers it.
#include <gtest/gtest.h>

#include "player/host/good_time.h"

namespace vansig::player {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kDec2026 = 1'796'000'000'000;

class GoodTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("player-good-time-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(GoodTimeTest, SavedEveryTenMinutesAndNeverLoweredByALateClock) {
  {
    GoodTime t(dir / "clock.json");
    EXPECT_FALSE(t.last_good());
    t.tick(kDec2026);
    t.tick(kDec2026 + 5 * kMinute);  // within ten minutes: kept in memory only as it was
    EXPECT_EQ(t.last_good(), kDec2026);
    t.tick(kDec2026 + 10 * kMinute);
    EXPECT_EQ(t.last_good(), kDec2026 + 10 * kMinute);
  }
  // After a power cut the box starts in 1970: the saved time stays what the page is given.
  GoodTime after(dir / "clock.json");
  EXPECT_EQ(after.last_good(), kDec2026 + 10 * kMinute);
  after.tick(0);
  after.tick(20 * kMinute);
  EXPECT_EQ(after.last_good(), kDec2026 + 10 * kMinute);
}

TEST_F(GoodTimeTest, ServiceTimeIsTakenAtOnceEvenWhenEarlier) {
  GoodTime t(dir / "clock.json");
  t.tick(kDec2026 + 60 * kMinute);  // a box clock that ran an hour fast
  t.from_service(kDec2026);
  EXPECT_EQ(GoodTime(dir / "clock.json").last_good(), kDec2026);
}

}  // namespace
}  // namespace vansig::player
