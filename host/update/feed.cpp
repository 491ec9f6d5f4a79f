/*
 * Turns the text of an update feed into an UpdateFeed for one platform, or into words saying why
 * it was refused. Checks run from the whole document inward: product, version, minimum version,
 * then the platform's download record. The first failure ends the parse, so a caller never gets a
 * half-read feed.
 */
#include "update/feed.h"

#include <nlohmann/json.hpp>

#include "common/sha256.h"

namespace vansig {

namespace {

using json = nlohmann::json;

// A missing key and a value of another type both give nullopt, so callers treat them alike.
std::optional<std::string> text_field(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

bool is_https_address(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size() || url.substr(0, scheme.size()) != scheme) return false;
  std::string_view rest = url.substr(scheme.size());
  if (rest.front() == '/' || rest.front() == ':' || rest.front() == '@') return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '\\') return false;
  return true;
}

std::expected<UpdateFeed, std::string> parse_update_feed(std::string_view text, std::string_view platform) {
  // With exceptions off, broken JSON gives a discarded value, which fails the object test below.
  json doc = json::parse(text, nullptr, false);
  if (!doc.is_object()) return std::unexpected("the update feed is not a JSON object");
  // A missing product is an empty optional, unequal to any string, so it is refused too.
  if (text_field(doc, "product") != std::string(kFeedProduct))
    return std::unexpected("the update feed is for another program");
  UpdateFeed feed;
  auto version = text_field(doc, "version");
  auto parsed = version ? parse_version(*version) : std::nullopt;
  if (!parsed) return std::unexpected("the update feed has no usable version");
  feed.version_text = *version;
  feed.version = *parsed;
  feed.notes = text_field(doc, "notes").value_or("");
  // Absent or null means no minimum; anything else must parse, or the whole feed is refused.
  if (auto it = doc.find("minimumVersion"); it != doc.end() && !it->is_null()) {
    auto min = it->is_string() ? parse_version(it->get<std::string>()) : std::nullopt;
    if (!min) return std::unexpected("the update feed's minimum version is not a version");
    feed.minimum_version = *min;
  }
  auto downloads = doc.find("downloads");
  if (downloads == doc.end() || !downloads->is_object()) return std::unexpected("the update feed lists no downloads");
  auto d = downloads->find(std::string(platform));
  // A platform that is not listed is no error: the version and notes are returned with download
  // left empty.
  if (d == downloads->end()) return feed;
  if (!d->is_object()) return std::unexpected("the update feed's download is not a record");
  UpdateDownload dl;
  auto url = text_field(*d, "url");
  auto sha = text_field(*d, "sha256");
  auto size = d->find("size");
  // Negative, fractional and quoted sizes all fail is_number_unsigned, so -5, 1.5 and "10" are
  // refused rather than converted.
  if (!url || !sha || size == d->end() || !size->is_number_unsigned() || !is_sha256_hex(*sha))
    return std::unexpected("the update feed's download lacks its address, size or SHA-256");
  dl.url = *url;
  dl.sha256 = *sha;
  dl.size = size->get<std::uint64_t>();
  feed.download = std::move(dl);
  return feed;
}

}  // namespace vansig
