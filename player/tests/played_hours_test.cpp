// The hour-by-hour tally of what the screen showed: slides, dark and (uncounted) off, across hour
// boundaries, restarts, clock steps and the service's acknowledgement.
#include <gtest/gtest.h>

#include <unistd.h>

#include "player/host/played_hours.h"
#include "common/file.h"

namespace vansig::player {
namespace {

namespace fs = std::filesystem;

// Feeds a PlayedHours tally with made-up times, so that no result depends on the real clock. Calls
// to showing(), tick() and stopped() settle the span since the call before, and the tests then
// read hours() in milliseconds or unsent() in seconds. The tally is kept in a file in the
// fixture's folder, which lets one test hand it to a second PlayedHours and another start from
// damaged input. The function given to the constructor decides where an hour begins.
constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
// 2027-01-04T09:00:00Z
constexpr std::int64_t k9 = 1'799'053'200'000;

// Rounds down to the start of the hour: k9 + 70 minutes gives k9 + 60 minutes, since k9 is itself
// a whole hour.
std::int64_t utc_hour(std::int64_t ms) { return ms - ms % kHour; }

class PlayedHoursTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name differs only by process, so tests run in one process share the folder, and the wipe
    // below gives each an empty tally.
    dir = fs::temp_directory_path() / ("player-played-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path file() const { return dir / "played.json"; }
  fs::path dir;
};

// A slide the hour does not hold counts as 0, so a missing name fails an expectation with a number
// instead of reading past the end of the map.
std::int64_t slide_ms(const PlayedHour& h, const std::string& name) {
  auto it = h.slides_ms.find(name);
  return it == h.slides_ms.end() ? 0 : it->second;
}

TEST_F(PlayedHoursTest, SlidesAndDarkAreCountedIntoTheirOwnHoursAndTheRestIsOff) {
  PlayedHours p(file(), utc_hour);
  p.tick(k9 + 10 * kMinute);  // running, but the page has not said what it shows: off
  p.showing(k9 + 20 * kMinute, "001-a.jpg");
  // Steps of 90 seconds do not land on the hour: the span from minute 59 to 60.5 must be split,
  // one minute to 09:00 and half a minute to 10:00. The last tick is at 69.5, and the showing() at
  // 70 adds the rest.
  for (std::int64_t t = k9 + 20 * kMinute; t <= k9 + 70 * kMinute; t += 90 * kSecond) p.tick(t);
  p.showing(k9 + 70 * kMinute, std::nullopt);  // dark for the night
  p.showing(k9 + 80 * kMinute, "002-b.mp4");
  p.stopped(k9 + 85 * kMinute);
  p.tick(k9 + 100 * kMinute);  // stopped: nothing more is counted

  auto hours = p.hours();
  ASSERT_EQ(hours.size(), 2u);
  EXPECT_EQ(hours[0].start, k9);
  EXPECT_EQ(slide_ms(hours[0], "001-a.jpg"), 40 * kMinute);
  EXPECT_EQ(hours[0].dark_ms, 0);
  EXPECT_EQ(hours[1].start, k9 + kHour);
  EXPECT_EQ(slide_ms(hours[1], "001-a.jpg"), 10 * kMinute);
  EXPECT_EQ(hours[1].dark_ms, 10 * kMinute);
  EXPECT_EQ(slide_ms(hours[1], "002-b.mp4"), 5 * kMinute);

  auto sent = p.unsent(k9 + 100 * kMinute);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["hour"], "2027-01-04T09:00:00Z");
  EXPECT_EQ(sent[0]["dark"], 0);
  // Reports are in seconds: 40 minutes are 2400.
  EXPECT_EQ(sent[0]["slides"], nlohmann::json({{"001-a.jpg", 2400}}));
  EXPECT_EQ(sent[1]["slides"], nlohmann::json({{"001-a.jpg", 600}, {"002-b.mp4", 300}}));
}

TEST_F(PlayedHoursTest, ClockStepsThePlayerCannotHaveWatchedAreNotCounted) {
  PlayedHours p(file(), utc_hour);
  p.showing(k9, "001-a.jpg");
  p.tick(k9 + 5 * kMinute);
  p.tick(k9 + 50 * kMinute);  // the box slept, or its clock was set forward
  p.tick(k9 + 51 * kMinute);
  p.tick(k9 + 40 * kMinute);  // set back: nothing counted twice
  p.tick(k9 + 41 * kMinute);
  auto hours = p.hours();
  ASSERT_EQ(hours.size(), 1u);
  // 5 minutes, then 1 after the jump forward and 1 after the step back; the spans of 45 and -11
  // minutes add nothing.
  EXPECT_EQ(slide_ms(hours[0], "001-a.jpg"), 7 * kMinute);
}

TEST_F(PlayedHoursTest, TheTallySurvivesARestartAndTheTimeBetweenIsOff) {
  {
    PlayedHours p(file(), utc_hour);
    p.showing(k9, "001-a.jpg");
    p.tick(k9 + 5 * kMinute);
    p.stopped(k9 + 10 * kMinute);
  }
  // Reads the first player's 10 minutes back from the file; the 5 counted below join them in the
  // same hour.
  PlayedHours again(file(), utc_hour);
  again.showing(k9 + 30 * kMinute, "001-a.jpg");
  again.tick(k9 + 35 * kMinute);
  auto hours = again.hours();
  ASSERT_EQ(hours.size(), 1u);
  EXPECT_EQ(slide_ms(hours[0], "001-a.jpg"), 15 * kMinute);
}

TEST_F(PlayedHoursTest, DamagedOrOversizedSavedTalliesAreReadWithinTheBounds) {
  // Hours out of order, wrong types, far too many hours and names: what is kept stays bounded.
  nlohmann::json hours = nlohmann::json::array();
  hours.push_back({{"start", "soon"}});
  for (std::size_t i = 0; i < kMostHoursKept + 20; ++i) {
    nlohmann::json slides = nlohmann::json::object();
    for (std::size_t n = 0; n < kMostSlidesPerHour + 5; ++n) slides["0" + std::to_string(n) + "-x.jpg"] = 1;
    // 99 hours of dark cannot fit in one hour, so the reader has to cut it to kHour.
    hours.push_back({{"start", k9 + static_cast<std::int64_t>(i) * kHour}, {"dark", 99 * kHour}, {"slides", slides}});
  }
  hours.push_back({{"start", k9}, {"dark", 1}});  // older than the one before it
  ASSERT_TRUE(write_file_synced(file(), nlohmann::json{{"hours", hours}}.dump()));
  PlayedHours p(file(), utc_hour);
  auto kept = p.hours();
  ASSERT_EQ(kept.size(), kMostHoursKept);
  // The last index written is kMostHoursKept + 19, so trimming must spare the newest hour, and the
  // stray k9 entry after it must not become the last.
  EXPECT_EQ(kept.back().start, k9 + static_cast<std::int64_t>(kMostHoursKept + 19) * kHour);
  EXPECT_EQ(kept.back().dark_ms, kHour);
  EXPECT_EQ(kept.back().slides_ms.size(), kMostSlidesPerHour);
  EXPECT_EQ(p.unsent(k9).size(), kMostHoursPerReport);

  ASSERT_TRUE(write_file_synced(file(), "{\"hours\": [1, 2"));
  EXPECT_TRUE(PlayedHours(file(), utc_hour).hours().empty());
}

TEST_F(PlayedHoursTest, AcknowledgedHoursGoButTheHourStillRunningIsSentAgain) {
  PlayedHours p(file(), utc_hour);
  p.showing(k9 + 50 * kMinute, "001-a.jpg");
  p.tick(k9 + 55 * kMinute);
  p.tick(k9 + 62 * kMinute);
  auto sent = p.unsent(k9 + 62 * kMinute);
  ASSERT_EQ(sent.size(), 2u);
  p.acknowledged(sent, k9 + 62 * kMinute);
  // No tick() came at minute 63, so unsent() itself counts up to the time it is given: 2 minutes
  // become 3, the 180 seconds below.
  auto left = p.unsent(k9 + 63 * kMinute);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["hour"], "2027-01-04T10:00:00Z");
  EXPECT_EQ(left[0]["slides"]["001-a.jpg"], 180);  // the whole hour so far, not only what is new
  // An hour the service never stored stays.
  for (std::int64_t t = k9 + 63 * kMinute; t <= k9 + 2 * kHour + kMinute; t += 2 * kMinute) p.tick(t);
  // The empty list names no stored hour, so 10:00 stays although it is over, beside 11:00, which
  // has just begun.
  p.acknowledged(nlohmann::json::array(), k9 + 2 * kHour + kMinute);
  EXPECT_EQ(p.unsent(k9 + 2 * kHour + kMinute).size(), 2u);
}

TEST_F(PlayedHoursTest, AHalfHourTimeZoneHasItsHoursStartAtHalfPast) {
  // Shifts the boundary by 30 minutes: k9 falls in the hour from k9 - 30 minutes, and k9 + 30
  // minutes starts the next.
  auto half_past = [](std::int64_t ms) { return ms - (ms + 30 * kMinute) % kHour; };
  PlayedHours p(file(), half_past);
  p.showing(k9, std::nullopt);
  // The span from minute 28 to 32 crosses half past and is split 2 and 2.
  for (std::int64_t t = k9; t <= k9 + 40 * kMinute; t += 4 * kMinute) p.tick(t);
  auto hours = p.hours();
  ASSERT_EQ(hours.size(), 2u);
  EXPECT_EQ(hours[0].start, k9 - 30 * kMinute);
  EXPECT_EQ(hours[0].dark_ms, 30 * kMinute);
  EXPECT_EQ(hours[1].dark_ms, 10 * kMinute);
  EXPECT_EQ(p.unsent(k9 + 40 * kMinute)[1]["hour"], "2027-01-04T09:30:00Z");
}

}  // namespace
}  // namespace vansig::player
