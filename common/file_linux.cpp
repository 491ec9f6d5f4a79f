#include "common/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vansig {

namespace {
std::unexpected<std::string> last_error() { return std::unexpected(system_text(errno)); }
}  // namespace

std::expected<File, File::OpenError> File::open(const std::filesystem::path& path, Mode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::CreateWrite: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::CreateNewRw: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case Mode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
  }
  int fd;
  do fd = ::open(path.c_str(), flags, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(OpenError{errno, system_text(errno)});
  if (mode == Mode::Read) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return File(fd);
}

File::File(File&& other) noexcept : fd_(other.fd_), copies_in_system_(other.copies_in_system_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    copies_in_system_ = other.copies_in_system_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t> read_descriptor(int fd, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return last_error();
  }
}

Result<void> write_descriptor(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> sync_descriptor(int fd) {
  if (::fsync(fd) != 0) return last_error();
  return {};
}

Result<std::size_t> File::read(char* buffer, std::size_t size) { return read_descriptor(fd_, buffer, size); }

Result<std::size_t> File::read_at(std::uint64_t position, char* buffer, std::size_t size) {
  if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return std::size_t{0};
  for (;;) {
    ssize_t n = ::pread(fd_, buffer, size, static_cast<off_t>(position));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return last_error();
  }
}

Result<void> File::write_all(std::string_view bytes) { return write_descriptor(fd_, bytes); }

Result<void> File::write_at(std::uint64_t position, std::string_view bytes) {
  constexpr std::uint64_t kLargest = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  if (position > kLargest || bytes.size() > kLargest - position) return std::unexpected(system_text(EFBIG));
  auto at = static_cast<off_t>(position);
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  return {};
}

Result<std::size_t> File::copy_to(File& to, std::size_t size, std::span<char> buffer) {
  while (copies_in_system_) {
    ssize_t n = ::copy_file_range(fd_, nullptr, to.fd_, nullptr, size, 0);
    if (n > 0) return static_cast<std::size_t>(n);
    // Nothing copied is the end of the file, or a special file the system will not copy:
    // the plain read below tells the two apart.
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF &&
        errno != EPERM && errno != ETXTBSY)
      return last_error();
    copies_in_system_ = false;
  }
  auto n = read(buffer.data(), std::min(size, buffer.size()));
  if (!n || *n == 0) return n;
  copies_in_system_ = false;
  if (auto w = to.write_all(std::string_view(buffer.data(), *n)); !w) return std::unexpected(w.error());
  return n;
}

Result<std::uint64_t> File::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return last_error();
  return static_cast<std::uint64_t>(st.st_size);
}

void File::start_writeback(std::uint64_t position, std::uint64_t size) {
  ::sync_file_range(fd_, static_cast<off_t>(position), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
}

Result<void> File::sync() { return sync_descriptor(fd_); }

Result<void> File::close() {
  int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return last_error();
  return {};
}

Result<void> sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  Result<void> synced;
  if (::fsync(fd) != 0) {
    if (errno != EINVAL && errno != ENOSYS) synced = last_error();
    else if (::syncfs(fd) != 0) synced = last_error();
  }
  ::close(fd);
  return synced;
}

Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

}  // namespace vansig
