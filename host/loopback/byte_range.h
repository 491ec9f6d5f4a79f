#pragma once
// The one byte range a media player asks for in a Range header.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vansig {

struct AskedRange {
  enum class Kind { Whole, Part, Unsatisfiable };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0, last = 0;  // Part: inclusive, clipped to the file
};

// "bytes=a-b", "bytes=a-" or "bytes=-n" against a file of `size` bytes. An absent or malformed
// header, and a list of several ranges, ask for the whole file: an answer HTTP allows for both,
// and media players ask for one range at a time.
AskedRange asked_range(std::string_view header, std::uint64_t size);

}  // namespace vansig
