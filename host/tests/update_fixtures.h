#pragma once
// What the update tests share: minisign keys made for the test, a stand-in fetcher serving fixed
// documents, and a signed release (feed and download) served by it.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>
#ifdef _WIN32
#include <sodium.h>
#endif

#include "common/sha256.h"
#include "test_helpers.h"
#include "update/minisign.h"
#include "update/update_check.h"
#include "update/version.h"

namespace vansig::update_testing {

using vansig::testing::TempDir;
namespace fs = std::filesystem;

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

inline void run(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

#ifdef _WIN32
// A minisign key pair made in the test with libsodium, signing in minisign's own file format: the
// Linux tests check that format against the minisign program itself, which Wine cannot start.
struct TestKey {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
  std::array<unsigned char, 8> id{};
  MinisignKey public_key;
  std::string public_text;

  TestKey() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
    crypto_sign_keypair(pk.data(), sk.data());
    randombytes_buf(id.data(), id.size());
    public_text = "untrusted comment: minisign public key\n" + base64("Ed" + bytes(id) + bytes(pk)) + "\n";
    public_key = parse_minisign_key(public_text).value();
  }
  std::string sign(const std::string& message, bool legacy = false) {
    std::string signed_part = message;
    if (!legacy) {
      unsigned char digest[crypto_generichash_BYTES_MAX];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         nullptr, 0);
      signed_part.assign(reinterpret_cast<const char*>(digest), sizeof digest);
    }
    const std::string signature = detached(signed_part);
    const std::string comment = "release";
    return "untrusted comment: signature\n" + base64((legacy ? "Ed" : "ED") + bytes(id) + signature) +
           "\ntrusted comment: " + comment + "\n" + base64(detached(signature + comment)) + "\n";
  }

 private:
  template <std::size_t N>
  static std::string bytes(const std::array<unsigned char, N>& a) {
    return std::string(reinterpret_cast<const char*>(a.data()), N);
  }
  static std::string base64(const std::string& bin) {
    std::string out(sodium_base64_ENCODED_LEN(bin.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bin.data()), bin.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.find('\0'));
    return out;
  }
  std::string detached(const std::string& message) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk.data());
    return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
  }
};
#else
// A minisign key pair made by the minisign program, living in a temp folder.
struct TestKey {
  TempDir dir;
  MinisignKey public_key;
  std::string public_text;

  TestKey() {
    run("minisign -G -W -p " + (dir / "k.pub").string() + " -s " + (dir / "k.key").string());
    public_text = read_text(dir / "k.pub");
    public_key = parse_minisign_key(public_text).value();
  }
  // The .minisig text of `message`, prehashed (minisign's default) or in the legacy form.
  std::string sign(const std::string& message, bool legacy = false) {
    write_text(dir / "m", message);
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + (dir / "k.key").string() + " -m " +
        (dir / "m").string() + " -x " + (dir / "m.minisig").string() + " -t 'release'");
    return read_text(dir / "m.minisig");
  }
};
#endif

// Serves fixed documents by address, in 1000-byte pieces; records what was asked for.
class FakeFetcher final : public UpdateFetcher {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, std::optional<std::uint64_t>> announced;  // default: the true length
  std::vector<std::string> asked;

  std::expected<void, std::string> get(const std::string& url,
                                       const std::function<bool(std::optional<std::uint64_t>)>& on_length,
                                       const std::function<bool(std::string_view)>& sink) override {
    asked.push_back(url);
    auto f = files.find(url);
    if (f == files.end()) return std::unexpected("HTTP 404");
    auto a = announced.find(url);
    if (!on_length(a != announced.end() ? a->second : std::optional<std::uint64_t>(f->second.size())))
      return std::unexpected("stopped");
    for (std::size_t i = 0; i < f->second.size(); i += 1000)
      if (!sink(std::string_view(f->second).substr(i, 1000))) return std::unexpected("stopped");
    return {};
  }
};

// Hands the facility (which owns its fetcher) a test's FakeFetcher, which the test keeps changing.
struct Forward final : UpdateFetcher {
  FakeFetcher& f;
  explicit Forward(FakeFetcher& f) : f(f) {}
  std::expected<void, std::string> get(const std::string& u, const std::function<bool(std::optional<std::uint64_t>)>& l,
                                       const std::function<bool(std::string_view)>& s) override {
    return f.get(u, l, s);
  }
};

constexpr const char* kFeedUrl = "https://updates.test/studio/latest.json";
constexpr const char* kDownloadUrl = "https://updates.test/studio/studio-1.3.0.tar.gz";

inline std::string sha_hex(const std::string& bytes) {
  Sha256 sha;
  sha.add(bytes);
  return sha.hex();
}

// A signed feed offering `version` and a signed download, all served by `fetcher`.
struct Release {
  TestKey& key;
  FakeFetcher fetcher;
  std::string download = std::string(4500, 'r') + "end";
  UpdateSource source;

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
    json d = {{"url", url}, {"size", size.value_or(download.size())}, {"sha256", sha.value_or(sha_hex(download))}};
    json feed = {{"product", "com.vantorsignage.studio"}, {"version", version}, {"notes", "Faster pictures."},
                 {"minimumVersion", minimum}, {"downloads", {{"linux-x86_64", d}}}};
    return feed.dump(2);
  }
  void publish_feed(const std::string& text, TestKey* signer = nullptr) {
    fetcher.files[kFeedUrl] = text;
    fetcher.files[std::string(kFeedUrl) + ".minisig"] = (signer ? *signer : key).sign(text);
  }
};

inline const Version kRunning = parse_version("1.2.4").value();

}  // namespace vansig::update_testing
