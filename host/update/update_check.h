#pragma once
// Looking for a newer version and fetching it: everything here is checked against the maker's key
// before it is believed, and nothing of the installed program is touched.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update/feed.h"
#include "update/minisign.h"

namespace vansig {

class UpdateFetcher {
 public:
  virtual ~UpdateFetcher() = default;
  // GETs `url`. `on_length` hears the length the answer announces (null when none) before the
  // first piece; `sink` takes the body piece by piece. Either may answer false to stop the fetch,
  // which then fails. Fails with the client's own words when the address cannot be fetched.
  virtual std::expected<void, std::string> get(const std::string& url,
                                               const std::function<bool(std::optional<std::uint64_t>)>& on_length,
                                               const std::function<bool(std::string_view)>& sink) = 0;
};

// Where updates come from and whom to believe.
struct UpdateSource {
  std::string feed_url;
  MinisignKey key;
  std::string platform;      // the downloads entry this program uses, e.g. "linux-x86_64"
  std::string certificates;  // extra TLS authorities (a PEM file) besides the system's; empty for none
};

struct UpdateOffer {
  std::string version_text;
  Version version;
  std::string notes;
  UpdateDownload download;
};

// The feed and its signature (the feed's address + ".minisig"), verified; an offer only when the
// feed names a newer version than `running`, for this platform, that `running` may update from.
std::expected<std::optional<UpdateOffer>, std::string> check_for_update(UpdateFetcher& fetcher,
                                                                         const UpdateSource& source,
                                                                         const Version& running);

// Downloads the offer into `dir` and answers the file once its size, SHA-256 and signature (the
// download's address + ".minisig") are right. `progress` hears bytes received / announced length
// (0 while no length is known) after every piece. A failed download leaves no file behind.
std::expected<std::filesystem::path, std::string> fetch_update(UpdateFetcher& fetcher, const UpdateSource& source,
                                                               const UpdateOffer& offer,
                                                               const std::filesystem::path& dir,
                                                               const std::function<void(double)>& progress);

}  // namespace vansig
