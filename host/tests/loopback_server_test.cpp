// The loopback server the studio's browser window talks to, over real sockets on 127.0.0.1: who
// it refuses (and that nothing runs for them), and what the window it opened gets.
#include <atomic>
#include <fstream>
#include <map>
#include <thread>
#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "core/args.h"
#include "core/dispatcher.h"
#include "loopback/byte_range.h"
#include "loopback/loopback_server.h"
#include "test_helpers.h"

namespace vansig {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Headers = std::map<std::string, std::string>;

// One reply, flattened for comparison. Header names keep the spelling the server sent and the map
// compares them exactly, so a lookup must use that spelling.
struct Got {
  unsigned status = 0;  // 0: the connection gave no answer
  Headers headers;
  std::string body;
  // An absent header and an empty one both read as "", which lets a test state "no cookie was
  // given" as a plain comparison.
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// One request on a connection of its own, headers exactly as given (Host included).
Got fetch(unsigned short port, http::verb method, const std::string& target, const Headers& headers,
          const std::string& body = {}) {
  // Everything here blocks, and the stream dies with the function, so the connection closes on
  // return. A failed connect, write or read gives a default Got with status 0 instead of failing
  // the test; the connection limit test relies on that.
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::error_code ec;
  stream.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port), ec);
  if (ec) return {};
  http::request<http::string_body> req(method, target, 11);
  // No header is filled in by default: a request without Host in the map goes out without one.
  for (const auto& [name, value] : headers) req.set(name, value);
  req.body() = body;
  // Sets Content-Length. A POST gets one even when empty, while a GET gets one only if the caller
  // passed data, as the check on /open with a body does.
  if (!body.empty() || method == http::verb::post) req.prepare_payload();
  stream.expires_after(std::chrono::seconds(60));
  http::write(stream, req, ec);
  if (ec) return {};
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // The limit has to be set before the read; it lets replies of up to 64 MiB through.
  parser.body_limit(64u << 20);
  http::read(stream, buffer, parser, ec);
  if (ec) return {};
  Got got;
  got.status = parser.get().result_int();
  // If a header is repeated, the last one wins.
  for (const auto& field : parser.get()) got.headers[std::string(field.name_string())] = std::string(field.value());
  got.body = parser.get().body();
  return got;
}

// The sizes are counted by hand and must follow the text: 7 + 6 + 8 = 21 bytes for the page, 5 for
// the script.
const EmbeddedFile kFiles[] = {
    {"index.html", "text/html; charset=utf-8", "<title>Studio</title>", 21},
    {"assets/app.js", "text/javascript", "run()", 5},
};

// Paths are matched whole, with no leading slash and without the /studio/ prefix. The pointer
// stays valid because the table is static; nullptr is what ends up as a 404.
const EmbeddedFile* find_file(std::string_view path) {
  for (const auto& f : kFiles)
    if (path == f.path) return &f;
  return nullptr;
}

