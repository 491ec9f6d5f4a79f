/*
 * Tests how the studio.json state is loaded and saved, through the state_load and state_save
 * commands over a temporary folder. A load falls back to studio.json.bak when the state does not
 * parse and sets a copy of the damaged file aside, named by the fake clock's seconds. A save
 * writes studio.json.tmp first and takes one backup per run, which is why restart() builds a fresh
 * dispatcher over the same folder. The last test skips the dispatcher and kills forked processes
 * in the middle of saving.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include "core/dispatcher.h"
#include "storage/state_store.h"
#include "storage_files.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kNowSeconds = 1'760'000'000;
// The cause stands between these two parts and varies, so tests compare only the start and the
// end.
const std::string kLoadFailureStart = "Studio could not open your shows (";
const std::string kLoadFailureEnd = "). Nothing was changed. Close Studio, wait a moment and open it again.";

struct StateFixture : ::testing::Test {
  TempDir dir;
  std::shared_ptr<FakeClock> clock =
      std::make_shared<FakeClock>(std::chrono::system_clock::time_point(std::chrono::seconds(kNowSeconds)));
  // Has to stay below dir and clock: members are initialised in the order they are declared, and
  // this one uses both.
  std::unique_ptr<Dispatcher> d = std::make_unique<Dispatcher>(make_context_for(dir.path(), clock), build_command_table());

  // A new run of the program over the same data folder.
  void restart() { d = std::make_unique<Dispatcher>(make_context_for(dir.path(), clock), build_command_table()); }
  Answer load() { return d->call(json_call("state_load")); }
  // The state travels as a string inside the call, not as nested JSON, so its exact bytes can
  // reach the file.
  Answer save(const std::string& text) { return d->call(json_call("state_save", {{"json", text}})); }
  fs::path damaged_copy() const { return dir / ("studio.damaged-" + std::to_string(kNowSeconds) + ".json"); }
};

}  // namespace

TEST_F(StateFixture, LoadAnswersByWhatTheStateAndBackupHold) {
  // An empty optional means that the file does not exist, unlike "", which is a file of zero
  // bytes. In json, a null means there is nothing to show, while the string "null" is the content
  // of a file.
  struct Case {
    const char* what;
    std::optional<std::string> state, backup;
    nlohmann::json json;
    bool recovered;
    bool damaged_copy;
  };
  const std::string good = R"({"v":1,"shows":[]})";
  const std::string old = R"({"v":1,"shows":["old"]})";
  // "recovered" means that a damaged state was met or a backup was used, not that shows were
  // found: a cut-off state without a backup gives null and true. A damaged backup on its own gives
  // null and false.
  const Case cases[] = {
      {"nothing yet", {}, {}, nullptr, false, false},
      {"only a backup", {}, old, old, true, false},
      {"only a damaged backup", {}, "{", nullptr, false, false},
      {"a good state hides the backup", good, "{", good, false, false},
      {"null parses", "null", old, "null", false, false},
      {"a bare number parses", "42", {}, "42", false, false},
      {"zero bytes with a backup", "", old, old, true, true},
      {"cut off without a backup", R"({"v":1,"sho)", {}, nullptr, true, true},
      {"cut off with a damaged backup", "[1,", "{", nullptr, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The clock stands still, so a damaged copy left by one case would have the name the next case
    // looks for.
    for (const auto& name : names_in(dir.path())) fs::remove_all(dir / name);
    if (c.state) put(dir / "studio.json", *c.state);
    if (c.backup) put(dir / "studio.json.bak", *c.backup);
    auto r = load();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->value.dump(), nlohmann::ordered_json({{"json", c.json}, {"recovered", c.recovered}}).dump());
    EXPECT_EQ(fs::exists(damaged_copy()), c.damaged_copy);
    if (c.damaged_copy) EXPECT_EQ(get(damaged_copy()), c.state) << "the damaged copy is a byte copy";
    // Also holds when there was no state file: loading must not create one.
    EXPECT_EQ(get(dir / "studio.json"), c.state) << "loading never changes the state file";
  }
}

TEST_F(StateFixture, DamagedCopiesAreNamedBySecondsAndReplacedWithinTheSameSecond) {
  put(dir / "studio.json", "{first");
  ASSERT_TRUE(load());
  put(dir / "studio.json", "{second");
  ASSERT_TRUE(load());
  // Both loads fall in the same second of the fake clock, so they share one name and the later
  // copy wins.
  EXPECT_EQ(get(damaged_copy()), "{second");

  clock->set(std::chrono::system_clock::time_point(std::chrono::seconds(-5)));
  ASSERT_TRUE(load());
  EXPECT_EQ(get(dir / "studio.damaged-0.json"), "{second") << "a clock before 1970 counts as 0";
}

TEST_F(StateFixture, BytesThatAreNotUtf8FailTheLoadAfterTheTriesAndAreStillSetAside) {
  // Shortens the pause between tries, since this file stays unreadable through all of them.
  d->context().state->read_retry_wait = std::chrono::milliseconds(1);
  // The byte E9 opens a three-byte sequence in UTF-8, but a quote follows, so the text is invalid.
  put(dir / "studio.json", "{\"name\":\"caf\xE9\"}");
  // A good backup is there, yet the load fails instead of falling back to it.
  put(dir / "studio.json.bak", "{}");
  auto r = load();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with(kLoadFailureStart)) << r.error();
  EXPECT_TRUE(r.error().ends_with(kLoadFailureEnd)) << r.error();
  EXPECT_EQ(r.error().find("damaged"), std::string::npos) << "a read failure, not a damaged file";
  EXPECT_TRUE(fs::exists(damaged_copy()));
}

TEST_F(StateFixture, AStateFileThatBecomesReadableWithinTheTriesIsRead) {
  put(dir / "studio.json", "{\"name\":\"caf\xE9\"}");
  std::thread fixer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    put(dir / "fixed.tmp", R"({"name":"cafe"})");
    // Renamed into place, so a try sees either the old bytes or the whole new file, not half of
    // one.
    fs::rename(dir / "fixed.tmp", dir / "studio.json");
  });
  auto r = load();
  fixer.join();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->value["json"], R"({"name":"cafe"})");
  // A try that succeeds after failed ones is an ordinary load.
  EXPECT_EQ(r->value["recovered"], false);
}

TEST_F(StateFixture, TheFirstLoadTakesWhatWasReadAtStartAndLaterOnesReadAfresh) {
  const std::string old = R"({"v":1,"shows":["old"]})";
  const std::string good = R"({"v":1,"shows":["good"]})";
  put(dir / "studio.json", "{");
  put(dir / "studio.json.bak", old);
  // The context is kept at hand so that load_ahead works on the same state object the dispatcher
  // loads from.
  auto ctx = make_context_for(dir.path(), clock);
  d = std::make_unique<Dispatcher>(ctx, build_command_table());
  ctx->state->load_ahead(dir.path(), clock);
  // The read at start sets the damaged file aside: seen, the read is done.
  for (int i = 0; i < 1000 && !fs::exists(damaged_copy()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(damaged_copy()));
  // Changed after the early read, so the old shows in the first answer can only come from that
  // read. The second load finds it used up and sees this file.
  put(dir / "studio.json", good);

  auto first = load();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->value.dump(), nlohmann::ordered_json({{"json", old}, {"recovered", true}}).dump());
  auto second = load();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->value.dump(), nlohmann::ordered_json({{"json", good}, {"recovered", false}}).dump());

  // A read made for another folder is not taken.
  TempDir other;
  put(other / "studio.json", R"({"v":1,"shows":["other"]})");
  ctx->state->load_ahead(other.path(), clock);
  auto third = load();
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(third->value.dump(), nlohmann::ordered_json({{"json", good}, {"recovered", false}}).dump());
}

TEST_F(StateFixture, BrokenTextIsRefusedAndTouchesNoFile) {
  put(dir / "studio.json", "[1]");
  const auto before = names_in(dir.path());
  // Nothing at all, a text cut off in the middle, and a complete value with something after it.
  for (std::string text : {"", R"({"shows":[{"id":)", "{} trailing"}) {
    auto r = save(text);
    ASSERT_FALSE(r) << text;
    EXPECT_TRUE(r.error().starts_with("refusing to save a broken project: ")) << r.error();
    EXPECT_NE(r.error().find("line 1, column"), std::string::npos) << r.error();
  }
  // The same names as before: no temporary file and no backup was made.
  EXPECT_EQ(names_in(dir.path()), before);
  EXPECT_EQ(get(dir / "studio.json"), "[1]");
}

TEST_F(StateFixture, TextIsStoredByteForByte) {
  // Parsing and writing the text again would lose the line ends and spacing, and would turn 1.50
  // into 1.5 and the escape into a letter.
  const std::string text = "{\r\n  \"name\": \"Caf\xC3\xA9 \\u00e9\",\r\n  \"n\": 1.50\r\n}";
  ASSERT_TRUE(save(text));
  EXPECT_EQ(get(dir / "studio.json"), text);
  EXPECT_FALSE(fs::exists(dir / "studio.json.tmp"));
  // A fresh run has nothing in memory, so the text has to come from disk.
  restart();
  auto r = load();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value["json"], text);
}

TEST_F(StateFixture, TheFirstSaveOfEachRunTakesTheBackup) {
  ASSERT_TRUE(save("1"));
  EXPECT_FALSE(fs::exists(dir / "studio.json.bak")) << "no state file to back up at the very first save";
  // The first save found nothing to copy and did not use up the run's backup, so this one takes
  // it.
  ASSERT_TRUE(save("2"));
  EXPECT_EQ(get(dir / "studio.json.bak"), "1");
  ASSERT_TRUE(save("3"));
  EXPECT_EQ(get(dir / "studio.json.bak"), "1") << "later saves of the run leave the backup";

  restart();
  ASSERT_TRUE(save("4"));
  EXPECT_EQ(get(dir / "studio.json.bak"), "3") << "the backup is the last state of the run before";
  EXPECT_EQ(get(dir / "studio.json"), "4");
}

TEST_F(StateFixture, ASaveAfterRecoveringKeepsTheGoodBackup) {
  put(dir / "studio.json", R"({"shows":[)");
  put(dir / "studio.json.bak", R"({"shows":["good"]})");
  auto r = load();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value["recovered"], true);
  ASSERT_TRUE(save(R"({"shows":["good","new"]})"));
  EXPECT_EQ(get(dir / "studio.json.bak"), R"({"shows":["good"]})") << "the damaged file must not replace the backup";
  EXPECT_EQ(get(damaged_copy()), R"({"shows":[)");
  // A second save in the run must not copy the recovered state over the backup either.
  ASSERT_TRUE(save(R"({"shows":["newer"]})"));
  EXPECT_EQ(get(dir / "studio.json.bak"), R"({"shows":["good"]})");
}

TEST_F(StateFixture, AFailedWriteLeavesTheStateFileAsItWas) {
  put(dir / "studio.json", "[1]");
  // A folder under the temporary name makes opening that file fail, before studio.json is touched.
  fs::create_directory(dir / "studio.json.tmp");
  auto r = save("[2]");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), system_words(std::errc::is_a_directory));
  EXPECT_EQ(get(dir / "studio.json"), "[1]");
}

#ifndef _WIN32  // kills a forked saver
// A saver killed at any moment leaves a whole state file and a whole backup: never a mix,
// never a half-written file under either name.
TEST(StateCrash, KilledSaverLeavesWholeFiles) {
  TempDir dir;
  std::vector<std::string> texts;
  // Ten texts: five sizes, each filled with a or b. The large ones take long enough to write for a
  // kill to land midway, and the two letters make a mix of two saves visible.
  for (std::size_t size : {10u, 3000u, 80'000u, 400'000u, 1'500'000u})
    for (char fill : {'a', 'b'}) texts.push_back(nlohmann::json{{"fill", std::string(size, fill)}}.dump());
  const std::set<std::string> saved(texts.begin(), texts.end());
  // Gives the first child something to back up, and leaves a whole state even if it is killed
  // before it saves.
  put(dir / "studio.json", texts[0]);

  std::mt19937 rng(std::random_device{}());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  int kills = 0, with_backup = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StateStore store;  // each child is a new run, so each one takes a backup too
      // Loops until killed, so the child never returns into the test framework or runs the TempDir
      // destructor, which belongs to the parent. The random start varies which text is being
      // written at the kill.
      for (std::size_t i = rng();; ++i) (void)save_state([&] { return dir.path(); }, store, texts[i % texts.size()]);
    }
    // Between 0 and 39,999 microseconds, so kills land at different points of a save.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 40'000));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so nothing is still writing when the files are read.
    waitpid(child, &status, 0);
    ++kills;

    auto state = get(dir / "studio.json");
    ASSERT_TRUE(state) << "after kill " << kills;
    ASSERT_TRUE(saved.contains(*state)) << "after kill " << kills << ": a state of " << state->size() << " bytes";
    // A missing backup is allowed, as the kill may come before the first one is made.
    if (auto backup = get(dir / "studio.json.bak")) {
      ++with_backup;
      ASSERT_TRUE(nlohmann::json::accept(*backup)) << "after kill " << kills;
      ASSERT_TRUE(saved.contains(*backup));
    }
  }
  std::cout << "killed the saver " << kills << " times\n";
  // Guards against a run too slow to prove much; the next check makes sure the backup was examined
  // at least once.
  EXPECT_GT(kills, 30);
  EXPECT_GT(with_backup, 0);
}
#endif
