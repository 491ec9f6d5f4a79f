// The drive commands and the card writer on real FAT32 and exFAT cards (loop-mounted images).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <set>

#include "core/command_table.h"
#include "core/dispatcher.h"
#include "drives/show_writer.h"
#include "drives/volumes_linux.h"
#include "file_ops_wrappers.h"
#include "loop_card.h"
#include "storage_files.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Expected whole answer of card_write when the serial sent with the call is not the serial of the
// card now behind that letter.
const std::string kChanged = "The card or stick was changed. Check which one is plugged in and try again.";

// Each test gets its own data folder, a clock standing still at a known time, the real Linux
// volume code and a dispatcher with the full command table. Tests mount cards with card(), find
// them with letter_of() and then go through the same commands the app uses; some call write_show
// directly where they need hooks or limits the command does not take.
class Cards : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_LOOP_CARDS();
    // The dispatcher shares this context, so a test that later puts another object into
    // ctx->volumes changes what the commands see as well.
    ctx = make_context_for(data.path(), clock);
    // Loop devices must count as removable here; otherwise the mounted images would be listed as
    // fixed drives, missing from drives_list with removableOnly, and drive_eject would flush them
    // without unmounting.
    ctx->volumes = make_linux_volumes({.loop_devices_removable = true});
    dispatcher = std::make_unique<Dispatcher>(ctx, build_command_table());
  }

  // The serial is given as hex digits, so the default "1234ABCD" comes back from drives_list as
  // the number 0x1234ABCD. A failed mount is recorded but does not end the test, because ASSERT
  // cannot be used in a function that returns a value; callers assert ok() themselves.
  std::unique_ptr<LoopCard> card(LoopCard::Kind kind, const std::string& label, int mib = 64,
                                 const std::string& serial = "1234ABCD") {
    auto c = std::make_unique<LoopCard>(kind, label, mib, serial);
    EXPECT_TRUE(c->ok()) << c->error();
    return c;
  }

  // Matches by mount folder, since the letter is handed out by the volume code and not known
  // beforehand. A card without a letter records a failure and gives an empty string.
  std::string letter_of(const LoopCard& c) {
    for (auto& v : ctx->volumes->volumes())
      if (v.root == c.root()) return v.letter;
    ADD_FAILURE() << "no letter for " << c.root();
    return "";
  }

  // Gives an empty array after a failed call, so callers can still loop over the result.
  ordered_json list(bool removable_only) {
    auto r = dispatcher->call(json_call("drives_list", {{"removableOnly", removable_only}}));
    EXPECT_TRUE(r) << r.error();
    return r ? r->value : ordered_json::array();
  }

  // Gives a JSON null when the letter is not listed; tests use is_null() on it to prove that a
  // drive is absent.
  ordered_json record(const ordered_json& list, const std::string& letter) {
    for (auto& d : list)
      if (d["letter"] == letter) return d;
    return nullptr;
  }

  // Asks stage_begin for a new id, then puts the files straight into stage/<id> under the data
  // folder, without going through the stream commands.
  std::string stage(const Files& files) {
    auto r = dispatcher->call(json_call("stage_begin"));
    EXPECT_TRUE(r) << r.error();
    std::string id = r->value.get<std::string>();
    write_files(data / "stage" / id, files);
    return id;
  }

  // Without a serial the key is left out of the arguments altogether, which turns the check for a
  // changed card off. Progress messages are kept only when a vector is passed, and it has to live
  // until the call returns.
  Answer card_write(const std::string& stage_id, const std::string& drive, std::optional<std::uint32_t> serial,
                    std::vector<ordered_json>* messages = nullptr) {
    Call c = json_call("card_write", {{"stage", stage_id}, {"drive", drive}});
    if (serial) (*c.args)["serial"] = *serial;
    c.progress = [messages](const ordered_json& m) {
      if (messages) messages->push_back(m);
    };
    return dispatcher->call(std::move(c));
  }

  // `replace` has three states: left out, false and true. Only true lets an existing show be moved
  // aside.
  Answer card_link(const std::string& drive, const std::string& settings, std::optional<bool> replace) {
    json args{{"drive", drive}, {"settings", settings}};
    if (replace) args["replace"] = *replace;
    return dispatcher->call(json_call("card_link", args));
  }

  // Declared first and so destroyed last, after the dispatcher and the context that work inside
  // this folder.
  TempDir data;
  // The seconds set here turn up in the name of a folder moved aside by card_link,
  // "VANTOR_SIGNAGE.show-1767225600".
  std::shared_ptr<FakeClock> clock =
      std::make_shared<FakeClock>(std::chrono::system_clock::time_point(1'767'225'600s));
  std::shared_ptr<Context> ctx;
  std::unique_ptr<Dispatcher> dispatcher;
};

TEST_F(Cards, ListsEachCardWithItsVolumeAndTheShowOnIt) {
  auto fat = card(LoopCard::usual(), "BAKERY");
  auto exfat = card(LoopCard::Kind::ExFat, "JOINCARD", 64, "64E38A1F");
  ASSERT_TRUE(fat->ok() && exfat->ok());
  // Four slides and two other files: README.txt and settings.json must not be counted, so `files`
  // is 4 below.
  write_files(fat->root() / "VANTOR_SIGNAGE", {{"001.jpg", "a"}, {"002.jpg", "b"}, {"003.jpg", "c"},
                                               {"004.mp4", "d"}, {"README.txt", "r"},
                                               {"settings.json", R"({"show":{"name":"Bakery"}})"}});
  // No slide but a sync_url, which makes this a link-only card with 0 files.
  write_files(exfat->root() / "VANTOR_SIGNAGE", {{"settings.json", R"({"sync_url":"https://x","sync_minutes":5})"}});

  auto drives = list(true);
  std::vector<std::string> letters;
  for (auto& d : drives) letters.push_back(d["letter"]);
  EXPECT_TRUE(std::is_sorted(letters.begin(), letters.end()));
  EXPECT_EQ(std::count(letters.begin(), letters.end(), "C:"), 0);

  auto f = record(drives, letter_of(*fat));
  ASSERT_FALSE(f.is_null());
  std::vector<std::string> keys;
  for (auto& [k, v] : f.items()) keys.push_back(k);
  // ordered_json keeps its keys in the order they were added, so this pins the order of the fields
  // as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"letter", "label", "fs", "total", "free", "removable", "serial", "show"}));
  EXPECT_EQ(f["label"], "BAKERY");
  // usual() may be either file system, depending on the machine, so the expected name follows it.
  EXPECT_EQ(f["fs"], LoopCard::usual() == LoopCard::Kind::Fat32 ? "FAT32" : "exFAT");
  EXPECT_EQ(f["serial"], 0x1234ABCDu);
  EXPECT_EQ(f["removable"], true);
  // The image is 64 MiB and the file system keeps a part for its own tables, so the total has to
  // land above 60 MiB and at most at 64 MiB.
  EXPECT_GT(f["total"].get<std::uint64_t>(), 60u << 20);
  EXPECT_LE(f["total"].get<std::uint64_t>(), 64u << 20);
  EXPECT_GT(f["free"].get<std::uint64_t>(), 50u << 20);
  EXPECT_LE(f["free"], f["total"]);
  ASSERT_TRUE(f["show"].is_object());
  // The bound tells milliseconds from seconds: a present-day time in seconds is near 1.7 billion
  // and would fail. The value differs on each run, so it is taken out before the exact comparison.
  EXPECT_GT(f["show"]["at"].get<std::uint64_t>(), 1'700'000'000'000u);
  f["show"].erase("at");
  EXPECT_EQ(f["show"].dump(), R"({"name":"Bakery","files":4,"link_only":false})");

  auto e = record(drives, letter_of(*exfat));
  ASSERT_FALSE(e.is_null());
  EXPECT_EQ(e["label"], "JOINCARD");
  EXPECT_EQ(e["fs"], "exFAT");
  EXPECT_EQ(e["serial"], 0x64E38A1Fu);
  EXPECT_EQ(e["show"]["link_only"], true);
  EXPECT_EQ(e["show"]["files"], 0);

  // A new card never shifts the letters of the cards already there.
  auto fat_letter = letter_of(*fat);
  auto exfat_letter = letter_of(*exfat);
  // Mounted while the other two are still in place, so a scheme that numbered the cards afresh at
  // each listing could move their letters.
  auto third = card(LoopCard::usual(), "THIRD");
  EXPECT_EQ(letter_of(*fat), fat_letter);
  EXPECT_EQ(letter_of(*exfat), exfat_letter);
  // A card without the show folder is still listed, with a null show.
  EXPECT_TRUE(record(list(true), letter_of(*third))["show"].is_null());
}

// Asks for FAT32 outright, because usual() may have settled on exFAT, and skips alone when the
// kernel cannot mount it. The serial has to come back with its digits in the same order as it was
// given when formatting.
TEST_F(Cards, Fat32CardShowsTheSerialWindowsShows) {
  if (!LoopCard::kernel_has("vfat")) GTEST_SKIP() << "skipped because this kernel has no FAT driver (vfat)";
  auto fat = card(LoopCard::Kind::Fat32, "SERIAL");
  ASSERT_TRUE(fat->ok());
  auto d = record(list(true), letter_of(*fat));
  EXPECT_EQ(d["fs"], "FAT32");
  EXPECT_EQ(d["serial"], 0x1234ABCDu);
  EXPECT_EQ(d["label"], "SERIAL");
}

TEST_F(Cards, AnImageOnThisMachineIsAFixedDriveUnlessCountedAsACard) {
  auto fat = card(LoopCard::usual(), "FIXED");
  ASSERT_TRUE(fat->ok());
  // Swapped in before letter_of(), since the letter has to come from the same object the commands
  // will ask.
  ctx->volumes = make_linux_volumes({.loop_devices_removable = false});
  std::string letter = letter_of(*fat);
  // The same letter is missing from the removable list and present in the full one, which shows
  // that the filter hides the drive and that the volume itself was found.
  EXPECT_TRUE(record(list(true), letter).is_null());
  auto d = record(list(false), letter);
  ASSERT_FALSE(d.is_null());
  EXPECT_EQ(d["removable"], false);

  // Ejecting a fixed drive only flushes it.
  auto r = dispatcher->call(json_call("drive_eject", {{"drive", letter}}));
  ASSERT_TRUE(r) << r.error();
  // False means that the card was not taken off; the call itself still succeeds.
  EXPECT_EQ(r->value, false);
  EXPECT_TRUE(fat->mounted());
}

// All three drive commands have to answer a bad letter with the same words. The stage "s1" was
// never made, so getting the drive message also proves that card_write looks at the drive before
// the stage.
TEST_F(Cards, DriveArgumentsAreChecked) {
  struct Case {
    const char* drive;
    const char* message;
  } cases[] = {
      {"C:", "that is this computer's own drive, not a card"},
      {"c:", "that is this computer's own drive, not a card"},
      {"E", "pick a drive first"},
      {"EE:", "pick a drive first"},
      {"1:", "pick a drive first"},
      {"Z:", "that drive is no longer there; put the card back in"},
  };
  // The last row needs a well-formed letter with nothing behind it.
  if (ctx->volumes->find("Z:")) GTEST_SKIP() << "skipped because this machine has a Z: volume";
  for (const auto& c : cases) {
    auto eject = dispatcher->call(json_call("drive_eject", {{"drive", c.drive}}));
    ASSERT_FALSE(eject) << c.drive;
    EXPECT_EQ(eject.error(), c.message);
    auto write = card_write("s1", c.drive, 1);
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error(), c.message);
    auto link = card_link(c.drive, "{}", std::nullopt);
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error(), c.message);
  }
}

TEST_F(Cards, EjectWaitsForABusyCardThenTakesItOff) {
  auto fat = card(LoopCard::usual(), "EJECT");
  ASSERT_TRUE(fat->ok());
  std::string letter = letter_of(*fat);
  std::ofstream(fat->root() / "open.txt") << "held";
  // An open file keeps the file system busy, so it cannot be unmounted until this handle is
  // closed.
  int held = ::open((fat->root() / "open.txt").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  auto start = std::chrono::steady_clock::now();
  auto busy = dispatcher->call(json_call("drive_eject", {{"drive", letter}}));
  auto waited = std::chrono::steady_clock::now() - start;
  ::close(held);
  ASSERT_TRUE(busy) << busy.error();
  // A card that stays busy is an ordinary answer of false, not an error, and the card remains
  // mounted and usable.
  EXPECT_EQ(busy->value, false);
  // Twelve tries have eleven pauses between them, 11 x 250 ms = 2750 ms, so the bound of 2500 ms
  // leaves a little slack.
  EXPECT_GE(waited, 2500ms);  // twelve tries a quarter second apart
  EXPECT_TRUE(fat->mounted());

  // With the handle closed the same call succeeds, and the letter then disappears even from the
  // full list.
  auto done = dispatcher->call(json_call("drive_eject", {{"drive", letter}}));
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->value, true);
  EXPECT_FALSE(fat->mounted());
  fat->forget_mount();
  EXPECT_TRUE(record(list(false), letter).is_null());
}

TEST_F(Cards, WritesAShowOverThePreviousOneAndChecksTheCard) {
  auto fat = card(LoopCard::usual(), "SHOW");
  ASSERT_TRUE(fat->ok());
  std::string letter = letter_of(*fat);
  // The new show has no 009.png, so the exact comparison after the write fails if the new files
  // were merged into the old folder instead of replacing it.
  write_files(fat->root() / "VANTOR_SIGNAGE", {{"001.jpg", "old"}, {"009.png", "old"}});
  Files show{{"001.jpg", std::string(3 << 20, 'j')}, {"002.mp4", std::string(100, 'm')},
             {"README.txt", "read me"}, {"settings.json", R"({"show":{"name":"New"}})"}};
  std::string id = stage(show);

  // The stage "s404" does not exist and the serial is not the card's 0x1234ABCD, so two things are
  // wrong; the answer must be about the card.
  auto changed = card_write("s404", letter, 0x12345678);  // checked before the stage
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(), kChanged);

  std::vector<ordered_json> messages;
  auto serial = ctx->volumes->info(*ctx->volumes->find(letter))->serial;
  auto r = card_write(id, letter, serial, &messages);
  ASSERT_TRUE(r) << r.error();
  // The four sizes in the order of the staged files: 3 MiB, 100 bytes, 7 for "read me" and 23 for
  // the settings text, 3145858 in all.
  const std::uint64_t total = (3 << 20) + 100 + 7 + 23;
  EXPECT_EQ(r->value.dump(), ordered_json({{"files", 4}, {"bytes", total},
                                           {"folder", (fat->root() / "VANTOR_SIGNAGE").string()}}).dump());
  // Nothing but the show folder may remain in the root, neither the folder the new show was built
  // in nor the one the old show was moved to.
  EXPECT_EQ(names_in(fat->root()), std::set<std::string>{"VANTOR_SIGNAGE"});
  EXPECT_EQ(read_files(fat->root() / "VANTOR_SIGNAGE"), show);
  ASSERT_GE(messages.size(), 2u);
  // The last message has an empty file name and `done` equal to `total`, so a progress bar ends
  // exactly full.
  EXPECT_EQ(messages.back().dump(), ordered_json({{"phase", "done"}, {"file", ""}, {"done", total}, {"total", total}}).dump());

  // Without a serial the card is not checked; the stage stays for another card.
  EXPECT_TRUE(card_write(id, letter, std::nullopt));
  EXPECT_TRUE(fs::is_directory(data / "stage" / id));
}

// On a 64 MiB card an old show of 30 MiB, a new one of 30 MiB and the 8 MiB margin come to 68 MiB.
// The write can only succeed by clearing the leftovers and removing the old show before copying.
TEST_F(Cards, ClearsLeftoversAndTakesTheOldShowOffANearlyFullCard) {
  auto fat = card(LoopCard::usual(), "FULL", 64);
  ASSERT_TRUE(fat->ok());
  std::string letter = letter_of(*fat);
  // Folders such as an interrupted write leaves behind: one half built, one moved aside. Both take
  // room and must be gone afterwards.
  write_files(fat->root() / "VANTOR_SIGNAGE.new", {{"001.jpg", "half"}});
  write_files(fat->root() / "VANTOR_SIGNAGE.old", {{"001.jpg", "older"}});
  write_files(fat->root() / "VANTOR_SIGNAGE", {{"001.mp4", std::string(30 << 20, 'o')}});
  auto free = ctx->volumes->space(fat->root())->free;
  // Checks the set-up itself: if both shows fitted side by side, the test would pass without the
  // old one ever being removed early.
  ASSERT_LT(free, (30u << 20) + (8u << 20));  // both shows would not fit with the margin

  std::string id = stage({{"001.mp4", std::string(30 << 20, 'n')}, {"settings.json", "{}"}});
  auto r = card_write(id, letter, std::nullopt);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(names_in(fat->root()), std::set<std::string>{"VANTOR_SIGNAGE"});
  EXPECT_EQ(read_files(fat->root() / "VANTOR_SIGNAGE")["001.mp4"], std::string(30 << 20, 'n'));

  // A show that cannot fit even on an empty card touches nothing.
  std::string big = stage({{"001.mp4", std::string(60 << 20, 'b')}});
  // Measured again because the first write changed it, and the message quotes the free space with
  // the present show still on the card.
  free = ctx->volumes->space(fat->root())->free;
  auto refused = card_write(big, letter, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Not enough room: with 8.0 MB kept free for safety, the show needs 68 MB and this drive has " +
                                 byte_words(free) + " free.");
  EXPECT_EQ(read_files(fat->root() / "VANTOR_SIGNAGE")["001.mp4"], std::string(30 << 20, 'n'));
}

TEST_F(Cards, FiveHundredSlidesFitAndFiveHundredAndOneDoNot) {
  auto exfat = card(LoopCard::Kind::ExFat, "MANY");
  ASSERT_TRUE(exfat->ok());
  std::string letter = letter_of(*exfat);
  Files files{{"settings.json", "{}"}};
  // Names run from 1001.jpg to 1500.jpg and each file holds its own number, so files swapped or
  // lost in the copy show up in the comparison.
  for (int i = 1; i <= 500; ++i) files[std::to_string(1000 + i) + ".jpg"] = std::to_string(i);
  std::string ok = stage(files);
  auto r = card_write(ok, letter, std::nullopt);
  ASSERT_TRUE(r) << r.error();
  // 500 slides and settings.json: the answer counts every file, while the limit counts slides
  // alone.
  EXPECT_EQ(r->value["files"], 501);
  EXPECT_EQ(read_files(exfat->root() / "VANTOR_SIGNAGE"), files);

  // A webp file is a slide too, which makes this number 501.
  files["0000.webp"] = "one more";
  std::string too_many = stage(files);
  // With the old show gone, the empty root checked at the end proves that the refused write
  // created nothing.
  fs::remove_all(exfat->root() / "VANTOR_SIGNAGE");
  auto refused = card_write(too_many, letter, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "A show can hold up to 500 slides. Remove some and try again.");
  EXPECT_EQ(names_in(exfat->root()), std::set<std::string>{});
}

// Pulls the card right after the first flushed file, then writes the same stage to another card.
// That second write works only if the failure left the stage whole and no state behind that blocks
// the next one.
TEST_F(Cards, ACardPulledOutMidWriteFailsCleanlyAndTheNextCardWorks) {
  auto first = card(LoopCard::usual(), "PULLED");
  ASSERT_TRUE(first->ok());
  Files show{{"001.jpg", std::string(2 << 20, 'a')}, {"002.jpg", std::string(2 << 20, 'b')}, {"settings.json", "{}"}};
  std::string id = stage(show);
  HookedOps pull;
  // ok() turns false once the card is out, so later flushes do not pull it again.
  pull.after_sync = [&](const fs::path&) {
    if (first->ok()) first->pull_out();
  };
  ShowWriterOptions o;
  o.card_mode = true;
  o.ops = &pull;
  // Called directly because the hooks go in through the options. 001.jpg is already flushed when
  // the card goes, so the error has to name 002.jpg.
  auto r = write_show(first->root(), data / "stage" / id, o);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
  EXPECT_NE(r.error().find("002.jpg"), std::string::npos) << r.error();

  auto fresh = card(LoopCard::usual(), "FRESH");
  ASSERT_TRUE(fresh->ok());
  auto w = card_write(id, letter_of(*fresh), std::nullopt);
  ASSERT_TRUE(w) << w.error();
  EXPECT_EQ(read_files(fresh->root() / "VANTOR_SIGNAGE"), show);
}

// The same accident through the command, where the user gets a full sentence and no system text or
// file name.
TEST_F(Cards, APulledCardIsToldInPlainWords) {
  auto first = card(LoopCard::Kind::ExFat, "PULLED");
  ASSERT_TRUE(first->ok());
  std::string letter = letter_of(*first);
  std::string id = stage({{"001.jpg", std::string(3 << 20, 'a')}, {"002.jpg", std::string(3 << 20, 'b')},
                          {"settings.json", "{}"}});
  Call c = json_call("card_write", {{"stage", id}, {"drive", letter}});
  c.progress = [&](const ordered_json& m) {
    // The first "copy" message pulls the card, so it goes while the copy is under way and the old
    // show has not been replaced yet.
    if (m["phase"] == "copy" && first->ok()) first->pull_out();
  };
  auto r = dispatcher->call(std::move(c));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "The card or stick was taken out during the copy. The show on it is still the old one. Put it back in and "
            "try again.");
}

