/*
 * Decides where an upload may go, which content type it carries and how long it may take, without
 * touching the network. The address check lets curl's own parser split the address and then
 * compares the lowered scheme, host and port with the admitted origins. The type and time rules
 * depend only on the file name and the size.
 */
#include "publish/upload_rules.h"

#include <memory>

#include "core/transport_policy.h"
#include "publish/curl_library.h"

namespace vansig {

namespace {

constexpr std::string_view kOtherServiceMessage = "uploads go only to the internet service";

// Only A to Z change, whatever the locale; other bytes stay as they are.
std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// One part of a parsed address, or empty when it has none.
std::string url_part(const CurlLibrary& lib, CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (lib.url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
  std::string out(text);
  // The text was allocated by curl, so it is copied and then given back through curl's own free.
  lib.free(text);
  return out;
}

}  // namespace

Result<void> check_upload_address(const std::string& url, std::string_view cloud_origin) {
  const CurlLibrary* lib = curl_library();
  if (!lib) return std::unexpected(std::string("the internet library (libcurl) could not be loaded"));
  std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(lib->url(), lib->url_cleanup);
  if (!parsed) return std::unexpected(std::string("that is not a web address"));
  // No scheme guessing: only an absolute address with its own scheme parses.
  if (lib->url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::unexpected(std::string("that is not a web address"));
  const std::string scheme = lower_ascii(url_part(*lib, parsed.get(), CURLUPART_SCHEME));
  if (scheme == "https") {
    // The origin as written in the address, compared in the form cloud_origin_of gives.
    std::string origin = "https://" + lower_ascii(url_part(*lib, parsed.get(), CURLUPART_HOST));
    const std::string port = url_part(*lib, parsed.get(), CURLUPART_PORT);
    if (!port.empty() && port != "443") origin += ":" + port;
    // The path and query play no part in the comparison. The emptiness test makes "" mean that no
    // second origin is admitted.
    if (origin == kCloudOrigin || (!cloud_origin.empty() && origin == cloud_origin)) return {};
    return std::unexpected(std::string(kOtherServiceMessage));
  }
  if (scheme == "http") {
    const std::string host = lower_ascii(url_part(*lib, parsed.get(), CURLUPART_HOST));
    // The whole host must match, so "localhost.example.com" is refused; any port is accepted.
    if (host == "127.0.0.1" || host == "localhost") return {};
  }
  return std::unexpected(std::string("uploads go over https only"));
}

std::string upload_content_type(std::string_view file_name) {
  // Only the text after the last dot counts: "a.b.JPG" gives "jpg", and a name without a dot falls
  // through to "video/mp4".
  auto dot = file_name.rfind('.');
  const std::string ext = dot == std::string_view::npos ? "" : lower_ascii(std::string(file_name.substr(dot + 1)));
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "png") return "image/png";
  if (ext == "webp") return "image/webp";
  if (ext == "webm") return "video/webm";
  return "video/mp4";
}

TimeLimits upload_time_limits(std::uint64_t size) {
  using std::chrono::seconds;
  // The division rounds down: 19,999 bytes add nothing to the 120 s, and 1,000,000 bytes add 50 s,
  // giving 170 s.
  return {seconds(20), seconds(120 + static_cast<std::int64_t>(size / 20'000))};
}

}  // namespace vansig
