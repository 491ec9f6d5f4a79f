/*
 * Finds an embedded file by scanning the table for an exact, case-sensitive path.
 */
#include "shell/embedded_files.h"

namespace vansig {

const EmbeddedFile* find_embedded_file(std::string_view path) {
  for (const auto& f : embedded_files())
    if (path == f.path) return &f;
  return nullptr;
}

}  // namespace vansig
