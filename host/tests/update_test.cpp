// The update facility's checks: signatures made by minisign itself with keys made for the test,
// a feed and downloads served by a stand-in fetcher, and a per-user installation in a temp folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "storage/sha256.h"
#include "test_helpers.h"
#include "update/installer.h"
#include "update/minisign.h"
#include "update/update_check.h"
#include "update/update_facility.h"
#include "update/update_source.h"
#include "update/version.h"

namespace vansig {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// The ASSERT leaves only this helper: a failed command marks the test as failed, but the caller
// carries on.
void run(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// A minisign key pair made by the minisign program, living in a temp folder.
struct TestKey {
  // Holds the key pair and also the last message signed with its signature, so all of it goes when
  // the TestKey does.
  TempDir dir;
  MinisignKey public_key;
  std::string public_text;

  // The -W option makes a secret key without a password, so neither this call nor a later signing
  // stops to ask for one.
  TestKey() {
    run("minisign -G -W -p " + (dir / "k.pub").string() + " -s " + (dir / "k.key").string());
    public_text = read_text(dir / "k.pub");
    public_key = parse_minisign_key(public_text).value();
  }
  // The .minisig text of `message`, prehashed (minisign's default) or in the legacy form.
  std::string sign(const std::string& message, bool legacy = false) {
    // Each call overwrites the same two files. Earlier signatures stay usable because they were
    // returned as text.
    write_text(dir / "m", message);
    // The -t option sets the trusted comment, which the Minisign test later edits to see that the
    // change is noticed.
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + (dir / "k.key").string() + " -m " +
        (dir / "m").string() + " -x " + (dir / "m.minisig").string() + " -t 'release'");
    return read_text(dir / "m.minisig");
  }
};

TEST(Version, ParsesDottedNumbersAndComparesThemAsNumbers) {
  // Two to four parts are accepted in this test and five are refused, as are empty parts, signs,
  // letters, a trailing space and a number of seven digits.
  for (const char* bad : {"", "1..2", "v1.2", "1.2.", ".1", "-1", "1.2.3.4.5", "1.2 ", "1.2.3-beta", "9999999"})
    EXPECT_FALSE(parse_version(bad)) << bad;
  auto v = [](const char* t) { return parse_version(t).value(); };
  // Compared as text, 1.2.10 would come before 1.2.9.
  EXPECT_GT(v("1.2.10"), v("1.2.9"));
  EXPECT_GT(v("2.0"), v("1.99.99"));
  EXPECT_EQ(v("1.2"), v("1.2.0"));
  EXPECT_LT(v("1.2.4"), v("1.2.4.1"));
}

TEST(Minisign, VerifiesBothFormsAndRefusesAnyChange) {
  TestKey key, other;
  const std::string message = "the release's bytes\n";
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const std::string sig_text = key.sign(message, legacy);
    auto sig = parse_minisign_signature(sig_text).value();
    EXPECT_EQ(sig.prehashed, !legacy);
    EXPECT_TRUE(verify_minisign(key.public_key, sig, message));
    EXPECT_FALSE(verify_minisign(key.public_key, sig, message + "x"));
    EXPECT_FALSE(verify_minisign(key.public_key, sig, ""));
    // Another key, even one claiming this key's id, is not believed.
    EXPECT_FALSE(verify_minisign(other.public_key, sig, message));
    // With the id copied, a comparison of ids has nothing to object to, so the refusal has to come
    // from checking the signature against the key.
    MinisignKey impostor = other.public_key;
    impostor.id = key.public_key.id;
    EXPECT_FALSE(verify_minisign(impostor, sig, message));
    // The trusted comment is covered by the global signature.
    auto relabelled = sig;
    // The message and its own signature still match here, so only the check over the comment can
    // refuse.
    relabelled.trusted_comment += " (edited)";
    EXPECT_FALSE(verify_minisign(key.public_key, relabelled, message));
  }
  // Nothing at all, the right four lines with stubs in them, and text without any of the
  // structure.
  for (const char* broken : {"", "untrusted comment: x\nRWQ\ntrusted comment: y\nAAAA\n", "just text"})
    EXPECT_FALSE(parse_minisign_signature(broken)) << broken;
  EXPECT_FALSE(parse_minisign_key("RWQnotbase64!"));
}