// A server over a dispatcher with a few probe commands; `runs` counts every call that reached it.
class LoopbackServerTest : public ::testing::Test {
 protected:
  // The scope and the files are ready before the server starts. The port is known only after the
  // start, so host and origin are built last. Only `data` is added to the scope; outside.txt lies
  // next to it.
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "data");
    scope.add(dir.path() / "data");
    // The space and the non-ASCII letter make the asset tests depend on correct percent-decoding.
    clip = dir.path() / "data" / "clip päth.mp4";
    std::string bytes;
    // Byte i is the letter i % 26, so any range can be checked by its text: 26 is "a", 51 is "z",
    // and 998 is "k" because 998 = 38 * 26 + 10.
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>('a' + i % 26);
    write(clip, bytes);
    write(dir.path() / "outside.txt", "secret");
    server = start_server();
    port = server->port();
    host = "127.0.0.1:" + std::to_string(port);
    origin = "http://" + host;
  }

  static void write(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }

  // Each server made here shares the fixture's scope and dispatcher, so `runs` counts calls
  // through any of them. The site holds pointers into the fixture, so a server must not outlive
  // it. A failed start is reported, but the server is still returned.
  std::unique_ptr<LoopbackServer> start_server(LoopbackLimits limits = {}) {
    LoopbackSite site;
    site.find_file = find_file;
    // Repeats the origin it is handed, so a test can read from the reply which origin the server
    // settled on.
    site.content_policy = [](std::string_view own) { return "default-src 'self'; connect-src " + std::string(own); };
    site.scope = &scope;
    site.run_call = [this](Call call, std::function<void(Answer)> reply) { dispatcher.dispatch(std::move(call), std::move(reply)); };
    auto s = std::make_unique<LoopbackServer>(std::move(site), limits);
    auto started = s->start();
    EXPECT_TRUE(started) << started.error();
    return s;
  }

  // Runs while the dispatcher member is being initialised, so it may only capture `this`; the
  // handlers touch the fixture later, when they are called. Each handler counts itself first,
  // before it can fail or answer.
  CommandTable table() {
    CommandTable t;
    // Echoes what arrived: JSON arguments or null, the raw body if there is one, and one header.
    t["probe"] = {CommandKind::Direct, [this](Context&, Call& call) -> Answer {
                    ++runs;
                    ordered_json r;
                    r["args"] = call.args ? ordered_json(*call.args) : ordered_json(nullptr);
                    if (call.body) {
                      std::string hex;
                      // Bytes are written in decimal with a space after each, so zero and non-text
                      // bytes stay visible in JSON: ff 00 7a becomes "255 0 122 ".
                      for (unsigned char c : *call.body) hex += std::to_string(c) + " ";
                      r["body"] = hex;
                    }
                    // Looked up in lower case although the test sends "X-Name", so this also
                    // checks that header names are lowered on the way in.
                    r["x-name"] = call.headers.count("x-name") ? call.headers.at("x-name") : "";
                    return answer_json(r);
                  }};
    t["refuse"] = {CommandKind::Direct, [this](Context&, Call&) -> Answer {
                     ++runs;
                     return failure("The card is full.");
                   }};
    t["bytes"] = {CommandKind::Task, [this](Context&, Call&) -> Answer {
                    ++runs;
                    // The length is given because the text starts with a zero byte; without it the
                    // string would be empty.
                    return answer_bytes(std::string("\0\1\2", 3));
                  }};
    t["count"] = {CommandKind::Task, [this](Context&, Call& call) -> Answer {
                    ++runs;
                    for (int i = 1; i <= 3; ++i) call.progress(ordered_json{{"done", i}});
                    return answer_json(ordered_json{{"files", 3}});
                  }};
    return t;
  }

  // The window's first load: answers the cookie it was given ("name=value").
  std::string open_window(LoopbackServer& s) {
    // The address is absolute; fetch needs only the path and query, so it is cut from "/open" on.
    // The request carries neither cookie nor Origin: the key alone must be enough.
    const std::string address = s.open_address();
    const std::string target = address.substr(address.find("/open"));
    Got got = fetch(s.port(), http::verb::get, target, {{"Host", "127.0.0.1:" + std::to_string(s.port())}});
    EXPECT_EQ(got.status, 303u);
    EXPECT_EQ(got.header("Location"), "/studio/");
    std::string cookie = got.header("Set-Cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
    // Drops the attributes, keeping what a browser would send back: "name=value; HttpOnly" becomes
    // "name=value".
    return cookie.substr(0, cookie.find(';'));
  }

  // The headers of a request from the window's own page. They name the fixture's `server`; a test
  // with a second server has to build its own set.
  Headers own(const std::string& cookie) { return {{"Host", host}, {"Origin", origin}, {"Cookie", cookie}}; }

  // The name goes into the path unescaped, so it must be plain text. Arguments are sent as given,
  // which lets tests pass JSON that is not an object.
  Got command(const std::string& name, const std::string& cookie, const std::string& args = "{}") {
    Headers h = own(cookie);
    h["Content-Type"] = "application/json";
    return fetch(port, http::verb::post, "/ipc/" + name, h, args);
  }

  // Declaration order matters from here on. Members are destroyed in reverse, so the server goes
  // first, then the dispatcher it calls, then the counter and scope, and the directory last.
  testing::TempDir dir;
  std::filesystem::path clip;
  AssetScope scope;
  std::atomic<int> runs{0};
  Dispatcher dispatcher{std::make_shared<Context>(), table()};
  std::unique_ptr<LoopbackServer> server;
  unsigned short port = 0;
  std::string host, origin;
};

