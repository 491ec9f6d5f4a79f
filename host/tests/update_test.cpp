// The update facility's checks: signatures made for the test's own keys (update_fixtures.h), a
// feed and downloads served by a stand-in fetcher. They hold on every system.
#include <gtest/gtest.h>

#include "update_fixtures.h"
#include "update/update_source.h"

namespace vansig {
namespace {

using namespace update_testing;

// The refused texts mark the limits: one to four parts, digits only, no empty part, no stray space
// or suffix, and no number as long as seven digits.
TEST(Version, ParsesDottedNumbersAndComparesThemAsNumbers) {
  for (const char* bad : {"", "1..2", "v1.2", "1.2.", ".1", "-1", "1.2.3.4.5", "1.2 ", "1.2.3-beta", "9999999"})
    EXPECT_FALSE(parse_version(bad)) << bad;
  auto v = [](const char* t) { return parse_version(t).value(); };
  // Compared as text, "1.2.10" would come before "1.2.9". Missing parts count as zero, so 1.2
  // equals 1.2.0 and 1.2.4 is below 1.2.4.1.
  EXPECT_GT(v("1.2.10"), v("1.2.9"));
  EXPECT_GT(v("2.0"), v("1.99.99"));
  EXPECT_EQ(v("1.2"), v("1.2.0"));
  EXPECT_LT(v("1.2.4"), v("1.2.4.1"));
}

TEST(Minisign, VerifiesBothFormsAndRefusesAnyChange) {
  TestKey key, other;
  const std::string message = "the release's bytes\n";
  // A prehashed signature covers a digest of the message, a legacy one the message itself; both
  // must be accepted and refused alike.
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
    // Carries the right id but the wrong key bytes, so a check that stopped at matching ids would
    // accept it.
    MinisignKey impostor = other.public_key;
    impostor.id = key.public_key.id;
    EXPECT_FALSE(verify_minisign(impostor, sig, message));
    // The trusted comment is covered by the global signature.
    auto relabelled = sig;
    // The message and its own signature stay as they were, so only the global signature can reveal
    // this edit.
    relabelled.trusted_comment += " (edited)";
    EXPECT_FALSE(verify_minisign(key.public_key, relabelled, message));
  }
  // The middle text has all four lines in place, but its encoded parts are too short to hold
  // signatures.
  for (const char* broken : {"", "untrusted comment: x\nRWQ\ntrusted comment: y\nAAAA\n", "just text"})
    EXPECT_FALSE(parse_minisign_signature(broken)) << broken;
  EXPECT_FALSE(parse_minisign_key("RWQnotbase64!"));
}

TEST(UpdateSource, TheMakersFeedUnlessASettingsFileNamesAnotherOneThatIsUsable) {
  TempDir dir;
  // An absent settings file is no error: it selects the built-in feed and key.
  auto builtin = load_update_source(dir / "absent.json");
  ASSERT_TRUE(builtin) << builtin.error();  // the built-in release key parses
  EXPECT_TRUE(builtin->feed_url.starts_with("https://www.vantorsignage.com/"));
  #ifdef _WIN32
  EXPECT_EQ(builtin->platform, "windows-x86_64");
#else
  EXPECT_EQ(builtin->platform, "linux-x86_64");
#endif

  TestKey key;
  // All three settings differ from the built-in source, so the checks below show that each was
  // taken from the file.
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
    // In turn: broken JSON, a plain-http feed, an unreadable key and no key at all. Each
    // overwrites the same file.
    write_text(dir / "s.json", bad);
    EXPECT_FALSE(load_update_source(dir / "s.json")) << bad;
  }
}

