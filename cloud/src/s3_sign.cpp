/*
 * Computes SigV4 query signatures locally, without a request to the store. presign_url encodes the
 * path, builds the canonical request, hashes it into the text to sign and signs that with a key
 * derived through hmac_sha256. sigv4_encode also serves callers that build paths and queries for
 * other requests.
 */
#include "s3_sign.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cctype>
#include <ctime>
#include <stdexcept>

#include "crypto.hpp"

namespace cloud {

namespace {

// Returns the raw digest bytes, not hex, because each result can be the key of the next round.
std::string hmac_sha256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), out, &n))
    throw std::runtime_error("HMAC-SHA256 failed");
  return std::string(reinterpret_cast<char*>(out), n);
}

}  // namespace

std::string sigv4_encode(std::string_view text, bool keep_slash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Works on bytes, unsigned so that isalnum and the shifts get values from 0 to 255. A space
  // (0x20) becomes "%20"; SigV4 requires the hex digits in upper case.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || (keep_slash && c == '/')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string presign_url(const PresignRequest& r) {
  const std::string day = r.amz_date.substr(0, 8);
  const std::string scope = day + "/" + r.region + "/s3/aws4_request";
  // Parameters in the order of their names, as the canonical request needs them.
  const std::string query = "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=" +
                            sigv4_encode(r.access_key + "/" + scope, false) + "&X-Amz-Date=" + r.amz_date +
                            "&X-Amz-Expires=" + std::to_string(r.expires_seconds) + "&X-Amz-SignedHeaders=host";
  // The same encoded path and query go into the signed text and the final address; a difference
  // between them would break the signature.
  const std::string path = sigv4_encode(r.path, true);
  const std::string canonical =
      r.method + "\n" + path + "\n" + query + "\nhost:" + r.host + "\n\nhost\nUNSIGNED-PAYLOAD";
  const std::string to_sign = "AWS4-HMAC-SHA256\n" + r.amz_date + "\n" + scope + "\n" + sha256_hex(canonical);
  // The day, region, service and closing word must be mixed in this order, matching the scope
  // above, or the store derives another key.
  std::string key = hmac_sha256("AWS4" + r.secret_key, day);
  key = hmac_sha256(key, r.region);
  key = hmac_sha256(key, "s3");
  key = hmac_sha256(key, "aws4_request");
  return r.scheme + "://" + r.host + path + "?" + query + "&X-Amz-Signature=" + to_hex(hmac_sha256(key, to_sign));
}

std::string amz_date_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  // The text has 16 characters and a closing zero, so it fits.
  char buf[20];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

}  // namespace cloud
