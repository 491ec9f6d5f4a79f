#pragma once
// libcurl, loaded when the first upload starts instead of with the program: most runs never
// upload, and loading it with its TLS chain made every start slower.
#include <cstddef>

#include <curl/curl.h>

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

}  // namespace vansig
