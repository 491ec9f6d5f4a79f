/*
 * Settles two points of HTTP text that sit beside the parser: whether a request's body framing is
 * acceptable, and how an answer's head is spelled. The framing check reads the parsed header
 * fields and yields either nothing, meaning carry on, or a finished refusal that also asks for the
 * connection to be closed. The head writer turns a Response into bytes in the caller's buffer and
 * leaves the body to the caller. Neither keeps state between calls.
 */
#include "http_wire.hpp"

#include <charconv>

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/status.hpp>

namespace cloud {

namespace http = boost::beast::http;

std::optional<Response> refuse_framing(const RequestHead& head) {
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
      // Empty list items are not counted, so "chunked," is one coding, while a field with no value
      // leaves the count at 0 and is refused below.
      if (token.empty()) continue;
      ++codings;
      if (!boost::beast::iequals(token, "chunked")) only_chunked = false;
    }
  }
  Response r;
  // Counted over all repeated fields: "gzip, chunked" gives 2 and "chunked" sent twice also gives
  // 2, both refused. This test comes first, so an unreadable coding gets 501 even when
  // Content-Length is present too.
  if (codings != 1 || !only_chunked)
    r = Response::error(501, "not_implemented", "That request is sent in a way this service does not read.");
  else if (head.count(http::field::content_length) > 0)
    r = Response::error(400, "bad_request", "That request gives its length twice.");
  else
    return std::nullopt;
  r.close = true;
  return r;
}

namespace {

bool has_any_of(std::string_view s, std::string_view set) {
  for (char c : s)
    if (set.find(c) != std::string_view::npos) return true;
  return false;
}

void append_number(std::string& out, std::uint64_t n) {
  // The largest 64-bit value, 18446744073709551615, has exactly 20 digits, so to_chars always has
  // room and its error code needs no check.
  char digits[20];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end);
}

}  // namespace

void response_head(std::string& out, const Response& res, unsigned version, bool keep_alive,
                   std::uint64_t body_length) {
  out.clear();
  out += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  append_number(out, static_cast<std::uint64_t>(res.status));
  out += ' ';
  out += http::obsolete_reason(static_cast<http::status>(res.status));
  out += "\r\nServer: vansig-cloud\r\n";
  for (const auto& [name, value] : res.headers) {
    // Values come from the service itself; a line break in one would start a header of its own.
    if (has_any_of(name, "\r\n:") || has_any_of(value, "\r\n")) continue;
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  out += res.fixed_lines;
  if (res.status != 304 && res.status != 204) {
    out += "Content-Length: ";
    append_number(out, body_length);
    out += "\r\n";
  }
  // Only a departure from the version's default is written: HTTP/1.0 closes unless told otherwise,
  // HTTP/1.1 stays open.
  if (!keep_alive) out += version == 10 ? "" : "Connection: close\r\n";
  else if (version == 10) out += "Connection: keep-alive\r\n";
  out += "\r\n";
}

}  // namespace cloud
