#include <algorithm>

#include "common/curl_library.h"

namespace vansig {

Result<CurlRequest> start_curl_request() {
  const CurlLibrary* lib = curl_library();
  if (!lib) return std::unexpected(std::string("the internet library (libcurl) could not be loaded"));
  CurlHandle handle(lib->easy_init(), lib->easy_cleanup);
  if (!handle) return std::unexpected(std::string("could not start an internet request"));
  return CurlRequest{lib, std::move(handle)};
}

Result<CurlHeaders> curl_header_list(const CurlLibrary& lib, const std::vector<std::string>& lines) {
  CurlHeaders list(nullptr, lib.slist_free_all);
  for (const std::string& line : lines) {
    curl_slist* next = lib.slist_append(list.get(), line.c_str());
    if (!next) return std::unexpected(std::string("out of memory"));
    list.release();
    list.reset(next);
  }
  return list;
}

void set_curl_bearer(const CurlLibrary& lib, CURL* c, const std::string& bearer) {
  lib.easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BEARER));
  lib.easy_setopt(c, CURLOPT_XOAUTH2_BEARER, bearer.c_str());
}

std::size_t keep_capped_body(char* data, std::size_t size, std::size_t n, void* userp) {
  auto* body = static_cast<CappedBody*>(userp);
  const std::size_t bytes = size * n;
  if (body->text->size() < body->most) body->text->append(data, std::min(bytes, body->most - body->text->size()));
  return bytes;
}

}  // namespace vansig
