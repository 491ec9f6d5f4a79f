/*
 * Looks up query parameters without decoding them and builds JSON answers; error() adds its fields
 * and goes through json().
 */
#include "http_types.hpp"

namespace cloud {

std::optional<std::string> Request::query_param(std::string_view name) const {
  std::string_view q = query;
  while (!q.empty()) {
    auto amp = q.find('&');
    std::string_view part = q.substr(0, amp);
    auto eq = part.find('=');
    // In "a=1&b", "b" is found with an empty value and "c" gives nullopt; the first of duplicates
    // wins.
    if (part.substr(0, eq) == name)
      return std::string(eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

Response Response::json(int status, const nlohmann::json& body) {
  Response r;
  r.status = status;
  r.headers.emplace_back("Content-Type", "application/json");
  r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

Response Response::error(int status, std::string code, std::string message, nlohmann::json extra) {
  nlohmann::json body = extra.is_object() ? extra : nlohmann::json::object();
  // Set after the extras are copied, so an extra named error or message is overwritten.
  body["error"] = std::move(code);
  body["message"] = std::move(message);
  return json(status, body);
}

}  // namespace cloud
