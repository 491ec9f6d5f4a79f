/*
 * Decides where updates come from and which key must have signed them. Without a settings file the
 * built-in address and key apply; a settings file replaces both together, and a faulty one is an
 * error, not a return to the built-in values. The platform name is set either way.
 */
#include "update/update_source.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "update/release_key.h"

namespace vansig {

// Fixed when the program is compiled, so it names the build and not the machine: an x86_64 Linux
// build answers "linux-x86_64" even under emulation.
std::string update_platform() {
#if defined(_WIN32)
  std::string os = "windows";
#elif defined(__APPLE__)
  std::string os = "macos";
#else
  std::string os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  return os + "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return os + "-arm64";
#else
  return os + "-other";
#endif
}

std::expected<UpdateSource, std::string> load_update_source(const std::filesystem::path& settings_file) {
  UpdateSource source;
  source.platform = update_platform();
  std::error_code ec;
  if (!std::filesystem::exists(settings_file, ec)) {
    source.feed_url = kUpdateFeedUrl;
    auto key = parse_minisign_key(kReleasePublicKey);
    if (!key) return std::unexpected("the built-in release key: " + key.error());
    source.key = *key;
    return source;
  }
  std::ifstream in(settings_file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) return std::unexpected("the update settings file could not be read");
  // With exceptions turned off, malformed text gives a discarded value, which is not an object.
  // is_object() must be asked first, because value() throws on anything else; a missing entry
  // comes back as null and fails is_string().
  auto doc = nlohmann::json::parse(text.str(), nullptr, false);
  if (!doc.is_object() || !doc.value("feed", nlohmann::json()).is_string() ||
      !doc.value("publicKey", nlohmann::json()).is_string())
    return std::unexpected("the update settings file needs a feed address and a public key");
  source.feed_url = doc["feed"].get<std::string>();
  if (!is_https_address(source.feed_url)) return std::unexpected("the update settings file's feed is not https");
  auto key = parse_minisign_key(doc["publicKey"].get<std::string>());
  if (!key) return std::unexpected("the update settings file's key: " + key.error());
  source.key = *key;
  // Optional: when absent the path stays empty, but an entry of another type is refused rather
  // than ignored.
  if (auto c = doc.find("certificates"); c != doc.end()) {
    if (!c->is_string()) return std::unexpected("the update settings file's certificates is not a file path");
    source.certificates = c->get<std::string>();
  }
  return source;
}

}  // namespace vansig
