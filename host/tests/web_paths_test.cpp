// Asset addresses: decoding, the scope check and content types; the content policy and
// the one configured cloud service.
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include <glib.h>

#include "core/cloud_origin.h"
#include "core/transport_policy.h"
#include "core/web_paths.h"
#include "test_helpers.h"

namespace vansig {
namespace {

namespace fs = std::filesystem;

TEST(PercentCoding, DecodesEscapesAndRefusesBrokenOnesAndNul) {
  // An escaped slash becomes a real one and %23 becomes #, while the two escapes C3 A9 join into
  // one é. Hex digits count in either case, as %2b shows in the next check.
  EXPECT_EQ(percent_decode("%2Fhome%2Fana%2FMes%20vid%C3%A9os%2Fa%231.mp4"), "/home/ana/Mes vidéos/a#1.mp4");
  EXPECT_EQ(percent_decode("a+b%2b"), "a+b+");  // a plus sign is not a space in a path
  // Each of these gives no value at all, not a partly decoded path. The last is well formed, but a
  // zero byte would cut the path short in C calls.
  for (const char* bad : {"%", "%2", "a%zz", "%g0", "x%00y"}) EXPECT_EQ(percent_decode(bad), std::nullopt) << bad;
  std::string every;
  // Starts at 1 because c_str() would end at a zero byte, and the decoder refuses one anyway.
  for (int c = 1; c < 256; ++c) every += static_cast<char>(c);
  // With no extra characters allowed and UTF-8 left off, GLib escapes everything but letters,
  // digits and - . _ ~, so the round trip covers nearly every byte as an escape. The result
  // belongs to the caller, hence the copy and the g_free.
  gchar* escaped = g_uri_escape_string(every.c_str(), nullptr, FALSE);
  std::string encoded = escaped;
  g_free(escaped);
  EXPECT_EQ(encoded.find_first_of("/?# +&="), std::string::npos);
  EXPECT_EQ(percent_decode(encoded), every);
}

TEST(ContentTypes, ByExtensionInAnyCase) {
  // Only a dot inside the last path part, and not at its start, begins an extension: .hidden and
  // dir.v2/file have none. Those and unknown names get the general binary type.
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html; charset=utf-8"}, {"assets/index-x1.js", "text/javascript; charset=utf-8"},
      {"a/b.CSS", "text/css; charset=utf-8"},     {"assets/font.woff2", "font/woff2"},
      {"clip.MP4", "video/mp4"},                  {"pdf.worker.mjs", "text/javascript; charset=utf-8"},
      {"x.wasm", "application/wasm"},             {"photo.JPEG", "image/jpeg"},
      {"no-extension", "application/octet-stream"}, {".hidden", "application/octet-stream"},
      {"dir.v2/file", "application/octet-stream"},
  };
  for (auto [name, type] : cases) EXPECT_EQ(web_content_type(name), type) << name;
}

// Builds a data folder with links that stay inside it and links that lead out, beside a sibling
// folder with a similar name. The tests ask the scope about paths in this tree.
class AssetScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp / "data" / "library");
    fs::create_directories(tmp / "data-evil");
    fs::create_directories(tmp / "outside");
    write(tmp / "data" / "library" / "clip é.mp4");
    write(tmp / "data-evil" / "x.txt");
    write(tmp / "outside" / "secret.txt");
    // Two ways out of the library: a link to a single file, and below it a link to a whole folder,
    // where the linked part is in the middle of the path.
    fs::create_symlink(tmp / "outside" / "secret.txt", tmp / "data" / "library" / "leak.txt");
    fs::create_symlink(tmp / "outside", tmp / "data" / "library" / "out");
    // This link also points at a real file, but its target is inside the data folder, so it has to
    // be served.
    fs::create_symlink(tmp / "data" / "library" / "clip é.mp4", tmp / "data" / "alias.mp4");
    fs::create_symlink(tmp / "data", tmp / "data-link");
    scope.add(tmp / "data-link");  // the data folder itself reached through a symlink
  }
  static void write(const fs::path& p) { std::ofstream(p) << "x"; }

  testing::TempDir tmp;
  AssetScope scope;
};

TEST_F(AssetScopeTest, ServesFilesInsideAndRefusesEverythingThatLeadsOut) {
  // The answer is the real path with links resolved. The expected value goes through canonical
  // too, since the temporary folder may itself lie behind a link.
  EXPECT_EQ(scope.resolve(tmp / "data" / "library" / "clip é.mp4"), fs::canonical(tmp / "data" / "library" / "clip é.mp4"));
  EXPECT_TRUE(scope.resolve(tmp / "data" / "alias.mp4"));  // a link that stays inside
  EXPECT_TRUE(scope.resolve(tmp / "data-link" / "library" / "clip é.mp4"));
  // A path is judged by where it leads, not by how it is spelled: the link and .. rows begin
  // inside the data folder and end outside it. data-evil would pass a plain text comparison with
  // data, so whole folder names have to match. Folders, missing files and relative paths get no
  // answer either.
  const fs::path refused[] = {
      tmp / "outside" / "secret.txt",
      tmp / "data" / "library" / "leak.txt",
      tmp / "data" / "library" / "out" / "secret.txt",
      tmp / "data" / "library" / ".." / ".." / "outside" / "secret.txt",
      tmp / "data-evil" / "x.txt",  // shares the folder name's first letters only
      tmp / "data" / "library",     // a folder
      tmp / "data" / "missing.mp4",
      "data/library/clip é.mp4",  // relative
  };
  for (const auto& p : refused) EXPECT_EQ(scope.resolve(p), std::nullopt) << p;
}

