// A real card under Wine: an exFAT image loop-mounted on Linux and given a removable drive letter
// in Wine's drive settings. host/tests/wine_card.sh makes the card, names its letter in
// VANSIG_WINE_CARD and, once this test has ejected it, mounts the image again to check from Linux
// that every byte the test lists in VANSIG_WINE_CARD_MANIFEST reached the card's medium.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <set>

#include "common/sha256.h"
#include "core/command_table.h"
#include "core/dispatcher.h"
#include "drives/volumes_win.h"
#include "stage/stage.h"
#include "storage_files.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;
namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string noise(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(size, '\0');
  for (auto& c : bytes) c = static_cast<char>(gen());
  return bytes;
}

// The card's real volume device, with the answer of one step replaced ("lock", "dismount" or
// "flush": refused without asking the system) and the system's answers to the others noted.
class SteppedDevice final : public VolumeDevice {
 public:
  SteppedDevice(std::unique_ptr<VolumeDevice> real, std::string refused, std::vector<std::string>& notes)
      : real_(std::move(real)), refused_(std::move(refused)), notes_(notes) {}
  bool flush() override { return step("flush", [&] { return real_->flush(); }); }
  bool lock() override { return step("lock", [&] { return real_->lock(); }); }
  bool dismount() override { return step("dismount", [&] { return real_->dismount(); }); }
  bool allow_removal() override { return step("allow removal", [&] { return real_->allow_removal(); }); }
  bool eject_medium() override { return step("eject", [&] { return real_->eject_medium(); }); }

 private:
  template <class Call>
  bool step(const std::string& name, Call call) {
    if (name == refused_) {
      notes_.push_back(name + " refused (injected)");
      SetLastError(ERROR_GEN_FAILURE);  // as a device that stopped answering
      return false;
    }
    const bool done = call();
    notes_.push_back(name + (done ? " done" : " refused, error " + std::to_string(GetLastError())));
    return done;
  }
  std::unique_ptr<VolumeDevice> real_;
  std::string refused_;
  std::vector<std::string>& notes_;
};

class WineCard : public ::testing::Test {
 protected:
  void SetUp() override {
    letter = env("VANSIG_WINE_CARD");
    if (letter.empty()) GTEST_SKIP() << "skipped because no card is mapped into Wine (host/tests/wine_card.sh maps one)";
    ctx = make_context_for(data.path());
    use_device(/*opens=*/true, /*refused=*/"");
    dispatcher = std::make_unique<Dispatcher>(ctx, build_command_table());
  }

  // The system's drive calls, with the volume device stepped as above; refused locks do not wait.
  void use_device(bool opens, std::string refused) {
    WindowsDriveCalls calls = windows_drive_calls();
    calls.open_volume = [this, opens, refused, real = calls.open_volume](const std::string& l) -> std::unique_ptr<VolumeDevice> {
      if (!opens) return nullptr;
      auto device = real(l);
      if (!device) return nullptr;
      return std::make_unique<SteppedDevice>(std::move(device), refused, steps);
    };
    calls.wait = [this](std::chrono::milliseconds) { ++waits; };
    ctx->volumes = make_windows_volumes(std::move(calls));
    steps.clear();
    waits = 0;
  }

  ordered_json card_record() {
    auto r = dispatcher->call(json_call("drives_list", {{"removableOnly", true}}));
    EXPECT_TRUE(r) << r.error();
    if (r)
      for (auto& d : r->value)
        if (d["letter"] == letter) return d;
    return nullptr;
  }

  fs::path stage(const Files& files) {
    auto r = dispatcher->call(json_call("stage_begin"));
    EXPECT_TRUE(r) << r.error();
    stage_id = r->value.get<std::string>();
    const fs::path dir = data / "stage" / stage_id;
    write_files(dir, files);
    return dir;
  }

  // Writes the stage as the publish dialog does: with the serial the drive list showed.
  Answer write(std::uint32_t serial, std::vector<ordered_json>& messages) {
    Call c = json_call("card_write", {{"stage", stage_id}, {"drive", letter}, {"serial", serial}});
    c.progress = [&messages](const ordered_json& m) { messages.push_back(m); };
    return dispatcher->call(std::move(c));
  }

  // Every file of the stage is on the card with the same SHA-256, and nothing else is.
  void expect_card_holds(const fs::path& staged) {
    const fs::path show = fs::path(letter + "\\") / "VANTOR_SIGNAGE";
    EXPECT_EQ(names_in(show), names_in(staged));
    for (const auto& name : names_in(staged)) {
      auto want = file_digest(staged / name);
      auto got = file_digest(show / name);
      ASSERT_TRUE(want && got) << name;
      EXPECT_EQ(got->sha256, want->sha256) << name;
      EXPECT_EQ(got->size, want->size) << name;
    }
    const std::set<std::string> top = names_in(fs::path(letter + "\\"));
    EXPECT_FALSE(top.count("VANTOR_SIGNAGE.new"));
    EXPECT_FALSE(top.count("VANTOR_SIGNAGE.old"));
  }

