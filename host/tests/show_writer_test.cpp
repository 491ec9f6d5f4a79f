/*
 * Runs write_show on a temporary folder holding a stage to copy from and a card to copy to, and
 * checks the result, the error words and what is left on the card. The copy grows in
 * VANTOR_SIGNAGE.new and is swapped in by renames, with the old show kept as VANTOR_SIGNAGE.old
 * until the swap is flushed. Free space, file operations, progress and waiting can be replaced
 * through ShowWriterOptions, which is how full cards, failing calls and corrupted bytes are
 * staged. The later fixture adds a stage that is still being filled while the copy runs.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <regex>
#include <set>

#include "drives/show_writer.h"
#include "file_ops_wrappers.h"
#include "storage_files.h"
#include "core/utf8.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;
namespace fs = std::filesystem;

namespace {

// Added to the error when the old show was removed to make room and the write then failed; the
// leading space joins it to the first sentence.
const std::string kNearlyFull =
    " The card was nearly full, so the show that was on it had to be taken off first: the card holds no show now. "
    "Try again, and do not put it in the screen until the copy has finished.";

void make_sized(const fs::path& file, std::uint64_t size) {
  std::ofstream(file, std::ios::binary).close();
  fs::resize_file(file, size);
}

class ShowWriter : public ::testing::Test {
 protected:
  fs::path stage() const { return dir / "stage"; }
  fs::path card() const { return dir / "card"; }
  fs::path show() const { return card() / "VANTOR_SIGNAGE"; }
  void SetUp() override {
    fs::create_directories(stage());
    fs::create_directories(card());
  }
  Result<WriteResult> write(ShowWriterOptions o = {}) { return write_show(card(), stage(), o); }
  TempDir dir;
};

TEST_F(ShowWriter, NeedsSettingsOrAMediaFile) {
  write_files(stage(), {{"README.txt", "read me"}});
  auto r = write();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "there is nothing to write yet");
  EXPECT_EQ(names_in(card()), std::set<std::string>{});

  fs::remove(stage() / "README.txt");
  write_files(stage(), {{"settings.json", "{}"}});
  r = write();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->files, 1u);
  EXPECT_EQ(write_result_json(*r).dump(), ordered_json({{"files", 1}, {"bytes", 2}, {"folder", path_text(show())}}).dump());
}

TEST_F(ShowWriter, FiveHundredSlidesAreWrittenAndOneMoreTouchesNothing) {
  write_files(show(), {{"001.jpg", "previous"}});
  Files stage_files{{"settings.json", "{}"}};
  // Names run from 1001.jpg to 1500.jpg. settings.json is no slide, so 501 files still make 500
  // slides.
  for (int i = 1; i <= 500; ++i) stage_files[std::to_string(1000 + i) + ".jpg"] = "x";
  write_files(stage(), stage_files);
  // Files that are not regular are left out of the plan.
  fs::create_directory(stage() / "sub.jpg");
  // Were the folder or the link counted as a slide, the show would be over 500 and the write below
  // would fail.
  VANSIG_SYMLINK_OR_SKIP(stage() / "1001.jpg", stage() / "link.jpg");
  auto r = write();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->files, 501u);
  EXPECT_EQ(read_files(show()), stage_files);

  fs::remove_all(show());
  write_files(show(), {{"001.jpg", "previous"}});
  write_files(stage(), {{"0000.jpg", "one too many"}});
  r = write();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "A show can hold up to 500 slides. Remove some and try again.");
  EXPECT_EQ(names_in(card()), std::set<std::string>{"VANTOR_SIGNAGE"});
  EXPECT_EQ(read_files(show()), (Files{{"001.jpg", "previous"}}));
}

TEST_F(ShowWriter, RoomMessageCountsTheMarginAndLeavesTheOldShowOutOfFreeSpace) {
  // First case: 20,000,000 bytes and the 8 MiB margin come to 28,388,608, shown as 27 MB, against
  // 25,000,000 free, shown as 24 MB. Third case: 101 clusters of 32,768 bytes and the margin come
  // to 11,698,176, shown as 11 MB, though the 100 bytes and the margin would fit in 9,000,000.
  struct Case {
    int files;
    std::uint64_t file_bytes, free, cluster;
    std::string message;
  } cases[] = {
      {1, 20'000'000, 25'000'000, 0,
       "Not enough room: with 8.0 MB kept free for safety, the show needs 27 MB and this drive has 24 MB free."},
      {1, 1'048'576, 0, 0, "Not enough room: with 8.0 MB kept free for safety, the show needs 9.0 MB and this drive has 0 B free."},
      // 100 one-byte files fit by their bytes but take 100 clusters of 32 KiB (and one for the folder).
      {100, 1, 9'000'000, 32'768,
       "Not enough room: with 8.0 MB kept free for safety, the show needs 11 MB and this drive has 8.6 MB free."},
  };
  for (const auto& c : cases) {
    fs::remove_all(stage());
    fs::create_directories(stage());
    for (int i = 0; i < c.files; ++i) make_sized(stage() / (std::to_string(100 + i) + ".mp4"), c.file_bytes);
    ShowWriterOptions o;
    o.cluster = c.cluster;
    o.free_space = [&](const fs::path& p) -> std::optional<std::uint64_t> {
      EXPECT_EQ(p, card());
      return c.free;
    };
    auto r = write(o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
    // Without a cluster size the files count by their bytes: 100 and the margin are 8,388,708,
    // under the 9,000,000 free.
    o.cluster = 0;
    if (c.cluster) EXPECT_TRUE(write(o)) << "the bytes alone fit";
  }
}

TEST(ByteWords, SayBytesAsTheStudioDoes) {
  // 1536 bytes are 1.5 KB and round up to 2; 100,000,000 are 95.4 MB and lose the decimal, while
  // 9.5 MB keeps it. The last value, one byte short of 4 GiB, rounds to 4.0 GB.
  struct Case {
    std::uint64_t bytes;
    const char* words;
  } cases[] = {{0, "0 B"},           {1023, "1023 B"},         {1024, "1 KB"},          {1536, "2 KB"},
               {9'961'472, "9.5 MB"}, {100'000'000, "95 MB"}, {(4ull << 30) - 1, "4.0 GB"}};
  for (const auto& c : cases) EXPECT_EQ(byte_words(c.bytes), c.words) << c.bytes;
  // FAT32 keeps a file's size in 32 bits, which ends at one byte under 4 GiB. The other two answer
  // 0 rather than a size.
  EXPECT_EQ(max_file_size_of("FAT32"), (4ull << 30) - 1);
  EXPECT_EQ(max_file_size_of("exFAT"), 0u);
  EXPECT_EQ(max_file_size_of("NTFS"), 0u);
}

TEST_F(ShowWriter, NearlyFullCardLosesItsOldShowFirstAndSaysSoWhenTheWriteThenFails) {
  make_sized(stage() / "001.mp4", 20'000'000);
  write_files(stage(), {{"settings.json", "{}"}});
  auto old_show = [&] {
    fs::create_directories(show());
    make_sized(show() / "001.mp4", 10'000'000);
  };
  ShowWriterOptions o;
  // The show and the margin need about 28.4 million bytes: more than the 25 million free, less
  // than the 35 million there are once the old show's 10 million are given back. The answer stays
  // at 25 million even after the old show has gone.
  o.free_space = [](const fs::path&) -> std::optional<std::uint64_t> { return 25'000'000; };

  old_show();
  auto r = write(o);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(fs::file_size(show() / "001.mp4"), 20'000'000u);
  EXPECT_TRUE(fs::exists(show() / "settings.json"));

  fs::remove_all(show());
  old_show();
  FaultyOps fail_write("write");
  o.ops = &fail_write;
  r = write(o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "001.mp4: injected fault." + kNearlyFull);
  EXPECT_EQ(names_in(card()), std::set<std::string>{});
}

TEST_F(ShowWriter, LeftoversOfAnInterruptedWriteAreClearedFirst) {
  // There is no VANTOR_SIGNAGE here, just what a cut-off write may leave. The .old folder is not
  // brought back as the show; both are removed and the stage is written afresh.
  write_files(card() / "VANTOR_SIGNAGE.new", {{"001.jpg", "half"}});
  write_files(card() / "VANTOR_SIGNAGE.old", {{"001.jpg", "older"}});
  write_files(stage(), {{"001.jpg", "new"}, {"settings.json", "{}"}});
  auto r = write();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(names_in(card()), std::set<std::string>{"VANTOR_SIGNAGE"});
  EXPECT_EQ(read_files(show()), read_files(stage()));
}

TEST_F(ShowWriter, ProgressCopiesThenVerifiesThenIsDoneAtMostEvery80Ms) {
  Files files{{"001.jpg", std::string(2 << 20, 'a')}, {"002.jpg", std::string(3 << 20, 'b')},
              {"README.txt", "hello"}, {"settings.json", "{}"}};
  write_files(stage(), files);
  const std::uint64_t total = (5 << 20) + 7;
  HookedOps slow;
  // Slow reads stretch the work over several 80 ms intervals; a quick run could finish with hardly
  // a message to check.
  slow.read_delay = std::chrono::milliseconds(30);
  struct Sent {
    ordered_json msg;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Sent> sent;
  ShowWriterOptions o;
  o.card_mode = true;
  o.ops = &slow;
  o.progress = [&](const ordered_json& m) { sent.push_back({m, std::chrono::steady_clock::now()}); };
  auto start = std::chrono::steady_clock::now();
  auto r = write(o);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read_files(show()), files);

  std::string phases;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const auto& m = sent[i].msg;
    ASSERT_EQ(m.dump().rfind(R"({"phase":)", 0), 0u);
    EXPECT_EQ(m["total"], total);
    bool closing = m["file"] == "";
    // One letter a message: c and v for progress in the copy and the read-back, C and D for the
    // messages without a file name that close each phase.
    phases += closing ? (m["phase"] == "done" ? 'D' : 'C') : (m["phase"] == "copy" ? 'c' : 'v');
    if (closing) {
      EXPECT_EQ(m["done"], total);
    } else {
      // Closing messages are free of the interval, but the next one is still measured from them,
      // and the first is measured from the start.
      auto previous = i == 0 ? start : sent[i - 1].at;
      EXPECT_GT(sent[i].at - previous, std::chrono::milliseconds(79)) << "message " << i;
    }
  }
  EXPECT_TRUE(std::regex_match(phases, std::regex("c+Cv+D"))) << phases;
  // The read-back tells its progress within a file too, not only after each whole file.
  bool inside = false;
  // 001.jpg ends at 2 MiB and 002.jpg at 5 MiB, so a count strictly between the two was sent
  // partway through 002.jpg.
  for (const auto& m : sent)
    if (m.msg["phase"] == "verify" && m.msg["file"] == "002.jpg" && m.msg["done"] < total - 7 &&
        m.msg["done"] > (2 << 20))
      inside = true;
  EXPECT_TRUE(inside);
}

// Every single failure, wherever it strikes, leaves the whole previous show or the whole new one.
TEST_F(ShowWriter, AFailureAnywhereLeavesTheOldShowOrTheNewOneNeverAMix) {
  const Files previous{{"001.jpg", "old picture"}, {"old.png", "old"}, {"settings.json", R"({"v":1})"}};
  // The two shows differ in names as well as contents: old.png is in one, 002.mp4 in the other,
  // and 001.jpg differs. A mix could equal neither.
  const Files fresh{{"001.jpg", std::string(1500000, 'p')}, {"002.mp4", "movie"}, {"settings.json", R"({"v":2})"}};
  write_files(stage(), fresh);
  // Gives the error a fault must lead to, or nothing when the write has to succeed in spite of it.
  // The order of the tests matters: a failed open on the card has its own words and must be caught
  // before the general open_read line.
  auto expected_message = [&](const FaultyOps& f) -> std::optional<std::string> {
    const std::string name = f.failed_path.filename().string();
    const std::string fault = FaultyOps::kFault;
    const bool in_stage = f.failed_path.parent_path() == stage();
    const bool on_card = f.failed_path.parent_path().filename() == "VANTOR_SIGNAGE.new";
    if (f.failed_op == "open_read" && on_card) return name + ": could not be read back (" + fault + ")";
    if (f.failed_op == "list" || f.failed_op == "open_read") return fault;
    // Failing to clear .new stops the write, as the copy goes there. Failing to remove .old does
    // not, as the new show is in place by then.
    if (f.failed_op == "remove_all")
      return f.failed_path.filename() == "VANTOR_SIGNAGE.new" ? std::optional("could not clear an unfinished copy: " + fault)
                                                              : std::nullopt;
    if (f.failed_op == "create_dirs") return "could not write to this drive: " + fault;
    if (f.failed_op == "create" || f.failed_op == "write" || f.failed_op == "sync") return name + ": " + fault;
    if (f.failed_op == "read" && in_stage) return fault;
    // On the card, a first read that fails on an uncached descriptor is tried again the ordinary
    // way, so that fault is survived; other failed reads are reported.
    if (f.failed_op == "read")
      return f.failed_first_read && f.failed_read_uncached ? std::nullopt
                                                           : std::optional(name + ": could not be read back (" + fault + ")");
    if (f.failed_op == "sync_dir")
      return "The card did not confirm that the new show is saved (" + fault + "). Try again, or use another card.";
    if (f.failed_op == "rename")
      return f.failed_path.filename() == "VANTOR_SIGNAGE" ? "could not replace the old show: " + fault
                                                          : "could not finish the copy: " + fault;
    return std::nullopt;  // open_uncached falls back to an ordinary read; size only feeds progress
  };

  int n = 1;
  // Run n makes the n-th file operation fail. The loop ends at the first n larger than the number
  // of operations, when nothing was hit and the write goes through.
  for (;; ++n) {
    ASSERT_LT(n, 500) << "the writer never stopped failing";
    fs::remove_all(card());
    write_files(show(), previous);
    write_files(card() / "VANTOR_SIGNAGE.new", {{"half.jpg", "leftover"}});
    FaultyOps faulty(n);
    ShowWriterOptions o;
    o.card_mode = true;
    o.ops = &faulty;
    auto r = write(o);
    if (!faulty.fired()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(read_files(show()), fresh);
      break;
    }
    SCOPED_TRACE("fault " + std::to_string(n) + ": " + faulty.failed_op + " " + faulty.failed_path.string());
    EXPECT_FALSE(fs::exists(card() / "VANTOR_SIGNAGE.new"));
    auto want = expected_message(faulty);
    // A fault in the second rename strikes while the old show is called .old, so expecting the
    // previous show here means the writer has put it back.
    if (want) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *want);
      // Only the flush after the swap fails with the new show already in place.
      EXPECT_EQ(read_files(show()), faulty.failed_op == "sync_dir" ? fresh : previous);
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(read_files(show()), fresh);
    }
  }
  EXPECT_GT(n, 20);  // the run above really passed through every step
}

// Notes which thread opens each copied file to read it back, and changes the bytes of one file on its way to the card.
class ReadBackWatch final : public PassThroughOps {
 public:
  std::string wrong;  // this file reaches the card with one byte changed
  std::map<std::string, std::thread::id> read_back_on;
  std::thread::id copied_on;
  std::vector<std::string> created;  // in the order the copy made them

  Result<int> open_read(const fs::path& p, bool uncached) override {
    if (p.parent_path().filename() == "VANTOR_SIGNAGE.new") {
      // Read-backs come from two threads, so the map needs the lock. emplace keeps the first
      // opening, and a second try on the same file does not change the thread noted.
      std::lock_guard lock(mu_);
      read_back_on.emplace(p.filename().string(), std::this_thread::get_id());
    }
    return real().open_read(p, uncached);
  }
  Result<int> create(const fs::path& p) override {
    copied_on = std::this_thread::get_id();
    created.push_back(p.filename().string());
    auto fd = real().create(p);
    if (fd) names_[*fd] = p.filename().string();
    return fd;
  }
  // The bytes are changed in a copy, since buf belongs to the writer. changed_ limits this to one
  // piece of the chosen file; with wrong empty no name matches.
  Status write_all(int fd, const char* buf, std::size_t n) override {
    std::string bytes(buf, n);
    if (names_[fd] == wrong && !changed_) {
      bytes[0] ^= 1;
      changed_ = true;
    }
    return real().write_all(fd, bytes.data(), bytes.size());
  }

 private:
  std::mutex mu_;
  std::map<int, std::string> names_;
  bool changed_ = false;
};

// Files are read back on a second thread while the next ones are copied: a large file alone, small
// ones in runs of as many bytes, the last short run after the copy. Every file is still read back
// from the card, and one that reached it wrong fails the write and keeps the previous show.
TEST_F(ShowWriter, FilesAreReadBackBesideTheCopy) {
  const Files previous{{"001.jpg", "old picture"}};
  // Against the threshold of 1,048,576 bytes set below, the two videos each go alone. The pictures
  // add up to 7, 400,007, 800,007 and then 1,200,007, so 006.jpg completes a run and leaves the 2
  // bytes of settings.json for the end.
  const Files fresh{{"001.mp4", std::string(3 << 20, 'v')}, {"002.jpg", "picture"},
                    {"003.mp4", std::string(2 << 20, 'w')}, {"004.jpg", std::string(400'000, 'a')},
                    {"005.jpg", std::string(400'000, 'b')}, {"006.jpg", std::string(400'000, 'c')},
                    {"settings.json", "{}"}};
  write_files(stage(), fresh);
  for (std::string wrong : {"", "001.mp4", "002.jpg", "003.mp4", "005.jpg", "settings.json"}) {
    SCOPED_TRACE("wrong: " + wrong);
    fs::remove_all(card());
    write_files(show(), previous);
    ReadBackWatch ops;
    ops.wrong = wrong;
    ShowWriterOptions o;
    o.card_mode = true;
    o.ops = &ops;
    o.check_beside_from = 1 << 20;
    auto r = write(o);
    EXPECT_FALSE(fs::exists(card() / "VANTOR_SIGNAGE.new"));
    if (!wrong.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), wrong + " did not copy correctly. The card may be worn out or was removed; try again or use another card.");
      EXPECT_EQ(read_files(show()), previous);
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_files(show()), fresh);
    // Has to be checked first: operator[] below would make an empty thread id for a missing file,
    // and that differs from copied_on too.
    ASSERT_EQ(ops.read_back_on.size(), fresh.size());
    for (const char* beside : {"001.mp4", "003.mp4", "002.jpg", "004.jpg", "005.jpg", "006.jpg"})
      EXPECT_NE(ops.read_back_on[beside], ops.copied_on) << beside;
    // The run that 006.jpg completed is past the threshold; settings.json alone is not.
    EXPECT_EQ(ops.read_back_on["settings.json"], ops.copied_on);
    // The large files go first, so that the small ones are copied while they are read back.
    EXPECT_EQ(ops.created, (std::vector<std::string>{"001.mp4", "003.mp4", "002.jpg", "004.jpg", "005.jpg", "006.jpg",
                                                     "settings.json"}));
  }
}

TEST_F(ShowWriter, DifferentBytesOnTheCardFailTheWriteAndKeepThePreviousShow) {
  const Files previous{{"001.jpg", "old picture"}, {"settings.json", "{}"}};
  write_files(show(), previous);
  write_files(stage(), {{"001.jpg", "new picture"}, {"002.jpg", std::string(100000, 'q')}, {"settings.json", "{}"}});
  for (bool card_mode : {true, false}) {
    HookedOps corrupting;
    corrupting.on_write = [](const fs::path& p, std::string& bytes) {
      if (p.filename() == "002.jpg") bytes[777] ^= 1;
    };
    ShowWriterOptions o;
    o.card_mode = card_mode;
    o.ops = &corrupting;
    auto r = write(o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "002.jpg did not copy correctly. The card may be worn out or was removed; try again or use another card.");
    EXPECT_EQ(names_in(card()), std::set<std::string>{"VANTOR_SIGNAGE"});
    EXPECT_EQ(read_files(show()), previous);
  }
}

TEST_F(ShowWriter, TheSwapReachesTheCardBeforeTheOldShowGoes) {
  write_files(show(), {{"001.jpg", "old"}});
  write_files(stage(), {{"001.jpg", "new"}, {"settings.json", "{}"}});
  RecordingOps recording;
  ShowWriterOptions o;
  o.ops = &recording;
  ASSERT_TRUE(write(o));
  // Until sync_dir has returned, the renames may not have reached the card. Removing .old before
  // that could leave neither show on a card pulled out at that moment.
  EXPECT_EQ(recording.steps, (std::vector<std::string>{"rename VANTOR_SIGNAGE VANTOR_SIGNAGE.old",
                                                       "rename VANTOR_SIGNAGE.new VANTOR_SIGNAGE", "sync_dir card",
                                                       "remove_all VANTOR_SIGNAGE.old"}));
}

}  // namespace

// A stage the studio is still filling: the files of `later` arrive one per wait.
class FollowedShow : public ShowWriter {
 protected:
  // Call it once the stage holds its first files: the names are those there now, followed by those
  // of later. free is a fixed answer, and estimate is the size the writer plans with while files
  // are missing.
  ShowWriterOptions following(const Files& later, std::uint64_t estimate, std::uint64_t free) {
    ShowWriterOptions o;
    o.free_space = [free](const fs::path&) -> std::optional<std::uint64_t> { return free; };
    FollowedStage f;
    for (auto& [name, _] : read_files(stage())) f.names.push_back(name);
    for (auto& [name, _] : later) f.names.push_back(name);
    f.estimate = estimate;
    // Each call notes what the card holds, then gives up if abandon_after has run out, or else
    // places the next file in name order. Once all are placed it goes on returning true. later is
    // captured by copy, because some callers pass temporaries.
    f.wait = [this, later, placed = std::size_t{0}]() mutable {
      seen_while_waiting.push_back(names_in(card()));
      if (abandon_after == 0) return false;
      --abandon_after;
      if (placed < later.size()) write_files(stage(), {*std::next(later.begin(), static_cast<long>(placed++))});
      return true;
    };
    o.follow = std::move(f);
    return o;
  }
  std::vector<std::set<std::string>> seen_while_waiting;
  // How many waits are granted before the package is given up; 1000 is more than these tests use.
  int abandon_after = 1000;
};

TEST_F(FollowedShow, CopiesWhatHasArrivedWhileTheRestIsStillComing) {
  write_files(show(), {{"001.jpg", "previous"}});
  write_files(stage(), {{"002.mp4", "the video"}});
  Files later{{"001.jpg", "first picture"}, {"003.jpg", "second picture"}, {"README.txt", "read me"},
              {"settings.json", "{}"}};
  std::vector<std::string> copied_files;
  // The names are gathered here, before the half-placed file is written below, so that file is not
  // among them. An estimate of 100 bytes against 1 GiB free keeps room out of the question.
  auto o = following(later, 100, 1 << 30);
  o.progress = [&](const ordered_json& m) {
    if (m["phase"] == "copy" && m["file"] != "") copied_files.push_back(m["file"]);
  };
  // A half-placed file never counts: it lies under a name the show does not hold.
  write_files(stage(), {{".003.jpg.placing", "half"}});
  auto r = write(o);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->files, 5u);
  // The copy began on the video before the pictures were there, beside the old show, which stayed whole.
  ASSERT_FALSE(seen_while_waiting.empty());
  EXPECT_EQ(seen_while_waiting.front(), (std::set<std::string>{"VANTOR_SIGNAGE", "VANTOR_SIGNAGE.new"}));
  EXPECT_EQ(read_files(show()), (Files{{"002.mp4", "the video"}, {"001.jpg", "first picture"},
                                                                 {"003.jpg", "second picture"}, {"README.txt", "read me"},
                                                                 {"settings.json", "{}"}}));
  EXPECT_EQ(names_in(card()), std::set<std::string>{"VANTOR_SIGNAGE"});
}

TEST_F(FollowedShow, FilesOnTheCardAreReadBackWhileTheRestIsStillComing) {
  write_files(show(), {{"001.jpg", "previous"}});
  write_files(stage(), {{"002.mp4", "the video"}});
  const Files later{{"001.jpg", "first picture"}, {"settings.json", "{}"}};
  int drops = 0;
  std::vector<int> drops_at_wait;
  auto o = following(later, 100, 1 << 30);
  o.card_mode = true;
  o.before_read_back = [&] { ++drops; };
  // The new wait holds a copy of the old one, taken before the assignment, and notes how many
  // read-backs had begun when the writer came to wait.
  o.follow->wait = [&, wait = o.follow->wait]() mutable {
    drops_at_wait.push_back(drops);
    return wait();
  };
  auto r = write(o);
  ASSERT_TRUE(r) << r.error();
  // The video was read back before the first picture came, the picture before the settings came;
  // the settings after the whole show was there.
  EXPECT_EQ(drops_at_wait, (std::vector<int>{1, 2}));
  EXPECT_EQ(drops, 3);
  EXPECT_EQ(read_files(show()), (Files{{"002.mp4", "the video"}, {"001.jpg", "first picture"}, {"settings.json", "{}"}}));

  // A video that reached the card wrong fails the write at once, before the rest has come, and the old show stays.
  fs::remove_all(show());
  write_files(show(), {{"001.jpg", "previous"}});
  fs::remove(stage() / "001.jpg");
  fs::remove(stage() / "settings.json");
  seen_while_waiting.clear();
  HookedOps corrupting;
  corrupting.on_write = [](const fs::path& p, std::string& bytes) {
    if (p.filename() == "002.mp4") bytes[2] ^= 1;
  };
  o = following(later, 100, 1 << 30);
  o.card_mode = true;
  o.ops = &corrupting;
  r = write(o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "002.mp4 did not copy correctly. The card may be worn out or was removed; try again or use another card.");
  EXPECT_TRUE(seen_while_waiting.empty());
  EXPECT_EQ(names_in(card()), std::set<std::string>{"VANTOR_SIGNAGE"});
  EXPECT_EQ(read_files(show()), (Files{{"001.jpg", "previous"}}));
}

TEST_F(FollowedShow, AnAbandonedPackageLeavesTheOldShowAndNoCopy) {
  write_files(show(), {{"001.jpg", "previous"}});
  write_files(stage(), {{"002.mp4", "the video"}});
  // The first wait delivers 001.jpg and the second gives up, so the video is already in the
  // unfinished copy that has to be removed.
  abandon_after = 1;
  auto r = write(following({{"001.jpg", "first"}, {"settings.json", "{}"}}, 100, 1 << 30));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The show was not finished, so the card was left as it was.");
  EXPECT_EQ(names_in(card()), std::set<std::string>{"VANTOR_SIGNAGE"});
  EXPECT_EQ(read_files(show()), (Files{{"001.jpg", "previous"}}));
}

TEST_F(FollowedShow, ALongVideoStopsWithinAPieceOnceThePackageIsGivenUp) {
  write_files(show(), {{"001.jpg", "previous"}});
  // 20 MiB, written in 20 pieces of 1 MiB.
  make_sized(stage() / "002.mp4", 20 << 20);
  const Files later{{"001.jpg", "first"}, {"settings.json", "{}"}};
  // Given up during the copy of the video, then during its read-back while the pictures are awaited.
  for (int after : {3, 25}) {
    int pieces = 0;
    HookedOps counting;
    counting.on_write = [&](const fs::path& p, std::string&) { pieces += p.filename() == "002.mp4"; };
    auto o = following(later, 100, 1 << 30);
    o.ops = &counting;
    int asked = 0;
    // Asked once a piece. With 3, the fourth question says yes after four pieces are written. With
    // 25, the 20 pieces of the copy use up 20 questions and the 26th falls in the read-back.
    o.follow->abandoned = [&] { return ++asked > after; };
    o.follow->wait = [] { return true; };  // nothing more arrives
    auto r = write(o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "The show was not finished, so the card was left as it was.");
    EXPECT_EQ(pieces, std::min(after + 1, 20)) << after;
    EXPECT_EQ(asked, after + 1);
    EXPECT_EQ(names_in(card()), std::set<std::string>{"VANTOR_SIGNAGE"});
    EXPECT_EQ(read_files(show()), (Files{{"001.jpg", "previous"}}));
  }
}

TEST_F(FollowedShow, AnEstimateTooLargeForTheCardWaitsForTheWholeStageBeforeTheCardChanges) {
  // Both shows do not fit by the estimate: the writer waits, then takes the old show off as usual.
  fs::create_directories(show());
  make_sized(show() / "001.mp4", 10'000'000);
  make_sized(stage() / "002.mp4", 20'000'000);
  // The estimate and the margin make 28,488,608 bytes, over the 25,000,000 free but within the
  // 35,000,000 left without the old show. Taking that show off early would risk the card for a
  // package that may yet be given up.
  auto r = write(following({{"001.jpg", "first"}, {"settings.json", "{}"}}, 20'100'000, 25'000'000));
  ASSERT_TRUE(r) << r.error();
  for (auto& seen : seen_while_waiting) EXPECT_EQ(seen, std::set<std::string>{"VANTOR_SIGNAGE"});
  EXPECT_EQ(fs::file_size(show() / "002.mp4"), 20'000'000u);
  EXPECT_EQ(read_files(show()).count("001.jpg"), 1u);

  // Abandoned while waiting: the card is untouched, the old show still whole.
  fs::remove_all(show());
  fs::remove(stage() / "001.jpg");
  fs::remove(stage() / "settings.json");
  fs::create_directories(show());
  make_sized(show() / "001.mp4", 10'000'000);
  seen_while_waiting.clear();
  abandon_after = 0;
  r = write(following({{"001.jpg", "first"}, {"settings.json", "{}"}}, 20'100'000, 25'000'000));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The show was not finished, so the card was left as it was.");
  EXPECT_EQ(fs::file_size(show() / "001.mp4"), 10'000'000u);
}

TEST_F(FollowedShow, FilesLargerThanTheEstimateAreCheckedAgainBeforeTheSwap) {
  write_files(show(), {{"001.jpg", "previous"}});
  make_sized(stage() / "002.mp4", 10'000'000);
  // 19 MB free: the estimate (10 MB and a little) leaves room for the margin, the real picture does not.
  auto o = following({{"001.jpg", std::string(3'000'000, 'p')}, {"settings.json", "{}"}}, 10'000'100, 19'000'000);
  // The estimate and the margin make 18,388,708 bytes and pass. The files turn out to be
  // 13,000,002, with the margin 21,388,610, or 20 MB against the 18 MB free, so the finished size
  // is refused and the copy removed.
  auto r = write(o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "Not enough room: with 8.0 MB kept free for safety, the show needs 20 MB and this drive has 18 MB free.");
  EXPECT_EQ(names_in(card()), std::set<std::string>{"VANTOR_SIGNAGE"});
  EXPECT_EQ(read_files(show()), (Files{{"001.jpg", "previous"}}));
}

TEST_F(FollowedShow, NamesThatCannotBeInAShowAreRefusedBeforeTheCardChanges) {
  write_files(stage(), {{"settings.json", "{}"}});
  auto o = following({}, 10, 1 << 30);
  // Joined to a folder this name would lead out of it, so the whole write is refused before a .new
  // folder appears.
  o.follow->names.push_back("../escape.jpg");
  auto r = write(o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "not a usable file name: ../escape.jpg");
  EXPECT_EQ(names_in(card()), std::set<std::string>{});
}
