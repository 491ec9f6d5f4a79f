#pragma once
// libcurl, loaded when the first request starts instead of with the program: most runs of the
// studio never upload, and loading it with its TLS chain made every start slower. With it, the
// pieces every request of the studio and the player starts with.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "common/result.h"

namespace vansig {

struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLU* (*url)();
  void (*url_cleanup)(CURLU*);
  CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int flags);
  CURLUcode (*url_get)(const CURLU*, CURLUPart, char** part, unsigned int flags);
  void (*free)(void*);
};

// The library, loaded and set up on the first call; null when it cannot be loaded.
const CurlLibrary* curl_library();

using CurlHandle = std::unique_ptr<CURL, void (*)(CURL*)>;
using CurlHeaders = std::unique_ptr<curl_slist, void (*)(curl_slist*)>;

struct CurlRequest {
  const CurlLibrary* lib;
  CurlHandle handle;
};

// The library and a new request, or the sentence that says which of the two failed.
Result<CurlRequest> start_curl_request();

// Header lines ("Name: value") as curl's list; fails "out of memory".
Result<CurlHeaders> curl_header_list(const CurlLibrary&, const std::vector<std::string>& lines);

// Bearer authentication: curl sends it to the first host only, never on after a redirect.
void set_curl_bearer(const CurlLibrary&, CURL*, const std::string& bearer);

// An answer's body, kept up to `most` bytes; what comes after is read and dropped.
struct CappedBody {
  std::string* text;
  std::size_t most;
};
// A CURLOPT_WRITEFUNCTION over a CappedBody.
std::size_t keep_capped_body(char* data, std::size_t size, std::size_t n, void* body);

}  // namespace vansig
