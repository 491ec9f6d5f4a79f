/*
 * Turns a Range header into inclusive offsets within a file: the text is split at its dash, each
 * side is trimmed and parsed, and what does not parse falls back to the whole file.
 */
#include "loopback/byte_range.h"

#include <algorithm>
#include <charconv>

namespace vansig {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<std::uint64_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // All of the text must be digits: "12x" stops early and too large a value sets ec.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

AskedRange asked_range(std::string_view header, std::uint64_t size) {
  AskedRange whole;
  header = trim(header);
  if (!header.starts_with("bytes=")) return whole;
  std::string_view spec = trim(header.substr(6));
  if (spec.find(',') != std::string_view::npos) return whole;
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  std::string_view a = trim(spec.substr(0, dash)), b = trim(spec.substr(dash + 1));
  AskedRange out;
  out.kind = AskedRange::Kind::Part;
  if (a.empty()) {  // the last n bytes
    auto n = number(b);
    if (!n) return whole;
    if (*n == 0 || size == 0) return {AskedRange::Kind::Unsatisfiable};
    // With size 1000, "bytes=-300" gives 700 to 999, and "bytes=-5000" gives 0 to 999.
    out.first = size - std::min(*n, size);
    out.last = size - 1;
    return out;
  }
  auto first = number(a);
  if (!first) return whole;
  // An open end counts as the largest number, which min below brings down to size - 1.
  std::optional<std::uint64_t> last = b.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : number(b);
  if (!last || *last < *first) return whole;
  if (*first >= size) return {AskedRange::Kind::Unsatisfiable};
  out.first = *first;
  out.last = std::min(*last, size - 1);
  return out;
}

}  // namespace vansig
