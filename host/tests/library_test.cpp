/*
 * Tests the commands that store, write, read and forget library files, and the sweep of stale part
 * files. The fixture sends calls through a real Dispatcher over a temporary data folder with a
 * fake clock, then checks both the answer and what is on disk. Imported files are named by the
 * digest of their content plus an extension, so equal content meets under one name, while
 * library_write uses the name it is given. Failures are followed by a listing of the library, to
 * show that no part file stays behind.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/dispatcher.h"
#include "storage/library.h"
#include "storage_files.h"
#include "core/utf8.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;
namespace fs = std::filesystem;

namespace {

// The SHA-256 of the three bytes "abc", a standard test value, so the expected name does not
// depend on the code under test.
const std::string kAbcSha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Member order matters: the paths and the clock are built before the dispatcher that takes them,
// and dir is destroyed last.
struct LibraryFixture : ::testing::Test {
  TempDir dir;
  fs::path data = dir / "data";
  fs::path library = dir / "data" / "library";
  fs::path sources = dir / "sources";
  std::shared_ptr<FakeClock> clock =
      std::make_shared<FakeClock>(std::chrono::system_clock::time_point(std::chrono::hours(500'000)));
  Dispatcher d{make_context_for(data, clock), build_command_table()};

  LibraryFixture() {
    fs::create_directories(sources);
    fs::create_directories(library);
  }
  Answer import(const fs::path& source) { return d.call(json_call("library_import", {{"path", path_arg(source)}})); }
};

}  // namespace

TEST_F(LibraryFixture, ImportKeepsTheNameAndStoresByContentWithTheLowercaseExtension) {
  // Only what follows the last dot counts, and it must be one to five letters or digits: abcde
  // passes, abcdef does not. In "..mp4" the name is a single dot with the extension mp4, while
  // ".hidden" is a name with no extension.
  struct Case { std::string name; std::string ext; };  // empty ext: refused
  const Case cases[] = {
      {"Photo.JPG", "jpg"}, {"archive.tar.gz", "gz"}, {"clip.WebM", "webm"}, {"x.abcde", "abcde"},
      {"..mp4", "mp4"}, {"noext", ""}, {"trail.", ""}, {".hidden", ""}, {"x.abcdef", ""},
      {"x.jp-g", ""}, {"x.jp_g", ""}, {"a.b.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(sources / c.name, "abc");
    auto r = import(sources / c.name);
    if (c.ext.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.name + ": not a file type Studio can use");
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    const auto expected = library / (kAbcSha + "." + c.ext);
    // Comparing the dumped text of an ordered_json checks the order of the keys as well as their
    // values.
    EXPECT_EQ(r->value.dump(), ordered_json({{"id", kAbcSha}, {"file", path_text(expected)}, {"bytes", 3},
                                             {"name", c.name}, {"ext", c.ext}}).dump());
    EXPECT_EQ(get(expected), "abc");
  }
  // One content under five extensions gives five files, because the extension is part of the
  // stored name.
  std::set<std::string> expected_names{kAbcSha + ".jpg", kAbcSha + ".gz", kAbcSha + ".webm", kAbcSha + ".abcde",
                                       kAbcSha + ".mp4"};
#ifndef _WIN32  // a Windows file name is UTF-16 and always text
  // The byte E9 alone is not valid UTF-8. The import must still open the file by its raw name,
  // while the answer carries the replacement character, EF BF BD, in its place.
  put(sources / "caf\xE9.png", "abc");
  auto latin1 = import(sources / "caf\xE9.png");
  ASSERT_TRUE(latin1) << latin1.error();
  EXPECT_EQ(latin1->value["name"], "caf\xEF\xBF\xBD.png") << "names are answered as valid text";
  expected_names.insert(kAbcSha + ".png");
#endif
  EXPECT_EQ(names_in(library), expected_names) << "refused types never touch the disk, and no part file stays";
}

TEST_F(LibraryFixture, EqualImportsGiveOneFileAndEqualAnswers) {
  std::string content(5 << 20, '\0');
  // Since 251 is a prime that does not divide 7919, the bytes run 0, 138, 25 and so on through 251
  // values before repeating. That period does not line up with power-of-two pieces, so a swapped
  // or repeated piece changes the content.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7919 % 251);
  put(sources / "clip.mp4", content);

  // All start in the same nanosecond of the fake clock, so their part files must still differ.
  std::vector<std::thread> threads;
  // Sized before the threads start: each writes only its own element, and nothing is added until
  // they have been joined.
  std::vector<Answer> answers(4);
  for (std::size_t i = 0; i < answers.size(); ++i)
    threads.emplace_back([&, i] { answers[i] = import(sources / "clip.mp4"); });
  for (auto& t : threads) t.join();
  // A later import, when the stored file already exists, must answer just like the ones that
  // raced.
  auto again = import(sources / "clip.mp4");
  answers.push_back(again);

  for (const auto& a : answers) {
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->value, answers[0]->value);
  }
  EXPECT_EQ(answers[0]->value["bytes"], content.size());
  EXPECT_EQ(names_in(library), std::set<std::string>{answers[0]->value["id"].get<std::string>() + ".mp4"});
  EXPECT_EQ(get(answers[0]->value["file"].get<std::string>()), content);
}

#ifndef _WIN32  // pipes and /dev/shm are Linux's
// The copy runs inside the system on one file system and through the program from another file
// system or a pipe; every way stores the same bytes under the same, known digest, across pieces.
TEST_F(LibraryFixture, ImportsFromThisDiskAnotherFileSystemAndAPipeAlike) {
  // 17,825,795 bytes: several pieces for any buffer smaller than that, and an odd length, so
  // even-sized pieces end with a short one.
  std::string content((17 << 20) + 3, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7919 % 251);
  const std::string sha = "be17f8838c639be8cc0df4f46404ec5ae9b11022609e7dcdb1a7c98f2dc5b7d2";
  put(sources / "same.mp4", content);
  std::vector<fs::path> others{sources / "same.mp4"};
  struct Folder {  // under /dev/shm when there is one: another file system than the library's
    fs::path path;
    // Runs on an early return too, and takes an error code because a destructor must not throw.
    ~Folder() {
      std::error_code ec;
      if (!path.empty()) fs::remove_all(path, ec);
    }
  } shm{fs::exists("/dev/shm") ? fs::path("/dev/shm") / dir.path().filename() : fs::path()};
  // Without /dev/shm, or if the folder cannot be newly made, this source is left out and the other
  // two still run.
  if (!shm.path.empty() && fs::create_directory(shm.path)) {
    put(shm.path / "other.mp4", content);
    others.push_back(shm.path / "other.mp4");
  }
  ASSERT_EQ(mkfifo((sources / "pipe.mp4").c_str(), 0600), 0);
  // Opening a pipe for writing blocks until a reader opens it, so the writer needs its own thread
  // while the import reads on this one.
  std::thread writer([&] { put(sources / "pipe.mp4", content); });
  others.push_back(sources / "pipe.mp4");

  for (const auto& source : others) {
    auto r = import(source);
    EXPECT_TRUE(r) << source << ": " << r.error();
    // Goes on instead of using ASSERT: returning here would destroy a thread that was not joined,
    // which ends the whole program.
    if (!r) continue;
    EXPECT_EQ(r->value["id"], sha) << source;
    EXPECT_EQ(r->value["bytes"], content.size()) << source;
    // Compared inside EXPECT_TRUE so that a failure does not print 17 MB of content.
    EXPECT_TRUE(get(library / (sha + ".mp4")) == content) << source;
  }
  writer.join();
  EXPECT_EQ(names_in(library), std::set<std::string>{sha + ".mp4"});
}
#endif

TEST_F(LibraryFixture, ASourceThatFailsLeavesNoPartFile) {
  // Its name has a usable extension, so the folder gets past the type check and fails only when it
  // is read.
  fs::create_directory(sources / "folder.jpg");
  struct Case { fs::path source; std::string error; };
  const Case cases[] = {
      {sources / "gone.jpg", "gone.jpg: " + system_words(std::errc::no_such_file_or_directory)},
      {sources / "folder.jpg", "folder.jpg: " + system_words(std::errc::is_a_directory)},  // fails on the first read, after the part file exists
  };
  for (const auto& c : cases) {
    auto r = import(c.source);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(names_in(library).empty());
}

#ifndef _WIN32  // mounts a small tmpfs
// A disk that fills up in the middle of the copy: no final name appears, no part file remains.
TEST(LibraryFullDisk, ACopyThatFailsPartWayLeavesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped because mounting a small tmpfs needs root";
  TempDir dir;
  fs::create_directories(dir / "small");
  if (mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=2m") != 0)
    GTEST_SKIP() << "skipped because this machine does not allow mounting a tmpfs: " << std::strerror(errno);
  // Declared after dir and before the dispatcher, so on leaving the test the dispatcher goes
  // first, then the mount, then the folder beneath it.
  struct Unmount {
    fs::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{dir / "small"};

  // 6 MB on the ordinary disk, against 2 MB of room where the library lies.
  put(dir / "big.mp4", std::string(6 << 20, 'x'));
  Dispatcher d(make_context_for(dir / "small" / "data"), build_command_table());
  auto r = d.call(json_call("library_import", {{"path", (dir / "big.mp4").string()}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "big.mp4: No space left on device");
  EXPECT_TRUE(names_in(dir / "small" / "data" / "library").empty());

  // The same full disk under a stream: the write fails and the stream stays open.
  auto id = d.call(json_call("stream_open", {{"name", "out.mp4"}}));
  ASSERT_TRUE(id);
  auto w = d.call(raw_call("stream_write", std::string(3 << 20, 'y'), {{"x-id", id->value}, {"x-pos", "0"}}));
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error(), "No space left on device");
  // Writing at position 0 again is accepted, so a failed write neither closes the stream nor moves
  // it on.
  EXPECT_TRUE(d.call(raw_call("stream_write", "z", {{"x-id", id->value}, {"x-pos", "0"}})));
  // Aborting removes the stream's part file and so frees the room that the page below needs.
  ASSERT_TRUE(d.call(json_call("stream_abort", {{"id", id->value}})));
  EXPECT_TRUE(names_in(dir / "small" / "data" / "library").empty());

  // A written page that no longer fits keeps the one it was to replace, whole.
  ASSERT_TRUE(d.call(raw_call("library_write", "first page", {{"x-name", "page-1.jpg"}})));
  auto big = d.call(raw_call("library_write", std::string(3 << 20, 'p'), {{"x-name", "page-1.jpg"}}));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "No space left on device");
  // The old page can only survive if the new bytes are gathered elsewhere and take its name once
  // they are complete.
  EXPECT_EQ(get(dir / "small" / "data" / "library" / "page-1.jpg"), std::optional<std::string>("first page"));
  EXPECT_EQ(names_in(dir / "small" / "data" / "library"), std::set<std::string>{"page-1.jpg"});
}
#endif

TEST_F(LibraryFixture, LibraryWriteStoresTheBodyUnderAUsableName) {
  // The length is given because the body starts with a null byte, which would otherwise end the
  // string at once. Unlike an import, this command keeps the capitals of the extension.
  auto r = d.call(raw_call("library_write", std::string("\0\x01\xFF", 3), {{"x-name", "poster_1.JPG"}}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->value.dump(), ordered_json({{"file", (library / "poster_1.JPG").string()}, {"bytes", 3}}).dump());
  ASSERT_TRUE(d.call(raw_call("library_write", "b", {{"x-name", "poster_1.JPG"}})));
  EXPECT_EQ(get(library / "poster_1.JPG"), "b") << "an existing file's content is replaced";

  struct Case { Call call; std::string error; };
  // Carries a valid x-name header, so the JSON body is the only thing left to refuse.
  Call json_with_name = json_call("library_write", {{"name", "a.png"}});
  json_with_name.headers["x-name"] = "a.png";
  // A header value that is not plain ASCII counts as missing. The reserved names are matched
  // without regard to case, so a digest in capitals and .PART are refused too.
  const Case cases[] = {
      {raw_call("library_write", "x"), "missing x-name"},
      {raw_call("library_write", "x", {{"x-name", "caf\xC3\xA9.png"}}), "missing x-name"},
      {raw_call("library_write", "x", {{"x-name", "../a.png"}}), "not a usable file name: ../a.png"},
      {raw_call("library_write", "x", {{"x-name", ".a.png"}}), "not a usable file name: .a.png"},
      {raw_call("library_write", "x", {{"x-name", "a b.png"}}), "not a usable file name: a b.png"},
      {json_with_name, "expected raw bytes"},
      // the library's own names: other bytes under a content name, or over a live part file
      {raw_call("library_write", "x", {{"x-name", kAbcSha + ".jpg"}}), "not a usable file name: " + kAbcSha + ".jpg"},
      {raw_call("library_write", "x", {{"x-name", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD.png"}}),
       "not a usable file name: BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD.png"},
      {raw_call("library_write", "x", {{"x-name", "import-1765000000000000000.part"}}),
       "not a usable file name: import-1765000000000000000.part"},
      {raw_call("library_write", "x", {{"x-name", "tmp-1.PART"}}), "not a usable file name: tmp-1.PART"},
  };
  for (auto c : cases) {
    auto f = d.call(c.call);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error(), c.error);
  }
  EXPECT_EQ(names_in(library), std::set<std::string>{"poster_1.JPG"});

  // Names that only look like the library's own are the studio's to use.
  for (const std::string& name : std::vector<std::string>{kAbcSha.substr(1) + ".jpg", "page-" + kAbcSha + ".jpg",
                                                          "part.jpg", "a.part.jpg"})
    EXPECT_TRUE(d.call(raw_call("library_write", "x", {{"x-name", name}}))) << name;
}

TEST_F(LibraryFixture, ForgetDeletesOnlyFilesDirectlyInTheLibrary) {
  put(library / "a.jpg", "aaa");
  put(library / "b.png", "bbbbb");
  put(library / "keep.mp4", "k");
  fs::create_directory(library / "sub.jpg");
  put(sources / "a.jpg", "outside");
  put(sources / "target.jpg", "target");
  VANSIG_SYMLINK_OR_SKIP(sources / "target.jpg", library / "link.jpg");
  put(library / "tmp-17.part", "a stream still being written");

  // Only the last part of each path counts, after either kind of slash, so paths from another
  // folder or from Windows still reach the library's own files. Part files, folders, links and
  // unusable names are passed over without failing the call.
  auto r = d.call(json_call("library_forget", {{"files", {
      (library / "tmp-17.part").string(),
      (sources / "a.jpg").string(),  // another folder: the library's file of that name goes
      "C:\\Users\\x\\b.png",
      "a.jpg",                       // listed twice: counted once
      "sub.jpg", "link.jpg", "missing.jpg", "..", "/", "", "keep.mp4/..", "bad name.mp4",
  }}}));
  ASSERT_TRUE(r) << r.error();
  // The answer is the number of bytes freed: 3 for a.jpg and 5 for b.png.
  EXPECT_EQ(r->value, 8);
  EXPECT_EQ(names_in(library), (std::set<std::string>{"keep.mp4", "sub.jpg", "link.jpg", "tmp-17.part"}));
  EXPECT_EQ(get(sources / "a.jpg"), "outside");
  EXPECT_EQ(get(sources / "target.jpg"), "target");
}

TEST_F(LibraryFixture, FileReadAnswersRawBytesOfLibraryFilesOnly) {
  // The length is explicit because of the leading null. The bytes look partly like JSON and end in
  // invalid UTF-8, so treating them as text would show.
  const std::string bytes("\0[1,2]\xFF", 7);
  put(library / "f.bin", bytes);
  put(library / "empty.bin", "");
  fs::create_directory(library / "sub");
  put(library / "sub" / "f.bin", "below");
  put(data / "studio.json", "{}");
  const std::string lib = library.string();
  std::string backslashed = lib + "/f.bin";
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');

  struct Case { std::string file; std::optional<std::string> bytes; };
  // No value means refused; an empty string means an empty file that was read. Doubled slashes and
  // "." are accepted, but ".." is not, even in sub/../f.bin, which would lead back to a library
  // file.
  const Case cases[] = {
      {lib + "/f.bin", bytes},
      {lib + "//f.bin", bytes},
      {lib + "/./f.bin", bytes},
      {backslashed, bytes},
      {lib + "/empty.bin", std::string()},
      {lib + "/sub/f.bin", std::nullopt},
      {lib + "/../studio.json", std::nullopt},
      {lib + "/sub/../f.bin", std::nullopt},
      {lib + "/..", std::nullopt},
      {lib + "/", std::nullopt},
      {lib, std::nullopt},
      {"/etc/hostname", std::nullopt},
      {"f.bin", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto r = d.call(json_call("file_read", {{"file", c.file}}));
    if (!c.bytes) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "only library files can be read");
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->kind, Reply::Kind::Bytes);
    EXPECT_EQ(r->bytes, *c.bytes);
  }
  // The path itself is allowed, so the answer is the system's own error and not the refusal above.
  auto missing = d.call(json_call("file_read", {{"file", lib + "/none.jpg"}}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), system_words(std::errc::no_such_file_or_directory));
}

TEST(StalePartSweep, RemovesPartFilesOlderThanSixHoursOnly) {
  TempDir dir;
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'760'000'000));
  using namespace std::chrono_literals;
  struct Case { std::string name; std::chrono::system_clock::duration age; bool stays; };
  // The age must be more than six hours: 6h + 1s goes, 6h stays. A negative age is a file dated
  // after now, which stays. The .part ending has to come last, so old.part.jpg is not a part file.
  const Case cases[] = {
      {"import-1.part", 7h, false},
      {"tmp-2.part", 6h + 1s, false},
      {"tmp-3.part", 6h, true},  // exactly six hours is not yet stale
      {"import-4.part", 5h, true},
      {"tmp-5.part", -1h, true},  // a time in the future
      {"old.jpg", 7h, true},
      {"old.part.jpg", 7h, true},
  };
  for (const auto& c : cases) {
    put(dir / c.name, "x");
    // File times use their own clock, so the system time is converted before it is set.
    fs::last_write_time(dir / c.name, std::chrono::file_clock::from_sys(now - c.age));
  }
  sweep_stale_parts(dir.path(), FakeClock(now));
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), c.stays) << c.name;
  sweep_stale_parts(dir / "missing", FakeClock(now));  // an unlistable folder is left alone
}
