#pragma once
// The file operations of the show writer, behind one seam so that tests can make any of them fail.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/args.h"
#include "common/sha256.h"

namespace vansig {

// The same type as Result<void>: the name the show writer and its tests use.
using Status = Result<void>;

struct DirEntry {
  std::string name;
  bool regular = false;  // a regular file, not through a symbolic link
  std::uint64_t size = 0;
};

class FileOps {
 public:
  virtual ~FileOps() = default;
  // Queries that answer a plain yes or no.
  virtual bool is_dir(const std::filesystem::path&) = 0;
  virtual bool exists(const std::filesystem::path&) = 0;

  virtual Result<std::vector<DirEntry>> list(const std::filesystem::path&) = 0;
  virtual Status remove_all(const std::filesystem::path&) = 0;
  virtual Status create_dirs(const std::filesystem::path&) = 0;
  virtual Status rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // `uncached` reads past the system's file cache (needs buffers aligned to 4,096 bytes).
  virtual Result<int> open_read(const std::filesystem::path&, bool uncached) = 0;
  virtual Result<int> create(const std::filesystem::path&) = 0;
  // 0 at the end of the file.
  virtual Result<std::size_t> read(int fd, char* buf, std::size_t n) = 0;
  virtual Status write_all(int fd, const char* buf, std::size_t n) = 0;
  // Writes the file through to the device.
  virtual Status sync(int fd) = 0;
  // Writes the folder's entries (renames, new names) and the rest of its file system through to the device.
  virtual Status sync_dir(const std::filesystem::path&) = 0;
  virtual void close(int fd) = 0;
  virtual Result<std::uint64_t> size(const std::filesystem::path&) = 0;
  // Drops the file's cached pages so that the next read comes from the device.
  virtual void forget_cached(const std::filesystem::path&) = 0;
  virtual Result<FileDigest> digest(const std::filesystem::path&) = 0;
};

// The real file system (file_ops_linux.cpp, file_ops_win.cpp).
FileOps& system_file_ops();

}  // namespace vansig
