#pragma once
// The update feed: one signed JSON document naming the newest version and its download for each
// platform (packaging/UPDATE-FEED.md describes it).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "update/version.h"

namespace vansig {

struct UpdateDownload {
  std::string url;     // https only
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
};

struct UpdateFeed {
  std::string version_text;
  Version version;
  std::string notes;
  std::optional<Version> minimum_version;  // older programs cannot update from this feed
  std::optional<UpdateDownload> download;  // for the platform asked for; absent when none
};

inline constexpr std::string_view kFeedProduct = "com.vantorsignage.studio";

// Parses the feed's text and picks the download for `platform` ("linux-x86_64").
std::expected<UpdateFeed, std::string> parse_update_feed(std::string_view text, std::string_view platform);

// An absolute https address with a host: the only kind the update facility fetches.
bool is_https_address(std::string_view url);

}  // namespace vansig
