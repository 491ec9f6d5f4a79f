/*
 * Wraps the real file operations so that a test can break, record or watch them while files are
 * still read and written on disk. A pass-through base forwards each call, and three wrappers
 * override only what they need: one fails a single operation, one notes the order of steps, one
 * runs a test's callbacks. Two of them map file descriptors to paths when a file is opened or
 * created, because read, write and sync are given only the number.
 */
#pragma once
// File operations for tests: pass through to the real file system, with one thing going wrong.
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "drives/file_ops.h"

namespace vansig::testing {

// Subclasses reach the disk through real(), not through their own overrides, so an operation is
// counted or recorded once for each call from outside.
class PassThroughOps : public FileOps {
 public:
  bool is_dir(const std::filesystem::path& p) override { return real().is_dir(p); }
  bool exists(const std::filesystem::path& p) override { return real().exists(p); }
  Result<std::vector<DirEntry>> list(const std::filesystem::path& p) override { return real().list(p); }
  Status remove_all(const std::filesystem::path& p) override { return real().remove_all(p); }
  Status create_dirs(const std::filesystem::path& p) override { return real().create_dirs(p); }
  Status rename(const std::filesystem::path& a, const std::filesystem::path& b) override { return real().rename(a, b); }
  Result<int> open_read(const std::filesystem::path& p, bool uncached) override { return real().open_read(p, uncached); }
  Result<int> create(const std::filesystem::path& p) override { return real().create(p); }
  Result<std::size_t> read(int fd, char* buf, std::size_t n) override { return real().read(fd, buf, n); }
  Status write_all(int fd, const char* buf, std::size_t n) override { return real().write_all(fd, buf, n); }
  Status sync(int fd) override { return real().sync(fd); }
  Status sync_dir(const std::filesystem::path& p) override { return real().sync_dir(p); }
  void close(int fd) override { real().close(fd); }
  Result<std::uint64_t> size(const std::filesystem::path& p) override { return real().size(p); }
  void forget_cached(const std::filesystem::path& p) override { real().forget_cached(p); }
  Result<FileDigest> digest(const std::filesystem::path& p) override { return real().digest(p); }

 protected:
  static FileOps& real() { return system_file_ops(); }
};

// Fails the n-th operation that can fail (counting from 1) with "injected fault", once.
class FaultyOps final : public PassThroughOps {
 public:
  // Counting covers the operations that call hit(); is_dir, exists, close and forget_cached pass
  // uncounted. When n is larger than the number of counted calls, nothing fails and fired() stays
  // false, so a test can raise n until that happens.
  explicit FaultyOps(int n) : n_(n) {}
  // Fails the first operation of this kind instead.
  explicit FaultyOps(std::string op) : n_(-1), only_(std::move(op)) {}
  // failed_op doubles as the flag, since hit() sets it to a name that is not empty.
  bool fired() const { return !failed_op.empty(); }
  std::string failed_op;                 // which operation failed
  std::filesystem::path failed_path;     // and on which path, when it has one
  bool failed_first_read = false;        // a read that failed was the first on its file
  bool failed_read_uncached = false;     // and that file was opened past the cache

  Result<std::vector<DirEntry>> list(const std::filesystem::path& p) override {
    if (hit("list", p)) return std::unexpected(kFault);
    return real().list(p);
  }
  Status remove_all(const std::filesystem::path& p) override {
    if (hit("remove_all", p)) return std::unexpected(kFault);
    return real().remove_all(p);
  }
  Status create_dirs(const std::filesystem::path& p) override {
    if (hit("create_dirs", p)) return std::unexpected(kFault);
    return real().create_dirs(p);
  }
  Status rename(const std::filesystem::path& a, const std::filesystem::path& b) override {
    // Only the source is kept as failed_path. The fault comes before the real call, so both names
    // stay as they were.
    if (hit("rename", a)) return std::unexpected(kFault);
    return real().rename(a, b);
  }
  Result<int> open_read(const std::filesystem::path& p, bool uncached) override {
    // Cached and uncached opens are two kinds, so a test can fail one by name and let the other
    // through.
    if (hit(uncached ? "open_uncached" : "open_read", p)) return std::unexpected(kFault);
    auto fd = real().open_read(p, uncached);
    if (fd) {
      names_[*fd] = p;
      // Descriptor numbers are reused after a close, so the count of reads starts again at each
      // open.
      reads_[*fd] = 0;
      uncached_[*fd] = uncached;
    }
    return fd;
  }
  Result<int> create(const std::filesystem::path& p) override {
    if (hit("create", p)) return std::unexpected(kFault);
    auto fd = real().create(p);
    if (fd) names_[*fd] = p;
    return fd;
  }
  Result<std::size_t> read(int fd, char* buf, std::size_t n) override {
    // Counted before the fault is decided: the first read on a file finds 0 and is marked as
    // first, the next finds 1 and is not.
    bool first = reads_[fd]++ == 0;
    if (hit("read", names_[fd])) {
      failed_first_read = first;
      failed_read_uncached = uncached_[fd];
      return std::unexpected(kFault);
    }
    return real().read(fd, buf, n);
  }
  Status write_all(int fd, const char* buf, std::size_t n) override {
    // The kind is called "write", not "write_all"; a kind that matches no name used here never
    // fires.
    if (hit("write", names_[fd])) return std::unexpected(kFault);
    return real().write_all(fd, buf, n);
  }
  Status sync(int fd) override {
    if (hit("sync", names_[fd])) return std::unexpected(kFault);
    return real().sync(fd);
  }
  Status sync_dir(const std::filesystem::path& p) override {
    if (hit("sync_dir", p)) return std::unexpected(kFault);
    return real().sync_dir(p);
  }
  Result<std::uint64_t> size(const std::filesystem::path& p) override {
    if (hit("size", p)) return std::unexpected(kFault);
    return real().size(p);
  }
  Result<FileDigest> digest(const std::filesystem::path& p) override {
    if (hit("digest", p)) return std::unexpected(kFault);
    return real().digest(p);
  }