TEST_F(LoopbackServerTest, RefusesEveryoneButTheWindowItOpenedAndRunsNothingForThem) {
  const std::string cookie = open_window(*server);
  auto other = start_server();  // another run of the program: its window's cookie is not ours
  const std::string stale = open_window(*other);
  // If both runs gave the same cookie, the "another run's cookie" case below would prove nothing.
  ASSERT_NE(stale, cookie);
  const std::string other_port = std::to_string(other->port());

  struct Case {
    const char* what;
    Headers headers;
  };
  // The cases stay close to a valid request, so that one wrong thing is enough for refusal. The
  // last one puts an "x" before the cookie's name: a plain text search for the cookie would still
  // find it.
  const Case cases[] = {
      {"no cookie", {{"Host", host}, {"Origin", origin}}},
      {"an unknown cookie", {{"Host", host}, {"Origin", origin}, {"Cookie", "vansig_session=0123456789abcdef"}}},
      {"an empty cookie", {{"Host", host}, {"Origin", origin}, {"Cookie", "vansig_session="}}},
      {"another run's cookie", {{"Host", host}, {"Origin", origin}, {"Cookie", stale}}},
      {"a rebound name as Host", {{"Host", "attacker.example:" + std::to_string(port)}, {"Origin", "http://attacker.example:" + std::to_string(port)}, {"Cookie", cookie}}},
      {"another port as Host", {{"Host", "127.0.0.1:" + other_port}, {"Origin", origin}, {"Cookie", cookie}}},
      {"no Host", {{"Origin", origin}, {"Cookie", cookie}}},
      {"another site's Origin", {{"Host", host}, {"Origin", "https://attacker.example"}, {"Cookie", cookie}}},
      {"a page on another port", {{"Host", host}, {"Origin", "http://127.0.0.1:" + other_port}, {"Cookie", cookie}}},
      {"the same port under another name", {{"Host", host}, {"Origin", "http://localhost:" + std::to_string(port)}, {"Cookie", cookie}}},
      {"an opaque Origin", {{"Host", host}, {"Origin", "null"}, {"Cookie", cookie}}},
      {"no Origin", {{"Host", host}, {"Cookie", cookie}}},
      {"the cookie's value in another cookie", {{"Host", host}, {"Origin", origin}, {"Cookie", "x" + cookie}}},
  };
  for (const auto& c : cases) {
    Headers h = c.headers;
    h["Content-Type"] = "application/json";
    Got got = fetch(port, http::verb::post, "/ipc/probe", h, "{}");
    // Two refusals are accepted, since the table does not say which check answers: elsewhere in
    // these tests a wrong Host gives 421 and a wrong cookie or source gives 403.
    EXPECT_TRUE(got.status == 403 || got.status == 421) << c.what << ": " << got.status;
    // The probe's answer contains the key "args", so its absence shows that no answer slipped into
    // the refusal.
    EXPECT_EQ(got.body.find("args"), std::string::npos) << c.what;
  }
  EXPECT_EQ(runs.load(), 0);

  // The same visitors get none of the studio's files and none of the user's.
  const std::string asset = "/asset/" + clip.generic_string();
  for (const char* target : {"/studio/index.html", "/studio/assets/app.js", "/"}) {
    EXPECT_EQ(fetch(port, http::verb::get, target, {{"Host", host}}).status, 403u) << target;
    // Here the cookie is right and only the Host is wrong, so a valid cookie does not make up for
    // a foreign name.
    EXPECT_EQ(fetch(port, http::verb::get, target, {{"Host", "attacker.example:" + std::to_string(port)}, {"Cookie", cookie}}).status, 421u) << target;
  }
  // A picture or video element on a page of another port: the cookie goes with it, but the
  // browser says where the request comes from.
  Got embedded = fetch(port, http::verb::get, "/studio/index.html", {{"Host", host}, {"Cookie", cookie}, {"Sec-Fetch-Site", "same-site"}});
  EXPECT_EQ(embedded.status, 403u);
  EXPECT_EQ(embedded.body.find("Studio"), std::string::npos);
  // Without Sec-Fetch-Site, the foreign Origin must be enough to refuse even a GET.
  Got read_from_other = fetch(port, http::verb::get, "/studio/index.html", {{"Host", host}, {"Cookie", cookie}, {"Origin", "http://127.0.0.1:" + other_port}});
  EXPECT_EQ(read_from_other.status, 403u);

  // The window itself is still answered.
  Got mine = command("probe", cookie);
  EXPECT_EQ(mine.status, 200u) << mine.body;
  // Exactly one run also shows that the counter works, which gives the zero above its meaning.
  EXPECT_EQ(runs.load(), 1);
}

