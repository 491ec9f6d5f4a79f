/*
 * Checks the record read_card_show makes from the show folder on a card, using real files in
 * temporary folders. The first test varies the folder's contents and compares everything but the
 * time; the second sets file and folder times by hand and checks the time alone.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "drives/card_show.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;
namespace fs = std::filesystem;

namespace {

// In the first case three of five files count: "002.JPG" does despite its capitals, while
// README.txt and settings.json do not. Without slides, a `sync_url` member makes a link-only show
// even when its value is null; without that member there is no show. Broken settings or a name of
// the wrong type cost only the name.
TEST(CardShow, WhatTheShowFolderHolds) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;  // a name ending in "/" is a folder
    const char* want;                          // the record without `at`, or "null"
  } cases[] = {
      {"slides with a named show", {{"001.jpg", ""}, {"002.JPG", ""}, {"003.mp4", ""}, {"README.txt", ""},
                                    {"settings.json", R"({"show":{"name":"Bakery"}})"}},
       R"({"name":"Bakery","files":3,"link_only":false})"},
      {"slides with broken settings", {{"001.png", ""}, {"settings.json", "{not json"}},
       R"({"name":"","files":1,"link_only":false})"},
      {"a name that is not text", {{"001.webm", ""}, {"settings.json", R"({"show":{"name":7}})"}},
       R"({"name":"","files":1,"link_only":false})"},
      {"counted by name alone", {{"odd.jpg/", ""}}, R"({"name":"","files":1,"link_only":false})"},
      {"a connect card", {{"settings.json", R"({"sync_url":null,"show":{"name":"Join"}})"}},
       R"({"name":"Join","files":0,"link_only":true})"},
      {"settings without sync_url", {{"settings.json", R"({"show":{"name":"x"}})"}, {"README.txt", ""}}, "null"},
      {"an empty folder", {}, "null"},
  };
  for (const auto& c : cases) {
    // Each case gets a new root, so files from one case cannot be counted in the next.
    TempDir root;
    fs::create_directories(root / "VANTOR_SIGNAGE");
    for (auto& [name, text] : c.files) {
      if (name.ends_with("/"))
        fs::create_directories(root / "VANTOR_SIGNAGE" / name);
      else
        std::ofstream(root / "VANTOR_SIGNAGE" / name) << text;
    }
    auto show = read_card_show(root.path());
    if (!show.is_null()) {
      // The time depends on when the test runs, so it is only checked against a lower bound that a
      // count in seconds would miss, then removed to let the rest be compared exactly.
      EXPECT_GT(show["at"].get<std::uint64_t>(), 1'700'000'000'000u) << c.what;
      show.erase("at");
    }
    // Compared as text, so the order of the members matters as well as their values.
    EXPECT_EQ(show.dump(), c.want) << c.what;
  }
}

TEST(CardShow, AtIsTheLatestChangeInMillisecondsAndNoFolderIsNoShow) {
  TempDir root;
  EXPECT_TRUE(read_card_show(root.path()).is_null());
  // A plain file under the folder's name must be treated like no folder at all.
  std::ofstream(root / "VANTOR_SIGNAGE") << "a plain file";
  EXPECT_TRUE(read_card_show(root.path()).is_null());
  fs::remove(root / "VANTOR_SIGNAGE");

  const fs::path folder = root / "VANTOR_SIGNAGE";
  fs::create_directories(folder);
  std::ofstream(folder / "001.jpg") << "x";
  std::ofstream(folder / "README.txt") << "x";
  using namespace std::chrono;
  // The epoch of file_clock differs between standard libraries, so times are built on the system
  // clock and converted.
  auto at = [](std::int64_t ms) { return file_clock::from_sys(sys_time<milliseconds>(milliseconds(ms))); };
  fs::last_write_time(folder / "001.jpg", at(1'767'000'000'123));
  fs::last_write_time(folder / "README.txt", at(1'767'000'100'456));  // not a slide, still counts for the time
  // Set after the files are created, because adding an entry updates the folder's own time. It is
  // older than both files, so README.txt supplies the expected maximum.
  VANSIG_FOLDER_TIME_OR_SKIP(folder, at(1'766'000'000'000));
  EXPECT_EQ(read_card_show(root.path())["at"], 1'767'000'100'456u);

  // Every time now lies before 1970, the latest being the folder's at -1 second; the answer must
  // be 0, not a negative count wrapped to a huge unsigned one.
  fs::last_write_time(folder / "001.jpg", at(-5'000));
  fs::last_write_time(folder / "README.txt", at(-5'000));
  VANSIG_FOLDER_TIME_OR_SKIP(folder, at(-1'000));
  EXPECT_EQ(read_card_show(root.path())["at"], 0u);
}

}  // namespace
