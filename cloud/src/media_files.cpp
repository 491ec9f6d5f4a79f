/*
 * Keeps files on local disk under the SHA-256 of their contents, with the file system as the only
 * shared state. An upload runs from incoming() through write() calls to check() and then place(),
 * and its bytes stay in tmp/ until that last step. An exclusive lock on each temporary file
 * separates one still being written from one left by a dead process, which is how
 * clear_leftovers() decides what to delete. The marker takes a similar route, but is linked rather
 * than renamed so that the first writer wins.
 */
#include "media_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace cloud {
namespace fs = std::filesystem;

namespace {
// An open-file-description lock: released when the file is closed or the process dies, and
// (unlike flock) also seen by other machines on NFS.
bool lock_whole(int fd) {
  // Zero start and length cover the whole file however far it grows, and open-file-description
  // locks require the zero l_pid. F_OFD_SETLK does not wait: if another holder has the lock, the
  // result is false at once.
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// A rename or link survives a power cut only once the directory holding the name is synced too.
// Failures here are not reported to the caller.
void sync_dir(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}
}  // namespace

// tmp/ sits inside the root so that rename() and link() normally stay on one file system, which
// both need.
MediaFiles::MediaFiles(fs::path root) : root_(std::move(root)) {
  fs::create_directories(root_ / "tmp");
}

std::string MediaFiles::path_of(const std::string& sha256) const {
  return (root_ / sha256.substr(0, 2) / sha256).string();
}

bool MediaFiles::has(const std::string& sha256) const {
  // With an error code, a path that cannot be examined counts as absent instead of throwing.
  std::error_code ec;
  return fs::is_regular_file(path_of(sha256), ec);
}

bool MediaFiles::remove(const std::string& sha256) {
  return ::unlink(path_of(sha256).c_str()) == 0;
}

std::unique_ptr<MediaStore::Incoming> MediaFiles::incoming(const std::string& sha256, std::uint64_t size) {
  // The upload keeps a reference to this object, so the store must outlive it.
  return std::make_unique<Incoming>(*this, sha256, size);
}

std::optional<MediaStore::Delivery> MediaFiles::deliver(const std::string& sha256, const std::string&) const {
  if (!has(sha256)) return std::nullopt;
  // The redirect stays empty, which tells the caller to stream the local path itself.
  return Delivery{path_of(sha256), {}};
}

int MediaFiles::clear_leftovers() {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root_ / "tmp", ec)) {
    // A write lock needs a descriptor open for writing, hence O_RDWR although nothing is written.
    // O_NOFOLLOW makes the open fail on a symbolic link, which is then skipped.
    int fd = ::open(e.path().c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // Holding the lock while unlinking: an upload that opened this name after us sees that
    // its name is gone and starts over under a new one.
    if (lock_whole(fd)) {
      fs::remove(e.path(), ec);
      ++n;
    }
    ::close(fd);
  }
  return n;
}

std::optional<std::string> MediaFiles::marker() const {
  fs::path p = root_ / kMarkerName;
  std::error_code ec;
  // A marker that is missing and one that cannot be examined must stay distinct: only the first
  // gives nullopt.
  if (!fs::exists(p, ec)) {
    if (ec) throw std::system_error(ec, "cannot look at the media store's marker");
    return std::nullopt;
  }
  std::ifstream in(p, std::ios::binary);
  std::string id;
  if (!in || !std::getline(in, id) || id.empty() || id.size() > 100)
    throw std::runtime_error("the media store's marker " + p.string() + " cannot be read");
  return id;
}

std::string MediaFiles::write_marker(const std::string& store_id) {
  // Written whole under a temporary name, then linked into place: link() never replaces a
  // marker another process wrote meanwhile.
  fs::path tmp = root_ / "tmp" / ("marker-" + to_hex(random_bytes(8)));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot write the media store's marker");
  // Locked like an upload, so that tidying in another process leaves it alone.
  std::string text = store_id + "\n";
  // A short write counts as failure, so a truncated marker is never linked into place.
  bool ok = lock_whole(fd) && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fsync(fd) == 0;
  int linked = ok ? ::link(tmp.c_str(), (root_ / kMarkerName).c_str()) : -1;
  // Saved here because unlink() and close() may overwrite errno.
  int e = errno;
  ::unlink(tmp.c_str());
  ::close(fd);
  // EEXIST is no failure: another process placed its marker first.
  if (!ok || (linked != 0 && e != EEXIST))
    throw std::system_error(e, std::generic_category(), "cannot write the media store's marker");
  sync_dir(root_);
  // Reading back settles a race: if A links first, B gets EEXIST and returns A's identity, not its
  // own.
  return marker().value_or(store_id);
}

