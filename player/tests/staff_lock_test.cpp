// The staff code's lock outlasts the player: a restart gives a guesser no fresh tries.
#include <fstream>

#include <gtest/gtest.h>

#include "player/host/staff_lock.h"

namespace vansig::player {
namespace {

namespace fs = std::filesystem;

TEST(StaffLockTest, FiveWrongCodesLockForAMinuteAcrossRestarts) {
  const fs::path dir = fs::temp_directory_path() / ("player-staff-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "staff.json";
  constexpr std::int64_t t = 1'796'000'000'000;
  {
    StaffLock lock(file);
    EXPECT_EQ(lock.check("", "", t), "wrong");  // no code set: nothing opens it
    EXPECT_EQ(lock.check("1234", "1234", t), "open");
    for (const char* typed : {"1", "2", "3", "4"}) EXPECT_EQ(lock.check(typed, "1234", t), "wrong");
  }
  {
    // Closing the player between tries does not start the count again.
    StaffLock lock(file);
    EXPECT_EQ(lock.check("5", "1234", t + 1), "locked");
    EXPECT_EQ(lock.check("1234", "1234", t + 2), "locked");
  }
  StaffLock after(file);
  EXPECT_EQ(after.check("1234", "1234", t + 1 + 59'999), "locked");
  EXPECT_EQ(after.check("1234", "1234", t + 1 + 60'000), "open");

  // A clock set far back never makes the lock last more than a minute from now.
  for (int i = 0; i < 5; ++i) after.check("0", "1234", t);
  EXPECT_EQ(after.check("1234", "1234", t - 3'600'000), "locked");
  EXPECT_EQ(after.check("1234", "1234", t - 3'600'000 + 60'000), "open");

  // A damaged file starts without a count rather than stopping the player.
  std::ofstream(file) << R"({"wrong": "many", "locked_until": [1]})";
  EXPECT_EQ(StaffLock(file).check("1234", "1234", t), "open");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vansig::player
