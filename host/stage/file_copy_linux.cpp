/*
 * Copies a file so that the target name only ever gets complete, flushed content. The bytes go
 * into a dot-named temporary beside the target, by sendfile or else by read and write; fsync,
 * close and rename then follow in that order. Once the temporary is open, a reported failure
 * unlinks it and leaves the target as it was.
 */
#include "stage/file_copy.h"

#include <cerrno>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/system_text.h"

namespace vansig {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Sets fd_ to -1 whatever the result, so the destructor cannot close the same number again after
  // it was reused.
  int close() {
    int r = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

Result<void> write_all(int out, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(out, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return {};
}

// Up to the end of `in`. The kernel moves the bytes itself where it can, else 1 MiB at a time.
Result<void> copy_bytes(int in, int out) {
  for (;;) {
    // The null offset makes sendfile advance the file position of `in` itself, so after EINVAL the
    // read loop below goes on from where it stopped.
    ssize_t n = ::sendfile(out, in, nullptr, 1 << 30);
    if (n > 0) continue;
    if (n == 0) return {};
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOSYS) break;
    return std::unexpected(system_text(errno));
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    if (n == 0) return {};
    if (auto w = write_all(out, buffer.data(), static_cast<std::size_t>(n)); !w) return w;
  }
}

}  // namespace

Result<void> copy_file_flushed(const std::filesystem::path& from, const std::filesystem::path& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.ok()) return std::unexpected(system_text(errno));
  struct stat st{};
  if (::fstat(in.get(), &st) != 0) return std::unexpected(system_text(errno));
  // A directory opens read-only without an error, so it is turned away here.
  if (S_ISDIR(st.st_mode)) return std::unexpected(system_text(EISDIR));

  // A name no show file can have (show file names never begin with a dot).
  std::filesystem::path temp = to.parent_path() / ("." + to.filename().string() + ".copying");
  Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out.ok()) return std::unexpected(system_text(errno));

  // `err` is taken by value, so close and unlink cannot change the errno that gets reported.
  auto fail = [&](int err) -> Result<void> {
    out.close();
    ::unlink(temp.c_str());
    return std::unexpected(system_text(err));
  };
  if (auto copied = copy_bytes(in.get(), out.get()); !copied) {
    out.close();
    ::unlink(temp.c_str());
    return copied;
  }
  if (::fsync(out.get()) != 0) return fail(errno);
  // A delayed write error can surface at close, so the rename waits for its result.
  if (out.close() != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(system_text(err));
  }
  if (::rename(temp.c_str(), to.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(system_text(err));
  }
  return {};
}

}  // namespace vansig
