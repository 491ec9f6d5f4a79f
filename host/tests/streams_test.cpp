/*
 * Drives the stream commands through a Dispatcher over a temp data folder and checks both the
 * answers and the files left in the library folder. An opened stream gathers bytes in a part file
 * named after its id. Closing turns that into a file named by the content's id plus the
 * lower-cased extension, while aborting drops it. GoogleTest builds a new fixture for each test,
 * so no stream or file carries over.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "core/dispatcher.h"
#include "storage_files.h"
#include "test_helpers.h"

using namespace vansig;
using namespace vansig::testing;
namespace fs = std::filesystem;

namespace {

// The id expected for a stream closed before any write; it is both the answer's id and the stem of
// the stored file's name.
const std::string kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Member order matters: library and d are built from dir, and d also from clock. Destruction runs
// backwards, so the dispatcher is gone before TempDir removes the folder.
struct StreamFixture : ::testing::Test {
  TempDir dir;
  fs::path library = dir / "library";
  std::shared_ptr<FakeClock> clock =
      std::make_shared<FakeClock>(std::chrono::system_clock::time_point(std::chrono::hours(500'000)));
  Dispatcher d{make_context_for(dir.path(), clock), build_command_table()};

  // A failed open is reported here and yields an empty id, so the calling test goes on and fails
  // at its next step.
  std::string open(const std::string& name = "clip.mp4") {
    auto r = d.call(json_call("stream_open", {{"name", name}}));
    EXPECT_TRUE(r) << r.error();
    return r ? r->value.get<std::string>() : "";
  }
  // The position travels as text, so tests can send forms that no integer type would hold.
  Answer write(const std::string& id, const std::string& pos, std::string bytes) {
    return d.call(raw_call("stream_write", std::move(bytes), {{"x-id", id}, {"x-pos", pos}}));
  }
  Answer close(const std::string& id) { return d.call(json_call("stream_close", {{"id", id}})); }
};

}  // namespace

TEST_F(StreamFixture, OutOfOrderWritesLandAtTheirPositions) {
  auto id = open("Clip.MP4");
  EXPECT_TRUE(fs::exists(library / ("tmp-" + id + ".part")));
  ASSERT_TRUE(write(id, "100", std::string(50, 'B')));
  ASSERT_TRUE(write(id, "+0", std::string(100, 'A')));
  ASSERT_TRUE(write(id, "160", "C"));  // past the end: the gap reads as zeros
  ASSERT_TRUE(write(id, "120", "bb"));  // overwrites bytes already written
  auto r = close(id);
  ASSERT_TRUE(r) << r.error();

  // The 50 B's cover 100 to 149 and "bb" replaces 120 and 121, leaving 20 before and 28 after.
  // Bytes 150 to 159 were never written, and C at 160 makes 161 bytes in all.
  std::string expected = std::string(100, 'A') + std::string(20, 'B') + "bb" + std::string(28, 'B') +
                         std::string(10, '\0') + "C";
  const auto id_hex = r->value["id"].get<std::string>();
  // Comparing the dumped text also pins the order of the keys, which ordered_json keeps as
  // inserted.
  EXPECT_EQ(r->value.dump(), ordered_json({{"id", id_hex}, {"file", (library / (id_hex + ".mp4")).string()},
                                           {"bytes", expected.size()}, {"name", ""}, {"ext", "mp4"}}).dump());
  EXPECT_EQ(get(library / (id_hex + ".mp4")), expected);
  // Listing the whole folder shows that the part file is gone too.
  EXPECT_EQ(names_in(library), std::set<std::string>{id_hex + ".mp4"});

  // The same bytes imported from a file name the same content.
  std::ofstream(dir / "same.mp4", std::ios::binary) << expected;
  auto imported = d.call(json_call("library_import", {{"path", (dir / "same.mp4").string()}}));
  ASSERT_TRUE(imported);
  EXPECT_EQ(imported->value["id"], id_hex);
  EXPECT_EQ(names_in(library), std::set<std::string>{id_hex + ".mp4"});
}

TEST_F(StreamFixture, EmptyStreamsAndStreamsWithoutExtension) {
  auto empty = close(open());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->value["id"], kEmptySha);
  EXPECT_EQ(empty->value["bytes"], 0);
  EXPECT_EQ(fs::file_size(library / (kEmptySha + ".mp4")), 0u);

  auto raw = close(open("raw"));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->value["ext"], "");
  EXPECT_EQ(raw->value["file"], (library / kEmptySha).string()) << "no trailing dot";

  // An equal stream keeps the stored file and drops only its own part file.
  auto again = close(open());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->value, empty->value);
  // Equal content under two extensions makes two files, since the extension is part of the stored
  // name.
  EXPECT_EQ(names_in(library), (std::set<std::string>{kEmptySha + ".mp4", kEmptySha}));
}

// The test leaves the fixture's clock alone between the two opens, so the time by itself cannot
// tell the streams apart.
TEST_F(StreamFixture, StreamsOpenedInTheSameNanosecondStayApart) {
  auto a = open(), b = open();
  EXPECT_NE(a, b);
  ASSERT_TRUE(write(a, "0", "first"));
  ASSERT_TRUE(write(b, "0", "second"));
  EXPECT_EQ(get(library / ("tmp-" + a + ".part")), "first");
  EXPECT_EQ(get(library / ("tmp-" + b + ".part")), "second");
}

TEST_F(StreamFixture, EndedStreamsAreGone) {
  auto closed = open(), aborted = open();
  ASSERT_TRUE(write(aborted, "0", "x"));
  ASSERT_TRUE(close(closed));
  ASSERT_TRUE(d.call(json_call("stream_abort", {{"id", aborted}})));
  EXPECT_FALSE(fs::exists(library / ("tmp-" + aborted + ".part")));
  for (const auto& id : {closed, aborted}) {
    EXPECT_EQ(write(id, "0", "x").error(), "no such stream");
    EXPECT_EQ(close(id).error(), "no such stream");
  }
  // Aborting an unknown id succeeds with a null value, unlike write and close, which answer with
  // an error.
  auto unknown = d.call(json_call("stream_abort", {{"id", "123"}}));
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(unknown->value.is_null());
  EXPECT_EQ(names_in(library), std::set<std::string>{kEmptySha + ".mp4"});
}

// Where a call has two faults, the expected error shows which check comes first: "nope" with "-5"
// reports the number, not the stream. 18446744073709551616 is 2^64, one too many for 64 bits; one
// less parses and fails only at the file.
TEST_F(StreamFixture, WriteArgumentsAreReadInOrder) {
  auto id = open();
  Call json_body = json_call("stream_write", {{"x", 1}});
  json_body.headers = {{"x-id", id}, {"x-pos", "0"}};
  struct Case { Call call; std::string error; };
  const Case cases[] = {
      {raw_call("stream_write", "x", {{"x-pos", "0"}}), "missing x-id"},
      {raw_call("stream_write", "x", {{"x-id", id}}), "missing x-pos"},
      {raw_call("stream_write", "x", {{"x-id", "nope"}, {"x-pos", "-5"}}), "invalid digit found in string"},
      {raw_call("stream_write", "x", {{"x-id", id}, {"x-pos", ""}}), "cannot parse integer from empty string"},
      {raw_call("stream_write", "x", {{"x-id", id}, {"x-pos", "18446744073709551616"}}),
       "number too large to fit in target type"},
      {json_body, "expected raw bytes"},
      {raw_call("stream_write", "x", {{"x-id", "nope"}, {"x-pos", "0"}}), "no such stream"},
      {raw_call("stream_write", "x", {{"x-id", id}, {"x-pos", "18446744073709551615"}}), system_words(std::errc::file_too_large)},
  };
  for (const auto& c : cases) {
    auto r = d.call(c.call);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(d.call(json_call("stream_open", {{"name", "a b.mp4"}})).error(), "not a usable file name: a b.mp4");
  // None of the refused writes ended the stream.
  EXPECT_TRUE(write(id, "0", "still open"));
}
