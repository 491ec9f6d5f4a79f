/*
 * Settles where an upload may go, what content type it carries and how long it may take. The
 * address is split by parse_web_address and judged by scheme, host and port alone, so its path
 * plays no part. Nothing is kept between calls.
 */
#include "publish/upload_rules.h"

#include "core/transport_policy.h"
#include "publish/web_address.h"

namespace vansig {

namespace {

constexpr std::string_view kOtherServiceMessage = "uploads go only to the internet service";

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

Result<void> check_upload_address(const std::string& url, std::string_view cloud_origin) {
  auto parsed = parse_web_address(url);
  if (!parsed) return std::unexpected(parsed.error());
  if (parsed->scheme == "https") {
    // The origin as written in the address, compared in the form cloud_origin_of gives.
    std::string origin = "https://" + lower_ascii(parsed->host);
    if (!parsed->port.empty()) origin += ":" + parsed->port;
    if (origin == kCloudOrigin || (!cloud_origin.empty() && origin == cloud_origin)) return {};
    return std::unexpected(std::string(kOtherServiceMessage));
  }
  if (parsed->scheme == "http") {
    const std::string host = lower_ascii(parsed->host);
    if (host == "127.0.0.1" || host == "localhost") return {};
  }
  return std::unexpected(std::string("uploads go over https only"));
}

std::string upload_content_type(std::string_view file_name) {
  auto dot = file_name.rfind('.');
  // Only the last dot counts: "a.b.PNG" gives "png", and a name without a dot gives "", which
  // falls through to video/mp4.
  const std::string ext = dot == std::string_view::npos ? "" : lower_ascii(std::string(file_name.substr(dot + 1)));
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "png") return "image/png";
  if (ext == "webp") return "image/webp";
  if (ext == "webm") return "video/webm";
  return "video/mp4";
}

TimeLimits upload_time_limits(std::uint64_t size) {
  using std::chrono::seconds;
  // Whole-number division: 1,000,000 bytes add 50 s, for 170 s in all, and 19,999 bytes add none.
  return {seconds(20), seconds(120 + static_cast<std::int64_t>(size / 20'000))};
}

}  // namespace vansig