TEST(UpdateSource, TheMakersFeedUnlessASettingsFileNamesAnotherOneThatIsUsable) {
  TempDir dir;
  // No file at this path means the built-in source, whereas a file that is there but unusable is
  // an error, as the loop below checks.
  auto builtin = load_update_source(dir / "absent.json");
  ASSERT_TRUE(builtin) << builtin.error();  // the built-in release key parses
  EXPECT_TRUE(builtin->feed_url.starts_with("https://www.vantorsignage.com/"));
  EXPECT_EQ(builtin->platform, "linux-x86_64");

  TestKey key;
  // The public key is given as the whole text of the .pub file, and the certificates as a path.
  // The test never writes that file, so loading the source hands the path on without needing it to
  // exist.
  const json good = {{"feed", "https://127.0.0.1:8443/latest.json"}, {"publicKey", key.public_text},
                     {"certificates", "/tmp/ca.pem"}};
  write_text(dir / "s.json", good.dump());
  auto own = load_update_source(dir / "s.json");
  ASSERT_TRUE(own) << own.error();
  EXPECT_EQ(own->feed_url, "https://127.0.0.1:8443/latest.json");
  EXPECT_EQ(own->key.key, key.public_key.key);
  EXPECT_EQ(own->certificates, "/tmp/ca.pem");

  // A settings file that cannot be used turns updates off instead of falling back to the maker's.
  for (const std::string& bad : {std::string("{"), json{{"feed", "http://127.0.0.1/latest.json"}, {"publicKey", key.public_text}}.dump(),
                                 json{{"feed", "https://127.0.0.1/latest.json"}, {"publicKey", "RWQ"}}.dump(),
                                 json{{"feed", "https://127.0.0.1/latest.json"}}.dump()}) {
    // In turn: JSON that is cut off, a feed over plain http, a key that does not parse, and no key
    // at all.
    write_text(dir / "s.json", bad);
    EXPECT_FALSE(load_update_source(dir / "s.json")) << bad;
  }
}

// Serves fixed documents by address, in 1000-byte pieces; records what was asked for.
class FakeFetcher final : public UpdateFetcher {
 public:
  // An address that is missing here answers "HTTP 404".
  std::map<std::string, std::string> files;
  // An entry changes only the length that is announced, not the bytes sent. An entry holding
  // nullopt announces no length, which differs from having no entry.
  std::map<std::string, std::optional<std::uint64_t>> announced;  // default: the true length
  std::vector<std::string> asked;

  std::expected<void, std::string> get(const std::string& url,
                                       const std::function<bool(std::optional<std::uint64_t>)>& on_length,
                                       const std::function<bool(std::string_view)>& sink) override {
    // Noted before the lookup, so addresses that answer 404 are recorded too.
    asked.push_back(url);
    auto f = files.find(url);
    if (f == files.end()) return std::unexpected("HTTP 404");
    auto a = announced.find(url);
    // Called once, before any bytes, so a caller can refuse by length alone. Returning false here
    // or from the sink ends the fetch with "stopped".
    if (!on_length(a != announced.end() ? a->second : std::optional<std::uint64_t>(f->second.size())))
      return std::unexpected("stopped");
    // The 4503 bytes of a Release's download go out as four pieces of 1000 and one of 503. An
    // empty document never reaches the sink.
    for (std::size_t i = 0; i < f->second.size(); i += 1000)
      if (!sink(std::string_view(f->second).substr(i, 1000))) return std::unexpected("stopped");
    return {};
  }
};

constexpr const char* kFeedUrl = "https://updates.test/studio/latest.json";
constexpr const char* kDownloadUrl = "https://updates.test/studio/studio-1.3.0.tar.gz";