// Changes the card's bytes of `content` on the medium itself, behind every cache of the system above it.
bool corrupt_on_medium(const fs::path& image, const std::string& content) {
  std::ifstream in(image, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  // The first 4096 bytes are enough to find the file, provided the content is not repeated
  // elsewhere on the image. The content must be longer than 5000 bytes for the byte changed below
  // to exist.
  auto at = bytes.find(content.substr(0, 4096));
  if (at == std::string::npos) return false;
  int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Inverting all bits guarantees a different value, whatever the byte was.
  const char flipped = static_cast<char>(~content[5000]);
  // Relies on the file lying in one piece on the image: found at offset 1000000, the byte at
  // 1005000 is changed.
  bool ok = ::pwrite(fd, &flipped, 1, static_cast<off_t>(at + 5000)) == 1;
  ::close(fd);
  return ok;
}

TEST_F(Cards, TheReadBackReadsTheCardNotWhatTheSystemRemembers) {
  auto c = card(LoopCard::usual(), "BEHIND");
  ASSERT_TRUE(c->ok());
  const std::string letter = letter_of(*c);
  write_files(c->root() / "VANTOR_SIGNAGE", {{"001.jpg", "old"}});
  // A fixed seed gives the same picture on each run, and random bytes keep its beginning from
  // matching any other place on the image.
  std::mt19937 random(7);
  std::string picture(1 << 20, '\0');
  for (char& b : picture) b = static_cast<char>(random());
  std::string id = stage({{"001.jpg", picture}, {"settings.json", "{}"}});

  // Once every file is copied and flushed, a byte of the picture changes on the medium.
  bool corrupted = false;
  Call call = json_call("card_write", {{"stage", id}, {"drive", letter}});
  call.progress = [&](const ordered_json& m) {
    if (m["phase"] == "copy" && m["file"] == "" && !corrupted) corrupted = corrupt_on_medium(c->image(), picture);
  };
  auto r = dispatcher->call(std::move(call));
  // Comes first, since without a real change on the medium a successful write would prove nothing.
  ASSERT_TRUE(corrupted) << "the picture was not found on the medium";
  ASSERT_FALSE(r) << "the read-back trusted the system's memory of the card";
  EXPECT_EQ(r.error(),
            "001.jpg did not copy correctly. The card may be worn out or was removed; try again or use another card.");
  // The read-back runs before the swap, so a bad copy costs nothing: the old show is still in
  // place and the half-made folder is removed.
  EXPECT_EQ(read_files(c->root() / "VANTOR_SIGNAGE"), (Files{{"001.jpg", "old"}}));
  EXPECT_EQ(names_in(c->root()), std::set<std::string>{"VANTOR_SIGNAGE"});
}

// A FAT32 card holds no file of 4 GiB or more: such a show is refused before the card changes.
TEST_F(Cards, AFileTooLargeForTheFileSystemIsRefusedBeforeTheCardChanges) {
  // The limit comes from the options and not from the card, so an exFAT card told it is FAT32 will
  // do, even where the kernel has no FAT driver.
  auto exfat = card(LoopCard::Kind::ExFat, "BIGFILE");
  ASSERT_TRUE(exfat->ok());
  write_files(exfat->root() / "VANTOR_SIGNAGE", {{"001.jpg", "old"}});
  std::string id = stage({{"001-opening_10s.jpg", "x"}, {"settings.json", "{}"}});
  const fs::path big = data / "stage" / id / "002-long-video.mp4";
  std::ofstream(big).close();
  // 4ull << 30 is 4294967296, one byte more than FAT32 can hold in a file.
  fs::resize_file(big, 4ull << 30);  // sparse: takes no room on this disk
  ShowWriterOptions o;
  o.card_mode = true;
  o.max_file_size = max_file_size_of("FAT32");
  o.file_system = "FAT32";
  auto r = write_show(exfat->root(), data / "stage" / id, o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "Slide 2 (002-long-video.mp4) is 4.0 GB, more than a card formatted as FAT32 can hold in one file (4.0 GB). "
            "Use a card or stick formatted as exFAT, or a shorter video.");
  EXPECT_EQ(names_in(exfat->root()), std::set<std::string>{"VANTOR_SIGNAGE"});
  EXPECT_EQ(read_files(exfat->root() / "VANTOR_SIGNAGE"), (Files{{"001.jpg", "old"}}));

  // One byte less gets past the size check. The stub then reports no free space, so the write
  // stops at the room check instead of copying 4 GB.
  fs::resize_file(big, (4ull << 30) - 1);  // the largest file FAT32 holds passes this check
  o.free_space = [](const fs::path&) -> std::optional<std::uint64_t> { return 0; };
  auto room = write_show(exfat->root(), data / "stage" / id, o);
  ASSERT_FALSE(room);
  EXPECT_EQ(room.error().rfind("Not enough room", 0), 0u) << room.error();
}

// The room check counts whole clusters: many small files on a card of 1 MiB clusters take far more than their bytes.
TEST_F(Cards, RoomIsCountedInWholeClusters) {
  // Built by hand because card() has no parameter for the cluster size.
  auto exfat = std::make_unique<LoopCard>(LoopCard::Kind::ExFat, "CLUSTERS", 64, "1234ABCD", "1M");
  ASSERT_TRUE(exfat->ok()) << exfat->error();
  std::string letter = letter_of(*exfat);
  auto space = ctx->volumes->space(exfat->root());
  ASSERT_TRUE(space);
  ASSERT_EQ(space->cluster, 1u << 20);
  Files files{{"settings.json", "{}"}};
  // With 60 MiB free, 60 - 8 leaves 52 clusters and `fitting` is 50. Those 50 pictures and
  // settings.json take 51 clusters and pass; four more pictures make 55 and are refused, though
  // all the files together hold only 56 bytes.
  const std::uint64_t fitting = (space->free - (8u << 20)) / (1u << 20) - 2;  // whole clusters that fit
  for (std::uint64_t i = 0; i < fitting; ++i) files[std::to_string(100 + i) + ".jpg"] = "x";
  ASSERT_TRUE(card_write(stage(files), letter, std::nullopt));
  // Gives the clusters back, so the second write starts from the same free space as the first.
  fs::remove_all(exfat->root() / "VANTOR_SIGNAGE");

  for (std::uint64_t i = fitting; i < fitting + 4; ++i) files[std::to_string(100 + i) + ".jpg"] = "x";
  auto refused = card_write(stage(files), letter, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("Not enough room: with 8.0 MB kept free for safety, the show needs ", 0), 0u)
      << refused.error();
  EXPECT_EQ(names_in(exfat->root()), std::set<std::string>{});
}

TEST_F(Cards, AFailedFlushOfTheSwapIsAnErrorAndTheCardHoldsOneWholeShow) {
  auto exfat = card(LoopCard::Kind::ExFat, "FLUSH");
  ASSERT_TRUE(exfat->ok());
  const Files previous{{"001.jpg", "old"}};
  write_files(exfat->root() / "VANTOR_SIGNAGE", previous);
  const Files fresh{{"001.jpg", std::string(1 << 20, 'n')}, {"settings.json", "{}"}};
  std::string id = stage(fresh);
  // Makes the flush of a folder fail, which is the step that puts the renames of the swap on the
  // card.
  FaultyOps failing("sync_dir");
  ShowWriterOptions o;
  o.card_mode = true;
  o.ops = &failing;
  auto r = write_show(exfat->root(), data / "stage" / id, o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The card did not confirm that the new show is saved (injected fault). Try again, or use another card.");
  // The new show is already in place when the flush fails, yet the answer is an error, because the
  // card never confirmed the renames. Either folder holds a whole show.
  EXPECT_EQ(read_files(exfat->root() / "VANTOR_SIGNAGE"), fresh);
  EXPECT_EQ(read_files(exfat->root() / "VANTOR_SIGNAGE.old"), previous);  // kept until the swap is on the card

  // The next write clears the leftover and succeeds.
  ASSERT_TRUE(card_write(id, letter_of(*exfat), std::nullopt));
  EXPECT_EQ(names_in(exfat->root()), std::set<std::string>{"VANTOR_SIGNAGE"});
}

TEST_F(Cards, ConnectCardAsksBeforeMovingAShowAside) {
  auto fat = card(LoopCard::usual(), "LINK");
  ASSERT_TRUE(fat->ok());
  std::string letter = letter_of(*fat);
  const fs::path show = fat->root() / "VANTOR_SIGNAGE";
  // The line breaks and uneven spacing are deliberate: the text must reach the card byte for byte,
  // not parsed and written out again.
  const std::string settings = "{\n  \"sync_url\": \"https://example.com/s/1\", \"sync_minutes\": 5\n}";

  // The settings are parsed before anything is written, so broken JSON leaves the card empty.
  auto bad = card_link(letter, "{nope", std::nullopt);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("parse error"), std::string::npos) << bad.error();
  EXPECT_EQ(names_in(fat->root()), std::set<std::string>{});

  // A folder without slides is written into; other files stay.
  write_files(show, {{"README.txt", "keep"}, {"settings.json", "older"}});
  auto r = card_link(letter, settings, std::nullopt);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->value.dump(),
            ordered_json({{"files", 1}, {"bytes", settings.size()}, {"folder", show.string()}}).dump());
  EXPECT_EQ(read_files(show), (Files{{"README.txt", "keep"}, {"settings.json", settings}}));

  // One slide is enough to turn the folder into a show that card_link will not touch unasked.
  write_files(show, {{"001.jpg", "slide"}});
  auto asked = card_link(letter, settings, false);
  ASSERT_FALSE(asked);
  // A fixed word and not a sentence, so the caller can recognise it, ask the user and call again
  // with `replace` set to true.
  EXPECT_EQ(asked.error(), "HAS_SHOW");
  EXPECT_TRUE(fs::exists(show / "001.jpg"));

  auto replaced = card_link(letter, settings, true);
  ASSERT_TRUE(replaced) << replaced.error();
  // The whole folder went aside under a name ending in the clock's seconds, README.txt included,
  // so the new one holds the settings alone.
  EXPECT_EQ(read_files(show), (Files{{"settings.json", settings}}));
  EXPECT_EQ(read_files(fat->root() / "VANTOR_SIGNAGE.show-1767225600"),
            (Files{{"001.jpg", "slide"}, {"README.txt", "keep"}, {"settings.json", settings}}));

  auto d = record(list(true), letter);
  // The folder moved aside still has a slide in it but no longer counts as the card's show.
  EXPECT_EQ(d["show"]["link_only"], true);
}

}  // namespace
