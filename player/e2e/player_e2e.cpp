// The real player under a display: cards written by the studio's card writer on loop-mounted exFAT
// images, a connect card, and shows and identify requests through the real cloud service. What the
// screen shows is read from the window's pixels.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "../tests/cloud_service.h"
#include "../tests/object_store_media.h"
#include "app/program.h"
#include "core/dispatcher.h"
#include "drives/volumes.h"
#include "common/file.h"

namespace vansig::player {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::CloudService;

std::optional<std::string> sh(const std::string& cmd) {
  FILE* p = ::popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  if (::pclose(p) != 0) return std::nullopt;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::optional<std::string> why_not() {
  if (!std::getenv("DISPLAY")) return "there is no display";
  if (::geteuid() != 0) return "loop cards need root";
  if (!sh("command -v losetup && command -v mkfs.exfat && command -v mount.exfat-fuse && command -v import"))
    return "losetup, exfat-fuse or ImageMagick is missing";
  return std::nullopt;
}

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool near(Rgb o, int tolerance = 40) const {
    return std::abs(r - o.r) < tolerance && std::abs(g - o.g) < tolerance && std::abs(b - o.b) < tolerance;
  }
  int brightness() const { return r + g + b; }
};
std::ostream& operator<<(std::ostream& os, Rgb c) { return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")"; }

const Rgb kRed{208, 32, 32}, kBlue{32, 64, 208}, kGreen{32, 176, 64}, kYellow{224, 192, 32};

std::string hex(Rgb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::string solid_jpeg(Rgb c) {
  fs::path file = fs::temp_directory_path() / ("player-e2e-" + std::to_string(::getpid()) + ".jpg");
  sh("convert -size 960x540 xc:'" + hex(c) + "' -quality 92 " + file.string());
  std::string bytes = read_whole_file(file).value_or("");
  fs::remove(file);
  return bytes;
}

// A card image on a loop device, mounted through exfat-fuse, so that "pulling" it (ending the file
// system's process) makes every further read fail, as a card taken out does.
class Card {
 public:
  // Every card of this test run is mounted in here, and the players it starts look nowhere else,
  // so runs side by side never see each other's cards.
  static fs::path folder() { return fs::temp_directory_path() / ("player-cards-" + std::to_string(::getpid())); }

  explicit Card(const std::string& label) {
    fs::create_directories(mount_);
    sh("truncate -s 192M " + image_.string());
    sh("mkfs.exfat -L " + label + " " + image_.string());
    device_ = sh("losetup --find --show " + image_.string()).value_or("");
    plug();
  }
  ~Card() {
    unplug();
    if (!device_.empty()) sh("losetup -d " + device_);
    fs::remove_all(dir_);
  }
  void plug() {
    if (!mounted()) sh("mount.exfat-fuse " + device_ + " " + mount_.string());
  }
  void unplug() {
    if (mounted()) sh("umount " + mount_.string()) || sh("umount -l " + mount_.string());
  }
  // Taken out while being read: the file system's own process ends at once.
  void pull() {
    if (auto pid = sh("ps -eo pid=,args= | awk '$2 ~ /mount.exfat-fuse/ && $3 == \"" + device_ + "\" {print $1}'");
        pid && !pid->empty())
      ::kill(std::stoi(*pid), SIGKILL);
    sh("umount -l " + mount_.string());
  }
  bool mounted() const { return sh("findmnt -n " + mount_.string()).has_value(); }
  const fs::path& root() const { return mount_; }

 private:
  fs::path dir_ = folder() / std::to_string(counter_++);
  fs::path image_ = (fs::create_directories(dir_), dir_ / "card.img");
  fs::path mount_ = dir_ / "mnt";
  std::string device_;
  static inline int counter_ = 0;
};

// The studio's host, for its card writer.
class Studio {
 public:
  explicit Studio(const fs::path& data) : dispatcher_(make_context_for(data), build_command_table()) {}

  std::string letter_of(const fs::path& root) {
    for (const auto& v : dispatcher_.context().volumes->volumes())
      if (std::error_code ec; fs::equivalent(v.root, root, ec)) return v.letter;
    return "";
  }

  // Writes a show of solid-colour slides (and, when given, one big video file) onto the card.
  void write_show(const Card& card, const std::string& version, const std::vector<std::pair<std::string, Rgb>>& slides,
                  std::uint64_t video_bytes = 0) {
    auto begun = dispatcher_.call({.name = "stage_begin", .args = json::object()});
    ASSERT_TRUE(begun) << begun.error();
    std::string stage = begun->value.get<std::string>();
    for (const auto& [name, colour] : slides) {
      Call c{.name = "stage_bytes", .body = solid_jpeg(colour), .headers = {{"x-stage", stage}, {"x-name", name}}};
      auto r = dispatcher_.call(std::move(c));
      ASSERT_TRUE(r) << r.error();
    }
    if (video_bytes) {
      std::string big = testing::random_bytes(video_bytes, 7);
      auto r = dispatcher_.call({.name = "stage_bytes", .body = big,
                                 .headers = {{"x-stage", stage}, {"x-name", "009-film.mp4"}}});
      ASSERT_TRUE(r) << r.error();
    }
    json settings{{"seconds", 10}, {"fit", "contain"}, {"transition_ms", 300}, {"sound", false}, {"rotate_content", 0},
                  {"show", {{"name", "Cafe"}, {"version", version}, {"by", "Vantor Redavez Studio test"}}}};
    for (auto [name, text] : {std::pair<std::string, std::string>{"settings.json", settings.dump(2)},
                              {"README.txt", "VANTOR SIGNAGE SHOW CARD\r\n"}}) {
      auto r = dispatcher_.call({.name = "stage_text", .args = json{{"stage", stage}, {"name", name}, {"text", text}}});
      ASSERT_TRUE(r) << r.error();
    }
    std::string letter = letter_of(card.root());
    ASSERT_FALSE(letter.empty()) << "the card is not among the drives";
    auto written = dispatcher_.call({.name = "card_write", .args = json{{"stage", stage}, {"drive", letter}},
                                     .progress = [](const ordered_json&) {}});
    ASSERT_TRUE(written) << written.error();
  }

  void write_connect_card(const Card& card, const std::string& sync_url) {
    json settings{{"sync_url", sync_url}, {"sync_minutes", 1}};
    auto r = dispatcher_.call({.name = "card_link", .args = json{{"drive", letter_of(card.root())},
                                                               {"settings", settings.dump(2)}}});
    ASSERT_TRUE(r) << r.error();
  }

 private:
  Dispatcher dispatcher_;
};

class PlayerProcess {
 public:
  PlayerProcess(const fs::path& data, const std::string& service, const std::optional<fs::path>& play = std::nullopt) {
    std::vector<std::string> args{VANSIG_PLAYER_BIN, "--windowed", "--data", data.string(), "--service", service};
    if (play) args.insert(args.end(), {"--play", play->string()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ);
  }
  ~PlayerProcess() {
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(100ms);
    }
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool alive() { return waitpid(pid_, nullptr, WNOHANG) == 0; }

  // The colour at a point of the player's window, as a screenshot of it shows (fractions of its size).
  std::optional<Rgb> pixel(double fx = 0.5, double fy = 0.5) {
    auto win = sh("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " | head -1");
    if (!win || win->empty()) return std::nullopt;
    auto out = sh("import -window " + *win + " -depth 8 -format '%[fx:int(255*p{w*" + std::to_string(fx) +
                  ",h*" + std::to_string(fy) + "}.r)] %[fx:int(255*p{w*" + std::to_string(fx) + ",h*" +
                  std::to_string(fy) + "}.g)] %[fx:int(255*p{w*" + std::to_string(fx) + ",h*" + std::to_string(fy) +
                  "}.b)]' info:");
    Rgb c;
    if (!out || std::sscanf(out->c_str(), "%d %d %d", &c.r, &c.g, &c.b) != 3) return std::nullopt;
    return c;
  }

  // A screenshot of the whole window, at its full size, into `file`.
  bool screenshot(const fs::path& file) {
    auto win = sh("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " | head -1");
    return win && !win->empty() && sh("import -window " + *win + " -depth 8 " + file.string()).has_value();
  }

  // The words on the window's screenshot, as OCR reads them (one line of text per line).
  std::optional<std::string> words() {
    auto win = sh("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " | head -1");
    if (!win || win->empty()) return std::nullopt;
    fs::path shot = fs::temp_directory_path() / ("player-e2e-words-" + std::to_string(::getpid()) + ".png");
    // Light words on a dark page read best turned dark on light and enlarged.
    if (!sh("import -window " + *win + " -negate -resize 200% " + shot.string())) return std::nullopt;
    auto text = sh("tesseract " + shot.string() + " - --psm 3");
    fs::remove(shot);
    return text;
  }

  // Waits until the window shows `colour` at (fx, fy); the last colour seen otherwise.
  ::testing::AssertionResult shows(Rgb colour, std::chrono::seconds within, double fx = 0.5, double fy = 0.5) {
    auto until = std::chrono::steady_clock::now() + within;
    std::optional<Rgb> seen;
    while (std::chrono::steady_clock::now() < until) {
      seen = pixel(fx, fy);
      if (seen && seen->near(colour)) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(200ms);
    }
    auto r = ::testing::AssertionFailure() << "the screen did not show " << colour << "; it showed ";
    if (seen) r << *seen;
    else r << "no window";
    return r;
  }

 private:
  pid_t pid_ = -1;
};

class PlayerE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = why_not()) GTEST_SKIP() << "skipped because " << *why;
    setenv("VANSIG_LOOP_CARDS", "1", 1);
    setenv("VANSIG_LOOP_CARDS_UNDER", Card::folder().c_str(), 1);
    root = fs::temp_directory_path() / ("player-e2e-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "service");
    service = std::make_unique<CloudService>(root / "service");
    studio = std::make_unique<Studio>(root / "studio");
  }
  void TearDown() override {
    player.reset();
    service.reset();
    fs::remove_all(root);
    std::error_code ec;
    fs::remove(Card::folder(), ec);  // once its cards are gone
  }
  void start_player() { player = std::make_unique<PlayerProcess>(root / "player", service->base()); }

  std::optional<std::string> current_version() {
    auto text = read_whole_file(root / "player" / "current.json");
    if (!text) return std::nullopt;
    json j = json::parse(*text, nullptr, false);
    return j.is_object() ? std::optional(j.value("version", "")) : std::nullopt;
  }

  fs::path root;
  std::unique_ptr<CloudService> service;
  std::unique_ptr<Studio> studio;
  std::unique_ptr<PlayerProcess> player;
};

TEST_F(PlayerE2E, CardIsCopiedPlayedAndKeptAfterItIsPulled) {
  Card first("FIRSTSHOW");
  studio->write_show(first, "v-first", {{"001-red_2s.jpg", kRed}, {"002-blue_2s.jpg", kBlue}});
  start_player();
  // Slide 1, then slide 2 after its seconds.
  ASSERT_TRUE(player->shows(kRed, 30s));
  ASSERT_TRUE(player->shows(kBlue, 5s));
  first.unplug();
  ASSERT_TRUE(player->shows(kRed, 6s));  // still playing from its own copy

  // A second card, pulled while its big file is being copied: the first show plays on.
  Card second("SECONDSHOW");
  studio->write_show(second, "v-second", {{"001-green_2s.jpg", kGreen}, {"002-yellow_2s.jpg", kYellow}}, 120 << 20);
  second.unplug();
  second.plug();
  bool pulled = false;
  for (int i = 0; i < 3000 && !pulled; ++i) {
    for (const auto& e : fs::directory_iterator(root / "player" / "shows"))
      if (e.path().filename().string().starts_with(".new-") && fs::exists(e.path() / "002-yellow_2s.jpg")) {
        second.pull();
        pulled = true;
        break;
      }
    if (!pulled) std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(pulled) << "the copy was never seen under way";
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(current_version(), "v-first");
  EXPECT_TRUE(player->shows(kRed, 6s));
  EXPECT_TRUE(player->shows(kBlue, 6s));
  EXPECT_FALSE(player->pixel()->near(kGreen));

  // Put in again and left until copied, then taken out: the new show plays on.
  second.unplug();
  second.plug();
  ASSERT_TRUE(player->shows(kGreen, 60s));
  for (int i = 0; i < 100 && current_version() != "v-second"; ++i) std::this_thread::sleep_for(100ms);
  second.unplug();
  EXPECT_TRUE(player->shows(kYellow, 6s));
  EXPECT_TRUE(player->shows(kGreen, 6s));
  EXPECT_TRUE(player->alive());
}

TEST_F(PlayerE2E, ConnectCardPairsAndTheServiceSendsShowsAndIdentify) {
  auto made = json::parse(service->studio("POST", "/api/v1/screens", {{"name", "Counter"}}).body);
  const std::string screen = made["screen"]["id"];
  Card link("CONNECT");
  studio->write_connect_card(link, made["screen"]["sync_url"]);
  start_player();
  // Joined: the studio sees the screen report in.
  bool seen = false;
  for (int i = 0; i < 150 && !seen; ++i) {
    auto screens = json::parse(service->studio("GET", "/api/v1/screens").body, nullptr, false);
    seen = screens.is_object() && !screens["screens"].empty() && screens["screens"][0]["seen"].is_object() &&
           screens["screens"][0]["linked"].is_null();
    if (!seen) std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(seen) << "the screen never reported to the service";
  link.unplug();

  service->publish(screen, "v-cloud", {{"001-green_2s.jpg", solid_jpeg(kGreen)}, {"002-yellow_2s.jpg", solid_jpeg(kYellow)}});
  // Through the long wait, within seconds (the timed look, one minute here, is only the fallback).
  ASSERT_TRUE(player->shows(kGreen, 90s));
  ASSERT_TRUE(player->shows(kYellow, 6s));

  service->studio("POST", "/api/v1/screens/" + screen + "/identify", {{"seconds", 20}});
  // The identify overlay darkens the whole picture within seconds.
  bool dimmed = false;
  for (int i = 0; i < 40 && !dimmed; ++i) {
    auto corner = player->pixel(0.05, 0.1);
    dimmed = corner && !corner->near(kGreen) && !corner->near(kYellow) && corner->brightness() < 300;
    if (!dimmed) std::this_thread::sleep_for(250ms);
  }
  EXPECT_TRUE(dimmed) << "no identify overlay";

  // The service goes away: the screen plays on.
  service->stop();
  std::this_thread::sleep_for(25s);
  EXPECT_TRUE(player->shows(kGreen, 6s));
  EXPECT_TRUE(player->shows(kYellow, 6s));
  EXPECT_TRUE(player->alive());
}

// The cloud way as a shop owner meets it, with no card: a screen joined from a connect folder, shows
// sent as the studio sends them (upload, then publish), and the service going away and coming back
// while the screen is restarted. Times are measured from the window's pixels and printed.
class PlayerCloudE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "skipped because there is no display";
    if (!sh("command -v import && command -v xdotool && command -v tesseract"))
      GTEST_SKIP() << "skipped because ImageMagick, xdotool or tesseract is missing";
    root = fs::temp_directory_path() / ("player-cloud-e2e-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "service");
    service = std::make_unique<CloudService>(root / "service", service_args());
  }
  void TearDown() override {
    player.reset();
    service.reset();
    fs::remove_all(root);
  }

  virtual std::vector<std::string> service_args() { return {}; }

  // A screen named Window, joined through a connect folder the player is given at start.
  std::string join_screen() {
    auto made = json::parse(service->studio("POST", "/api/v1/screens", {{"name", "Window"}}).body);
    fs::create_directories(root / "connect" / "VANTOR_SIGNAGE");
    (void)write_file_synced(root / "connect" / "VANTOR_SIGNAGE" / "settings.json",
                            json{{"sync_url", made["screen"]["sync_url"]}, {"sync_minutes", 2}}.dump());
    player = std::make_unique<PlayerProcess>(root / "player", service->base(), root / "connect");
    for (int i = 0; i < 200; ++i) {
      auto screens = json::parse(service->studio("GET", "/api/v1/screens").body, nullptr, false);
      if (screens.is_object() && !screens["screens"].empty() && screens["screens"][0]["seen"].is_object()) break;
      std::this_thread::sleep_for(100ms);
    }
    fs::remove_all(root / "connect");
    return made["screen"]["id"];
  }

  // Sends a 4-slide show whose first slide is `first`; the seconds until the screen shows it.
  double send_and_watch(const std::string& screen, const std::string& version, Rgb first) {
    const Rgb others[] = {kRed, kGreen, kYellow, kBlue};
    // A new show takes over when the slide on screen has had its time: short slides keep that wait short.
    std::vector<std::pair<std::string, std::string>> files{{"001-first_3s.jpg", solid_jpeg(first)}};
    for (int i = 2, k = 0; i <= 4; ++k)
      if (!others[k].near(first, 10)) files.push_back({"00" + std::to_string(i++) + "-slide_2s.jpg", solid_jpeg(others[k])});
    auto sent = std::chrono::steady_clock::now();
    service->publish(screen, version, files);
    EXPECT_TRUE(player->shows(first, 90s));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    std::printf("[ measured ] %s: %.1f s from send to its first slide on the screen\n", version.c_str(), seconds);
    return seconds;
  }

  // The seconds until the identify veil (the whole picture dimmed, the name in the middle) shows.
  std::optional<double> seconds_until_named(std::chrono::steady_clock::time_point since) {
    for (int i = 0; i < 150; ++i) {
      auto corner = player->pixel(0.05, 0.1);
      bool slide = false;
      for (Rgb c : {kRed, kGreen, kYellow, kBlue}) slide = slide || (corner && corner->near(c));
      // The veil takes a little under half of the light of any of the slides.
      if (corner && corner->brightness() < 230 && !slide)
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
      std::this_thread::sleep_for(200ms);
    }
    return std::nullopt;
  }

  fs::path root;
  std::unique_ptr<CloudService> service;
  std::unique_ptr<PlayerProcess> player;
};

// The timed look of these tests' service is one minute (48 to 72 s with its spread): a show, a
// name or a message seen well before that came through the long wait.
constexpr double kTimedLook = 48;

TEST_F(PlayerCloudE2E, ConnectedScreenSaysSoAndSentShowsArriveThroughTheLongWait) {
  const std::string screen = join_screen();
  // Paired, with nothing to play yet: it says so, under its name, and offers no pairing.
  std::optional<std::string> words;
  for (int i = 0; i < 40; ++i) {
    words = player->words();
    if (words && words->find("connected") != std::string::npos) break;
    std::this_thread::sleep_for(250ms);
  }
  ASSERT_TRUE(words);
  EXPECT_NE(words->find("This screen is connected"), std::string::npos) << *words;
  EXPECT_NE(words->find("Window"), std::string::npos) << *words;
  EXPECT_EQ(words->find("ready for a show"), std::string::npos) << *words;

  EXPECT_LT(send_and_watch(screen, "v-first", kBlue), kTimedLook);
  EXPECT_LT(send_and_watch(screen, "v-second", kRed), kTimedLook);
  // The studio hears the screen play it.
  bool reported = false;
  for (int i = 0; i < 100 && !reported; ++i) {
    auto screens = json::parse(service->studio("GET", "/api/v1/screens").body, nullptr, false);
    reported = screens.is_object() && screens["screens"][0]["seen"]["playing"] == "v-second";
    if (!reported) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(reported);
  EXPECT_TRUE(player->alive());
}

#ifdef VANSIG_S3_STANDIN
// The service keeps its media in an object store: the screen is sent there for every file.
using PlayerObjectStoreE2E = testing::WithObjectStoreMedia<PlayerCloudE2E>;

TEST_F(PlayerObjectStoreE2E, ShowsSentThroughTheObjectStoreArriveOnTheScreen) {
  const std::string screen = join_screen();
  // The service holds no media bytes of its own here: what the screen shows came from the store.
  EXPECT_LT(send_and_watch(screen, "v-store", kBlue), kTimedLook);
  EXPECT_TRUE(player->shows(kRed, 8s));
  EXPECT_FALSE(fs::exists(root / "service" / "media"));
  EXPECT_TRUE(player->alive());
}
#endif

// The studio's view of the screen's picture: its record's `picture`, null while there is none.
json picture_of(CloudService& service) {
  auto screens = json::parse(service.studio("GET", "/api/v1/screens").body, nullptr, false);
  if (!screens.is_object() || !screens["screens"].is_array() || screens["screens"].empty()) return nullptr;
  return screens["screens"][0].value("picture", json(nullptr));
}

TEST_F(PlayerCloudE2E, TheStudioSeesWhatTheScreenShowsAndAFreshPictureWhenItAsks) {
  const std::string screen = join_screen();
  // A slide with shapes and a gradient, so that a picture of anything else (black, another frame,
  // a misplaced crop) cannot pass for it.
  fs::path slide = root / "slide.jpg";
  ASSERT_TRUE(sh("convert -size 960x540 gradient:'#d02020'-'#2040d0' -fill '#f0f0f0' -draw 'rectangle 90,80 420,300'"
                 " -fill '#20b040' -draw 'circle 700,330 780,420' -quality 92 " + slide.string()));
  service->publish(screen, "v-picture", {{"001-look_60s.jpg", read_whole_file(slide).value_or("")}});

  // After the show starts, a picture arrives by itself.
  json first = nullptr;
  for (int i = 0; i < 360 && first.is_null(); ++i) {
    first = picture_of(*service);
    if (first.is_null()) std::this_thread::sleep_for(250ms);
  }
  ASSERT_FALSE(first.is_null()) << "no picture arrived after the show started";
  EXPECT_LE(first["width"].get<int>(), 640);
  EXPECT_LE(first["height"].get<int>(), 640);

  // "Look now": a fresh picture, within the 20 s the studio waits for it.
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_EQ(service->studio("POST", "/api/v1/screens/" + screen + "/look", json::object()).status, 200);
  json fresh = nullptr;
  while (std::chrono::steady_clock::now() - asked < 20s) {
    json p = picture_of(*service);
    if (p.is_object() && p["at"] != first["at"]) {
      fresh = p;
      break;
    }
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_FALSE(fresh.is_null()) << "no fresh picture came after Look now";
  std::printf("[ measured ] a fresh picture %.1f s after Look now\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());

  // Its pixels are the window's own, scaled down.
  HttpAnswer jpeg = service->studio("GET", "/api/v1/screens/" + screen + "/picture");
  ASSERT_EQ(jpeg.status, 200);
  EXPECT_EQ(jpeg.header("content-type"), "image/jpeg");
  fs::path picture = root / "picture.jpg", window = root / "window.png", scaled = root / "window-scaled.png";
  ASSERT_TRUE(write_file_synced(picture, jpeg.body));
  ASSERT_TRUE(player->screenshot(window));
  auto size = sh("identify -format '%w %h' " + picture.string());
  auto full = sh("identify -format '%w %h' " + window.string());
  ASSERT_TRUE(size && full);
  EXPECT_EQ(*size, std::to_string(fresh["width"].get<int>()) + " " + std::to_string(fresh["height"].get<int>()));
  int w = 0, h = 0, fw = 0, fh = 0;
  ASSERT_EQ(std::sscanf(size->c_str(), "%d %d", &w, &h), 2);
  ASSERT_EQ(std::sscanf(full->c_str(), "%d %d", &fw, &fh), 2);
  EXPECT_EQ(w, std::min(640, fw));  // the window is wider than tall
  ASSERT_TRUE(sh("convert " + window.string() + " -resize " + std::to_string(w) + "x" + std::to_string(h) + "! " +
                 scaled.string()));
  auto psnr_text = sh("(compare -metric PSNR " + scaled.string() + " " + picture.string() + " null: 2>&1; true)");
  ASSERT_TRUE(psnr_text);
  double psnr = psnr_text->starts_with("inf") ? 1e9 : std::atof(psnr_text->c_str());
  std::printf("[ measured ] picture against the window's screenshot: PSNR %s dB\n", psnr_text->c_str());
  EXPECT_GT(psnr, 25.0) << *psnr_text;
  // Against a black frame it would not pass: the check tells pictures apart.
  auto black = sh("(convert -size " + std::to_string(w) + "x" + std::to_string(h) + " xc:black " + (root / "black.png").string() +
                  " && compare -metric PSNR " + (root / "black.png").string() + " " + picture.string() + " null: 2>&1; true)");
  ASSERT_TRUE(black);
  EXPECT_LT(std::atof(black->c_str()), 25.0) << *black;

  // The screen plays on: the slide's white box is still in its place.
  EXPECT_TRUE(player->shows(Rgb{240, 240, 240}, 10s, 0.27, 0.35));
  EXPECT_TRUE(player->alive());
}

TEST_F(PlayerCloudE2E, ScreenRestartedDuringAnOutageHearsIdentifyMessagesAndShowsOnceTheServiceIsBack) {
  const std::string screen = join_screen();
  send_and_watch(screen, "v-first", kBlue);
  service->stop();
  player.reset();  // a power cut while the service is away
  player = std::make_unique<PlayerProcess>(root / "player", service->base());
  ASSERT_TRUE(player->shows(kBlue, 30s));
  std::this_thread::sleep_for(5s);  // it has tried the service and found nobody
  service->start();
  const auto back = std::chrono::steady_clock::now();
  service->studio("POST", "/api/v1/screens/" + screen + "/identify", {{"seconds", 6}});
  auto named = seconds_until_named(back);
  ASSERT_TRUE(named) << "the screen never showed its name";
  std::printf("[ measured ] its name %.1f s after the service was back\n", *named);
  EXPECT_LT(*named, kTimedLook);

  // A message: a dark bar along the bottom, over the slide.
  service->studio("POST", "/api/v1/screens/" + screen + "/identify", {{"seconds", 60}, {"text", "Back soon"}});
  const auto asked = std::chrono::steady_clock::now();
  bool bar = false;
  for (int i = 0; i < 150 && !bar; ++i) {
    auto edge = player->pixel(0.02, 0.985);
    bar = edge && edge->brightness() < 120;
    if (!bar) std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(bar) << "no message bar";
  std::printf("[ measured ] the message %.1f s after it was sent\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
  // The name goes after its seconds, and the slides are in plain sight again.
  bool clear = false;
  for (int i = 0; i < 100 && !clear; ++i) {
    auto corner = player->pixel(0.05, 0.1);
    for (Rgb c : {kRed, kGreen, kYellow, kBlue}) clear = clear || (corner && corner->near(c));
    if (!clear) std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(clear) << "the name stayed on the screen";

  EXPECT_LT(send_and_watch(screen, "v-after-outage", kGreen), kTimedLook);
  EXPECT_TRUE(player->alive());
}

}  // namespace
}  // namespace vansig::player
