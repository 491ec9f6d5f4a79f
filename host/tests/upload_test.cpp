/*
 * Uploads run through the real dispatcher against small local HTTP servers, so what is checked is
 * the request that arrives, the progress messages and the sentence the user would read. The first
 * two tests call the address, content-type and time-limit rules directly, with no server. The
 * others share a fixture that opens a stage, into which a test puts files before calling upload on
 * them. Progress collects in one list across uploads, so a test that loops over cases has to clear
 * it between them.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/command_table.h"
#include "core/dispatcher.h"
#include "publish/http_client.h"
#include "publish/upload_rules.h"
#include "test_helpers.h"
#include "tiny_http_server.h"

using namespace vansig;
using namespace vansig::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Compared whole, since a closed port and a service that stays silent must both end in this same
// sentence.
const std::string kNoAnswer =
    "The internet connection dropped, or the service did not answer. Check the connection and try again.";
const std::string kSecret = "wk_live_5ecret";

// The constructor runs stage_begin, and the id it returns is both the folder name that put_file
// writes under and the default stage for upload.
class UploadTest : public ::testing::Test {
 protected:
  UploadTest() : dispatcher(make_context_for(dir.path()), build_command_table()) {
    auto r = dispatcher.call(json_call("stage_begin"));
    stage = r->value.get<std::string>();
  }

  // Writes straight into the stage folder, past the application's own name checks. The stream
  // creates no folders, so this relies on stage_begin having made the stage's folder. Binary mode
  // keeps line-end bytes unchanged on Windows.
  void put_file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / "stage" / stage / name, std::ios::binary) << bytes;
  }

  // An empty stage_id stands for the fixture's own stage; a test passes another id only to have it
  // refused.
  Answer upload(const std::string& name, const std::string& url, std::string stage_id = "",
                std::string secret = kSecret) {
    Call c = json_call("cloud_upload", {{"stage", stage_id.empty() ? stage : stage_id},
                                        {"name", name},
                                        {"url", url},
                                        {"secret", secret}});
    // The callback holds the mutex while it appends. The tests read the list without it, but only
    // after the call has returned.
    c.progress = [this](const ordered_json& m) {
      std::lock_guard lock(mutex);
      progress.push_back(m.dump());
    };
    Answer a = dispatcher.call(std::move(c));
    // Checked here so that each failing upload also proves its error text does not carry the usual
    // key. A test that passes a different key has to look for that one itself.
    if (!a) EXPECT_EQ(a.error().find(kSecret), std::string::npos) << "the key leaked into: " << a.error();
    return a;
  }

  // ordered_json keeps keys in the order given, so the dumped text can be compared with the
  // recorded messages as plain strings. Changing the key order here or in the sender breaks the
  // comparison.
  static std::string message(const std::string& file, std::uint64_t done, std::uint64_t total) {
    return ordered_json{{"phase", "upload"}, {"file", file}, {"done", done}, {"total", total}}.dump();
  }

  // Members are built in the order declared: dir must come before dispatcher, whose context is
  // made from dir.path().
  TempDir dir;
  Dispatcher dispatcher;
  std::string stage;
  std::mutex mutex;
  std::vector<std::string> progress;
};

}  // namespace

TEST(UploadRules, Addresses) {
  // The maker's service, the one configured service and this computer; nothing else.
  const std::string configured = "https://signs.example.org:8443";
  // An empty error means the address is accepted.
  struct Case { std::string url; std::string error; };
  const std::string other = "uploads go only to the internet service";
  const Case cases[] = {
      {"https://cloud.vantorsignage.com/api/v1/media/abc", ""},
      {"HTTPS://Cloud.VantorSignage.com:443/api/v1/media/abc", ""},
      {"https://signs.example.org:8443/api/v1/media/abc", ""},
      {"https://SIGNS.example.org:8443/x", ""},
      {"https://signs.example.org/x", other},  // same host, another port
      {"https://media.example.com/v1/media/abc?sig=1", other},
      {"https://cloud.vantorsignage.com.evil.example/x", other},
      {"https://cloud.vantorsignage.com@evil.example/x", other},
      {"http://127.0.0.1:8080/upload", ""},
      {"http://localhost/upload", ""},
      {"http://LocalHost:9/upload", ""},
      {"ftp://media.example.com/x", "uploads go over https only"},
      {"http://signs.example.org:8443/x", "uploads go over https only"},
      {"http://192.168.1.20/upload", "uploads go over https only"},
      {"http://localhost.example.com/x", "uploads go over https only"},
      {"http://127.0.0.1@example.com/x", "uploads go over https only"},
      {"http://[::1]/x", "uploads go over https only"},
      {"upload it please", "that is not a web address"},
      {"/v1/media/abc", "that is not a web address"},
      {"media.example.com/x", "that is not a web address"},
      {"", "that is not a web address"},
  };
  for (const auto& c : cases) {
    auto r = check_upload_address(c.url, configured);
    EXPECT_EQ(r ? "" : r.error(), c.error) << c.url;
  }
  // With none configured, only the maker's service is reached over https.
  EXPECT_FALSE(check_upload_address("https://signs.example.org:8443/x"));
  EXPECT_TRUE(check_upload_address("https://cloud.vantorsignage.com/x"));
}

TEST(UploadRules, ContentTypesAndTimeLimits) {
  // Extensions match in any letter case. Whatever is not a listed image or webm falls back to
  // video/mp4, even a name with no extension.
  const std::pair<const char*, const char*> types[] = {
      {"001.JPG", "image/jpeg"}, {"a.jpeg", "image/jpeg"}, {"a.png", "image/png"}, {"a.WEBP", "image/webp"},
      {"a.webm", "video/webm"},  {"a.mp4", "video/mp4"},   {"a.m4v", "video/mp4"}, {"README.txt", "video/mp4"},
      {"settings.json", "video/mp4"}, {"noext", "video/mp4"},
  };
  for (auto [name, type] : types) EXPECT_EQ(upload_content_type(name), type) << name;

  // The whole-request limit is 120 seconds plus one for each full 20,000 bytes: 19,999 bytes add
  // nothing, 20,000 add 1, and 2,000,000 add 100, giving 220. The connect limit stays at 20
  // seconds whatever the size.
  const std::pair<std::uint64_t, int> limits[] = {{0, 120}, {19'999, 120}, {20'000, 121}, {2'000'000, 220}};
  for (auto [size, seconds] : limits) {
    EXPECT_EQ(upload_time_limits(size).whole, std::chrono::seconds(seconds)) << size;
    EXPECT_EQ(upload_time_limits(size).connect, 20s);
  }
}

TEST_F(UploadTest, SendsTheFileWithItsHeadersAndReportsEveryChunk) {
  TinyHttpServer server(201, "application/json", "{}");
  std::string video(600'000, '\0');
  // Multiplying by 7 runs through all 256 byte values, zero and line ends included, so a body cut
  // at a zero byte or changed as text would not match.
  for (std::size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>(i * 7);
  put_file("002.mp4", video);
  put_file("001.JPG", "jpeg bytes");

  auto r = upload("002.mp4", server.url("/v1/media/abc"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->value, true);
  ASSERT_TRUE(upload("001.JPG", server.url("/v1/media/def")));

  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "PUT");
  EXPECT_EQ(reqs[0].target, "/v1/media/abc");
  EXPECT_EQ(reqs[0].headers["authorization"], "Bearer " + kSecret);
  EXPECT_EQ(reqs[0].headers["content-type"], "video/mp4");
  EXPECT_EQ(reqs[0].headers["content-length"], "600000");
  // Shows that the client does not send an Expect header, which would ask the server to agree
  // before the body is sent.
  EXPECT_EQ(reqs[0].headers.count("expect"), 0u);
  EXPECT_TRUE(reqs[0].body == video);
  EXPECT_EQ(reqs[1].headers["content-type"], "image/jpeg");
  EXPECT_EQ(reqs[1].body, "jpeg bytes");

  // Chunks of at most 256 KiB, then one closing message with done equal to total.
  const std::vector<std::string> expected = {
      message("002.mp4", 262'144, 600'000), message("002.mp4", 524'288, 600'000),
      message("002.mp4", 600'000, 600'000), message("002.mp4", 600'000, 600'000),
      message("001.JPG", 10, 10),           message("001.JPG", 10, 10),
  };
  // 600,000 bytes go as two chunks of 262,144 and a last one of 75,712, then the closing message
  // repeats the total. The 10-byte file fits one chunk, so its two messages are identical. Both
  // uploads share the list, in call order.
  EXPECT_EQ(progress, expected);
}

TEST_F(UploadTest, RefusalsSayWhatTheServiceSaid) {
  put_file("001.jpg", "abc");
  struct Case { int status; std::string type, body, error; };
  // The service's own words are shown only when the body is a JSON object whose message is a
  // string. A number, an array, HTML or an empty body gives the general sentence with the status
  // code.
  const Case cases[] = {
      {403, "application/json", R"({"message":"This screen belongs to another workspace."})",
       "This screen belongs to another workspace."},
      {500, "text/html", "<html><body>Internal error</body></html>", "The upload was refused (HTTP 500)."},
      {404, "application/json", R"({"message":42})", "The upload was refused (HTTP 404)."},
      {409, "application/json", R"(["message"])", "The upload was refused (HTTP 409)."},
      {401, "text/plain", "", "The upload was refused (HTTP 401)."},
  };
  for (const auto& c : cases) {
    TinyHttpServer server(c.status, c.type, c.body);
    // The list outlives each case, so without this the previous refusal's message would still be
    // in it.
    progress.clear();
    auto r = upload("001.jpg", server.url("/m"));
    ASSERT_FALSE(r) << c.status;
    EXPECT_EQ(r.error(), c.error);
    // No closing message after a refusal.
    EXPECT_EQ(progress, std::vector<std::string>{message("001.jpg", 3, 3)}) << c.status;
  }
}

TEST_F(UploadTest, AddressIsCheckedBeforeTheStageThenStageThenName) {
  put_file("001.jpg", "abc");
  TinyHttpServer server(200, "text/plain", "");
  struct Case { std::string stage, name, url, error; };
  // Several rows are wrong in more than one way, and the expected text shows which check comes
  // first. The row with s1 and x.txt sent to the working server has a bad stage and a bad name,
  // and the stage is what gets reported. An empty stage means the fixture's valid one.
  const Case cases[] = {
      {"s1", "x.txt", "plain words", "that is not a web address"},
      {"..\\s1", "x.txt", "/v1/media/abc", "that is not a web address"},
      {"s1", "x.txt", "http://10.0.0.2/m", "uploads go over https only"},
      {"s1", "x.txt", "ftp://127.0.0.1/m", "uploads go over https only"},
      {"s1", "x.txt", server.url("/m"), "this publish was already cleaned up; start it again"},
      {"", "notes.txt", server.url("/m"), "notes.txt does not belong in a show"},
      {"", "../001.jpg", server.url("/m"), "not a usable file name: ../001.jpg"},
      {"", "009.jpg", server.url("/m"), "No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(upload(c.name, c.url, c.stage).error(), c.error) << c.url;
  // The refusals, the missing 009.jpg included, come before anything is sent.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UploadTest, NoServiceOrNoAnswerGivesTheConnectionSentence) {
  put_file("001.jpg", "abc");
  int closed_port;
  {
    // The server is made only to obtain a port number. It ends with this block, so nothing listens
    // there when the upload connects.
    TinyHttpServer gone(200, "text/plain", "");
    closed_port = gone.port();
  }
  EXPECT_EQ(upload("001.jpg", "http://127.0.0.1:" + std::to_string(closed_port) + "/m").error(), kNoAnswer);

  // A service that takes the file and never answers: the whole-request limit ends it.
  if (under_wine()) GTEST_SKIP() << "under Wine a WinHTTP request that gets no answer is not cut off";
  // A 3-byte file would otherwise be allowed 120 seconds; the cap brings the wait down to 400 ms.
  dispatcher.context().http = make_http_client_with_limit_cap(400ms);
  TinyHttpServer silent(0, "", "");
  EXPECT_EQ(upload("001.jpg", silent.url("/m")).error(), kNoAnswer);
  // One request means that the client does not try again after the time limit.
  EXPECT_EQ(silent.requests().size(), 1u);
}

TEST_F(UploadTest, AKeyThatWouldBreakTheRequestIsNotSent) {
  put_file("001.jpg", "abc");
  TinyHttpServer server(200, "text/plain", "");
  // A line break inside the key would end the Authorization header and start another. The call
  // must fail before connecting, and its error must not repeat the key; upload only looks for the
  // usual one, so this key is searched for below.
  auto r = upload("001.jpg", server.url("/m"), "", "key\r\nX-Injected: 1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().find("key\r\n"), std::string::npos);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UploadTest, ARedirectGetsTheWholeFileAgainButNotTheKey) {
  std::string video(700'000, 'r');
  put_file("002.mp4", video);
  // Built first because its address, with the port it was given, goes into the other server's
  // Location header.
  TinyHttpServer final_place(201, "text/plain", "");
  // Status 307 requires the same method and body at the new address, so the client has to read the
  // file again from its start.
  TinyHttpServer first(307, "text/plain", "", "Location: " + final_place.url("/moved") + "\r\n");
  auto r = upload("002.mp4", first.url("/m"));
  ASSERT_TRUE(r) << r.error();
  auto reqs = final_place.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "PUT");
  EXPECT_TRUE(reqs[0].body == video);
  // Another port is another service: the key stays with the first.
  EXPECT_EQ(reqs[0].headers.count("authorization"), 0u);
  EXPECT_EQ(first.requests().at(0).headers["authorization"], "Bearer " + kSecret);
  EXPECT_EQ(progress.back(), message("002.mp4", 700'000, 700'000));
}
