#pragma once
// What to answer for a request of a file on disk: the scope check, byte ranges, the headers.
// Shared by the asset scheme and the loopback media server.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/web_paths.h"
#include "shell/responses_linux.h"

namespace vansig {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
  std::uint64_t length() const { return last - first + 1; }
  bool operator==(const ByteRange&) const = default;
};

// What to answer for a Range header against a file of `size` bytes.
struct RangeRequest {
  enum class Kind { Whole, Partial, Unsatisfiable };
  Kind kind = Kind::Whole;
  std::vector<ByteRange> ranges;  // Partial: in order, overlapping ones joined, clipped to the file
};

// libsoup reads the header; a missing or malformed one asks for the whole file, as does a flood
// of pieces.
RangeRequest ranges_asked(const std::string& header, std::uint64_t size);

struct FileAnswer {
  unsigned status = 200;
  HeaderList headers;         // including Content-Type and Content-Length
  int fd = -1;                // when set: send bytes [offset, offset+length) of this file (owned)
  std::uint64_t offset = 0, length = 0;
  std::string body;           // otherwise: this body
};

FileAnswer answer_file(const AssetScope& scope, const std::optional<std::filesystem::path>& requested,
                       const std::string& method, const std::string& range_header);

}  // namespace vansig
