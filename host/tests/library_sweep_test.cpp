#include <gtest/gtest.h>

#include "storage/library.h"
#include "storage/library_sweep.h"
#include "storage_files.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kA(64, 'a'), kB(64, 'b'), kC(64, 'c'), kD(64, 'd'), kE(64, 'e'), kF(64, 'f');
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'760'000'000));

struct SweepFixture : ::testing::Test {
  TempDir dir;
  fs::path library = dir / "library";
  FakeClock clock{kNow};
  SweepFixture() { fs::create_directories(library); }

  void file(const std::string& name, std::chrono::system_clock::duration age) {
    put(library / name, "content of " + name);
    fs::last_write_time(library / name, std::chrono::file_clock::from_sys(kNow - age));
  }
  void project(const std::string& text) { put(dir / "studio.json", text); }
};

}  // namespace

TEST_F(SweepFixture, RemovesOldContentFilesThatNothingInTheProjectNames) {
  // kA by an entry's file, kB only by a poster written with the other separator, kC by its library
  // key alone (the entry's path went elsewhere), kD by nothing: the original of a converted video.
  project(R"({"v":1,"shows":[{"slides":[{"media":")" + kA + R"("}]}],"library":{)"
          R"(")" + kA + R"(":{"file":"/old/place/library/)" + kA + R"(.mp4"},)"
          R"("x":{"file":"/data/library/page-1.jpg","poster":"C:\\Users\\me\\library\\)" + kB + R"(.JPG"},)"
          R"(")" + kC + R"(":{"file":"/elsewhere/renamed.png"}}})");
  file(kA + ".mp4", 48h);
  file(kB + ".jpg", 48h);
  file(kC + ".png", 48h);
  file(kD + ".mov", 48h);
  file(kE + ".mp4", 23h);                // imported today: its entry may not be saved yet
  file(kF + ".mp4", -1h);                // a time in the future
  file("page-1.jpg", 48h);               // named by the studio, not by content
  file("poster-9.jpg", 48h);             // the same, and named nowhere: not this sweep's to judge
  file("import-1.part", 48h);            // the stale part sweep's
  fs::create_directory(library / (kE.substr(0, 63) + "1.mp4"));
  VANSIG_SYMLINK_OR_SKIP(dir / "studio.json", library / (kE.substr(0, 63) + "2.jpg"));

  EXPECT_EQ(sweep_unnamed_content(dir.path(), clock), ("content of " + kD + ".mov").size());
  std::set<std::string> expected{kA + ".mp4", kB + ".jpg", kC + ".png", kE + ".mp4", kF + ".mp4", "page-1.jpg",
                                 "poster-9.jpg", "import-1.part", kE.substr(0, 63) + "1.mp4",
                                 kE.substr(0, 63) + "2.jpg"};
  EXPECT_EQ(names_in(library), expected);
}

TEST_F(SweepFixture, LeavesEverythingWhenTheProjectDoesNotReadAsAWhole) {
  const std::string cases[] = {
      "",                                       // no project file at all (the backup was opened)
      R"({"v":1,"shows":[],"library":{)",       // cut short
      R"({"v":1,"library":{}})",                // no shows list
      R"({"v":1,"shows":[]})",                  // no library
      R"({"v":1,"shows":{},"library":{}})",     // shows not a list
      R"({"v":1,"shows":[],"library":[]})",     // library not an object
      R"([{"shows":[],"library":{}}])",         // not an object
      R"({"a":{"shows":[],"library":{}}})",     // the lists are not the project's own
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    fs::remove(dir / "studio.json");
    if (!text.empty()) project(text);
    file(kD + ".mov", 48h);
    EXPECT_EQ(sweep_unnamed_content(dir.path(), clock), 0u);
    EXPECT_TRUE(fs::exists(library / (kD + ".mov")));
  }
  project(R"({"v":1,"shows":[],"library":{}})");
  EXPECT_GT(sweep_unnamed_content(dir.path(), clock), 0u);
  EXPECT_FALSE(fs::exists(library / (kD + ".mov")));
}

// Importing content the library holds already makes its file fresh again, so a sweep running
// before the studio has saved the new entry leaves it.
TEST_F(SweepFixture, ImportingStoredContentAgainMakesItFresh) {
  put(dir / "photo.jpg", "same bytes");
  auto first = import_file(library, (dir / "photo.jpg").string(), clock);
  ASSERT_TRUE(first) << first.error();
  fs::last_write_time(first->file, std::chrono::file_clock::from_sys(kNow - 48h));
  FakeClock real_now{std::chrono::system_clock::now()};
  auto again = import_file(library, (dir / "photo.jpg").string(), real_now);
  ASSERT_TRUE(again) << again.error();
  project(R"({"v":1,"shows":[],"library":{}})");
  EXPECT_EQ(sweep_unnamed_content(dir.path(), real_now), 0u);
  EXPECT_TRUE(fs::exists(first->file));
}
