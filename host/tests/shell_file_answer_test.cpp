// Files answered to the web view and the media server: byte ranges as a media player asks for
// them (libsoup reads the header), the headers that go with them and the bytes themselves.
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "shell/file_answer_linux.h"
#include "test_helpers.h"

namespace vansig {
namespace {

namespace fs = std::filesystem;

TEST(ByteRanges, AnswersWholePartialOrUnsatisfiable) {
  using K = RangeRequest::Kind;
  struct Case {
    const char* header;
    std::uint64_t size;
    K kind;
    std::vector<ByteRange> ranges;
  };
  const Case cases[] = {
      {"", 100, K::Whole, {}},
      {"bytes=0-9", 100, K::Partial, {{0, 9}}},
      {"bytes=0-0", 100, K::Partial, {{0, 0}}},
      {"bytes=90-", 100, K::Partial, {{90, 99}}},
      {"bytes=95-500", 100, K::Partial, {{95, 99}}},  // clipped to the file
      {"bytes=-10", 100, K::Partial, {{90, 99}}},
      {"bytes=-500", 100, K::Partial, {{0, 99}}},     // a suffix longer than the file is all of it
      {" bytes = 0-1 , 50-51", 100, K::Partial, {{0, 1}, {50, 51}}},
      {"bytes=50-51,0-1", 100, K::Partial, {{0, 1}, {50, 51}}},
      {"bytes=0-5,3-8", 100, K::Partial, {{0, 8}}},   // overlapping pieces are sent once
      {"bytes=0-1,200-300", 100, K::Partial, {{0, 1}}},  // the part past the end is dropped
      {"bytes=100-", 100, K::Unsatisfiable, {}},
      {"bytes=-0", 100, K::Unsatisfiable, {}},
      {"bytes=0-", 0, K::Unsatisfiable, {}},
      {"bytes=-10", 0, K::Unsatisfiable, {}},
      {"bytes=5-2", 100, K::Whole, {}},
      {"items=0-1", 100, K::Whole, {}},
      {"bytes=a-b", 100, K::Whole, {}},
      {"bytes=,", 100, K::Whole, {}},
      {"bytes=0-99999999999999999999", 100, K::Whole, {}},  // too large for 64 bits
  };
  for (const auto& c : cases) {
    RangeRequest r = ranges_asked(c.header, c.size);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    if (c.kind == K::Partial) EXPECT_EQ(r.ranges, c.ranges) << c.header;
  }
  std::string many = "bytes=0-0";
  for (int i = 1; i <= 40; ++i) many += "," + std::to_string(i * 2) + "-" + std::to_string(i * 2);
  EXPECT_EQ(ranges_asked(many, 1000).kind, K::Whole);  // a flood of pieces gets the plain file
}

class FileAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 100; ++i) bytes += static_cast<char>('A' + i % 26);
    std::ofstream(dir / "clip.mp4", std::ios::binary) << bytes;
    scope.add(dir.path());
  }
  // What the answer sends: its body, or the bytes of the file it names.
  static std::string sent(FileAnswer& a) {
    if (a.fd < 0) return a.body;
    std::string out(a.length, '\0');
    EXPECT_EQ(pread(a.fd, out.data(), out.size(), static_cast<off_t>(a.offset)), static_cast<ssize_t>(out.size()));
    close(a.fd);
    return out;
  }
  static std::string header(const FileAnswer& a, const std::string& name) {
    for (const auto& [n, v] : a.headers)
      if (n == name) return v;
    return "(none)";
  }
  FileAnswer ask(const std::string& range, const std::string& method = "GET") {
    return answer_file(scope, dir / "clip.mp4", method, range);
  }

  testing::TempDir dir;
  AssetScope scope;
  std::string bytes;
};

TEST_F(FileAnswerTest, APlayerSeekGetsThePieceWithItsHeaders) {
  auto whole = ask("");
  EXPECT_EQ(whole.status, 200u);
  EXPECT_EQ(header(whole, "Accept-Ranges"), "bytes");
  EXPECT_EQ(header(whole, "Content-Type"), "video/mp4");
  EXPECT_EQ(header(whole, "Content-Length"), "100");
  EXPECT_EQ(sent(whole), bytes);

  auto tail = ask("bytes=90-");
  EXPECT_EQ(tail.status, 206u);
  EXPECT_EQ(header(tail, "Content-Range"), "bytes 90-99/100");
  EXPECT_EQ(header(tail, "Content-Length"), "10");
  EXPECT_EQ(sent(tail), bytes.substr(90));

  auto beyond = ask("bytes=100-");
  EXPECT_EQ(beyond.status, 416u);
  EXPECT_EQ(header(beyond, "Content-Range"), "bytes */100");

  auto head = ask("bytes=0-9", "HEAD");
  EXPECT_EQ(head.status, 206u);
  EXPECT_EQ(header(head, "Content-Length"), "10");
  EXPECT_EQ(sent(head), "");
}

TEST_F(FileAnswerTest, SeveralPiecesComeAsOneMultipartBody) {
  auto a = ask("bytes=50-51,0-1");
  EXPECT_EQ(a.status, 206u);
  const std::string type = header(a, "Content-Type");
  ASSERT_TRUE(type.starts_with("multipart/byteranges; boundary=")) << type;
  const std::string boundary = type.substr(type.find('=') + 1);
  const std::string body = sent(a);
  EXPECT_EQ(header(a, "Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(body, "\r\n--" + boundary + "\r\nContent-Type: video/mp4\r\nContent-Range: bytes 0-1/100\r\n\r\n" +
                      bytes.substr(0, 2) + "\r\n--" + boundary +
                      "\r\nContent-Type: video/mp4\r\nContent-Range: bytes 50-51/100\r\n\r\n" + bytes.substr(50, 2) +
                      "\r\n--" + boundary + "--\r\n");
}

}  // namespace
}  // namespace vansig
