/*
 * The Linux side of the file seam, built on plain descriptors. Failed system calls become error
 * texts through errno, while folder work and descriptor reads and writes go to shared helpers.
 * Data is durable only in steps: sync for a file's contents, then sync_dir after renames.
 */
#include "drives/file_ops.h"

#include "common/system_text.h"
#include "drives/folder_ops.h"
#include "common/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vansig {

namespace fs = std::filesystem;

namespace {

// Reads errno at once, so call it directly after the failing call, before a close can overwrite
// it.
std::unexpected<std::string> errno_failure() {
  return std::unexpected(system_text(errno));
}

class SystemFileOps final : public FileOps {
 public:
  bool is_dir(const fs::path& p) override { return folder_exists(p); }
  bool exists(const fs::path& p) override { return anything_at(p); }
  Result<std::vector<DirEntry>> list(const fs::path& p) override { return list_folder(p); }
  Status remove_all(const fs::path& p) override { return remove_tree(p); }
  Status create_dirs(const fs::path& p) override { return make_folders(p); }

  Status rename(const fs::path& from, const fs::path& to) override {
    // Replaces an existing file, but fails on a folder that is not empty.
    if (::rename(from.c_str(), to.c_str()) != 0) return errno_failure();
    return {};
  }

  Result<int> open_read(const fs::path& p, bool uncached) override {
    // A file system without direct access refuses O_DIRECT here; the show writer then falls back
    // to a cached read after forget_cached.
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | (uncached ? O_DIRECT : 0));
    if (fd < 0) return errno_failure();
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
  }

  Result<int> create(const fs::path& p) override {
    // An existing file is emptied at once, before the first write.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno_failure();
    return fd;
  }

  Result<std::size_t> read(int fd, char* buf, std::size_t n) override { return read_descriptor(fd, buf, n); }
  Status write_all(int fd, const char* buf, std::size_t n) override { return write_descriptor(fd, {buf, n}); }
  Status sync(int fd) override { return sync_descriptor(fd); }

  Status sync_dir(const fs::path& p) override {
    int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno_failure();
    // Some file systems cannot sync a folder on its own (EINVAL); the whole file system then goes.
    Status s;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOSYS) s = errno_failure();
    // Also runs after a successful fsync, so the rest of the file system is written too. An
    // earlier error skips it and is the one reported.
    if (s && ::syncfs(fd) != 0) s = errno_failure();
    ::close(fd);
    return s;
  }

  void close(int fd) override { ::close(fd); }

  Result<std::uint64_t> size(const fs::path& p) override {
    struct stat st{};
    // Follows symbolic links, so a link gives its target's size.
    if (::stat(p.c_str(), &st) != 0) return errno_failure();
    return static_cast<std::uint64_t>(st.st_size);
  }

  // Dirty pages cannot be dropped, so they are written out first. Failures are ignored because
  // this is only a best effort.
  void forget_cached(const fs::path& p) override {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }

  Result<FileDigest> digest(const fs::path& p) override { return file_digest(p); }
};

}  // namespace

FileOps& system_file_ops() {
  // One object serves all callers, the writer's read-back thread included; it holds no state of
  // its own.
  static SystemFileOps ops;
  return ops;
}

}  // namespace vansig