TEST_F(LoopbackServerTest, TheRunsKeyOpensOneWindowOnce) {
  const std::string address = server->open_address();
  // rfind with position 0 looks only at the start, so this is a "starts with" check.
  ASSERT_EQ(address.rfind(origin + "/open?key=", 0), 0u) << address;
  const std::string target = address.substr(address.find("/open"));
  // A wrong key, or the right one under another name, is refused and does not spend the key.
  EXPECT_EQ(fetch(port, http::verb::get, "/open?key=0000", {{"Host", host}}).status, 403u);
  EXPECT_EQ(fetch(port, http::verb::get, target, {{"Host", "attacker.example:" + std::to_string(port)}}).status, 421u);
  // The right key sent by POST is refused too. These refusals must come before open_window, whose
  // 303 then proves that none of them spent the key.
  EXPECT_EQ(fetch(port, http::verb::post, target, {{"Host", host}, {"Origin", origin}}).status, 403u);
  const std::string cookie = open_window(*server);
  // Spent: the same address again (a replay) opens nothing and gives no cookie.
  Got again = fetch(port, http::verb::get, target, {{"Host", host}});
  EXPECT_EQ(again.status, 403u);
  EXPECT_EQ(again.header("Set-Cookie"), "");
  // The first window still works.
  EXPECT_EQ(command("probe", cookie).status, 200u);
}

TEST_F(LoopbackServerTest, ServesTheStudioWithItsContentPolicy) {
  const std::string cookie = open_window(*server);
  Got root = fetch(port, http::verb::get, "/", {{"Host", host}, {"Cookie", cookie}});
  EXPECT_EQ(root.status, 303u);
  EXPECT_EQ(root.header("Location"), "/studio/");
  Got page = fetch(port, http::verb::get, "/studio/", {{"Host", host}, {"Cookie", cookie}, {"Sec-Fetch-Site", "none"}});
  EXPECT_EQ(page.status, 200u);
  EXPECT_EQ(page.body, "<title>Studio</title>");
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.header("Content-Security-Policy"), "default-src 'self'; connect-src " + origin);
  EXPECT_EQ(page.header("X-Content-Type-Options"), "nosniff");
  // A module script is fetched with the page's own Origin.
  Got script = fetch(port, http::verb::get, "/studio/assets/app.js", {{"Host", host}, {"Cookie", cookie}, {"Origin", origin}, {"Sec-Fetch-Site", "same-origin"}});
  EXPECT_EQ(script.status, 200u);
  EXPECT_EQ(script.body, "run()");
  // With a valid cookie an unknown file is a 404; a visitor without one gets 403 and so learns
  // nothing about which files exist.
  EXPECT_EQ(fetch(port, http::verb::get, "/studio/nothing.js", {{"Host", host}, {"Cookie", cookie}}).status, 404u);
  // By name as well as by number, each with its own origin.
  const std::string by_name = "localhost:" + std::to_string(port);
  Got named = fetch(port, http::verb::get, "/studio/index.html", {{"Host", by_name}, {"Cookie", cookie}});
  EXPECT_EQ(named.status, 200u);
  // The policy follows the Host of the request: the page loaded as localhost may connect to
  // localhost, not to 127.0.0.1.
  EXPECT_EQ(named.header("Content-Security-Policy"), "default-src 'self'; connect-src http://" + by_name);
}

