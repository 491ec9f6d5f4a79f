// Whole small files (state, settings, saved answers) read and written through the platform's File.
#include "common/file.h"

namespace vansig {

// Write, sync and close run in this order, and the first failure is the answer; a failed close
// counts as well.
Result<void> write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  auto file = File::open(path, File::Mode::CreateWrite);
  if (!file) return std::unexpected(file.error().text);
  if (auto r = file->write_all(bytes); !r) return r;
  if (auto r = file->sync(); !r) return r;
  return file->close();
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  auto file = File::open(path, File::Mode::Read);
  if (!file) return std::unexpected(file.error().text);
  std::string bytes;
  // The size only saves reallocations. If it is not to be had, or the file has grown, the loop
  // still reads until a read returns nothing.
  if (auto size = file->size()) bytes.reserve(*size);
  char buffer[65536];
  for (;;) {
    auto n = file->read(buffer, sizeof buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return bytes;
    bytes.append(buffer, *n);
  }
}

}  // namespace vansig
