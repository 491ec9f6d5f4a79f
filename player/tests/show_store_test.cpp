// The player's own copy of its shows: a show from a card is taken whole or not at all.
#include <fstream>

#include <gtest/gtest.h>

#include "player/host/show_folder.h"
#include "player/host/show_store.h"
#include "common/file.h"

namespace vansig::player {
namespace {

namespace fs = std::filesystem;

// Builds show folders in a temporary directory that plays the card, and runs them through finding,
// checking and copying into a ShowStore. The order is the one a real card needs:
// check_show_folder() accepts or refuses a folder, and only its result goes to install_copy().
// Tests of what lasts open a second ShowStore on the same data folder, so that the answer has to
// come from disk and not from memory. Each test has its own root, named for the process and the
// test, with an empty show folder already on the card.
class ShowStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("player-store-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "card" / "VANTOR_SIGNAGE");
  }
  void TearDown() override { fs::remove_all(root); }

  // Replaces what the file held. The stream is a temporary that closes at the end of the
  // statement, so the bytes can be read by the next line. The folder must exist already.
  void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

  // Empties the card's show folder and writes a complete show, so a second call replaces the first
  // card. Each slide's bytes name the slide and the version, which lets a test tell whose copy it
  // reads.
  fs::path card_show(const std::string& version, const std::vector<std::string>& slides) {
    fs::path dir = root / "card" / "VANTOR_SIGNAGE";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& s : slides) write(dir / s, "bytes of " + s + " in " + version);
    write(dir / "settings.json", json{{"seconds", 10}, {"show", {{"name", "Cafe"}, {"version", version}}}}.dump());
    write(dir / "README.txt", "VANTOR SIGNAGE SHOW CARD\r\n");
    return dir;
  }

  fs::path root;
};

TEST_F(ShowStoreTest, CheckTakesOnlyAWholeShow) {
  struct Case {
    const char* what;
    // Damages a freshly written, complete show in one way, so that a refusal can be put down to
    // that alone.
    std::function<void(const fs::path&)> spoil;
    bool ok;
  };
  // The first case changes nothing and must pass; without it, a check that refused everything
  // would satisfy the rest.
  const std::vector<Case> cases = {
      {"a written card", [](const fs::path&) {}, true},
      {"no settings", [](const fs::path& d) { fs::remove(d / "settings.json"); }, false},
      {"settings that are not JSON", [this](const fs::path& d) { write(d / "settings.json", "{\"seconds\": 1"); }, false},
      {"settings that are a list", [this](const fs::path& d) { write(d / "settings.json", "[1]"); }, false},
      {"no slide at all",
       [](const fs::path& d) {
         fs::remove(d / "001-a_5s.jpg");
         fs::remove(d / "002-b.mp4");
       },
       false},
      {"a rule naming a slide that is not there",
       [this](const fs::path& d) {
         // The show block stays valid, so the rule for the absent slide is the only reason to
         // refuse.
         write(d / "settings.json", json{{"show", {{"version", "v1"}}}, {"rules", {{"003-c_5s.jpg", {}}}}}.dump());
       },
       false},
      {"a rule naming a path out of the folder",
       [this](const fs::path& d) {
         // The name climbs out of the show folder, so it can never match one of its slides.
         write(d / "settings.json", json{{"show", {{"version", "v1"}}}, {"rules", {{"../../etc/passwd", {}}}}}.dump());
       },
       false},
      {"a slide that is a folder", [](const fs::path& d) { fs::create_directory(d / "003-c_5s.jpg"); }, false},
      // A card is outside input: a link on it could hand the screen any file of this box.
      {"a slide that is a link to a file of this box",
       [](const fs::path& d) { fs::create_symlink("/etc/hostname", d / "003-c_5s.jpg"); }, false},
      {"a slide that is a link to a slide beside it",
       [](const fs::path& d) { fs::create_symlink(d / "001-a_5s.jpg", d / "003-c_5s.jpg"); }, false},
      {"settings that are a link",
       [this](const fs::path& d) {
         // The target is a good manifest in the same folder, so what is refused is the link
         // itself, not its content or where it leads.
         write(d / "elsewhere.json", json{{"show", {{"version", "v1"}}}}.dump());
         // A link cannot be created under a name that is still taken.
         fs::remove(d / "settings.json");
         fs::create_symlink(d / "elsewhere.json", d / "settings.json");
       },
       false},
      {"settings too long to be a manifest",
       [this](const fs::path& d) {
         // 2 << 20 is 2 MiB of spaces inside otherwise valid JSON, so only the length can be at
         // fault.
         write(d / "settings.json", json{{"show", {{"version", "v1"}}}, {"pad", std::string(2 << 20, ' ')}}.dump());
       },
       false},
  };
  for (const auto& c : cases) {
    // Rebuilt for each case, or the damage of one would carry over into the next.
    fs::path dir = card_show("v1", {"001-a_5s.jpg", "002-b.mp4"});
    c.spoil(dir);
    auto checked = check_show_folder(dir);
    EXPECT_EQ(checked.has_value(), c.ok) << c.what;
    if (checked) {
      EXPECT_EQ(checked->version, "v1");
      // Only slides are listed: settings.json and README.txt lie in the same folder but are left
      // out.
      EXPECT_EQ(checked->files, (std::vector<std::string>{"001-a_5s.jpg", "002-b.mp4"}));
    }
  }
}

