/*
 * Splits a web address into scheme, host and port with libcurl's URL functions, reached through
 * the table that curl_library returns. The address is set once on a handle, then each part is read
 * from it and tidied for comparison. A failed load and an unreadable address give different
 * errors.
 */
#include <memory>

#include "common/curl_library.h"
#include "publish/web_address.h"

namespace vansig {

namespace {

// One part of a parsed address, or empty when it has none.
std::string url_part(const CurlLibrary& lib, CURLU* url, CURLUPart part) {
  char* text = nullptr;
  // url_get allocates the text, so it is copied and then released with the library's own free.
  if (lib.url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
  std::string out(text);
  lib.free(text);
  return out;
}

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

Result<WebAddress> parse_web_address(const std::string& url) {
  const CurlLibrary* lib = curl_library();
  if (!lib) return std::unexpected(std::string("the internet library (libcurl) could not be loaded"));
  std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(lib->url(), lib->url_cleanup);
  if (!parsed) return std::unexpected(std::string("that is not a web address"));
  // The flag lets a scheme libcurl cannot transfer still parse, so the caller can refuse it by
  // name.
  if (lib->url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::unexpected(std::string("that is not a web address"));
  WebAddress address;
  address.scheme = lower_ascii(url_part(*lib, parsed.get(), CURLUPART_SCHEME));
  address.host = url_part(*lib, parsed.get(), CURLUPART_HOST);
  address.port = url_part(*lib, parsed.get(), CURLUPART_PORT);
  if (address.scheme == "https" && address.port == "443") address.port.clear();
  if (address.scheme == "http" && address.port == "80") address.port.clear();
  return address;
}

}  // namespace vansig