TEST(TransportPolicy, OnlyTheStudioOriginMayCommandAndMediaOriginJoinsTheAssetSources) {
  // The origin must match exactly, letter case included: a longer host, another scheme or an
  // upper-case APP is refused.
  EXPECT_TRUE(is_studio_origin("app://localhost"));
  for (const char* other : {"", "null", "app://localhost.evil", "http://localhost", "asset://localhost", "APP://localhost"})
    EXPECT_FALSE(is_studio_origin(other)) << other;
  std::string csp = studio_content_policy("http://127.0.0.1:4321");
  EXPECT_NE(csp.find("media-src 'self' asset://localhost http://127.0.0.1:4321 blob:"), std::string::npos) << csp;
  EXPECT_EQ(studio_content_policy().find("4321"), std::string::npos);
  // The configured service joins the maker's among the places the page may connect to.
  std::string with = studio_content_policy("", "https://signs.example.org");
  // The search text fixes the order of the sources, and its closing semicolon shows that no
  // further source follows them.
  EXPECT_NE(with.find("connect-src 'self' ipc://localhost asset://localhost blob: https://cloud.vantorsignage.com https://signs.example.org https://vantorsignage.com http://127.0.0.1:*;"), std::string::npos) << with;
}

TEST(CloudOrigin, OnlyAnHttpsBaseWithAPlainHostNamesAService) {
  // An accepted base is cut down to scheme, host and port: the host in lower case, the path
  // dropped and the default 443 left out, while 8443 stays. An empty result means no service. The
  // origin is placed in the content policy, so a space, a * or a semicolon in the host has to be
  // refused, or it could widen that policy. Ports must be plain numbers from 1 to 65535.
  const std::pair<const char*, const char*> cases[] = {
      {"https://signs.example.org", "https://signs.example.org"},
      {"https://Signs.Example.org:8443/api/", "https://signs.example.org:8443"},
      {"https://signs.example.org:443///", "https://signs.example.org"},
      {"https://10.0.0.7:9000", "https://10.0.0.7:9000"},
      {"https://cloud.vantorsignage.com", ""},  // always admitted anyway
      {"", ""},
      {"http://signs.example.org", ""},
      {"http://127.0.0.1:8480", ""},
      {"https://user@signs.example.org", ""},
      {"https://signs.example.org:0", ""},
      {"https://signs.example.org:99999", ""},
      {"https://signs.example.org:84a", ""},
      {"https://sig ns.example.org", ""},
      {"https://*.example.org", ""},
      {"https://a.org; script-src *", ""},
      {"https://", ""},
      {"javascript:alert(1)", ""},
  };
  for (const auto& [base, origin] : cases) EXPECT_EQ(cloud_origin_of(base), origin) << base;
}

TEST(CloudOrigin, FollowsTheSavedDocumentAndIsReadAgainAtStart) {
  // The process id keeps test runs at the same time apart. A folder left by an earlier run with
  // the same id is removed first, so load cannot find its file.
  auto dir = std::filesystem::temp_directory_path() / ("cloud-origin-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  CloudOrigin held;
  // Besides setting the value in memory, this leaves the origin in dir, where the separate objects
  // below pick it up with load.
  held.note_document(R"({"prefs":{"cloudBase":"https://signs.example.org/"}})", dir);
  EXPECT_EQ(held.get(), "https://signs.example.org");
  held.note_document("{not json", dir);  // a document that cannot be read changes nothing
  EXPECT_EQ(held.get(), "https://signs.example.org");
  // A new object has only the folder to go by, as after a restart.
  CloudOrigin next_start;
  next_start.load(dir);
  EXPECT_EQ(next_start.get(), "https://signs.example.org");
  held.note_document(R"({"prefs":{"cloudBase":""}})", dir);  // cleared: back to the maker's alone
  EXPECT_EQ(held.get(), "");
  // Shows that clearing reaches the disk as well; otherwise the old service would return at the
  // next start.
  CloudOrigin after_clear;
  after_clear.load(dir);
  EXPECT_EQ(after_clear.get(), "");
  // A file changed by hand admits nothing that a base address could not.
  { std::ofstream(dir / kCloudOriginFile) << "http://192.168.1.5\n"; }
  // The saved text goes through the same rules as a base address, so a plain http one yields no
  // service.
  after_clear.load(dir);
  EXPECT_EQ(after_clear.get(), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vansig