std::string sha_hex(const std::string& bytes) {
  Sha256 sha;
  sha.add(bytes);
  return sha.hex();
}

// A signed feed offering `version` and a signed download, all served by `fetcher`.
struct Release {
  // Held by reference, so the key must outlive the Release. Sharing one also saves running
  // minisign to make a new pair for each Release.
  TestKey& key;
  FakeFetcher fetcher;
  std::string download = std::string(4500, 'r') + "end";
  UpdateSource source;

  // Only the download and its signature are served at first. A feed is there once publish_feed has
  // been called.
  explicit Release(TestKey& k) : key(k) {
    source.feed_url = kFeedUrl;
    source.key = key.public_key;
    source.platform = "linux-x86_64";
    fetcher.files[kDownloadUrl] = download;
    fetcher.files[std::string(kDownloadUrl) + ".minisig"] = key.sign(download);
  }
  std::string feed_text(const std::string& version, const std::string& url = kDownloadUrl,
                        std::optional<std::uint64_t> size = std::nullopt, std::optional<std::string> sha = std::nullopt,
                        const std::string& minimum = "1.0") {
    // Size and checksum describe the true download unless the caller passes others.
    json d = {{"url", url}, {"size", size.value_or(download.size())}, {"sha256", sha.value_or(sha_hex(download))}};
    json feed = {{"product", "com.vantorsignage.studio"}, {"version", version}, {"notes", "Faster pictures."},
                 {"minimumVersion", minimum}, {"downloads", {{"linux-x86_64", d}}}};
    return feed.dump(2);
  }
  // Signs exactly the text it serves, so edits made to the text before this call are validly
  // signed and edits made to the fetcher's copy afterwards are not.
  void publish_feed(const std::string& text, TestKey* signer = nullptr) {
    fetcher.files[kFeedUrl] = text;
    fetcher.files[std::string(kFeedUrl) + ".minisig"] = (signer ? *signer : key).sign(text);
  }
};

const Version kRunning = parse_version("1.2.4").value();

