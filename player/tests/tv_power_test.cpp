// The TV's power through a stand-in cec-ctl on the PATH that writes down how it was called: off
// when the night begins, on when it ends, and a TV that does not answer is reported, not retried.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "player/host/player.h"
#include "player/host/tv_power.h"
#include "common/file.h"

namespace vansig::player {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TvPowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("player-tv-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "dev");
    std::ofstream(dir / "dev" / "cec0").put('\n');
    // How the stand-in answers: "ok" (as a Raspberry Pi's adapter does), "fail" (cec-ctl ends with
    // an error) or "nack" (cec-ctl ends well but the TV did not take the message).
    behave("ok");
    std::ofstream(dir / "bin" / "cec-ctl") << "#!/bin/sh\n"
                                             "echo \"$*\" >> '" << (dir / "calls").string() << "'\n"
                                             "case $(cat '" << (dir / "behave").string() << "') in\n"
                                             "  fail) echo 'No such device' >&2; exit 1 ;;\n"
                                             "  nack) echo '\tTx, Not Acknowledged (1), Max Retries'; exit 0 ;;\n"
                                             "esac\n"
                                             "echo 'Driver Info:'\n"
                                             "echo '\tPhysical Address           : 1.0.0.0'\n";
    fs::permissions(dir / "bin" / "cec-ctl", fs::perms::owner_all);
    old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((dir / "bin").string() + ":" + old_path).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path.c_str(), 1);
    fs::remove_all(dir);
  }
  void behave(const char* how) { std::ofstream(dir / "behave") << how; }
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    std::ifstream in(dir / "calls");
    std::string dev = (dir / "dev" / "cec0").string();
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("-d " + dev + " ")) line = line.substr(dev.size() + 4);
      out.push_back(line);
    }
    return out;
  }

  fs::path dir;
  std::string old_path;
};

TEST_F(TvPowerTest, OffWhenTheNightBeginsAndOnWhenItEnds) {
  TvPower tv(dir / "dev");
  tv.set_night(false);  // a start by day leaves the TV as it is
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(tv.status(), "");

  tv.set_night(true);
  EXPECT_EQ(calls(), (std::vector<std::string>{"--playback", "--to 0 --standby"}));
  EXPECT_EQ(tv.status(), "off");
  tv.set_night(true);  // the page says so again every minute: nothing more is sent
  EXPECT_EQ(calls().size(), 2u);

  tv.set_night(false);
  EXPECT_EQ(calls(), (std::vector<std::string>{"--playback", "--to 0 --standby", "--playback", "--to 0 --image-view-on",
                                               "--to 15 --active-source phys-addr=1.0.0.0"}));
  EXPECT_EQ(tv.status(), "on");
}

TEST_F(TvPowerTest, ATvThatDoesNotAnswerIsReportedAndNotTriedAgainAndAgain) {
  for (const char* how : {"fail", "nack"}) {
    SCOPED_TRACE(how);
    fs::remove(dir / "calls");
    behave(how);
    TvPower tv(dir / "dev");
    tv.set_night(true);
    EXPECT_EQ(tv.status(), "failed");
    auto sent = calls().size();
    tv.set_night(true);
    EXPECT_EQ(calls().size(), sent);
    auto tested = tv.test(0ms);
    ASSERT_FALSE(tested);
    EXPECT_NE(tested.error().find("The TV did not switch off"), std::string::npos) << tested.error();
    EXPECT_NE(tested.error().find("HDMI-CEC is on in the TV's settings"), std::string::npos);
  }
}

TEST_F(TvPowerTest, WithoutACecAdapterNothingIsSentAndTheTestSaysWhy) {
  fs::remove(dir / "dev" / "cec0");
  TvPower tv(dir / "dev");
  tv.set_night(true);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(tv.status(), "none");
  auto tested = tv.test(0ms);
  ASSERT_FALSE(tested);
  EXPECT_EQ(tested.error(), "This box has no HDMI-CEC, so the TV's power cannot be switched from here.");
}

TEST_F(TvPowerTest, TheStaffTestSwitchesOffThenOn) {
  TvPower tv(dir / "dev");
  auto tested = tv.test(0ms);
  ASSERT_TRUE(tested) << tested.error();
  EXPECT_EQ(*tested, "The TV switched off and on again: it will sleep during the night hours.");
  auto c = calls();
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[1], "--to 0 --standby");
  EXPECT_EQ(c[3], "--to 0 --image-view-on");
}

// The page's report of a night reaches the TV through the player's own watching thread.
TEST_F(TvPowerTest, ThePlayerSwitchesTheTvWhenThePageReportsTheNight) {
  PlayerOptions options;
  options.data = dir / "data";
  options.service = "http://127.0.0.1:1";  // no service: the TV does not wait for one
  options.cec_devices = dir / "dev";
  fs::create_directories(options.data);
  Player player(options, nullptr);
  player.start();
  auto wait_for = [&](const std::string& call) {
    auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      auto c = calls();
      if (!c.empty() && c.back() == call) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  };
  ASSERT_TRUE(player.report({{"version", "v1"}, {"dark", true}, {"night", true}, {"slide", nullptr}}));
  EXPECT_TRUE(wait_for("--to 0 --standby"));
  ASSERT_TRUE(player.report({{"version", "v1"}, {"dark", false}, {"night", false}, {"slide", "001.jpg"}}));
  EXPECT_TRUE(wait_for("--to 15 --active-source phys-addr=1.0.0.0"));
  player.stop();
}

}  // namespace
}  // namespace vansig::player
