#pragma once
// One call on the command channel and its answer.
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vansig {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Posts one progress message; may be called from a worker thread. The shell delivers in order.
using ProgressSink = std::function<void(const ordered_json&)>;

struct Call {
  std::string name;
  std::optional<json> args;                   // a JSON argument object
  std::optional<std::string> body;            // or raw bytes ...
  std::map<std::string, std::string> headers; // ... with their text headers (lower-case names)
  ProgressSink progress;                      // the call's progress channel, when it has one
};

struct Reply {
  enum class Kind { Json, Bytes };
  Kind kind = Kind::Json;
  ordered_json value;  // Kind::Json
  std::string bytes;   // Kind::Bytes (only file_read)
};

// Every command answers a value or one failure sentence.
using Answer = std::expected<Reply, std::string>;

inline Answer answer_json(ordered_json value) { return Reply{Reply::Kind::Json, std::move(value), {}}; }
inline Answer answer_bytes(std::string bytes) { return Reply{Reply::Kind::Bytes, nullptr, std::move(bytes)}; }
inline std::unexpected<std::string> failure(std::string sentence) { return std::unexpected(std::move(sentence)); }

}  // namespace vansig
