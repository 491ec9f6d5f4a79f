// Pairing, downloading and swapping against the real cloud service on 127.0.0.1.
#include <fstream>
#include <atomic>
#include <future>

#include <gtest/gtest.h>

#include "cloud_service.h"
#include "hostile_service.h"
#include "object_store_media.h"
#include "player/host/cloud_link.h"
#include "player/host/played_hours.h"
#include "player/host/show_folder.h"
#include "common/file.h"

namespace vansig::player {
namespace {

namespace fs = std::filesystem;
using testing::CloudService;
using testing::HostileService;
using testing::random_bytes;
using testing::Reply;

class CloudLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("player-cloud-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "service");
    service = std::make_unique<CloudService>(root / "service", service_args());
    store = std::make_unique<ShowStore>(root / "player");
    good_time = std::make_unique<GoodTime>(root / "player" / "clock.json");
    link = std::make_unique<CloudLink>(*store, *good_time, service->base());
  }
  void TearDown() override {
    link.reset();
    service.reset();
    fs::remove_all(root);
  }

  virtual std::vector<std::string> service_args() { return {}; }

  // Reports the state "playing" each time, which the first test reads back through the studio.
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
    // Pairing takes two rounds: the first brings the code to show, the second, after the claim,
    // learns that the screen was taken and drops the code.
    link->want_pairing();
    round();
    auto code = link->pairing_code();
    EXPECT_TRUE(code && code->size() == 6);
    // value_or keeps a missing code from being dereferenced, since the EXPECT above records the
    // failure and carries on.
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

// Fixed seeds give the same bytes on each run, and different contents give different hashes. At
// 900,000 bytes kVideo is long enough to be cut at 300,000 in the resume test.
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

TEST_F(CloudLinkTest, PlayedHoursReachTheStudioAndOnlyTheRunningHourIsSentAgain) {
  std::string screen = pair();
  constexpr std::int64_t kHour = 3'600'000;
  const std::int64_t now = good_time->now();
  const std::int64_t hour = now - now % kHour;
  PlayedHours played(root / "player" / "played.json", [](std::int64_t ms) { return ms - ms % kHour; });
  played.showing(hour - 2 * 60'000, "001-menu_5s.jpg");
  played.tick(hour);
  played.showing(hour, std::nullopt);
  played.tick(hour + 60'000);
  ScreenReport report{"playing", std::nullopt};
  report.played = played.unsent(hour + 60'000);
  ASSERT_EQ(report.played.size(), 2u);
  RoundResult r = link->round(report, std::nullopt);
  ASSERT_TRUE(r.report_taken) << r.status;
  played.acknowledged(report.played, hour + 60'000);
  EXPECT_EQ(played.unsent(hour + 60'000).size(), 1u);

  auto answer = service->studio("GET", "/api/v1/screens/" + screen + "/played");
  ASSERT_EQ(answer.status, 200) << answer.body;
  auto hours = json::parse(answer.body)["hours"];
  ASSERT_EQ(hours.size(), 2u);
  EXPECT_EQ(hours[0]["slides"], json({{"001-menu_5s.jpg", 120}}));
  EXPECT_EQ(hours[0]["dark"], 0);
  EXPECT_EQ(hours[1]["dark"], 60);
}

TEST_F(CloudLinkTest, BrokenDownloadResumesWhereItStoppedAndADamagedFileIsRefused) {
  std::string screen = pair();
  service->publish(screen, "v1", {{"001-clip.mp4", kVideo}});
  link->stop_downloads_after = 300'000;
  RoundResult broken = round();
  EXPECT_FALSE(broken.new_show);
  EXPECT_FALSE(broken.status.empty());
  EXPECT_FALSE(store->current());
  const fs::path part = store->part_path(sha256_hex(kVideo));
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
  EXPECT_FALSE(store->has_blob(sha256_hex(kVideo), kVideo.size()));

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
  EXPECT_TRUE(store->has_blob(sha256_hex(kOther), kOther.size()));

  // Once the page plays the second, what only the first used goes; the shared file stays.
  store->clean(second.dir);
  EXPECT_FALSE(fs::exists(first.dir));
  EXPECT_FALSE(store->has_blob(sha256_hex(kOther), kOther.size()));
  EXPECT_TRUE(store->has_blob(sha256_hex(kPicture), kPicture.size()));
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
  EXPECT_FALSE(fs::exists(store->part_path(sha256_hex(kVideo))));
  EXPECT_TRUE(fs::exists(playing / "001-a_5s.jpg"));

  store->free_bytes = [] { return std::optional<std::uint64_t>(kVideo.size() + kFreeSpaceReserve); };
  EXPECT_TRUE(round(playing).new_show);
}

TEST_F(CloudLinkTest, ConnectCardJoinsOnceAndIsSpentAfterwards) {
  auto made = json::parse(service->studio("POST", "/api/v1/screens", {{"name", "Door"}}).body);
  std::string sync_url = made["screen"]["sync_url"];
  link->join_by_card(sync_url);
  // A card joins in a single round, with no code to show and no claim by the studio.
  round();
  EXPECT_TRUE(link->paired());
  // The card is still in: the screen that joined with it does not try again.
  link->join_by_card(sync_url);
  // An empty status shows that the repeated card is passed over and not reported as an error.
  EXPECT_EQ(round().status, "");
  service->publish(made["screen"]["id"], "v1", {{"001-a_5s.jpg", kPicture}});
  EXPECT_TRUE(round().new_show);

  // Another screen with the same card: the card was used.
  ShowStore other_store(root / "other");
  // A separate store and clock file make this a different screen that shares nothing with the
  // first but the service.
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
  // The first round finds out that the screen was removed, the second brings a new code, without
  // another call to want_pairing.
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

// A player that stops does not leave its long wait behind: the wait gives up well before its time.
TEST_F(CloudLinkTest, ALongWaitEndsSoonAfterThePlayerStops) {
  pair();
  ASSERT_TRUE(link->wait_for_events(5).answered);  // the first answer of a fresh link comes at once
  std::atomic<bool> keep_going{true};
  auto waiting = std::async(std::launch::async, [&] {
    auto started = std::chrono::steady_clock::now();
    CloudLink::Heard h = link->wait_for_events(20, &keep_going);
    return std::make_pair(h, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  keep_going = false;
  auto [heard, seconds] = waiting.get();
  EXPECT_FALSE(heard.answered);
  EXPECT_LT(seconds, kWoken);
  keep_going = true;
  EXPECT_TRUE(link->wait_for_events(1, &keep_going).answered);  // and the next wait is as before
}

TEST_F(CloudLinkTest, ServiceGoneKeepsTheShowPlaying) {
  std::string screen = pair();
  service->publish(screen, "v1", {{"001-a_5s.jpg", kPicture}});
  ASSERT_TRUE(round().new_show);
  // TearDown stops the service again through its destructor, which stop() allows.
  service->stop();
  RoundResult r = round();
  EXPECT_FALSE(r.reached);
  EXPECT_FALSE(r.status.empty());
  // A failed round must leave both the record and the files of the current show as they were.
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

TEST_F(CloudLinkTest, LookNowAsksForAPictureOnceAndThePictureReachesTheStudio) {
  std::string screen = pair();
  // Not yet paired when it registered: nothing to send a picture for. Paired: the first answer
  // tells the current count and asks for nothing.
  EXPECT_FALSE(link->wait_for_events(5).picture_asked);
  auto [looked, after_look] = heard_during([&] { service->studio("POST", "/api/v1/screens/" + screen + "/look", json::object()); });
  EXPECT_TRUE(looked.picture_asked);
  EXPECT_FALSE(looked.look_now);  // nothing to poll for
  EXPECT_LT(after_look, kWoken);
  CloudLink::Heard idle = link->wait_for_events(1);
  EXPECT_TRUE(idle.answered);
  EXPECT_FALSE(idle.picture_asked);

  const std::string picture = testing::marker_jpeg(640, 360);
  CloudLink::PictureSent sent = link->send_picture(picture);
  EXPECT_TRUE(sent.ok) << sent.why;
  EXPECT_EQ(service->studio("GET", "/api/v1/screens/" + screen + "/picture").body, picture);
  // Too soon after the last: held back, with the pause to wait.
  CloudLink::PictureSent again = link->send_picture(picture);
  EXPECT_FALSE(again.ok);
  ASSERT_TRUE(again.retry_after_seconds);
  EXPECT_LE(*again.retry_after_seconds, 2);

  // Disconnected: the secret sends nothing more, and the studio's picture went with the screen.
  service->studio("DELETE", "/api/v1/screens/" + screen);
  CloudLink::PictureSent refused = link->send_picture(picture);
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(refused.retry_after_seconds);
  EXPECT_NE(refused.why.find("not known"), std::string::npos) << refused.why;
  round();
  EXPECT_FALSE(link->send_picture(picture).ok);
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

TEST_F(CloudLinkTest, FileDamagedOnDiskIsFetchedAgainNotPlayed) {
  std::string screen = pair();
  service->publish(screen, "v1", {{"001-a_5s.jpg", kPicture}, {"002-b_5s.jpg", kOther}});
  ASSERT_TRUE(round().new_show);
  const fs::path picture = store->blob_path(sha256_hex(kPicture));
  const fs::path other = store->blob_path(sha256_hex(kOther));

  // In this run: a file cut short (as a full disk or a crash leaves it) is caught by its size.
  fs::resize_file(other, 100);
  service->publish(screen, "v2", {{"001-b_5s.jpg", kOther}});
  ASSERT_TRUE(round().new_show);
  EXPECT_EQ(*read_whole_file(store->current()->dir / "001-b_5s.jpg"), kOther);

  // After a restart (a power cut before the disk had the bytes): same size, other bytes; only
  // the hash can tell, and a file not flushed in this run is hashed before it is used again.
  {
    std::fstream f(picture, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(1000);
    f.put(static_cast<char>(kPicture[1000] ^ 0x5A));
  }
  link.reset();
  store = std::make_unique<ShowStore>(root / "player");
  link = std::make_unique<CloudLink>(*store, *good_time, service->base());
  service->publish(screen, "v3", {{"001-a_5s.jpg", kPicture}, {"002-b_5s.jpg", kOther}});
  RoundResult r = round();
  ASSERT_TRUE(r.new_show) << r.status;
  EXPECT_EQ(*read_whole_file(store->current()->dir / "001-a_5s.jpg"), kPicture);
  EXPECT_EQ(*read_whole_file(store->current()->dir / "002-b_5s.jpg"), kOther);
}

TEST_F(CloudLinkTest, MakingRoomKeepsEveryFileTheNewShowNames) {
  std::string screen = pair();
  service->publish(screen, "v1", {{"001-a_5s.jpg", kPicture}});
  ASSERT_TRUE(round().new_show);
  service->publish(screen, "v2", {{"001-b_5s.jpg", kOther}});
  ASSERT_TRUE(round().new_show);
  const fs::path playing = store->current()->dir;
  // A second name for the stored picture: a file deleted and fetched again is another file.
  const fs::path picture = store->blob_path(sha256_hex(kPicture));
  fs::create_hard_link(picture, root / "picture-before");

  // Short of room until the old show is cleared away.
  int asked = 0;
  store->free_bytes = [&asked] {
    return std::optional<std::uint64_t>(asked++ == 0 ? 0 : std::uint64_t{1} << 40);
  };
  service->publish(screen, "v3", {{"001-a_5s.jpg", kPicture}, {"002-clip.mp4", kVideo}});
  RoundResult r = round(playing);
  ASSERT_TRUE(r.new_show) << r.status;
  EXPECT_GE(asked, 2);
  EXPECT_TRUE(fs::equivalent(picture, root / "picture-before"));
  EXPECT_EQ(*read_whole_file(store->current()->dir / "001-a_5s.jpg"), kPicture);
}

TEST_F(CloudLinkTest, ClockSlowOrFastGoesByTheServiceTime) {
  constexpr std::int64_t kMinute = 60'000;
  const auto real = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  for (std::int64_t skew : {-120 * kMinute, -5 * kMinute, -kMinute / 2, kMinute / 2, 5 * kMinute, 120 * kMinute}) {
    SCOPED_TRACE("box clock off by " + std::to_string(skew / 1000) + " s");
    std::int64_t later = 0;  // time that passes in the test without waiting for it
    fs::path dir = root / ("clock" + std::to_string(skew));
    ShowStore box_store(dir);
    GoodTime time(dir / "clock.json", [&] { return real() + skew + later; }, [&] { return real() + later; });
    CloudLink box(box_store, time, service->base());
    box.want_pairing();
    box.round({"playing", std::nullopt}, std::nullopt);
    ASSERT_TRUE(box.joined());
    ASSERT_TRUE(time.last_good());

    // Between two rounds (and long after the last) the time goes on right and stays trusted.
    for (std::int64_t after : {std::int64_t{0}, std::int64_t{90'000}, 30 * kMinute}) {
      later = after;
      EXPECT_NEAR(static_cast<double>(time.now()), static_cast<double>(real() + after), 2500.0) << after;
      EXPECT_GE(time.now(), *time.last_good()) << after;
      time.tick(time.now());
      EXPECT_LE(*time.last_good(), time.now()) << after;
    }
    // A clock set right (or wrong) meanwhile moves nothing: the service's time goes on steadily.
    later = 30 * kMinute;
    std::int64_t before = time.now();
    skew = -skew;
    EXPECT_NEAR(static_cast<double>(time.now()), static_cast<double>(before), 100.0);
    skew = -skew;
  }
}

// A service that answers what no service should: the screen refuses the answer and plays on.
class HostileAnswerTest : public CloudLinkTest {
 protected:
  // A player joined to `hostile`, playing v1 from a card.
  void join_hostile(const std::string& base) {
    link.reset();
    store = std::make_unique<ShowStore>(root / "hostile");
    ASSERT_TRUE(write_file_synced(root / "hostile" / "screen.json",
                                  json{{"service", base}, {"secret", "ss_test"}}.dump()));
    link = std::make_unique<CloudLink>(*store, *good_time, base);
    fs::create_directories(root / "card");
    std::ofstream(root / "card" / "001-a_5s.jpg") << "picture";
    std::ofstream(root / "card" / "settings.json") << R"({"show": {"version": "v1"}})";
    auto checked = check_show_folder(root / "card");
    ASSERT_TRUE(checked);
    ASSERT_TRUE(store->install_copy(*checked, "card"));
  }
};

TEST_F(HostileAnswerTest, FieldsOfTheWrongTypeAreRefusedAndTheShowPlaysOn) {
  const std::string sha(64, 'a');
  const auto file = [&](json name, json sha256, json size) {
    return json{{"name", name}, {"sha256", sha256}, {"size", size}};
  };
  const auto show = [&](json version, json settings, json files) {
    return json{{"paired", true}, {"show", {{"version", version}, {"settings", settings}, {"files", files}}}}.dump();
  };
  const std::vector<std::pair<const char*, std::string>> answers = {
      {"not JSON", "{\"paired\": tru"},
      {"a list", "[1, 2]"},
      {"paired as text", R"({"paired": "yes"})"},
      {"a code that is a number", R"({"paired": false, "code": 7})"},
      {"a screen that is text", R"({"paired": true, "screen": "Window"})"},
      {"a screen name that is a number", R"({"paired": true, "screen": {"name": 5}})"},
      {"a show that is text", R"({"paired": true, "show": "v2"})"},
      {"a version that is a number", show(5, json::object(), json::array({file("001-a.jpg", sha, 1)}))},
      {"files that are names", show("v2", json::object(), json::array({"a.jpg"}))},
      {"files that are an object", show("v2", json::object(), json::object())},
      {"no files", show("v2", json::object(), json::array())},
      {"settings that are a list", show("v2", json::array(), json::array({file("001-a.jpg", sha, 1)}))},
      {"a size that is text", show("v2", json::object(), json::array({file("001-a.jpg", sha, "1")}))},
      {"a size below zero", show("v2", json::object(), json::array({file("001-a.jpg", sha, -1)}))},
      {"a size with a fraction", show("v2", json::object(), json::array({file("001-a.jpg", sha, 1.5)}))},
      {"a name out of the folder", show("v2", json::object(), json::array({file("../a.jpg", sha, 1)}))},
      {"a name that is the manifest", show("v2", json::object(), json::array({file("settings.json", sha, 1)}))},
      {"the same name twice",
       show("v2", json::object(), json::array({file("001-a.jpg", sha, 1), file("001-a.jpg", sha, 1)}))},
      {"a hash that is a number", show("v2", json::object(), json::array({file("001-a.jpg", 5, 1)}))},
      {"one content with two sizes",
       show("v2", json::object(), json::array({file("001-a.jpg", sha, 1), file("002-b.jpg", sha, 2)}))},
  };
  std::string now_answer;
  HostileService hostile([&](const std::string&, const std::string& target) {
    if (target.starts_with("/api/v1/player/show")) return Reply{200, now_answer, "X-Poll-After: lots\r\n"};
    if (target.starts_with("/api/v1/player/report")) return Reply{200, R"({"ok": true, "clock_offset_seconds": "far"})"};
    return Reply{404, "{}"};
  });
  join_hostile(hostile.base());
  for (const auto& [what, body] : answers) {
    now_answer = body;
    RoundResult r = round();
    EXPECT_FALSE(r.new_show) << what;
    EXPECT_NE(r.status.find("cannot read"), std::string::npos) << what << ": " << r.status;
    EXPECT_EQ(store->current()->version, "v1") << what;
  }
}

TEST_F(HostileAnswerTest, BadJoinAndEventAnswersAreRefused) {
  std::string events;
  HostileService hostile([&](const std::string&, const std::string& target) {
    if (target.starts_with("/api/v1/player/register")) return Reply{201, R"({"secret": 5, "code": "K7P4QX"})"};
    if (target.starts_with("/api/v1/player/show")) return Reply{200, R"({"paired": true, "show": null})"};
    if (target.starts_with("/api/v1/player/events")) return Reply{200, events};
    return Reply{200, R"({"ok": true, "clock_offset_seconds": 1e300})"};
  });
  ShowStore fresh_store(root / "fresh");
  CloudLink fresh(fresh_store, *good_time, hostile.base());
  fresh.want_pairing();
  RoundResult r = fresh.round({"playing", std::nullopt}, std::nullopt);
  EXPECT_FALSE(fresh.joined());
  EXPECT_NE(r.status.find("cannot read"), std::string::npos) << r.status;

  join_hostile(hostile.base());
  round();
  ASSERT_TRUE(link->paired());
  for (const char* body : {R"({"seq": "7"})", R"({"show_seq": true})", R"({"picture_seq": "3"})", R"({"picture_seq": 1.5})", R"({"identify_until": 5})", R"({"message": "hello"})",
                           R"({"message": {"text": 5, "until": "2026-12-13T23:37:02Z"}})",
                           R"({"message": {"text": "Back soon", "until": "2026-12-13T23:37:1e300Z"}})", "[]"}) {
    events = body;
    EXPECT_FALSE(link->wait_for_events(1).answered) << body;
  }
  events = R"({"seq": 3, "identify_until": null, "message": {"text": "Back soon", "until": "2026-12-13T23:37:02Z"}})";
  EXPECT_TRUE(link->wait_for_events(1).answered);
  EXPECT_EQ(link->overlay().message, "Back soon");
}

// Behind a load balancer the poll after a wake-up may reach a process that has not heard of the
// new show yet and answers "nothing new": the screen asks again in a moment, a few times, instead
// of waiting its whole poll interval; without a change heard it keeps the interval.
TEST_F(HostileAnswerTest, APollThatMissesAChangeTheLongWaitToldOfIsMadeAgainSoon) {
  std::string events = R"({"seq": 1, "show_seq": 1})";
  Reply show{200, R"({"paired": true, "show": null})", "ETag: \"e1\"\r\nX-Poll-After: 60\r\n"};
  HostileService hostile([&](const std::string&, const std::string& target) {
    if (target.starts_with("/api/v1/player/show")) return show;
    if (target.starts_with("/api/v1/player/events")) return Reply{200, events};
    return Reply{200, R"({"ok": true})"};
  });
  join_hostile(hostile.base());
  ASSERT_TRUE(round().reached);
  ASSERT_TRUE(link->paired());
  const Reply stale{304, "", "ETag: \"e1\"\r\nX-Poll-After: 60\r\n"};
  show = stale;
  ASSERT_TRUE(link->wait_for_events(1).look_now);  // a fresh link's first answer: no change heard
  EXPECT_EQ(round().poll_after_seconds, 60);

  events = R"({"seq": 2, "show_seq": 2})";
  ASSERT_TRUE(link->wait_for_events(1).look_now);
  for (int i = 0; i < 3; ++i) EXPECT_LE(round().poll_after_seconds, 2) << "poll " << i;
  EXPECT_EQ(round().poll_after_seconds, 60);  // a few times, not for ever

  events = R"({"seq": 3, "show_seq": 3})";
  ASSERT_TRUE(link->wait_for_events(1).look_now);
  show = Reply{200, R"({"paired": true, "show": null})", "ETag: \"e2\"\r\nX-Poll-After: 60\r\n"};
  EXPECT_EQ(round().poll_after_seconds, 60);  // the change came: back to the interval
  show = Reply{304, "", "ETag: \"e2\"\r\nX-Poll-After: 60\r\n"};
  EXPECT_EQ(round().poll_after_seconds, 60);
}

TEST_F(HostileAnswerTest, DownloadStopsAtTheDeclaredSize) {
  const std::string declared = random_bytes(1000, 4);
  const std::string sent = declared + std::string(64 << 20, 'x');  // the file, then 64 MB more
  const json answer{{"paired", true},
                    {"show",
                     {{"version", "v2"},
                      {"settings", json::object()},
                      {"files", json::array({{{"name", "001-a_5s.jpg"}, {"sha256", sha256_hex(declared)},
                                              {"size", declared.size()}}})}}}};
  HostileService hostile([&](const std::string&, const std::string& target) {
    if (target.starts_with("/api/v1/player/show")) return Reply{200, answer.dump()};
    if (target.starts_with("/api/v1/player/media/")) return Reply{200, sent};
    return Reply{200, R"({"ok": true})"};
  });
  join_hostile(hostile.base());
  RoundResult r = round();
  EXPECT_FALSE(r.new_show);
  EXPECT_NE(r.status.find("damaged"), std::string::npos) << r.status;
  EXPECT_EQ(store->current()->version, "v1");
  EXPECT_FALSE(fs::exists(store->part_path(sha256_hex(declared))));
  // The screen hung up soon after the declared size rather than taking it all in.
  EXPECT_LT(hostile.body_bytes_sent(), 24u << 20);
}

}  // namespace
}  // namespace vansig::player

namespace vansig::player {
namespace {

#ifdef VANSIG_S3_STANDIN
// The service keeps its media in an object store and sends the screen on to a signed address.
using ObjectStoreLinkTest = testing::WithObjectStoreMedia<CloudLinkTest>;

TEST_F(ObjectStoreLinkTest, DownloadFollowsTheSignedAddressResumesAndChecksTheBytes) {
  std::string screen = pair();
  service->publish(screen, "v1", {{"001-menu_5s.jpg", kPicture}, {"002-clip.mp4", kVideo}});
  // The service itself answers with the way to the store, not the bytes.
  auto show = http_send({.url = service->base() + "/api/v1/player/media/" + sha256_hex(kVideo),
                         .bearer = json::parse(*read_whole_file(root / "player" / "screen.json"))["secret"]});
  ASSERT_TRUE(show);
  EXPECT_EQ(show->status, 307);
  EXPECT_TRUE(show->header("location").starts_with(objects->endpoint() + "/vansig-test/media/"));
  EXPECT_LT(show->body.size(), 1000u);

  link->stop_downloads_after = 300'000;
  EXPECT_FALSE(round().new_show);
  const fs::path part = store->part_path(sha256_hex(kVideo));
  ASSERT_TRUE(fs::exists(part));
  // The rest comes from where it stopped (a range request at the store), and only whole.
  link->stop_downloads_after.reset();
  RoundResult whole = round();
  EXPECT_TRUE(whole.new_show) << whole.status;
  ASSERT_TRUE(store->current());
  EXPECT_EQ(*read_whole_file(store->current()->dir / "001-menu_5s.jpg"), kPicture);
  EXPECT_EQ(*read_whole_file(store->current()->dir / "002-clip.mp4"), kVideo);
}
#endif

// Where a download's redirects may lead: at most two hops, to https or to the same loopback host.
TEST_F(CloudLinkTest, DownloadRedirectsAreBoundedAndStayOnSafeAddresses) {
  const std::string bytes = "the file's bytes";
  HostileService store_side([&](const std::string&, const std::string&) { return Reply{200, bytes}; });
  struct Case {
    const char* what;
    std::string location;
    bool followed;
  };
  HostileService second([&](const std::string&, const std::string&) {
    return Reply{307, "", "Location: " + store_side.base() + "/file\r\n"};
  });
  const std::vector<Case> cases = {
      {"to the same loopback host", store_side.base() + "/file", true},
      {"two hops", second.base() + "/on", true},
      // The file is there, but over plain http on a host other than the service's.
      {"plain http to another host", "http://localhost:" + store_side.base().substr(store_side.base().rfind(':') + 1) + "/file", false},
      {"another scheme", "ftp://127.0.0.1/file", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HostileService first([&](const std::string&, const std::string&) {
      return Reply{307, "", "Location: " + c.location + "\r\n"};
    });
    const fs::path part = root / "redirected.part";
    fs::remove(part);
    auto got = http_download(first.base() + "/api/v1/player/media/x", "ss_secret", part, bytes.size());
    EXPECT_EQ(got.has_value(), c.followed);
    EXPECT_EQ(fs::exists(part) ? *read_whole_file(part) : "", c.followed ? bytes : "");
  }
  // A third hop is one too many.
  HostileService middle([&](const std::string&, const std::string&) {
    return Reply{307, "", "Location: " + second.base() + "/on\r\n"};
  });
  HostileService third([&](const std::string&, const std::string&) {
    return Reply{307, "", "Location: " + middle.base() + "/on\r\n"};
  });
  const fs::path part = root / "three.part";
  EXPECT_FALSE(http_download(third.base() + "/x", "ss_secret", part, bytes.size()).has_value());
  EXPECT_EQ(fs::exists(part) ? fs::file_size(part) : 0u, 0u);
}

}  // namespace
}  // namespace vansig::player