TEST(UpdateCheck, OffersOnlyANewerVersionFromAVerifiedFeed) {
  TestKey key, other;
  Release r(key);
  r.publish_feed(r.feed_text("1.3.0"));
  auto offer = check_for_update(r.fetcher, r.source, kRunning);
  ASSERT_TRUE(offer) << offer.error();
  // The answer has two layers: the outer one says whether the check worked, the inner one whether
  // it found something to offer.
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->version_text, "1.3.0");
  EXPECT_EQ((*offer)->notes, "Faster pictures.");
  EXPECT_EQ((*offer)->download.size, r.download.size());

  struct Case {
    const char* what;
    std::function<void(Release&)> prepare;
    bool fails;  // else: answered, with nothing offered
  };
  // Cases that fail concern a feed that cannot be believed or used. A sound feed with nothing
  // suitable, such as one whose minimum of 1.5 is above the running 1.2.4, is a normal answer
  // without an offer.
  const std::vector<Case> cases = {
      {"the feed changed after signing",
       [](Release& r) {
         r.publish_feed(r.feed_text("1.3.0"));
         // Swaps in text of the same length after signing, so the old signature no longer fits the
         // feed.
         r.fetcher.files[kFeedUrl].replace(r.fetcher.files[kFeedUrl].find("1.3.0"), 5, "9.9.9");
       },
       true},
      {"the feed signed by another key", [&](Release& r) { r.publish_feed(r.feed_text("1.3.0"), &other); }, true},
      {"the feed's signature missing", [](Release& r) { r.fetcher.files.erase(std::string(kFeedUrl) + ".minisig"); }, true},
      {"an older version, validly signed", [](Release& r) { r.publish_feed(r.feed_text("1.2.3")); }, false},
      {"the same version", [](Release& r) { r.publish_feed(r.feed_text("1.2.4.0")); }, false},
      {"too old to update from", [](Release& r) { r.publish_feed(r.feed_text("2.0.0", kDownloadUrl, {}, {}, "1.5")); }, false},
      {"a plain-http download", [](Release& r) { r.publish_feed(r.feed_text("1.3.0", "http://updates.test/s.tar.gz")); }, true},
      {"a feed for another program",
       [](Release& r) {
         std::string t = r.feed_text("1.3.0");
         // The product name is 24 characters long. It is replaced before signing, so the signature
         // is good and the product is the only thing wrong.
         t.replace(t.find("com.vantorsignage.studio"), 24, "com.vantorsignage.player");
         r.publish_feed(t);
       },
       true},
      {"no download for this platform",
       [](Release& r) {
         std::string t = r.feed_text("1.3.0");
         // Renames the 12-character platform key, again before signing, which leaves a valid feed
         // without an entry for this platform.
         t.replace(t.find("linux-x86_64"), 12, "windows-x86_64");
         r.publish_feed(t);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case so that one case's changes to the served files cannot reach the
    // next.
    Release fresh(key);
    c.prepare(fresh);
    auto got = check_for_update(fresh.fetcher, fresh.source, kRunning);
    if (c.fails) EXPECT_FALSE(got);
    else ASSERT_TRUE(got) << got.error();
    // Whenever the check succeeds in this loop, it must come back with no offer.
    if (got) EXPECT_FALSE(got->has_value());
  }

  // A plain-http feed address is never fetched at all.
  Release plain(key);
  plain.source.feed_url = "http://updates.test/studio/latest.json";
  EXPECT_FALSE(check_for_update(plain.fetcher, plain.source, kRunning));
  // The fetcher notes even failed requests, so an empty list shows the address was refused before
  // any fetch.
  EXPECT_TRUE(plain.fetcher.asked.empty());
}

TEST(UpdateCheck, KeepsADownloadOnlyWhenSizeChecksumAndSignatureAreRight) {
  TestKey key, other;
  Release good(key);
  good.publish_feed(good.feed_text("1.3.0"));
  // Unwraps both layers; a failed check or a missing offer would throw and end the test here.
  auto offer = check_for_update(good.fetcher, good.source, kRunning).value().value();
  TempDir dir;
  std::vector<double> seen;
  auto file = fetch_update(good.fetcher, good.source, offer, dir.path(), [&](double f) { seen.push_back(f); });
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(read_text(*file), good.download);
  // An ASSERT, because front() and back() below need a list that is not empty.
  ASSERT_EQ(seen.size(), 5u);  // one per 1000-byte piece
  // The first report is 1000 of 4503 bytes, about 0.22, and the last is 4503 of 4503.
  EXPECT_DOUBLE_EQ(seen.front(), 1000.0 / good.download.size());
  EXPECT_DOUBLE_EQ(seen.back(), 1.0);

  struct Case {
    const char* what;
    std::function<void(Release&, UpdateOffer&)> prepare;
    const char* reason;
  };
  // The reason is a word the error must contain, so a case that is refused on other grounds than
  // the intended one still fails the test.
  const std::vector<Case> cases = {
      {"a changed download",
       [](Release& r, UpdateOffer& o) {
         // Replaces one byte, so the length stays right, and the line below makes the checksum
         // agree, leaving the signature as the only check that can refuse.
         r.fetcher.files[kDownloadUrl][10] = 'X';
         o.download.sha256 = sha_hex(r.fetcher.files[kDownloadUrl]);  // even with a matching checksum
       },
       "signature"},
      {"a download signed by another key",
       [&](Release& r, UpdateOffer&) { r.fetcher.files[std::string(kDownloadUrl) + ".minisig"] = other.sign(r.download); },
       "signature"},
      {"a cut-off download with no length announced",
       [](Release& r, UpdateOffer&) {
         r.fetcher.files[kDownloadUrl].resize(3000);
         // Without this the fetcher would announce 3000 bytes and the download would be refused
         // for its size before it was found to be cut short.
         r.fetcher.announced[kDownloadUrl] = std::nullopt;
       },
       "cut short"},
      {"a length other than the feed's", [](Release& r, UpdateOffer&) { r.fetcher.announced[kDownloadUrl] = 100; },
       "size"},
      {"more bytes than the feed gives",
       [](Release& r, UpdateOffer&) {
         r.fetcher.files[kDownloadUrl] += "extra";
         // The file is now 4508 bytes against the feed's 4503. Announcing no length lets the
         // transfer start, so the excess has to be noticed while bytes arrive.
         r.fetcher.announced[kDownloadUrl] = std::nullopt;
       },
       "larger"},
      {"a wrong checksum in the feed", [](Release&, UpdateOffer& o) { o.download.sha256 = std::string(64, 'a'); },
       "checksum"},
      {"no signature for the download",
       [](Release& r, UpdateOffer&) { r.fetcher.files.erase(std::string(kDownloadUrl) + ".minisig"); }, "signature"},
      {"a plain-http download", [](Release&, UpdateOffer& o) { o.download.url = "http://updates.test/s.tar.gz"; },
       "https"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Release r(key);
    // A copy, so a case can edit the offer without spoiling it for the next. It fits each new
    // Release because they all hold the same download.
    UpdateOffer o = offer;
    c.prepare(r, o);
    TempDir d;
    // The empty braces pass no progress callback, which fetch_update has to accept.
    auto got = fetch_update(r.fetcher, r.source, o, d.path(), {});
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().find(c.reason), std::string::npos) << got.error();
    EXPECT_TRUE(fs::is_empty(d.path())) << "a refused download leaves nothing behind";
  }
}

// A per-user installation whose "program" is a script that reports its version.
struct UserInstall {
  // Laid out as versions/<version>/bin/vansig-studio, with the link "current" pointing at the
  // version in use.
  TempDir dir;
  Installation install;

  explicit UserInstall(const std::string& version) {
    install = {InstallKind::PerUser, dir.path()};
    add_version(dir / "versions" / version, version);
    // The target is relative to the link's own folder, so current() reads back as "versions/1.2.4"
    // wherever the temp folder is.
    fs::create_directory_symlink(fs::path("versions") / version, dir / "current");
  }
  // The folder and the version its script reports are given separately, so a test can build a
  // release that misstates its version.
  static void add_version(const fs::path& folder, const std::string& reports) {
    fs::create_directories(folder / "bin");
    write_text(folder / "bin" / "vansig-studio", "#!/bin/sh\necho " + reports + "\n");
    // Includes the right to execute, without which the script could not be run to ask for its
    // version.
    fs::permissions(folder / "bin" / "vansig-studio", fs::perms::owner_all);
  }
  // A release archive as the packaging makes it: one top folder holding bin/.
  fs::path archive(const std::string& version, const std::string& reports) {
    fs::path stage = dir / ("stage-" + version) / ("vantor-redavez-studio-" + version);
    add_version(stage, reports);
    fs::path out = dir / ("release-" + version + ".tar.gz");
    // The -C option makes tar start in the staging folder, so names in the archive begin with the
    // release's top folder and not with the temp path.
    run("tar -czf " + out.string() + " -C " + stage.parent_path().string() + " " + stage.filename().string());
    return out;
  }
  // Reads the link's own text and does not follow it.
  std::string current() { return fs::read_symlink(dir / "current").string(); }
};

TEST(Installer, SwitchesToAWorkingReleaseAndOtherwiseChangesNothing) {
  UserInstall u("1.2.4");
  // The kind follows from where the program lies: in a versions folder, under /usr/bin, or
  // elsewhere such as a build folder.
  EXPECT_EQ(installation_of(u.dir / "versions" / "1.2.4" / "bin" / "vansig-studio").kind, InstallKind::PerUser);
  EXPECT_EQ(installation_of("/usr/bin/vansig-studio").kind, InstallKind::System);
  EXPECT_EQ(installation_of("/home/someone/src/build/vansig-studio").kind, InstallKind::NotInstalled);

  // A release whose program reports another version, and a file that is no archive: refused.
  auto wrong = install_release(u.install, u.archive("1.3.0", "1.2.9"), "1.3.0");
  EXPECT_FALSE(wrong);
  write_text(u.dir / "junk.tar.gz", "not an archive");
  EXPECT_FALSE(install_release(u.install, u.dir / "junk.tar.gz", "1.3.0"));
  EXPECT_EQ(u.current(), "versions/1.2.4");
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(u.dir / "versions")) left.push_back(e.path().filename().string());
  // Neither refused release left a folder behind, not even a partly unpacked one.
  EXPECT_EQ(left, std::vector<std::string>{"1.2.4"});

  // Builds the same archive again, this time with a script that reports the right version, so the
  // earlier refusal does not block a later try.
  auto program = install_release(u.install, u.archive("1.3.0", "1.3.0"), "1.3.0");
  ASSERT_TRUE(program) << program.error();
  EXPECT_EQ(u.current(), "versions/1.3.0");
  EXPECT_TRUE(fs::exists(*program));
  EXPECT_TRUE(fs::exists(u.dir / "versions" / "1.2.4")) << "the running version stays until it has ended";

  // The next start tidies up: only the current version and the running one are kept.
  UserInstall::add_version(u.dir / "versions" / "1.1.0", "1.1.0");
  // A folder such as an interrupted installation could leave, which the tidying must remove as
  // well.
  fs::create_directories(u.dir / "versions" / ".incoming-1.4.0-1");
  // The running program and the "current" link both belong to 1.3.0 here, so 1.1.0, 1.2.4 and the
  // incoming folder all go.
  remove_old_versions(u.install, u.dir / "versions" / "1.3.0" / "bin" / "vansig-studio");
  left.clear();
  for (auto& e : fs::directory_iterator(u.dir / "versions")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"1.3.0"});
}

