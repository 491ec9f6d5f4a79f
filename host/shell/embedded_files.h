#pragma once
// The studio's built files, compiled into the program.
#include <cstddef>
#include <span>
#include <string_view>

namespace vansig {

struct EmbeddedFile {
  const char* path;          // relative to the dist folder, "/" separated
  const char* content_type;
  const char* data;
  std::size_t size;
};

std::span<const EmbeddedFile> embedded_files();

// The file at `path` ("index.html", "assets/x.js"), or nullptr.
const EmbeddedFile* find_embedded_file(std::string_view path);

}  // namespace vansig
