#pragma once
// How the storage commands read names and paths given as text, and make names from the time.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.h"

namespace vansig {

// Whether "\" separates the names of a path on this system, as on Windows.
inline constexpr bool kBackslashSeparates = std::filesystem::path::preferred_separator == '\\';

// A path's parts: "/" first for an absolute path, then its names; empty and "." parts are
// dropped, so "a//b/./c/" gives a, b, c. With `backslash`, "\" separates as well as "/".
std::vector<std::string> path_parts(std::string_view path, bool backslash);

// The last part of a path as a file name; none for a path ending in "..", or that is only a root.
std::optional<std::string> last_part(std::string_view path, bool backslash);

// The text after the last "." of a name, when that "." is not the name's first character;
// lowercased. "photo.JPG" -> "jpg", "archive.tar.gz" -> "gz", "trail." -> "", ".hidden" -> none.
std::optional<std::string> lowercase_extension(std::string_view name);


// Whole nanoseconds and seconds since 1970-01-01 UTC; 0 for earlier times.
std::uint64_t nanoseconds_since_1970(std::chrono::system_clock::time_point);
std::uint64_t seconds_since_1970(std::chrono::system_clock::time_point);

}  // namespace vansig