bool MediaFiles::looks_used() const {
  std::error_code ec;
  // A two-digit folder counts as use even when empty, since remove() deletes the file but not its
  // folder.
  for (const auto& e : fs::directory_iterator(root_, ec)) {
    auto name = e.path().filename().string();
    if (name != "tmp" && name != kMarkerName) return true;
  }
  return false;
}

bool MediaFiles::writable() const {
  fs::path probe = root_ / "tmp" / ("health-" + to_hex(random_bytes(8)));
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
  if (fd < 0) return false;
  bool ok = lock_whole(fd) && ::write(fd, "ok", 2) == 2 && ::fsync(fd) == 0;
  // unlink() stands first in the condition so that the probe is removed even when writing it
  // failed.
  ok = ::unlink(probe.c_str()) == 0 && ok;
  ::close(fd);
  return ok;
}

std::optional<std::uint64_t> MediaFiles::free_bytes() const {
  struct statvfs v {};
  if (::statvfs(root_.c_str(), &v) != 0) return std::nullopt;
  // f_bavail leaves out blocks reserved for root and is counted in f_frsize units: 1000 blocks of
  // 4096 bytes give 4096000. The cast widens before multiplying.
  return static_cast<std::uint64_t>(v.f_bavail) * v.f_frsize;
}

MediaFiles::Incoming::Incoming(const MediaFiles& files, std::string expected_sha256,
                               std::uint64_t expected_size)
    : files_(files), expected_(std::move(expected_sha256)), expected_size_(expected_size) {
  // Only losing the file to a tidying process leads to another try, six in all (attempts 0 to 5);
  // a failing open() throws at once.
  for (int attempt = 0; fd_ < 0; ++attempt) {
    tmp_path_ = (files_.root_ / "tmp" / ("up-" + to_hex(random_bytes(12)))).string();
    fd_ = ::open(tmp_path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot make an upload file");
    // The lock tells a tidying process that this file is being written. Taken after the file
    // appeared, so check that the name is still ours.
    struct stat by_fd {}, by_name {};
    // An unlinked file stays open through its descriptor, so the lock alone proves nothing.
    // Matching inode and device show that the name still leads to this very file.
    if (lock_whole(fd_) && ::fstat(fd_, &by_fd) == 0 && ::stat(tmp_path_.c_str(), &by_name) == 0 &&
        by_fd.st_ino == by_name.st_ino && by_fd.st_dev == by_name.st_dev)
      break;
    ::close(fd_);
    fd_ = -1;
    if (attempt >= 5) throw std::runtime_error("cannot hold an upload file");
  }
}

// After a successful place() both the descriptor and the name are cleared, so this does nothing
// and the stored file stays.
MediaFiles::Incoming::~Incoming() { discard(); }

void MediaFiles::Incoming::write(const char* data, std::size_t n) {
  hash_.add({data, n});
  received_ += n;
  // write() may take fewer bytes than asked: of 10 bytes, 4 taken leaves 6 for the next round. A
  // signal's interruption is simply retried.
  while (n > 0) {
    ssize_t w = ::write(fd_, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "cannot write an upload file");
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
}

bool MediaFiles::Incoming::check(std::string& got) {
  // Set before comparing, so the caller learns the real hash on a mismatch as well.
  got = hash_.hex();
  if (got != expected_ || received_ != expected_size_) {
    discard();
    return false;
  }
  // The bytes must reach the disk before place() renames them, or a crash could leave a full name
  // on incomplete contents.
  if (::fsync(fd_) != 0) {
    int e = errno;
    discard();
    throw std::system_error(e, std::generic_category(), "cannot sync an upload file");
  }
  return true;
}

// Call only after check() returned true; nothing is verified again here.
void MediaFiles::Incoming::place() {
  fs::path final_path = files_.path_of(expected_);
  fs::create_directories(final_path.parent_path());
  // Same name, same bytes: replacing a file another upload put there changes nothing.
  if (::rename(tmp_path_.c_str(), final_path.c_str()) != 0) {
    int e = errno;
    discard();
    throw std::system_error(e, std::generic_category(), "cannot store an upload");
  }
  // Forgetting the old name keeps a later discard() from unlinking it. The descriptor, and with it
  // the lock, is held until the rename is done.
  tmp_path_.clear();
  ::close(fd_);
  fd_ = -1;
  sync_dir(final_path.parent_path());
}

// May be called repeatedly: each part is cleared once released, so a second call finds nothing to
// do.
void MediaFiles::Incoming::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tmp_path_.empty()) {
    ::unlink(tmp_path_.c_str());
    tmp_path_.clear();
  }
}

}  // namespace cloud
