#include "drives/file_ops.h"

#include <windows.h>
#include <io.h>
#include <fcntl.h>

#include "drives/folder_ops.h"
#include "common/file.h"
#include "common/windows_text_win.h"

namespace vansig {

namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> windows_failure() { return std::unexpected(last_windows_error()); }

// The descriptor the show writer holds: the C library's number for the handle.
Result<int> descriptor_of(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) return windows_failure();
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd < 0) {
    CloseHandle(h);
    return std::unexpected(windows_error_text(ERROR_TOO_MANY_OPEN_FILES));
  }
  return fd;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class SystemFileOps final : public FileOps {
 public:
  bool is_dir(const fs::path& p) override { return folder_exists(p); }
  bool exists(const fs::path& p) override { return anything_at(p); }
  Result<std::vector<DirEntry>> list(const fs::path& p) override { return list_folder(p); }
  Status remove_all(const fs::path& p) override { return remove_tree(p); }
  Status create_dirs(const fs::path& p) override { return make_folders(p); }

  // Written through: the rename has reached the card when the call returns.
  Status rename(const fs::path& from, const fs::path& to) override {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return windows_failure();
    return {};
  }

  // Uncached: past the system's file cache, so the read-back sees the card and not memory.
  Result<int> open_read(const fs::path& p, bool uncached) override {
    const DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | (uncached ? FILE_FLAG_NO_BUFFERING : 0);
    return descriptor_of(CreateFileW(p.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
  }

  Result<int> create(const fs::path& p) override {
    return descriptor_of(
        CreateFileW(p.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  Result<std::size_t> read(int fd, char* buf, std::size_t n) override { return read_descriptor(fd, buf, n); }
  Status write_all(int fd, const char* buf, std::size_t n) override { return write_descriptor(fd, {buf, n}); }
  Status sync(int fd) override { return sync_descriptor(fd); }

  // Windows flushes no folder on its own: the renames above are written through, and the card
  // writer flushes the whole volume (VolumeProvider::flush) before it reads the card back.
  Status sync_dir(const fs::path&) override { return {}; }

  void close(int fd) override { _close(fd); }

  Result<std::uint64_t> size(const fs::path& p) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data)) return windows_failure();
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }

  // Unbuffered reads never come from the cache, so there is nothing to drop.
  void forget_cached(const fs::path&) override {}

  Result<FileDigest> digest(const fs::path& p) override { return file_digest(p); }
};

}  // namespace

FileOps& system_file_ops() {
  static SystemFileOps ops;
  return ops;
}

}  // namespace vansig
