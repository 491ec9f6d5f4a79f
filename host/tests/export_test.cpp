/*
 * Fills a stage through the dispatcher's commands, exports it into a chosen folder and compares
 * what is then on disk. The fixture opens one stage in its constructor; the tests add files to it,
 * so placing comes before exporting. The cases cover replacing an earlier show, which error wins
 * when several apply, and a drive with too little room. Folders are compared whole, by name and
 * content, so a leftover fails a test as surely as a missing file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif
#include <set>

#include "core/command_table.h"
#include "core/dispatcher.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;
namespace fs = std::filesystem;

namespace {

// The temporary stream closes at the end of the statement, so the bytes can be read back on the
// next line. The parent folder must exist already; a failed write goes unreported here.
void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every entry directly in `dir`, with the content of each file.
std::map<std::string, std::string> folder_content(const fs::path& dir) {
  std::map<std::string, std::string> out;
  // Directory order is unspecified; the map sorts by name, so two folders compare equal whatever
  // order they are listed in.
  for (const auto& e : fs::directory_iterator(dir))
    out[e.path().filename().string()] = e.is_regular_file() ? read_file(e.path()) : "<folder>";
  return out;
}

class ExportTest : public ::testing::Test {
 protected:
  ExportTest() : dispatcher(make_context_for(data.path()), build_command_table()) {
    stage = dispatcher.call(json_call("stage_begin"))->value.get<std::string>();
    fs::create_directories(chosen.path());
  }

  // An ASSERT in a helper leaves only the helper: the test is marked failed but goes on.
  void place(const std::string& name, const std::string& text) {
    auto r = dispatcher.call(json_call("stage_text", {{"stage", stage}, {"name", name}, {"text", text}}));
    ASSERT_TRUE(r) << r.error();
  }
  // An empty stage_id stands for the fixture's own stage.
  Answer export_to(const fs::path& dir, std::string stage_id = "") {
    return dispatcher.call(json_call("export_folder", {{"stage", stage_id.empty() ? stage : stage_id}, {"dir", dir.string()}}));
  }

  TempDir data, chosen;
  Dispatcher dispatcher;
  std::string stage;
};

}  // namespace

TEST_F(ExportTest, WritesTheShowAndReplacesAnEarlierOne) {
  // 3,145,733 bytes, an odd length, so a copy made in even-sized pieces ends with a short one.
  std::string video(3 * 1048576 + 5, 'v');
  write_file(data / "library" / "clip.mp4", video);
  place("001.jpg", "first picture");
  ASSERT_TRUE(dispatcher.call(json_call(
      "stage_media", {{"stage", stage}, {"name", "002.mp4"}, {"file", (data / "library" / "clip.mp4").string()}})));
  place("README.txt", "read me");
  place("settings.json", "{\"v\":1}");
  const std::map<std::string, std::string> show = {
      {"001.jpg", "first picture"}, {"002.mp4", video}, {"README.txt", "read me"}, {"settings.json", "{\"v\":1}"}};

  // An earlier show, with the leftovers of a write that was cut off, and a file of the user's own.
  const fs::path show_dir = chosen / "VANTOR_SIGNAGE";
  fs::create_directories(show_dir);
  write_file(show_dir / "007.jpg", "old slide");
  fs::create_directories(chosen / "VANTOR_SIGNAGE.new");
  write_file(chosen / "VANTOR_SIGNAGE.new" / "001.jpg", "half");
  fs::create_directories(chosen / "VANTOR_SIGNAGE.old");
  write_file(chosen / "notes.txt", "mine");

  // The first round meets the old show and the cut-off leftovers, the second the show just
  // written.
  for (int round = 0; round < 2; ++round) {
    auto r = export_to(chosen.path());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->value, show_dir.string());
    EXPECT_EQ(folder_content(show_dir), show);
    EXPECT_EQ(folder_content(chosen.path()),
              (std::map<std::string, std::string>{{"VANTOR_SIGNAGE", "<folder>"}, {"notes.txt", "mine"}}));
  }
  // The stage is only read.
  EXPECT_EQ(folder_content(data / "stage" / stage), show);
}

TEST_F(ExportTest, FailuresComeInTheirOrder) {
  place("README.txt", "only this");
  write_file(chosen / "a-file", "x");
  const fs::path gone = chosen / "deleted-after-choosing";

  struct Case { fs::path dir; std::string stage; std::string error; };
  // The first case is wrong twice, in its folder and its stage id, and the folder is the one
  // reported. The last has a good folder and stage, but a README alone does not count as a show.
  const Case cases[] = {
      {gone, "..\\bad", "that folder is not there"},
      {chosen / "a-file", "", "that folder is not there"},
      {"", "", "that folder is not there"},
      {chosen.path(), "s1", "this publish was already cleaned up; start it again"},
      {chosen.path(), "", "there is nothing to write yet"},
  };
  for (const auto& c : cases) {
    auto r = export_to(c.dir, c.stage);
    ASSERT_FALSE(r) << c.dir;
    EXPECT_EQ(r.error(), c.error) << c.dir;
  }
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_FALSE(fs::exists(chosen / "VANTOR_SIGNAGE"));
  EXPECT_FALSE(fs::exists(chosen / "VANTOR_SIGNAGE.new"));
}

#ifndef _WIN32  // mounts a tmpfs
TEST_F(ExportTest, RoomIsCheckedOnTheChosenFolderVolume) {
  if (::geteuid() != 0) GTEST_SKIP() << "skipped because mounting a small file system needs root";
  if (::mount("tmpfs", chosen.path().c_str(), "tmpfs", 0, "size=4m") != 0)
    GTEST_SKIP() << "skipped because a tmpfs could not be mounted: " << std::strerror(errno);
  // A local of the test body, so it unmounts before the fixture removes the chosen folder, also
  // when an ASSERT returns early.
  struct Unmount {
    fs::path p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{chosen.path()};

  place("001.jpg", std::string(1'500'000, 'j'));
  auto r = export_to(chosen.path());
  ASSERT_FALSE(r);
  // 1,500,000 bytes are 1.43 MB of 1,048,576 bytes; with the 8.0 kept free that makes 9.4.
  EXPECT_EQ(r.error(), "Not enough room: with 8.0 MB kept free for safety, the show needs 9.4 MB and this drive has 4.0 MB free.");
  EXPECT_TRUE(fs::is_empty(chosen.path()));
}
#endif