  static constexpr const char* kFault = "injected fault";

 private:
  // Asked before the real operation, so a fault leaves the disk untouched. With a kind given, only
  // the name is compared and count_ stays 0; otherwise each call counts. For n_ = 3, a list, a
  // create and a write bring count_ to 1, 2 and 3, and the write fails. From then on the first
  // line lets everything through.
  bool hit(const char* op, const std::filesystem::path& p) {
    if (fired()) return false;
    if (only_.empty() ? ++count_ != n_ : only_ != op) return false;
    failed_op = op;
    failed_path = p;
    return true;
  }
  int n_;
  std::string only_;
  int count_ = 0;
  std::map<int, std::filesystem::path> names_;
  std::map<int, int> reads_;
  std::map<int, bool> uncached_;
};

// Writes down the operations that change the card, in order: "rename VANTOR_SIGNAGE", "sync_dir card", ...
class RecordingOps final : public PassThroughOps {
 public:
  // A step is noted before the real call, so an attempt that fails is listed too. Only the last
  // part of a path is kept: renaming /card/A.new to /card/A gives "rename A.new A". Creating,
  // writing and syncing a file leave no step.
  std::vector<std::string> steps;
  Status rename(const std::filesystem::path& a, const std::filesystem::path& b) override {
    steps.push_back("rename " + a.filename().string() + " " + b.filename().string());
    return real().rename(a, b);
  }
  Status remove_all(const std::filesystem::path& p) override {
    steps.push_back("remove_all " + p.filename().string());
    return real().remove_all(p);
  }
  Status sync_dir(const std::filesystem::path& p) override {
    steps.push_back("sync_dir " + p.filename().string());
    return real().sync_dir(p);
  }
};

// Calls `after_sync` with the file's path once a copied file has been written through.
class HookedOps final : public PassThroughOps {
 public:
  std::function<void(const std::filesystem::path&)> after_sync;
  std::function<void(const std::filesystem::path&, std::string&)> on_write;  // may change the bytes
  // Zero means no pause; otherwise each read waits this long first, which slows a copy down.
  std::chrono::milliseconds read_delay{0};

  Result<std::size_t> read(int fd, char* buf, std::size_t n) override {
    if (read_delay.count()) std::this_thread::sleep_for(read_delay);
    return real().read(fd, buf, n);
  }

  Result<int> create(const std::filesystem::path& p) override {
    auto fd = real().create(p);
    if (fd) names_[*fd] = p;
    return fd;
  }
  Status write_all(int fd, const char* buf, std::size_t n) override {
    // Without a callback, or for a descriptor that create() did not hand out, the bytes go through
    // unchanged.
    if (!on_write || !names_.count(fd)) return real().write_all(fd, buf, n);
    // The callback gets a copy of this one piece, not the whole file, and the caller's buffer
    // stays as it was. It may change the length too, since the new size is what gets written.
    std::string bytes(buf, n);
    on_write(names_[fd], bytes);
    return real().write_all(fd, bytes.data(), bytes.size());
  }
  Status sync(int fd) override {
    auto r = real().sync(fd);
    // Runs whatever the result of the sync was, and only for files made with create().
    if (after_sync && names_.count(fd)) after_sync(names_[fd]);
    return r;
  }
  void close(int fd) override {
    // The number can be handed out again, and open_read records no name here, so a name left
    // behind would be taken for the next file's.
    names_.erase(fd);
    real().close(fd);
  }

 private:
  std::map<int, std::filesystem::path> names_;
};

}  // namespace vansig::testing
