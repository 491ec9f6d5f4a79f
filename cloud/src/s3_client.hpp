#pragma once
// Requests to an S3-compatible store over libcurl, signed with SigV4 by libcurl itself, with
// timeouts, and bounded retries for the requests that may be repeated. Blocking: callers are on
// the service's blocking-work threads.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "s3_config.hpp"

namespace cloud {

struct S3Answer {
  long status = 0;         // 0: no answer at all (`error` says why)
  std::string error;       // the network library's words, never a key
  std::string body;        // at most a few MB (lists, errors); object bodies are not read here
  bool ok() const { return status >= 200 && status < 300; }
};

class S3Client {
 public:
  explicit S3Client(S3Config config);
  const S3Config& config() const { return config_; }

  struct Call {
    std::string method = "GET";
    std::string key;    // empty: the bucket itself
    std::string query;  // already encoded, e.g. "list-type=2&prefix=a%2F"
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    int timeout_seconds = 30;
    int attempts = 3;  // tried again after a lost connection or a 5xx, with a pause
  };
  S3Answer send(const Call& call) const;

  // A streamed upload: `read` fills up to n bytes and answers how many (0 at the end, or -1 to
  // give up). Never tried again: its bytes are gone once sent.
  S3Answer put_stream(const std::string& key, std::uint64_t size,
                      const std::function<long(char*, std::size_t)>& read) const;

  // A signed address for GET or HEAD of a key, valid for config().link_seconds.
  std::string presigned(const std::string& method, const std::string& key) const;

  // Plain words for a failed answer (for logs and errors).
  static std::string describe(const S3Answer& a);

 private:
  std::string url_of(const std::string& key, const std::string& query) const;
  S3Config config_;
  std::string sigv4_;  // "aws:amz:REGION:s3"
};

}  // namespace cloud
