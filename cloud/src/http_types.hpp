#pragma once
// What the service's routes see of HTTP: plain requests and answers, with three special kinds
// of answer that the server carries out (a file stream, a long wait, a streamed upload).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace cloud {

struct Request {
  std::string method;
  std::string path;   // without the query
  std::string query;  // after '?', undecoded
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::string remote;    // the client's address (the proxy's last hop when trusted)
  std::string base_url;  // scheme://host[:port] the client reached us at
  std::uint64_t content_length = 0;
  bool has_content_length = false;

  const std::string* header(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return &v;
    return nullptr;
  }
  std::optional<std::string> query_param(std::string_view name) const;
};

struct FileSlice {
  std::string path;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  // Header lines of constant text ("Name: value\r\n" each, living as long as the program),
  // written after `headers` as they are: the ones most answers carry cost no copy.
  std::string_view fixed_lines;
  std::string body;
  std::optional<FileSlice> file;  // streamed instead of body
  bool head_only = false;         // headers as for the body, but no body
  int delay_ms = 0;               // answered only after this pause (wrong pairing codes)
  bool close = false;             // close the connection afterwards

  static Response json(int status, const nlohmann::json& body);
  static Response error(int status, std::string code, std::string message,
                        nlohmann::json extra = nlohmann::json::object());
};

// A long poll: the server calls check(false) now and whenever `key` is woken until it answers, and
// check(true) at the deadline, which must answer. While `feed_trusted` says every change is heard
// (every process's changes wake their keys), a wake-up is the only reason to look again; otherwise
// the server also looks every few seconds.
struct Wait {
  std::string key;
  std::int64_t deadline_ms = 0;  // steady-clock milliseconds
  std::function<std::optional<Response>(bool final)> check;
  std::function<bool()> feed_trusted;
};

using Reply = std::variant<Response, Wait>;

// Receives an upload's body piece by piece, on a blocking-work thread.
class UploadSink {
 public:
  virtual ~UploadSink() = default;
  // An answer when the upload cannot go on (no room left on the disk): the server stops reading,
  // answers it and keeps nothing.
  virtual std::optional<Response> write(const char* data, std::size_t n) = 0;
  virtual Response finish() = 0;  // the whole body arrived
  virtual void abort() = 0;       // the client went away; keep nothing
};

using UploadStart = std::variant<Response, std::unique_ptr<UploadSink>>;

class Routes {
 public:
  virtual ~Routes() = default;
  virtual bool streams_body(const Request& head) const = 0;
  virtual UploadStart begin_upload(const Request& head) = 0;
  virtual Reply handle(const Request& req) = 0;
  // An answer that needs no blocking call (a screen's routine poll answered from memory), given
  // on the network thread; nullopt sends the request to handle() on a blocking-work thread.
  virtual std::optional<Response> answer_at_once(const Request&) { return std::nullopt; }
};

// Wakes the long polls waiting on a key (a screen).
class Wakeups {
 public:
  virtual ~Wakeups() = default;
  virtual void wake(const std::string& key) = 0;
  // Every waiting long poll looks again (the change feed broke: changes may have gone unheard).
  virtual void wake_all() = 0;
};

}  // namespace cloud
