/*
 * Drives the stage commands through a Dispatcher built over a temporary folder, then checks both
 * the answer and what lies on disk. begin() opens a stage and returns the id that later calls pass
 * along; bytes(), text() and media() place files in that stage's folder, the last one taking them
 * from the library folder. A fake clock decides stage names and which old folders are swept, so
 * both can be stated exactly. Two plain tests cover the file name rule and the digest helper
 * without a dispatcher. The last tests follow a stage through wait_for_stage while it is filled,
 * abandoned or removed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "common/sha256.h"
#include "core/command_table.h"
#include "core/dispatcher.h"
#include "stage/stage.h"
#include "stage/stage_feed.h"
#include "storage_files.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// SHA-256 of the three bytes "abc". Tests that write "abc" use it to tell a digest computed from
// the content from one taken from a file name.
constexpr const char* kAbcSha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// The answer for a stage id that is well formed but has no folder, such as "s42" or a stage
// already removed. A malformed id gets "not a usable file name" instead.
const std::string kCleanedUp = "this publish was already cleaned up; start it again";

// The parent folder must already exist: it is not created here, and a failed open goes unreported.
// Binary mode keeps line ends as given.
void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class StageTest : public ::testing::Test {
 protected:
  // The reading has a fractional part down to the microsecond, so a stage name cut to seconds or
  // milliseconds would fail the name check.
  StageTest()
      : clock(std::make_shared<FakeClock>(std::chrono::system_clock::time_point(1'765'526'400'123'456us))),
        dispatcher(make_context_for(dir.path(), clock), build_command_table()) {}

  // Uses EXPECT because ASSERT cannot return from a function that has a result. On failure the
  // test goes on with an empty id. r.error() is evaluated only when the check fails.
  std::string begin() {
    auto r = dispatcher.call(json_call("stage_begin"));
    EXPECT_TRUE(r.has_value()) << r.error();
    return r ? r->value.get<std::string>() : "";
  }
  fs::path stage_dir(const std::string& id) const { return dir / "stage" / id; }
  fs::path library() const { return dir / "library"; }

  // Stage and name travel as headers because the body is the file itself. text() and media() send
  // them as JSON fields, so a name with unusual bytes fails differently there.
  Answer bytes(const std::string& stage, const std::string& name, std::string body) {
    return dispatcher.call(raw_call("stage_bytes", std::move(body), {{"x-stage", stage}, {"x-name", name}}));
  }
  Answer text(const std::string& stage, const std::string& name, const std::string& t) {
    return dispatcher.call(json_call("stage_text", {{"stage", stage}, {"name", name}, {"text", t}}));
  }
  Answer media(const std::string& stage, const std::string& name, const std::string& file) {
    return dispatcher.call(json_call("stage_media", {{"stage", stage}, {"name", name}, {"file", file}}));
  }

  // The order of these three matters: members are built from top to bottom, and the dispatcher's
  // context needs both the folder and the clock.
  TempDir dir;
  std::shared_ptr<FakeClock> clock;
  Dispatcher dispatcher;
};

}  // namespace

TEST(MediaFileName, Table) {
  struct Case { const char* name; bool media; };
  // The part after the last dot decides, whatever its letter case: "x.txt.jpg" is media and
  // "x.jpg.txt" is not. "jpg" has no dot and "x." has nothing after it, so both fail.
  const Case cases[] = {
      {"001.jpg", true}, {"Photo.JPG", true}, {"a.jpeg", true}, {"a.png", true}, {"a.WebP", true},
      {"clip.mp4", true}, {"clip.M4V", true}, {"clip.webm", true}, {"x.txt.jpg", true},
      {"README.txt", false}, {"settings.json", false}, {"x.jpg.txt", false}, {"jpg", false},
      {"x.gif", false}, {"x.mov", false}, {"x.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_media_file_name(c.name), c.media) << c.name;
}

TEST(FileDigest, ReadsPastOneBlockAndReportsErrors) {
  TempDir dir;
  write_file(dir / "abc", "abc");
  auto small = file_digest(dir / "abc");
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(small->sha256, kAbcSha);
  EXPECT_EQ(small->size, 3u);

  // Three whole blocks and a piece: each block must be fed once, in order.
  std::string big(3 * 1048576 + 17, '\0');
  // Neighbouring blocks must differ, or a block fed twice could go unseen. Moving 1048576 places
  // on adds an odd multiple of 2^20 to the product, which flips bit 20, the top one of the eight
  // bits kept after the shift.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  write_file(dir / "big", big);
  auto large = file_digest(dir / "big");
  ASSERT_TRUE(large) << large.error();
  EXPECT_EQ(large->sha256, sha256_hex(big));
  EXPECT_EQ(large->size, big.size());

  auto missing = file_digest(dir / "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), system_words(std::errc::no_such_file_or_directory));
}

TEST_F(StageTest, BeginNamesTheStageByMicrosecondsAndNeverReusesAFolder) {
  std::string first = begin();
  // The name is "s" followed by the clock's microseconds since 1970.
  EXPECT_EQ(first, "s1765526400123456");
  EXPECT_TRUE(fs::is_directory(stage_dir(first)));
  // Leaves a file in the first stage, so that the emptiness check below would notice the folder
  // being handed out twice.
  ASSERT_TRUE(text(first, "settings.json", "{}"));
  // Same clock reading (a clock set back, or one microsecond): a fresh, empty folder.
  std::string second = begin();
  // The clock has not moved and ...456 is taken, so the next free number, ...457, is used.
  EXPECT_EQ(second, "s1765526400123457");
  EXPECT_TRUE(fs::is_empty(stage_dir(second)));

  // A time before 1970 would give a negative number in the name. The call is refused, and the
  // count of two below shows that it left no folder behind.
  clock->set(std::chrono::system_clock::time_point(-1s));
  auto before_1970 = dispatcher.call(json_call("stage_begin"));
  ASSERT_FALSE(before_1970);
  EXPECT_EQ(before_1970.error(), "the system clock is set before 1970; set the right date and time");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "stage"), fs::directory_iterator()), 2);
}

TEST_F(StageTest, SweepRemovesOnlyFoldersOlderThanADay) {
  const auto now = clock->now();
  // The age is taken off the fake clock's reading, so a negative one lies in the future. The
  // folder flag tells a stage folder from a loose file, which stays however old it is.
  struct Case { const char* name; std::chrono::system_clock::duration age; bool folder; bool stays; };
  const Case cases[] = {
      {"s_exactly_a_day", 86'400s, true, true},
      {"s_a_day_and_a_second", 86'401s, true, false},
      {"s_two_days", 48h, true, false},
      {"s_an_hour", 1h, true, true},
      {"s_future", -1h, true, true},
      {"plain_old_file", 48h, false, true},
  };
  for (const auto& c : cases) {
    fs::path p = dir / "stage" / c.name;
    if (c.folder) {
      fs::create_directories(p);
      // Written before the time is set, because adding a file to a folder renews the folder's own
      // modification time.
      write_file(p / "001.jpg", "x");
    } else {
      write_file(p, "x");
    }
    // File times run on their own clock, so the moment is converted from system time first.
    VANSIG_FOLDER_TIME_OR_SKIP(p, std::chrono::file_clock::from_sys(now - c.age));
  }
  // Opening a stage is what runs the sweep. The limit itself is kept: 86,400 seconds stays and
  // 86,401 goes.
  begin();
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / "stage" / c.name), c.stays) << c.name;
}

TEST_F(StageTest, NamesAndHeadersFailWithTheirSentences) {
  const std::string s = begin();
  struct Case { std::map<std::string, std::string> headers; std::string error; };
  // The longest name allowed is 120 characters: 116 and ".jpg" make 120, while 117 and ".jpg" make
  // 121 and are refused.
  const std::string name120 = std::string(116, 'a') + ".jpg";
  const std::string name121 = std::string(117, 'a') + ".jpg";
  // A header holding a line break or a non-ASCII byte counts as missing, but an empty one counts
  // as present and fails as a name. Names that are well formed yet neither media nor one of the
  // accepted texts "do not belong in a show".
  const Case cases[] = {
      {{{"x-stage", s}, {"x-name", "../x.jpg"}}, "not a usable file name: ../x.jpg"},
      {{{"x-stage", s}, {"x-name", "readme.txt"}}, "readme.txt does not belong in a show"},
      {{{"x-stage", s}, {"x-name", "show.json"}}, "show.json does not belong in a show"},
      {{{"x-stage", s}, {"x-name", name121}}, "not a usable file name: " + name121},
      {{{"x-stage", s}, {"x-name", ".hidden.jpg"}}, "not a usable file name: .hidden.jpg"},
      {{{"x-stage", s}, {"x-name", "caf\xC3\xA9.jpg"}}, "missing x-name"},
      {{{"x-stage", s}, {"x-name", "a\n.jpg"}}, "missing x-name"},
      {{{"x-stage", s}, {"x-name", ""}}, "not a usable file name: "},
      {{{"x-stage", s}}, "missing x-name"},
      {{{"x-name", "001.jpg"}}, "missing x-stage"},
      {{{"x-stage", "s\r1"}, {"x-name", "001.jpg"}}, "missing x-stage"},
      // The stage is looked up before the name is read.
      {{{"x-stage", "..\\s1"}, {"x-name", "../x.jpg"}}, "not a usable file name: ..\\s1"},
      {{{"x-stage", "s1"}, {"x-name", "\n"}}, kCleanedUp},
  };
  for (const auto& c : cases) {
    auto r = dispatcher.call(raw_call("stage_bytes", "x", c.headers));
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  // c_str() keeps the braced list to one element type; a std::string among literals would not
  // compile. README.txt passes where readme.txt failed above, so letter case counts for the text
  // names.
  for (const std::string ok : {"Photo.JPG", "README.txt", "settings.json", name120.c_str()}) {
    auto r = bytes(s, ok, "abc");
    ASSERT_TRUE(r) << ok << ": " << r.error();
    // Comparing the dumped text also catches an extra or missing key, which checking the fields
    // one by one would not.
    EXPECT_EQ(r->value.dump(), ordered_json({{"name", ok}, {"sha256", kAbcSha}, {"size", 3}}).dump());
    EXPECT_EQ(read_file(stage_dir(s) / ok), "abc");
  }

  // Both headers are good, so the form of the body is the only thing left to refuse.
  Call as_json = json_call("stage_bytes", {{"bytes", "abc"}});
  as_json.headers = {{"x-stage", s}, {"x-name", "001.jpg"}};
  EXPECT_EQ(dispatcher.call(as_json).error(), "expected raw bytes");
}

TEST_F(StageTest, TextChecksStageThenNameAndReplaces) {
  const std::string s = begin();
  // Stage and name are both bad here and on the next line; the error speaks of the stage, which
  // shows that it is checked first.
  EXPECT_EQ(text("..", "../x", "t").error(), "not a usable file name: ..");
  EXPECT_EQ(text("s42", "../x", "t").error(), kCleanedUp);
  // JSON carries the accented name through, so it is reported as unusable. As a header the same
  // name was "missing".
  EXPECT_EQ(text(s, "caf\xC3\xA9.jpg", "t").error(), "not a usable file name: caf\xC3\xA9.jpg");
  EXPECT_EQ(text(s, "notes.txt", "t").error(), "notes.txt does not belong in a show");

  ASSERT_TRUE(text(s, "settings.json", "{\"a\":1}"));
  // Shorter than the first text, so leftover bytes would show if the old file were overwritten
  // without being cut. It is not JSON either: the content is stored unparsed.
  auto second = text(s, "settings.json", "caf\xC3\xA9");
  ASSERT_TRUE(second);
  // Size counts bytes, not letters: the accented letter takes two in UTF-8, so four letters make
  // 5.
  EXPECT_EQ(second->value["size"], 5);
  EXPECT_EQ(read_file(stage_dir(s) / "settings.json"), "caf\xC3\xA9");
}

TEST_F(StageTest, MediaTakesTheDigestFromA64DigitNameOnly) {
  const std::string s = begin();
  // Content that does not match the names: a record carrying the name proves the file was not read.
  const std::string zeros64(64, '0'), upper64 = std::string(63, 'A') + "f", zeros63(63, '0');
  write_file(library() / (zeros64 + ".mp4"), "abc");
  write_file(library() / (upper64 + ".MP4"), "abcd");
  write_file(library() / (zeros63 + ".mp4"), "abc");
  write_file(library() / (std::string(64, 'g') + ".mp4"), "abc");

  struct Case { std::string file; std::string sha; std::uint64_t size; };
  // Sixty-four hex digits in either letter case are taken as the digest and returned as written.
  // One digit fewer, or the letter g, makes the file be read, which gives the digest of "abc". The
  // size comes from the file in each case.
  const Case cases[] = {
      {zeros64 + ".mp4", zeros64, 3},
      {upper64 + ".MP4", upper64, 4},
      {zeros63 + ".mp4", kAbcSha, 3},
      {std::string(64, 'g') + ".mp4", kAbcSha, 3},
  };
  for (const auto& c : cases) {
    auto r = media(s, "002.mp4", (library() / c.file).string());
    ASSERT_TRUE(r) << c.file << ": " << r.error();
    EXPECT_EQ(r->value.dump(), ordered_json({{"name", "002.mp4"}, {"sha256", c.sha}, {"size", c.size}}).dump());
  }
}

TEST_F(StageTest, MediaLinksLibraryFilesAndRefusesOthers) {
  const std::string s = begin();
  // A well-formed digest name, used in all three folders, so the refusals below can only come from
  // where the file lies.
  const std::string lib_name = std::string(64, 'a') + ".mp4";
  write_file(library() / lib_name, "video");
  fs::create_directories(dir / "elsewhere");
  write_file(dir / "elsewhere" / lib_name, "video");
  fs::create_directories(library() / "sub");
  write_file(library() / "sub" / lib_name, "video");

  const std::string refused = "only library files can be published";
  // Only files directly inside the library pass: another folder, a subfolder and a bare name are
  // refused alike.
  EXPECT_EQ(media(s, "001.mp4", (dir / "elsewhere" / lib_name).string()).error(), refused);
  EXPECT_EQ(media(s, "001.mp4", (library() / "sub" / lib_name).string()).error(), refused);
  EXPECT_EQ(media(s, "001.mp4", lib_name).error(), refused);
  // The parent of "library/.." reads as the library itself, so comparing parent folders alone
  // would let this through.
  EXPECT_EQ(media(s, "001.mp4", (library() / "..").string()).error(), refused);
  // Stage, then name, then the folder rule; a missing library file fails only when linked.
  EXPECT_EQ(media("s1", "x.txt", lib_name).error(), kCleanedUp);
  EXPECT_EQ(media(s, "x.txt", lib_name).error(), "x.txt does not belong in a show");
  EXPECT_EQ(media(s, "001.mp4", (library() / "gone.mp4").string()).error(), system_words(std::errc::no_such_file_or_directory));

  // Doubled separators do not make it another folder.
  auto linked = media(s, "001.mp4", dir.path().string() + "//library//" + lib_name);
  ASSERT_TRUE(linked) << linked.error();
  EXPECT_TRUE(fs::equivalent(stage_dir(s) / "001.mp4", library() / lib_name));  // one file, linked

  // Placing again under that name replaces the first placing.
  write_file(library() / "poster.jpg", "abc");
  auto again = media(s, "001.mp4", (library() / "poster.jpg").string());
  ASSERT_TRUE(again) << again.error();
  // "poster" is not a digest name, so the content was read.
  EXPECT_EQ(again->value["sha256"], kAbcSha);
  EXPECT_EQ(read_file(stage_dir(s) / "001.mp4"), "abc");
  // The old link has to be dropped, not written through: the stage file and the library file were
  // one file until now.
  EXPECT_EQ(read_file(library() / lib_name), "video");
}

TEST_F(StageTest, PlacingBytesOverALinkedFileLeavesTheLibraryAlone) {
  const std::string s = begin();
  const std::string lib_name = std::string(64, 'b') + ".jpg";
  write_file(library() / lib_name, "library bytes");
  // From here the stage name and the library name are two links to one file. Writing in place
  // would change the library, so both later placings have to put a new file under the name.
  ASSERT_TRUE(media(s, "001.jpg", (library() / lib_name).string()));
  ASSERT_TRUE(bytes(s, "001.jpg", "rendered"));
  ASSERT_TRUE(text(s, "001.jpg", "again"));
  EXPECT_EQ(read_file(stage_dir(s) / "001.jpg"), "again");
  EXPECT_EQ(read_file(library() / lib_name), "library bytes");
}

#ifndef _WIN32  // mounts a tmpfs
TEST_F(StageTest, MediaCopiesWhenTheStageIsOnAnotherFileSystem) {
  if (::geteuid() != 0) GTEST_SKIP() << "skipped because mounting a second file system needs root";
  const fs::path stage_root = dir / "stage";
  fs::create_directories(stage_root);
  // Mounted before begin(), so the stage folder is created on the tmpfs while the library stays on
  // the first file system. Hard links cannot cross between the two.
  if (::mount("tmpfs", stage_root.c_str(), "tmpfs", 0, "size=16m") != 0)
    GTEST_SKIP() << "skipped because a tmpfs could not be mounted: " << std::strerror(errno);
  // Its destructor also runs when an ASSERT or a skip leaves the test early, and before the
  // fixture's TempDir is destroyed. MNT_DETACH lets the unmount go through even while something
  // still uses the mount.
  struct Unmount {
    fs::path p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{stage_root};

  const std::string s = begin();
  std::string content(2'500'000, 'v');
  const std::string lib_name = std::string(64, 'c') + ".mp4";
  write_file(library() / lib_name, content);
  auto r = media(s, "001.mp4", (library() / lib_name).string());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->value["size"], content.size());
  // Two separate files: this was a copy, not a link.
  EXPECT_FALSE(fs::equivalent(stage_dir(s) / "001.mp4", library() / lib_name));
  EXPECT_EQ(read_file(stage_dir(s) / "001.mp4"), content);
  // Only the placed file: no temporary copy left beside it.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(stage_dir(s))) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"001.mp4"});

  // A copy that cannot be made (the file is missing) fails with the system's words.
  EXPECT_EQ(media(s, "002.mp4", (library() / "missing.mp4").string()).error(), system_words(std::errc::no_such_file_or_directory));
}
#endif

// A FAT or exFAT card keeps one of two names that differ only in letter case.
TEST_F(StageTest, NamesThatDifferOnlyInLetterCaseAreRefused) {
  std::string id = begin();
  ASSERT_TRUE(bytes(id, "001-menu_10s.jpg", "a"));
  // The refused name comes first, then the one already in the stage. Its extension differs in
  // letter case too, so the whole name is compared.
  const std::string twin_message =
      "001-Menu_10s.JPG and 001-menu_10s.jpg differ only in letter case, and a card would keep only one of them. "
      "Give one of the slides another name.";
  auto twin = bytes(id, "001-Menu_10s.JPG", "b");
  ASSERT_FALSE(twin);
  EXPECT_EQ(twin.error(), twin_message);
  auto twin_text = text(id, "001-Menu_10s.JPG", "b");
  ASSERT_FALSE(twin_text);
  EXPECT_EQ(twin_text.error(), twin_message);
  fs::create_directories(library());
  write_file(library() / "clip.mp4", "movie");
  auto twin_media = media(id, "001-MENU_10S.jpg", (library() / "clip.mp4").string());
  ASSERT_FALSE(twin_media);
  EXPECT_NE(twin_media.error().find("differ only in letter case"), std::string::npos);
  // None of the three refusals touched the file placed first.
  EXPECT_EQ(read_file(stage_dir(id) / "001-menu_10s.jpg"), "a");
  // The same name again replaces the file.
  ASSERT_TRUE(bytes(id, "001-menu_10s.jpg", "c"));
  EXPECT_EQ(read_file(stage_dir(id) / "001-menu_10s.jpg"), "c");
}

TEST_F(StageTest, EveryPlacingWakesAFollowerAndAnAbandonedStageIsTold) {
  using namespace std::chrono_literals;
  const std::string s = begin();
  const fs::path stage = stage_dir(s);
  // A zero wait returns the current count without staying for news. Later checks are relative to
  // it, so no starting value is assumed.
  StageNews before = wait_for_stage(stage, 12345, 0ms);
  std::uint64_t seen = before.placed;

  std::thread placer([&] {
    // Gives the main thread time to be waiting already when the file is placed.
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(bytes(s, "001.jpg", "picture"));
  });
  const auto start = std::chrono::steady_clock::now();
  // The 10 second limit is twice the 5 seconds allowed below, so a wait that merely ran out cannot
  // pass as a wake-up.
  StageNews news = wait_for_stage(stage, seen, 10s);
  // Joined before any check that could leave the test: destroying a thread that is still joinable
  // ends the program.
  placer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the placing woke the follower";
  EXPECT_EQ(news.placed, seen + 1);
  EXPECT_FALSE(news.abandoned);
  // Only whole files lie under their names: nothing of the placing is left beside them.
  EXPECT_EQ(names_in(stage_dir(s)), std::set<std::string>{"001.jpg"});

  ASSERT_TRUE(text(s, "settings.json", "{}"));
  // Placing text counts as well, one step for each file.
  EXPECT_EQ(wait_for_stage(stage, news.placed, 0ms).placed, news.placed + 1);

  EXPECT_EQ(dispatcher.call(json_call("stage_abandon", {{"stage", "s42"}})).error(), kCleanedUp);
  ASSERT_TRUE(dispatcher.call(json_call("stage_abandon", {{"stage", s}})));
  // The count given is already the current one, so no placing can end this wait; the abandoning
  // has to.
  EXPECT_TRUE(wait_for_stage(stage, news.placed + 1, 10s).abandoned);
}

TEST_F(StageTest, RemovingAStageTakesItsFolderAndLeavesTheLibraryAndOtherStagesAlone) {
  const std::string s = begin();
  const std::string other = begin();
  const std::string lib_name = std::string(64, 'a') + ".mp4";
  fs::create_directories(library());
  write_file(library() / lib_name, "video");
  ASSERT_TRUE(bytes(s, "001.jpg", "picture"));
  ASSERT_TRUE(media(s, "002.mp4", (library() / lib_name).string()));
  ASSERT_TRUE(bytes(other, "001.jpg", "kept"));
  // Read before the removal, so the wait further down starts from a count that is already known.
  const StageNews before = wait_for_stage(stage_dir(s), 12345, 0ms);

  ASSERT_TRUE(dispatcher.call(json_call("stage_remove", {{"stage", s}})));
  EXPECT_FALSE(fs::exists(stage_dir(s)));
  EXPECT_EQ(read_file(library() / lib_name), "video");  // only its link in the stage went
  EXPECT_EQ(read_file(stage_dir(other) / "001.jpg"), "kept");
  // A write still following it stops as for a package given up on.
  EXPECT_TRUE(wait_for_stage(stage_dir(s), before.placed, 0ms).abandoned);

  EXPECT_EQ(dispatcher.call(json_call("stage_remove", {{"stage", s}})).error(), kCleanedUp);
  // Joined to the stage folder, this id would lead to the library, so it has to be refused before
  // anything is deleted.
  EXPECT_EQ(dispatcher.call(json_call("stage_remove", {{"stage", "../library"}})).error(), "not a usable file name: ../library");
  EXPECT_TRUE(fs::exists(library() / lib_name));
}