TEST_F(ShowStoreTest, FindsTheShowFolderFromTheCardOrItself) {
  card_show("v1", {"001-a_5s.jpg"});
  EXPECT_EQ(find_show_folder(root / "card"), root / "card" / "VANTOR_SIGNAGE");
  EXPECT_EQ(find_show_folder(root / "card" / "VANTOR_SIGNAGE"), root / "card" / "VANTOR_SIGNAGE");
  // From here the show lies two levels down, and the search does not go that deep.
  EXPECT_FALSE(find_show_folder(root));
}

TEST_F(ShowStoreTest, ShowFolderThatIsALinkIsNoShowFolder) {
  fs::create_directories(root / "elsewhere");
  // A complete show behind the link, so that nothing but the link can cause the refusal.
  write(root / "elsewhere" / "settings.json", json{{"show", {{"version", "v1"}}}}.dump());
  write(root / "elsewhere" / "001-a_5s.jpg", "picture");
  // SetUp() made a real folder of this name, which has to go before the link can take its place.
  fs::remove_all(root / "card" / "VANTOR_SIGNAGE");
  fs::create_directory_symlink(root / "elsewhere", root / "card" / "VANTOR_SIGNAGE");
  EXPECT_FALSE(find_show_folder(root / "card"));
  // The check refuses the link by itself too, without relying on the search having been made
  // first.
  EXPECT_FALSE(check_show_folder(root / "card" / "VANTOR_SIGNAGE"));
}

TEST_F(ShowStoreTest, ConnectCardIsToldApartFromAShow) {
  fs::path dir = root / "card" / "VANTOR_SIGNAGE";
  // Holds a sync_url and no show block; card_show() below writes the reverse.
  write(dir / "settings.json", R"({"sync_url": "https://cloud.example/api/v1/player/join/abc", "sync_minutes": 2})");
  EXPECT_EQ(connect_card_url(dir), "https://cloud.example/api/v1/player/join/abc");
  card_show("v1", {"001-a_5s.jpg"});
  EXPECT_FALSE(connect_card_url(dir));
}

TEST_F(ShowStoreTest, CopiedShowSurvivesTheCardAndARestart) {
  ShowStore store(root / "data");
  auto checked = check_show_folder(card_show("v1", {"001-a_5s.jpg", "002-b.mp4"}));
  ASSERT_TRUE(checked);
  auto installed = store.install_copy(*checked, "card");
  ASSERT_TRUE(installed) << installed.error();
  fs::remove_all(root / "card");  // the card is taken out

  // Opened on the same data folder with the card gone, so the show must come from the copy.
  ShowStore again(root / "data");
  auto current = again.current();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->version, "v1");
  EXPECT_EQ(*read_whole_file(current->dir / "002-b.mp4"), "bytes of 002-b.mp4 in v1");
  EXPECT_EQ(current->settings["show"]["name"], "Cafe");
  ASSERT_EQ(current->files.size(), 2u);
  // The size is that of the copied bytes, 24 here.
  EXPECT_EQ(current->files[1].size, std::string("bytes of 002-b.mp4 in v1").size());
}

TEST_F(ShowStoreTest, CardPulledMidCopyLeavesTheOldShowPlaying) {
  ShowStore store(root / "data");
  ASSERT_TRUE(store.install_copy(*check_show_folder(card_show("v1", {"001-a_5s.jpg"})), "card"));
  // Kept to prove later that the failed copy neither moved nor replaced this folder.
  const fs::path old_dir = store.current()->dir;

  auto checked = check_show_folder(card_show("v2", {"001-a_5s.jpg", "002-b_5s.jpg", "003-c_5s.jpg"}));
  ASSERT_TRUE(checked);
  // The card goes once the first file is copied.
  auto failed = store.install_copy(*checked, "card", [&](std::size_t done, std::size_t) {
    // Called with the number of files copied so far. At 1 the first slide is in and the other two
    // vanish, so the copy fails on 002-b_5s.jpg, which the error must name.
    if (done == 1) fs::remove_all(root / "card");
  });
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("002-b_5s.jpg"), std::string::npos) << failed.error();
  EXPECT_EQ(store.current()->version, "v1");
  // A fresh store finds v1 in the same folder, so the failure changed nothing on disk that a
  // restart would read.
  EXPECT_EQ(ShowStore(root / "data").current()->dir, old_dir);
  // Nothing half-copied is left behind.
  for (const auto& e : fs::directory_iterator(root / "data" / "shows")) EXPECT_EQ(e.path(), old_dir);
}

TEST_F(ShowStoreTest, LeftoverOfACrashedCopyIsRemovedAtStart) {
  fs::create_directories(root / "data" / "shows" / ".new-1-2-3");
  write(root / "data" / "shows" / ".new-1-2-3" / "001-a_5s.jpg", "half");
  // The constructor does the clearing; no other call is made before the folder is looked for.
  ShowStore store(root / "data");
  EXPECT_FALSE(fs::exists(root / "data" / "shows" / ".new-1-2-3"));
  // The half-copied folder must not be taken for a show either.
  EXPECT_FALSE(store.current());
}

}  // namespace
}  // namespace vansig::player
