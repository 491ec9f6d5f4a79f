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
#include "app/program.h"
#include "core/dispatcher.h"
#include "drives/volumes.h"
#include "storage/file.h"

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
  PlayerProcess(const fs::path& data, const std::string& service) {
    std::vector<std::string> args{VANSIG_PLAYER_BIN, "--windowed", "--data", data.string(), "--service", service};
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

  // Waits until the window shows `colour`; the last colour seen otherwise.
  ::testing::AssertionResult shows(Rgb colour, std::chrono::seconds within) {
    auto until = std::chrono::steady_clock::now() + within;
    std::optional<Rgb> seen;
    while (std::chrono::steady_clock::now() < until) {
      seen = pixel();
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
  // Within the poll time (one minute here, with its spread).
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

}  // namespace
}  // namespace vansig::player
