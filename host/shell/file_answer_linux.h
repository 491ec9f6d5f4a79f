#pragma once
// What to answer for a request of a file on disk: the scope check, byte ranges, the headers.
// Shared by the asset scheme and the loopback media server.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/web_paths.h"
#include "shell/responses_linux.h"

namespace vansig {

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
