// Cards plugged into the screen: a show that cannot be taken is tried once per plugging in, and
// the screen says why in plain words.
#include <fstream>

#include <gtest/gtest.h>

#include "player/host/player.h"

namespace vansig::player {
namespace {

namespace fs = std::filesystem;

// The cards a test plugs in and takes out.
class CardSlots : public VolumeProvider {
 public:
  std::vector<Volume> plugged;
  std::string system_drive() override { return "/"; }
  std::vector<Volume> volumes() override { return plugged; }
  std::optional<Volume> find(const std::string&) override { return std::nullopt; }
  std::optional<VolumeInfo> info(const Volume&) override { return std::nullopt; }
  std::optional<FreeSpace> space(const fs::path&) override { return std::nullopt; }
  std::expected<void, std::string> flush(const Volume&) override { return {}; }
  bool eject(const Volume&) override { return false; }
};

TEST(PlayerCardsTest, ShowThatDoesNotFitIsRefusedOncePerPluggingAndSaidSo) {
  const fs::path root = fs::temp_directory_path() / ("player-cards-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path card = root / "card", show = card / "VANTOR_SIGNAGE";
  fs::create_directories(show);
  std::ofstream(show / "001-a_5s.jpg") << std::string(3 << 20, 'p');
  std::ofstream(show / "settings.json") << R"({"show": {"version": "v1"}})";

  auto slots = std::make_shared<CardSlots>();
  Player player({.data = root / "data", .service = "http://127.0.0.1:9"}, slots);
  int asked = 0;
  std::uint64_t free = 40ull << 20;  // less than the show and the room kept free beside it
  player.store().free_bytes = [&] {
    ++asked;
    return std::optional<std::uint64_t>(free);
  };

  slots->plugged = {{"E:", card, DriveType::Removable}};
  for (int look = 0; look < 3; ++look) player.look_at_cards();
  EXPECT_FALSE(player.store().current());
  EXPECT_LE(asked, 2);  // looked at once, not again every look
  EXPECT_TRUE(fs::is_empty(root / "data" / "shows"));
  const std::string note = player.card_note();
  EXPECT_NE(note.find("does not fit on this screen"), std::string::npos) << note;
  EXPECT_NE(note.find("68 MB"), std::string::npos) << note;  // 3 MB of show and 64 MB kept free
  EXPECT_EQ(player.state()["card_note"], note);

  // Taken out: the note goes. Plugged in again on a box with room: the show is taken.
  slots->plugged.clear();
  player.look_at_cards();
  EXPECT_EQ(player.card_note(), "");
  free = 1ull << 40;
  slots->plugged = {{"E:", card, DriveType::Removable}};
  player.look_at_cards();
  ASSERT_TRUE(player.store().current());
  EXPECT_EQ(player.store().current()->version, "v1");
  EXPECT_EQ(player.card_note(), "");
  fs::remove_all(root);
}

TEST(PlayerCardsTest, UnreadableShowIsSaidAndTakenOnceItCanBeRead) {
  const fs::path root = fs::temp_directory_path() / ("player-cards-unreadable-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path show = root / "card" / "VANTOR_SIGNAGE";
  fs::create_directories(show);
  std::ofstream(show / "001-a_5s.jpg") << "picture";
  std::ofstream(show / "settings.json") << R"({"show": {"version": "v1")";  // cut short

  auto slots = std::make_shared<CardSlots>();
  slots->plugged = {{"E:", root / "card", DriveType::Removable}};
  Player player({.data = root / "data", .service = "http://127.0.0.1:9"}, slots);
  player.look_at_cards();
  EXPECT_NE(player.card_note().find("cannot be played"), std::string::npos) << player.card_note();
  EXPECT_FALSE(player.store().current());

  // Nothing was copied, so the card is looked at again while it stays in.
  std::ofstream(show / "settings.json") << R"({"show": {"version": "v1"}})";
  player.look_at_cards();
  ASSERT_TRUE(player.store().current());
  EXPECT_EQ(player.card_note(), "");
  fs::remove_all(root);
}

}  // namespace
}  // namespace vansig::player