  TempDir data;
  std::vector<std::string> steps;
  int waits = 0;
  std::string letter, stage_id;
  std::shared_ptr<Context> ctx;
  std::unique_ptr<Dispatcher> dispatcher;
};

}  // namespace

// Every ejection step the system could refuse, refused in turn on the real card: the answer is
// false, nothing is dismounted, and the card keeps its show. A refused flush after a write is
// said in plain words instead of a success. (Runs before the test that ejects the card.)
TEST_F(WineCard, RefusedStepsNeverClaimTheCardIsSafe) {
  ordered_json card = card_record();
  ASSERT_FALSE(card.is_null()) << "the card " << letter << " is not among the removable drives";
  const fs::path staged = stage({{"001.jpg", noise(70'000, 7)}, {"settings.json", R"({"show":{"name":"Noon"}})"}});
  std::vector<ordered_json> messages;
  auto written = write(card["serial"].get<std::uint32_t>(), messages);
  ASSERT_TRUE(written) << written.error();

  struct Case {
    const char* what;
    bool opens;
    const char* refused;
    int waits;
  } cases[] = {
      {"the volume cannot be opened", false, "", 0},
      {"every lock refused", true, "lock", kLockAttempts},
      {"the dismount refused", true, "dismount", 0},
  };
  for (const auto& c : cases) {
    use_device(c.opens, c.refused);
    auto r = dispatcher->call(json_call("drive_eject", {{"drive", letter}}));
    ASSERT_TRUE(r) << c.what << ": " << r.error();
    EXPECT_EQ(r->value, false) << c.what;
    EXPECT_EQ(waits, c.waits) << c.what;
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "dismount done"), 0) << c.what;
    expect_card_holds(staged);
  }

  use_device(true, "flush");
  messages.clear();
  auto r = write(card["serial"].get<std::uint32_t>(), messages);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The card did not confirm that the show is saved (" + windows_error_text(ERROR_GEN_FAILURE) +
                          "). Try again, or use another card.");
}

TEST_F(WineCard, IsListedWrittenReplacedWholeAndEjected) {
  ordered_json card = card_record();
  ASSERT_FALSE(card.is_null()) << "the card " << letter << " is not among the removable drives";
  EXPECT_EQ(card["removable"], true);
  EXPECT_FALSE(card["fs"].get<std::string>().empty());
  EXPECT_GT(card["total"].get<std::uint64_t>(), 200u << 20);
  EXPECT_GT(card["free"].get<std::uint64_t>(), 150u << 20);
  EXPECT_LE(card["free"], card["total"]);
  const auto serial = card["serial"].get<std::uint32_t>();

  // Sizes off the 4 KiB blocks of the unbuffered read-back, and one past the 1 MiB copy buffer.
  const fs::path first = stage({{"001.jpg", noise((1u << 20) + 4097, 1)},
                                {"002.mp4", noise((3u << 20) + 123, 2)},
                                {"003.png", noise(10, 3)},
                                {"README.txt", "Put this card in the screen."},
                                {"settings.json", R"({"show":{"name":"Morning"}})"}});
  std::vector<ordered_json> messages;
  auto r = write(serial, messages);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->value["files"], 5);
  EXPECT_EQ(r->value["folder"], letter + "\\VANTOR_SIGNAGE");
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back()["phase"], "done");
  EXPECT_EQ(messages.back()["done"], r->value["bytes"]);
  expect_card_holds(first);

  // The second show shares one name with different bytes and leaves out the first one's video.
  const fs::path second = stage({{"001.jpg", noise(200'000, 4)},
                                 {"002.webm", noise((2u << 20) + 1, 5)},
                                 {"README.txt", "Put this card in the screen."},
                                 {"settings.json", R"({"show":{"name":"Evening"}})"}});
  messages.clear();
  r = write(serial, messages);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->value["files"], 4);
  expect_card_holds(second);
  card = card_record();
  ASSERT_FALSE(card.is_null());
  EXPECT_EQ(card["show"]["name"], "Evening");
  EXPECT_EQ(card["show"]["files"], 2);

  // A different card under the same letter is refused before anything is touched.
  messages.clear();
  r = write(serial ^ 1u, messages);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The card or stick was changed. Check which one is plugged in and try again.");
  expect_card_holds(second);

  const std::string manifest = env("VANSIG_WINE_CARD_MANIFEST");
  if (!manifest.empty()) {
    std::ofstream out(manifest, std::ios::binary);
    for (const auto& name : names_in(second)) out << file_digest(second / name)->sha256 << "  " << name << "\n";
    ASSERT_TRUE(out.good()) << manifest;
  }

  // What the system carries out on this drive, noted step by step. Wine flushes, locks and
  // dismounts it (the card's mount goes away, which wine_card.sh checks) and refuses media removal
  // and ejection, whose answers the ejection does not count.
  use_device(true, "");
  auto ejected = dispatcher->call(json_call("drive_eject", {{"drive", letter}}));
  ASSERT_TRUE(ejected) << ejected.error();
  for (const auto& s : steps) std::cout << "ejection step: " << s << "\n";
  EXPECT_EQ(ejected->value, true);
  if (under_wine()) {
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[1], "lock done");
    EXPECT_EQ(steps[2], "dismount done");
  }
}
