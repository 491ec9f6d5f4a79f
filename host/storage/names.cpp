/*
 * Splits path text into parts, takes file names and extensions from it, and turns clock times into
 * unsigned counts. It works on the text alone and never asks the file system, so ".." is kept as a
 * part rather than resolved.
 */
#include "storage/names.h"

#include "core/utf8.h"

namespace vansig {

std::vector<std::string> path_parts(std::string_view path, bool backslash) {
  auto is_separator = [backslash](char c) { return c == '/' || (backslash && c == '\\'); };
  std::vector<std::string> parts;
  // A leading run of separators gives one "/" part: "//a" becomes "/", "a".
  if (!path.empty() && is_separator(path.front())) parts.emplace_back("/");
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && is_separator(path[i])) ++i;
    std::size_t start = i;
    while (i < path.size() && !is_separator(path[i])) ++i;
    std::string_view part = path.substr(start, i - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
  }
  return parts;
}

std::optional<std::string> last_part(std::string_view path, bool backslash) {
  auto parts = path_parts(path, backslash);
  // A trailing separator does not matter: "a/b/" answers "b", while "a/.." and "/" answer none.
  if (parts.empty() || parts.back() == "/" || parts.back() == "..") return std::nullopt;
  return parts.back();
}

std::optional<std::string> lowercase_extension(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  // Only ASCII letters change; the bytes of other UTF-8 characters pass through as they are.
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

std::uint64_t nanoseconds_since_1970(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

std::uint64_t seconds_since_1970(std::chrono::system_clock::time_point t) {
  auto s = std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

}  // namespace vansig