TEST(UpdateFacility, AnInstallThatFailsKeepsTheOfferAndASystemInstallIsSentToTheSystem) {
  TestKey key;
  UserInstall u("1.2.4");
  Release r(key);
  r.publish_feed(r.feed_text("1.3.0"));
  // A download of the wrong length: the install fails and the offer stays for another try.
  r.fetcher.files[kDownloadUrl] = "damaged";
  // The facility takes ownership of its fetcher, but the one in use belongs to the Release. This
  // passes each call on, so both facilities below can share it.
  struct Forward final : UpdateFetcher {
    FakeFetcher& f;
    explicit Forward(FakeFetcher& f) : f(f) {}
    std::expected<void, std::string> get(const std::string& u, const std::function<bool(std::optional<std::uint64_t>)>& l,
                                         const std::function<bool(std::string_view)>& s) override {
      return f.get(u, l, s);
    }
  };
  UpdateFacility facility(r.source, std::make_unique<Forward>(r.fetcher), u.install, kRunning,
                          u.dir / "versions" / "1.2.4" / "bin" / "vansig-studio");
  EXPECT_FALSE(facility.install({})) << "nothing to install before a check";
  ASSERT_TRUE(facility.check());
  // The first failure must leave both the link and the downloads folder as they were.
  EXPECT_FALSE(facility.install({}));
  EXPECT_EQ(u.current(), "versions/1.2.4");
  EXPECT_FALSE(fs::exists(u.dir / "downloads" / "update-1.3.0.tar.gz"));
  auto again = facility.install({});
  ASSERT_FALSE(again);
  // A second complaint about the size shows that the offer was still there and the download was
  // tried again.
  EXPECT_NE(again.error().find("size"), std::string::npos) << again.error();

  // Checking works for a system installation too; only installing is refused, with a message that
  // sends the user to the system's own updater.
  UpdateFacility system(r.source, std::make_unique<Forward>(r.fetcher), {InstallKind::System, {}}, kRunning, "/usr/bin/x");
  ASSERT_TRUE(system.check());
  auto told = system.install({});
  ASSERT_FALSE(told);
  EXPECT_NE(told.error().find("system's software updater"), std::string::npos);
}

}  // namespace
}  // namespace vansig
