// The screen's pictures as the player schedules them, with the real service and a stand-in for the
// window's snapshot: one once a new show is on screen, one when the studio asks, and a player that
// closes while a snapshot never comes.
#include <atomic>

#include <gtest/gtest.h>

#include "cloud_service.h"
#include "player/host/player.h"

namespace vansig::player {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::CloudService;

class PlayerPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("player-pictures-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "service");
    service = std::make_unique<CloudService>(root / "service");
    auto made = json::parse(service->studio("POST", "/api/v1/screens", {{"name", "Window"}}).body);
    screen = made["screen"]["id"];
    sync_url = made["screen"]["sync_url"];
    player = std::make_unique<Player>(PlayerOptions{.data = root / "player", .service = service->base()}, nullptr);
  }
  void TearDown() override {
    if (player) {
      player->stop();
      // stop() leaves the long wait's thread to end with its request, and it still reaches the
      // player then: the player stays for it until the test's process ends.
      (void)player.release();
    }
    service.reset();
    fs::remove_all(root);
  }

  json picture() {
    auto screens = json::parse(service->studio("GET", "/api/v1/screens").body, nullptr, false);
    return screens.is_object() ? screens["screens"][0].value("picture", json(nullptr)) : json(nullptr);
  }

  // Waits for what the studio waits for: its record's picture to satisfy `good`.
  json picture_when(const std::function<bool(const json&)>& good, std::chrono::seconds within) {
    auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
      json p = picture();
      if (good(p)) return p;
      std::this_thread::sleep_for(100ms);
    }
    return nullptr;
  }

  bool paired_within(std::chrono::seconds within) {
    auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until && !player->link().paired()) std::this_thread::sleep_for(50ms);
    return player->link().paired();
  }

  fs::path root;
  std::unique_ptr<CloudService> service;
  std::unique_ptr<Player> player;
  std::string screen, sync_url;
};

TEST_F(PlayerPicturesTest, ANewShowOnScreenAndLookNowEachSendAPicture) {
  std::atomic<int> taken = 0;
  player->take_picture = [&](std::stop_token) -> Result<ScreenPicture> {
    int n = ++taken;
    // Each picture its own width, so the studio's record tells which one it holds.
    return ScreenPicture{.jpeg = testing::marker_jpeg(100 + n, 50), .width = 100 + n, .height = 50};
  };
  player->link().join_by_card(sync_url);
  player->start();
  ASSERT_TRUE(paired_within(30s));
  EXPECT_TRUE(picture().is_null());  // nothing on screen yet, nobody asked

  ASSERT_TRUE(player->report({{"version", "v1"}}));  // the page says the show is on screen
  json first = picture_when([](const json& p) { return p.is_object(); }, 30s);
  ASSERT_TRUE(first.is_object()) << "no picture after the show started";

  // Asked at once after the first: the service holds the next back for its pace, and the player
  // sends it after the pause.
  ASSERT_EQ(service->studio("POST", "/api/v1/screens/" + screen + "/look", json::object()).status, 200);
  json fresh = picture_when([&](const json& p) { return p.is_object() && p["at"] != first["at"]; }, 20s);
  ASSERT_TRUE(fresh.is_object()) << "no fresh picture after Look now";
  EXPECT_GT(fresh["width"].get<int>(), first["width"].get<int>());

}

TEST_F(PlayerPicturesTest, PicturesComeNowAndThenWhileTheShowPlaysAndNotWhileTheScreenIsDark) {
  player.reset();
  player = std::make_unique<Player>(
      PlayerOptions{.data = root / "player", .service = service->base(), .picture_every = 2500ms}, nullptr);
  std::atomic<int> taken = 0;
  player->take_picture = [&](std::stop_token) -> Result<ScreenPicture> {
    ++taken;
    return ScreenPicture{.jpeg = testing::marker_jpeg(64, 36), .width = 64, .height = 36};
  };
  player->link().join_by_card(sync_url);
  player->start();
  ASSERT_TRUE(paired_within(30s));
  ASSERT_TRUE(player->report({{"version", "v1"}}));
  // The picture after the show started, then the timed ones.
  auto until = std::chrono::steady_clock::now() + 30s;
  while (taken < 4 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100ms);
  EXPECT_GE(taken, 4);

  // Dark for the night: nothing to look at, so no timed pictures, for twice their interval.
  ASSERT_TRUE(player->report({{"version", "v1"}, {"dark", true}, {"night", true}}));
  std::this_thread::sleep_for(500ms);  // a picture under way when it went dark
  const int dark = taken;
  std::this_thread::sleep_for(5500ms);
  EXPECT_EQ(taken, dark);
  // The studio's "Look now" is still answered.
  ASSERT_EQ(service->studio("POST", "/api/v1/screens/" + screen + "/look", json::object()).status, 200);
  until = std::chrono::steady_clock::now() + 20s;
  while (taken == dark && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100ms);
  EXPECT_GT(taken, dark);
}

TEST_F(PlayerPicturesTest, APlayerClosesWhileASnapshotNeverComes) {
  std::atomic<bool> asked = false;
  player->take_picture = [&](std::stop_token stop) -> Result<ScreenPicture> {
    asked = true;
    std::mutex m;
    std::condition_variable_any never;
    std::unique_lock lock(m);
    never.wait(lock, stop, [] { return false; });
    return failure("the player is closing");
  };
  player->link().join_by_card(sync_url);
  player->start();
  ASSERT_TRUE(paired_within(30s));
  ASSERT_TRUE(player->report({{"version", "v1"}}));
  for (int i = 0; i < 300 && !asked; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(asked);
  const auto closing = std::chrono::steady_clock::now();
  player->stop();  // returns: the picture thread gives up its wait
  std::printf("[ measured ] the player stopped %.2f s after it was asked\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - closing).count());
}

}  // namespace
}  // namespace vansig::player