// The running version is 1.2.4. The result has two layers: an error means the check itself failed,
// while a value without an offer means the feed was accepted but has nothing to install here.
TEST(UpdateCheck, OffersOnlyANewerVersionFromAVerifiedFeed) {
  TestKey key, other;
  Release r(key);
  r.publish_feed(r.feed_text("1.3.0"));
  auto offer = check_for_update(r.fetcher, r.source, kRunning);
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->version_text, "1.3.0");
  EXPECT_EQ((*offer)->notes, "Faster pictures.");
  EXPECT_EQ((*offer)->download.size, r.download.size());

  struct Case {
    const char* what;
    std::function<void(Release&)> prepare;
    bool fails;  // else: answered, with nothing offered
  };
  const std::vector<Case> cases = {
      {"the feed changed after signing",
       [](Release& r) {
         r.publish_feed(r.feed_text("1.3.0"));
         // Edits the served text after publish_feed signed it, leaving the signature made for the
         // old text. The replacement has the same length, so only the content differs.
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
         // The product is swapped before publishing, so the signature is valid and the refusal
         // must come from the product name. 24 is the length of the name replaced.
         std::string t = r.feed_text("1.3.0");
         t.replace(t.find("com.vantorsignage.studio"), 24, "com.vantorsignage.player");
         r.publish_feed(t);
       },
       true},
      {"no download for this platform",
       [](Release& r) {
         std::string t = r.feed_text("1.3.0");
         // Renames the key under downloads, 12 characters long, and signs the result. A feed
         // without this platform is an answer with no offer, not a failure.
         t.replace(t.find("linux-x86_64"), 12, "windows-x86_64");
         r.publish_feed(t);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case works on its own release, so what one does to the served files cannot reach the
    // next.
    Release fresh(key);
    c.prepare(fresh);
    auto got = check_for_update(fresh.fetcher, fresh.source, kRunning);
    if (c.fails) EXPECT_FALSE(got);
    else ASSERT_TRUE(got) << got.error();
    // Reached with a value only in the cases that must be answered, where the offer has to be
    // empty.
    if (got) EXPECT_FALSE(got->has_value());
  }

  // A plain-http feed address is never fetched at all.
  Release plain(key);
  plain.source.feed_url = "http://updates.test/studio/latest.json";
  EXPECT_FALSE(check_for_update(plain.fetcher, plain.source, kRunning));
  // An empty list shows that the address was refused before the fetcher was asked for anything.
  EXPECT_TRUE(plain.fetcher.asked.empty());
}

TEST(UpdateCheck, KeepsADownloadOnlyWhenSizeChecksumAndSignatureAreRight) {
  TestKey key, other;
  Release good(key);
  good.publish_feed(good.feed_text("1.3.0"));
  // This offer is reused for all the cases below, which works because each Release has the same
  // download bytes and the same key.
  auto offer = check_for_update(good.fetcher, good.source, kRunning).value().value();
  TempDir dir;
  std::vector<double> seen;
  auto file = fetch_update(good.fetcher, good.source, offer, dir.path(), [&](double f) { seen.push_back(f); });
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(read_text(*file), good.download);
  ASSERT_EQ(seen.size(), 5u);  // one per 1000-byte piece
  // The download is 4503 bytes, 4500 plus "end", so it comes as four pieces of 1000 and one of
  // 503. Progress is the share received so far: about 0.22 after the first piece and exactly 1
  // after the last.
  EXPECT_DOUBLE_EQ(seen.front(), 1000.0 / good.download.size());
  EXPECT_DOUBLE_EQ(seen.back(), 1.0);

  struct Case {
    const char* what;
    // Takes the release and the offer, so a case can spoil what is served, what the feed promised,
    // or both.
    std::function<void(Release&, UpdateOffer&)> prepare;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a changed download",
       [](Release& r, UpdateOffer& o) {
         // One byte changes and the length stays 4503. With the checksum made to match, the
         // signature is the only check left to object.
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
         // With no length announced, the shortfall of 3000 against 4503 bytes shows only once the
         // data ends. An announced length that differs would be refused earlier, as the next case
         // shows.
         r.fetcher.announced[kDownloadUrl] = std::nullopt;
       },
       "cut short"},
      {"a length other than the feed's", [](Release& r, UpdateOffer&) { r.fetcher.announced[kDownloadUrl] = 100; },
       "size"},
      {"more bytes than the feed gives",
       [](Release& r, UpdateOffer&) {
         // Gives 4508 bytes where the feed promised 4503; again no length is announced, so the
         // excess has to be noticed while the bytes arrive.
         r.fetcher.files[kDownloadUrl] += "extra";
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
    // A copy, since some cases change the offer and the next one needs it as it was.
    UpdateOffer o = offer;
    c.prepare(r, o);
    TempDir d;
    // The empty callback shows that progress reporting is optional.
    auto got = fetch_update(r.fetcher, r.source, o, d.path(), {});
    ASSERT_FALSE(got);
    // Looks for one telling word, so each case must fail at its own check and not merely fail,
    // while the rest of the message may be reworded.
    EXPECT_NE(got.error().find(c.reason), std::string::npos) << got.error();
    EXPECT_TRUE(fs::is_empty(d.path())) << "a refused download leaves nothing behind";
  }
}

}  // namespace
}  // namespace vansig
