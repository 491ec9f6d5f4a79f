#pragma once
// AWS Signature Version 4 for addresses handed out (query signing, "presigning"): the requests the
// service makes itself are signed by libcurl, which cannot presign.
#include <string>
#include <string_view>

namespace cloud {

// RFC 3986 percent-encoding as SigV4 wants it; `keep_slash` leaves '/' alone (for paths).
std::string sigv4_encode(std::string_view text, bool keep_slash);

struct PresignRequest {
  std::string method = "GET";
  std::string scheme = "https";
  std::string host;  // as in the Host header: with its port when it is not the scheme's own
  std::string path;  // decoded, starting with '/'
  std::string region;
  std::string access_key;
  std::string secret_key;
  std::string amz_date;  // YYYYMMDDTHHMMSSZ
  int expires_seconds = 300;
};

// The whole signed address: scheme://host/path?X-Amz-...&X-Amz-Signature=...
std::string presign_url(const PresignRequest& r);

// The current time in SigV4's form.
std::string amz_date_now();

}  // namespace cloud