TEST_F(LoopbackServerTest, CarriesCommandsAsTheIpcSchemeDoes) {
  const std::string cookie = open_window(*server);
  Got value = command("probe", cookie, R"({"name":"a b"})");
  ASSERT_EQ(value.status, 200u) << value.body;
  EXPECT_EQ(json::parse(value.body)["args"]["name"], "a b");

  Got failed = command("refuse", cookie);
  EXPECT_EQ(failed.status, 422u);
  EXPECT_EQ(failed.body, "The card is full.");
  // Command names are case-sensitive: "probe" is in the table, "Probe" is not, and it is answered
  // like a failed command.
  Got unknown = command("Probe", cookie);
  EXPECT_EQ(unknown.status, 422u);
  EXPECT_EQ(unknown.body, unknown_command("Probe"));
  // Valid JSON is not enough: arguments must be an object, so an array is a bad request.
  EXPECT_EQ(command("probe", cookie, "[1]").status, 400u);

  Got bytes = command("bytes", cookie);
  EXPECT_EQ(bytes.status, 200u);
  EXPECT_EQ(bytes.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(bytes.body, std::string("\0\1\2", 3));

  Headers raw = own(cookie);
  // This header marks the body as bytes rather than arguments, so the probe sees a body and null
  // for args.
  raw["x-body"] = "raw";
  raw["X-Name"] = "photo.jpg";
  Got written = fetch(port, http::verb::post, "/ipc/probe", raw, std::string("\xff\0z", 3));
  ASSERT_EQ(written.status, 200u) << written.body;
  auto r = json::parse(written.body);
  EXPECT_EQ(r["args"], nullptr);
  EXPECT_EQ(r["body"], "255 0 122 ");
  EXPECT_EQ(r["x-name"], "photo.jpg");
}

TEST_F(LoopbackServerTest, ACallWithProgressGetsItsMessagesInOrderAndTheAnswerLast) {
  const std::string cookie = open_window(*server);
  // Naming a progress channel in the arguments changes the reply to one JSON object per line.
  Got got = command("count", cookie, R"({"progress":"p1"})");
  ASSERT_EQ(got.status, 200u);
  EXPECT_EQ(got.header("Content-Type"), "application/x-ndjson");
  EXPECT_EQ(got.body,
            "{\"progress\":{\"done\":1}}\n{\"progress\":{\"done\":2}}\n{\"progress\":{\"done\":3}}\n"
            "{\"answer\":{\"files\":3}}\n");
  Got failed = command("refuse", cookie, R"({"progress":"p2"})");
  // With a channel, the failure comes as the last line of the stream instead of as plain text.
  EXPECT_EQ(failed.body, "{\"failure\":\"The card is full.\"}\n");
  // A channel name that is not one is refused before the command runs.
  const int before = runs.load();
  EXPECT_EQ(command("count", cookie, R"({"progress":"a b"})").status, 400u);
  EXPECT_EQ(runs.load(), before);
}

TEST_F(LoopbackServerTest, ServesFilesInTheScopeWithByteRanges) {
  const std::string cookie = open_window(*server);
  auto asset = [&](const std::filesystem::path& p, Headers extra = {}) {
    std::string encoded;
    // Encodes each UTF-8 byte that is not a letter or digit, slashes included: a space becomes
    // %20, "/" becomes %2F and "ä" becomes %C3%A4.
    for (unsigned char c : p.generic_u8string()) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      if (std::isalnum(c)) encoded += static_cast<char>(c);
      else encoded += std::string("%") + kHex[c >> 4] + kHex[c & 15];
    }
    Headers h{{"Host", host}, {"Cookie", cookie}};
    // insert keeps existing keys, so `extra` can add headers but not replace Host or Cookie.
    h.insert(extra.begin(), extra.end());
    return fetch(port, http::verb::get, "/asset/" + encoded, h);
  };
  Got whole = asset(clip);
  EXPECT_EQ(whole.status, 200u);
  EXPECT_EQ(whole.body.size(), 1000u);
  EXPECT_EQ(whole.header("Content-Type"), "video/mp4");
  EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");

  // Both ends are included: 26 to 51 is 26 bytes, one full alphabet.
  Got part = asset(clip, {{"Range", "bytes=26-51"}});
  EXPECT_EQ(part.status, 206u);
  EXPECT_EQ(part.body, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(part.header("Content-Range"), "bytes 26-51/1000");
  Got tail = asset(clip, {{"Range", "bytes=-2"}});
  EXPECT_EQ(tail.body, "kl");  // bytes 998 and 999
  // The last byte is 999, so a range starting at 1000 holds nothing; the reply still tells the
  // file's size.
  Got beyond = asset(clip, {{"Range", "bytes=1000-"}});
  EXPECT_EQ(beyond.status, 416u);
  EXPECT_EQ(beyond.header("Content-Range"), "bytes */1000");

  Got outside = asset(dir.path() / "outside.txt");
  EXPECT_EQ(outside.status, 404u);
  EXPECT_EQ(outside.body.find("secret"), std::string::npos);
  // The path begins inside the scope but leads out through "..". Joining paths does not resolve
  // the dots, so they reach the server as written.
  Got sneaking = asset(dir.path() / "data" / ".." / "outside.txt");
  EXPECT_EQ(sneaking.status, 404u);
  EXPECT_EQ(asset("relative.mp4").status, 404u);
}

TEST(AskedRange, ReadsOneRangeAndAsksForTheWholeFileOtherwise) {
  using K = AskedRange::Kind;
  struct Case {
    const char* header;
    K kind;
    std::uint64_t first, last;
  };
  // For 1000 bytes an end past the file is cut to 999, and "-5000" becomes 0 to 999. A start at
  // 1000 or a suffix of 0 cannot be satisfied. Reversed, malformed or multiple ranges, and a
  // number too large for 64 bits, fall back to the whole file.
  const Case cases[] = {
      {"bytes=0-99", K::Part, 0, 99},       {"bytes=10-", K::Part, 10, 999},   {"bytes=990-5000", K::Part, 990, 999},
      {"bytes=-10", K::Part, 990, 999},     {"bytes=-5000", K::Part, 0, 999},  {" bytes=5-5 ", K::Part, 5, 5},
      {"bytes=1000-", K::Unsatisfiable, 0, 0}, {"bytes=-0", K::Unsatisfiable, 0, 0},
      {"", K::Whole, 0, 0},                 {"bytes=9-3", K::Whole, 0, 0},     {"bytes=a-3", K::Whole, 0, 0},
      {"items=0-1", K::Whole, 0, 0},        {"bytes=0-1,5-9", K::Whole, 0, 0}, {"bytes=-", K::Whole, 0, 0},
      {"bytes=99999999999999999999-", K::Whole, 0, 0},
  };
  for (const auto& c : cases) {
    AskedRange r = asked_range(c.header, 1000);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    // For the other kinds the zeros in the table are fillers and are not compared.
    if (c.kind == K::Part) {
      EXPECT_EQ(r.first, c.first) << c.header;
      EXPECT_EQ(r.last, c.last) << c.header;
    }
  }
}

TEST_F(LoopbackServerTest, BoundsTheDataOfOneCommandAndTheConnectionsAtOnce) {
  LoopbackLimits limits;
  limits.body_bytes = 1024;
  limits.connections = 2;
  auto small = start_server(limits);
  const std::string cookie = open_window(*small);
  const std::string small_host = "127.0.0.1:" + std::to_string(small->port());
  Headers h{{"Host", small_host}, {"Origin", "http://" + small_host}, {"Cookie", cookie}, {"x-body", "raw"}};
  // The cookie is valid and 2048 bytes exceed the limit of 1024, so size alone is the reason for
  // the 413.
  EXPECT_EQ(fetch(small->port(), http::verb::post, "/ipc/probe", h, std::string(2048, 'x')).status, 413u);
  EXPECT_EQ(runs.load(), 0);
  // A stranger's data is refused on its headers, before any of it is taken in.
  h.erase("Cookie");
  EXPECT_EQ(fetch(small->port(), http::verb::post, "/ipc/probe", h, std::string(2048, 'x')).status, 403u);
  // The first load carries no data: with some, it is refused before its key is looked at.
  EXPECT_EQ(fetch(small->port(), http::verb::get, "/open?key=x", {{"Host", small_host}}, std::string(100, 'x')).status, 413u);

  // Two idle connections fill it; a third is closed without an answer, and a place frees up
  // once one of the two goes.
  net::io_context ioc;
  auto open = [&] {
    auto s = std::make_unique<tcp::socket>(ioc);
    s->connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), small->port()));
    return s;
  };
  auto first = open();
  auto second = open();
  // The server has taken both once each answers a request.
  for (auto* s : {first.get(), second.get()}) {
    // The stream borrows the socket for one exchange and hands it back below. If it kept the
    // socket, its destructor would close the connection and free the place that must stay taken.
    beast::tcp_stream stream(std::move(*s));
    http::request<http::string_body> req(http::verb::get, "/studio/index.html", 11);
    req.set("Host", small_host);
    req.set("Cookie", cookie);
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    EXPECT_EQ(res.result_int(), 200u);
    *s = stream.release_socket();
  }
  Got third = fetch(small->port(), http::verb::get, "/studio/index.html", {{"Host", small_host}, {"Cookie", cookie}});
  // Status 0 is fetch's sign for a connection that gave no answer, as opposed to an HTTP refusal.
  EXPECT_EQ(third.status, 0u);
  // Only one of the two goes; `second` keeps its place until the test ends.
  first->close();
  Got later;
  // The server notices the close in its own time, so the request is repeated, with at most 200 *
  // 50 ms = 10 s of waiting in all.
  for (int attempt = 0; attempt < 200 && later.status == 0; ++attempt) {
    later = fetch(small->port(), http::verb::get, "/studio/index.html", {{"Host", small_host}, {"Cookie", cookie}});
    if (later.status == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(later.status, 200u);
}

}  // namespace
}  // namespace vansig
