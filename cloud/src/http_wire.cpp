#include "http_wire.hpp"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/status.hpp>

namespace cloud {

namespace http = boost::beast::http;

std::optional<Response> refuse_framing(const http::request_header<>& head) {
  auto [first, last] = head.equal_range(http::field::transfer_encoding);
  if (first == last) return std::nullopt;
  int codings = 0;
  bool only_chunked = true;
  for (auto it = first; it != last; ++it) {
    std::string_view v = it->value();
    while (!v.empty()) {
      auto comma = v.find(',');
      std::string_view token = v.substr(0, comma);
      v = comma == std::string_view::npos ? std::string_view{} : v.substr(comma + 1);
      while (!token.empty() && (token.front() == ' ' || token.front() == '\t')) token.remove_prefix(1);
      while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.remove_suffix(1);
      if (token.empty()) continue;
      ++codings;
      if (!boost::beast::iequals(token, "chunked")) only_chunked = false;
    }
  }
  Response r;
  if (codings != 1 || !only_chunked)
    r = Response::error(501, "not_implemented", "That request is sent in a way this service does not read.");
  else if (head.count(http::field::content_length) > 0)
    r = Response::error(400, "bad_request", "That request gives its length twice.");
  else
    return std::nullopt;
  r.close = true;
  return r;
}

std::string response_head(const Response& res, unsigned version, bool keep_alive, std::uint64_t body_length) {
  std::string out;
  out.reserve(256 + res.headers.size() * 48);
  out += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  out += std::to_string(res.status);
  out += ' ';
  out += http::obsolete_reason(static_cast<http::status>(res.status));
  out += "\r\nServer: vansig-cloud\r\n";
  for (const auto& [name, value] : res.headers) {
    // Values come from the service itself; a line break in one would start a header of its own.
    if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
      continue;
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  if (res.status != 304 && res.status != 204) {
    out += "Content-Length: ";
    out += std::to_string(body_length);
    out += "\r\n";
  }
  if (!keep_alive) out += version == 10 ? "" : "Connection: close\r\n";
  else if (version == 10) out += "Connection: keep-alive\r\n";
  out += "\r\n";
  return out;
}

}  // namespace cloud
