#pragma once
// The player's requests to the cloud service, over libcurl: JSON calls and downloads that resume.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/args.h"

namespace vansig::player {

struct HttpAnswer {
  long status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct HttpCall {
  std::string method = "GET";
  std::string url;
  std::string bearer;                       // sent only as the Authorization header
  std::optional<std::string> json_body;     // the request's body ...
  std::string content_type = "application/json";  // ... and its type
  std::map<std::string, std::string> headers;
  std::chrono::milliseconds timeout{30'000};
  // When set, the request gives up (within about a second) once this turns false.
  const std::atomic<bool>* keep_going = nullptr;
};

// One request; a failure is the network library's own words (never the bearer).
Result<HttpAnswer> http_send(const HttpCall&);

struct DownloadError {
  std::string text;
  bool too_long = false;  // the service sent more than the file's size: the bytes are not the file
};

// Appends the file at `url` to `part` from the bytes it already holds (a Range request); the part
// never grows past `size`, the file's declared size. Stops after `stop_after` more bytes when set.
// The answer's body stays empty.
std::expected<HttpAnswer, DownloadError> http_download(const std::string& url, const std::string& bearer,
                                                       const std::filesystem::path& part, std::uint64_t size,
                                                       std::optional<std::uint64_t> stop_after = std::nullopt);

// True for https addresses, and for http to this machine only (tests, a service on the same box).
bool is_allowed_service_url(const std::string& url);

// Milliseconds since 1970 of an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"), or nullopt.
std::optional<std::int64_t> parse_http_date(const std::string& text);

}  // namespace vansig::player
