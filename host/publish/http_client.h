#pragma once
// The one HTTP request the host makes: a PUT of one staged file, its body streamed from disk.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "common/file.h"

namespace vansig {

struct TimeLimits {
  std::chrono::milliseconds connect;
  std::chrono::milliseconds whole;  // connection, body and answer together
};

struct PutRequest {
  std::string url;            // already checked by the caller
  std::string bearer;         // sent only as the Authorization header; never logged or shown
  std::string content_type;
  File* body = nullptr;       // read from its start ...
  std::uint64_t size = 0;     // ... for exactly this many bytes (the Content-Length)
  std::size_t chunk = 262'144;
  TimeLimits limits{};
  // Called after each chunk is handed to the connection, with the bytes handed over so far.
  std::function<void(std::uint64_t done)> on_chunk;
};

struct HttpResponse {
  long status = 0;
  std::string body;  // at most the first 1 MiB
};

struct HttpFailure {
  enum class Kind { NoConnection, Other };  // NoConnection: not reached, or a time limit ran out
  Kind kind = Kind::Other;
  std::string description;  // the client's own words; never holds the bearer
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual std::expected<HttpResponse, HttpFailure> put(const PutRequest&) = 0;
};

// libcurl on Linux, WinHTTP on Windows.
std::shared_ptr<HttpClient> make_http_client();

// For tests only: libcurl with both time limits cut down to at most `cap`, so that a service
// that never answers fails in a moment instead of minutes.
std::shared_ptr<HttpClient> make_http_client_with_limit_cap(std::chrono::milliseconds cap);

}  // namespace vansig
