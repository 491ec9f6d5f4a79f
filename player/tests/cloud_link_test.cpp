// Pairing, downloading and swapping against the real cloud service on 127.0.0.1.
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "cloud_service.h"
#include "player/host/cloud_link.h"
#include "storage/file.h"

namespace vansig::player {
namespace {

namespace fs = std::filesystem;
using testing::CloudService;
using testing::random_bytes;

class CloudLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("player-cloud-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "service");
    service = std::make_unique<CloudService>(root / "service");
    store = std::make_unique<ShowStore>(root / "player");
    good_time = std::make_unique<GoodTime>(root / "player" / "clock.json");
    link = std::make_unique<CloudLink>(*store, *good_time, service->base());
  }
  void TearDown() override {
    link.reset();
    service.reset();
    fs::remove_all(root);
  }

  RoundResult round(const std::optional<fs::path>& on_screen = std::nullopt) {
    return link->round({"playing", std::nullopt}, on_screen);
  }

  // The player program started anew on the same data folder.
  void restart_player() {
    link.reset();
    store = std::make_unique<ShowStore>(root / "player");
    good_time = std::make_unique<GoodTime>(root / "player" / "clock.json");
    link = std::make_unique<CloudLink>(*store, *good_time, service->base());
  }

  // Starts a long wait of 20 s, makes `change` while it waits, and answers what the wait heard and
  // after how long: well under 20 s when the change itself woke it. (The first answer of a fresh
  // link comes at once: take it first.)
  std::pair<CloudLink::Heard, double> heard_during(const std::function<void()>& change) {
    auto waiting = std::async(std::launch::async, [this] {
      auto started = std::chrono::steady_clock::now();
      CloudLink::Heard h = link->wait_for_events(20);
      return std::make_pair(h, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    change();
    return waiting.get();
  }

  // Registers, shows a code, and is claimed by the studio: the screen's identifier.
  std::string pair() {
    link->want_pairing();
    round();
    auto code = link->pairing_code();
    EXPECT_TRUE(code && code->size() == 6);
    std::string id = service->claim(code.value_or(""));
    round();
    EXPECT_TRUE(link->paired());
    EXPECT_FALSE(link->pairing_code());
    return id;
  }

  fs::path root;
  std::unique_ptr<CloudService> service;
  std::unique_ptr<ShowStore> store;
  std::unique_ptr<GoodTime> good_time;
  std::unique_ptr<CloudLink> link;
};

// A wait of 20 s that answers sooner than this was woken by the change, not by its time running out.
constexpr double kWoken = 10.0;

const std::string kPicture = random_bytes(200'000, 1), kVideo = random_bytes(900'000, 2),
                  kOther = random_bytes(50'000, 3);

TEST_F(CloudLinkTest, PairedScreenTakesTheSentShowWhole) {
  std::string screen = pair();
  service->publish(screen, "v1", {{"001-menu_5s.jpg", kPicture}, {"002-clip.mp4", kVideo}});
  RoundResult r = round();
  EXPECT_TRUE(r.new_show) << r.status;
  auto current = store->current();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->version, "v1");
  EXPECT_EQ(current->source, "cloud");
  EXPECT_EQ(*read_whole_file(current->dir / "001-menu_5s.jpg"), kPicture);
  EXPECT_EQ(*read_whole_file(current->dir / "002-clip.mp4"), kVideo);
  EXPECT_EQ(current->settings["show"]["version"], "v1");
  // Nothing new: the same show is not fetched again.
  EXPECT_FALSE(round().new_show);
  // The studio sees what the screen reported.
  auto screens = json::parse(service->studio("GET", "/api/v1/screens").body);
  EXPECT_EQ(screens["screens"][0]["seen"]["state"], "playing");
  EXPECT_TRUE(good_time->last_good().has_value());
}

TEST_F(CloudLinkTest, BrokenDownloadResumesWhereItStoppedAndADamagedFileIsRefused) {
  std::string screen = pair();
  service->publish(screen, "v1", {{"001-clip.mp4", kVideo}});
  link->stop_downloads_after = 300'000;
  RoundResult broken = round();
  EXPECT_FALSE(broken.new_show);
  EXPECT_FALSE(broken.status.empty());
  EXPECT_FALSE(store->current());
  const fs::path part = store->part_path(sha256_of_bytes(kVideo));
  ASSERT_EQ(fs::file_size(part), 300'000u);

  // The bytes already here are kept: spoil one, and the resumed file no longer matches.
  {
    std::fstream f(part, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(10);
    f.put(static_cast<char>(kVideo[10] ^ 0x5A));
  }
  link->stop_downloads_after.reset();
  RoundResult damaged = round();
  EXPECT_FALSE(damaged.new_show);
  EXPECT_NE(damaged.status.find("damaged"), std::string::npos) << damaged.status;
  EXPECT_FALSE(store->current());
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(store->has_blob(sha256_of_bytes(kVideo)));

  RoundResult whole = round();
  EXPECT_TRUE(whole.new_show) << whole.status;
  EXPECT_EQ(*read_whole_file(store->current()->dir / "001-clip.mp4"), kVideo);
}

TEST_F(CloudLinkTest, SwapKeepsTheShowOnScreenUntilThePageMovesOn) {
  std::string screen = pair();
  service->publish(screen, "v1", {{"001-a_5s.jpg", kPicture}, {"002-b_5s.jpg", kOther}});
  ASSERT_TRUE(round().new_show);
  const StoredShow first = *store->current();

  service->publish(screen, "v2", {{"001-a_5s.jpg", kPicture}, {"002-clip.mp4", kVideo}});
  ASSERT_TRUE(round(first.dir).new_show);
  const StoredShow second = *store->current();
  EXPECT_NE(second.dir, first.dir);
  // The page still shows the first show: every file of it stays.
  store->clean(first.dir);
  EXPECT_EQ(*read_whole_file(first.dir / "002-b_5s.jpg"), kOther);
  EXPECT_TRUE(store->has_blob(sha256_of_bytes(kOther)));

  // Once the page plays the second, what only the first used goes; the shared file stays.
  store->clean(second.dir);
  EXPECT_FALSE(fs::exists(first.dir));
  EXPECT_FALSE(store->has_blob(sha256_of_bytes(kOther)));
  EXPECT_TRUE(store->has_blob(sha256_of_bytes(kPicture)));
  EXPECT_EQ(*read_whole_file(second.dir / "001-a_5s.jpg"), kPicture);
  EXPECT_EQ(*read_whole_file(second.dir / "002-clip.mp4"), kVideo);
}

TEST_F(CloudLinkTest, ShowThatDoesNotFitIsNotBegun) {
  std::string screen = pair();
  service->publish(screen, "v1", {{"001-a_5s.jpg", kPicture}});
  ASSERT_TRUE(round().new_show);
  const fs::path playing = store->current()->dir;

  // Room for the files but not for the reserve beside them.
  store->free_bytes = [] { return std::optional<std::uint64_t>(kVideo.size() + kFreeSpaceReserve - 1); };
  service->publish(screen, "v2", {{"001-clip.mp4", kVideo}});
  RoundResult r = round(playing);
  EXPECT_FALSE(r.new_show);
  EXPECT_NE(r.status.find("not enough room"), std::string::npos) << r.status;
  EXPECT_EQ(store->current()->version, "v1");
  EXPECT_FALSE(fs::exists(store->part_path(sha256_of_bytes(kVideo))));
  EXPECT_TRUE(fs::exists(playing / "001-a_5s.jpg"));

  store->free_bytes = [] { return std::optional<std::uint64_t>(kVideo.size() + kFreeSpaceReserve); };
  EXPECT_TRUE(round(playing).new_show);
}

TEST_F(CloudLinkTest, ConnectCardJoinsOnceAndIsSpentAfterwards) {
  auto made = json::parse(service->studio("POST", "/api/v1/screens", {{"name", "Door"}}).body);
  std::string sync_url = made["screen"]["sync_url"];
  link->join_by_card(sync_url);
  round();
  EXPECT_TRUE(link->paired());
  // The card is still in: the screen that joined with it does not try again.
  link->join_by_card(sync_url);
  EXPECT_EQ(round().status, "");
  service->publish(made["screen"]["id"], "v1", {{"001-a_5s.jpg", kPicture}});
  EXPECT_TRUE(round().new_show);

  // Another screen with the same card: the card was used.
  ShowStore other_store(root / "other");
  GoodTime other_time(root / "other" / "clock.json");
  CloudLink other(other_store, other_time, service->base());
  other.join_by_card(sync_url);
  RoundResult r = other.round({"playing", std::nullopt}, std::nullopt);
  EXPECT_FALSE(other.joined());
  EXPECT_NE(r.status.find("used already"), std::string::npos) << r.status;
}

TEST_F(CloudLinkTest, DisconnectedScreenStartsOverWithANewCode) {
  std::string screen = pair();
  service->studio("DELETE", "/api/v1/screens/" + screen);
  round();
  EXPECT_FALSE(link->joined());
  round();
  EXPECT_TRUE(link->pairing_code().has_value());
}

TEST_F(CloudLinkTest, IdentifyArrivesWithinSeconds) {
  std::string screen = pair();
  service->studio("POST", "/api/v1/screens/" + screen + "/identify", {{"seconds", 30}});
  ASSERT_TRUE(link->wait_for_events(5).answered);
  auto overlay = link->overlay();
  ASSERT_TRUE(overlay.identify_until);
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_GT(*overlay.identify_until, now + 20'000);
  EXPECT_LT(*overlay.identify_until, now + 40'000);
  service->studio("POST", "/api/v1/screens/" + screen + "/identify", {{"seconds", 60}, {"text", "Back soon"}});
  ASSERT_TRUE(link->wait_for_events(5).answered);
  EXPECT_EQ(link->overlay().message, "Back soon");
}

TEST_F(CloudLinkTest, ServiceGoneKeepsTheShowPlaying) {
  std::string screen = pair();
  service->publish(screen, "v1", {{"001-a_5s.jpg", kPicture}});
  ASSERT_TRUE(round().new_show);
  service->stop();
  RoundResult r = round();
  EXPECT_FALSE(r.reached);
  EXPECT_FALSE(r.status.empty());
  EXPECT_EQ(store->current()->version, "v1");
  EXPECT_EQ(*read_whole_file(store->current()->dir / "001-a_5s.jpg"), kPicture);
}

TEST_F(CloudLinkTest, ANewShowARenameAndADisconnectionTravelThroughTheLongWait) {
  std::string screen = pair();
  // The first answer after a start asks for a round: something may have come meanwhile.
  EXPECT_TRUE(link->wait_for_events(5).look_now);
  // Nothing new: the wait runs out and asks for nothing.
  CloudLink::Heard idle = link->wait_for_events(1);
  EXPECT_TRUE(idle.answered);
  EXPECT_FALSE(idle.look_now);

  auto [shown, after_publish] = heard_during([&] { service->publish(screen, "v1", {{"001-a_5s.jpg", kPicture}}); });
  EXPECT_TRUE(shown.look_now);
  EXPECT_LT(after_publish, kWoken);
  EXPECT_TRUE(round().new_show);

  auto [renamed, after_rename] = heard_during([&] { service->studio("PATCH", "/api/v1/screens/" + screen, {{"name", "Door"}}); });
  EXPECT_TRUE(renamed.look_now);
  EXPECT_LT(after_rename, kWoken);
  round();
  EXPECT_EQ(link->screen_name(), "Door");

  auto [gone, after_remove] = heard_during([&] { service->studio("DELETE", "/api/v1/screens/" + screen); });
  EXPECT_TRUE(gone.look_now);
  EXPECT_LT(after_remove, kWoken);
  round();
  EXPECT_FALSE(link->joined());
}

TEST_F(CloudLinkTest, AScreenWaitingForItsCodeHearsThePairingAtOnce) {
  link->want_pairing();
  round();
  ASSERT_TRUE(link->pairing_code());
  link->wait_for_events(5);
  auto [paired, seconds] = heard_during([&] { service->claim(*link->pairing_code()); });
  EXPECT_TRUE(paired.look_now);
  EXPECT_LT(seconds, kWoken);
  round();
  EXPECT_TRUE(link->paired());
  EXPECT_EQ(link->screen_name(), "Window");
}

// A restarted player sends its saved ETag and gets 304: it is still the paired screen it was, and
// its long wait opens, with the service up the whole time or back after an outage.
TEST_F(CloudLinkTest, RestartedScreenStaysPairedAndHearsIdentifyAndMessages) {
  std::string screen = pair();
  for (bool outage : {false, true}) {
    SCOPED_TRACE(outage ? "restarted during an outage" : "restarted with the service up");
    if (outage) service->stop();
    restart_player();
    if (outage) {
      EXPECT_FALSE(round().reached);
      EXPECT_FALSE(link->wait_for_events(1).answered);
      service->start();
    }
    RoundResult r = round();
    ASSERT_TRUE(r.reached);
    EXPECT_TRUE(link->paired());
    EXPECT_FALSE(link->pairing_code());
    EXPECT_EQ(link->screen_name(), "Window");
    link->wait_for_events(5);
    service->studio("POST", "/api/v1/screens/" + screen + "/identify", {{"seconds", 30}});
    ASSERT_TRUE(link->wait_for_events(5).answered);
    EXPECT_TRUE(link->overlay().identify_until.has_value());
    service->studio("POST", "/api/v1/screens/" + screen + "/identify", {{"seconds", 60}, {"text", "Back soon"}});
    ASSERT_TRUE(link->wait_for_events(5).answered);
    EXPECT_EQ(link->overlay().message, "Back soon");
  }
}

TEST_F(CloudLinkTest, ManyOutagesAndRestartsInARowNeverLoseThePairing) {
  std::string screen = pair();
  service->publish(screen, "v1", {{"001-a_5s.jpg", kPicture}});
  ASSERT_TRUE(round().new_show);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE("outage " + std::to_string(i));
    service->stop();
    EXPECT_FALSE(round().reached);
    const bool restarted = i % 2 == 0;  // a power cut during every other outage
    if (restarted) restart_player();
    service->start();
    ASSERT_TRUE(round().reached);
    EXPECT_TRUE(link->paired());
    EXPECT_EQ(store->current()->version, "v1");
    if (restarted) link->wait_for_events(5);  // a fresh wait answers at once with what stands
    auto [heard, seconds] = heard_during([&] {
      service->studio("POST", "/api/v1/screens/" + screen + "/identify", {{"seconds", 60}, {"text", "Run " + std::to_string(i)}});
    });
    EXPECT_TRUE(heard.answered);
    EXPECT_LT(seconds, kWoken);
    EXPECT_EQ(link->overlay().message, "Run " + std::to_string(i));
  }
}

TEST_F(CloudLinkTest, ASavedAnswerFromBeforeThePairingWasKeptIsAskedForWhole) {
  pair();
  round();
  // A file as an older player wrote it: an ETag, but nothing said about the pairing.
  json saved = json::parse(*read_whole_file(root / "player" / "screen.json"));
  ASSERT_FALSE(saved.value("etag", "").empty());
  saved.erase("paired");
  saved.erase("name");
  ASSERT_TRUE(write_file_synced(root / "player" / "screen.json", saved.dump()));
  restart_player();
  round();
  EXPECT_TRUE(link->paired());
  EXPECT_EQ(link->screen_name(), "Window");
}

}  // namespace
}  // namespace vansig::player
