#include "common/file.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <windows.h>
#include <io.h>
#include <fcntl.h>

#include "common/windows_text_win.h"

namespace vansig {

// A File's descriptor is the C library's number for a Windows handle (_open_osfhandle), so that the
// interface stays the same on both systems; every call below works on the handle itself.

namespace {

std::unexpected<std::string> last_error() { return std::unexpected(last_windows_error()); }

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The place of an append-only file: every write goes to the end of the file, whatever it is by then.
constexpr std::uint64_t kAtTheEnd = ~0ull;

// Reads or writes never take more than this a call (the calls count in 32 bits).
constexpr DWORD kLargestCall = 1u << 30;

OVERLAPPED at(std::uint64_t position) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(position);
  o.OffsetHigh = static_cast<DWORD>(position >> 32);
  return o;
}

Result<std::size_t> read_at_handle(HANDLE h, std::uint64_t position, char* buffer, std::size_t size) {
  OVERLAPPED o = at(position);
  DWORD got = 0;
  if (!ReadFile(h, buffer, static_cast<DWORD>(std::min<std::size_t>(size, kLargestCall)), &got, &o)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return std::size_t{0};
    return last_error();
  }
  return static_cast<std::size_t>(got);
}

Result<void> write_at_handle(HANDLE h, std::uint64_t position, std::string_view bytes) {
  const bool at_end = position == kAtTheEnd;
  while (!bytes.empty()) {
    OVERLAPPED o = at(position);
    DWORD wrote = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kLargestCall)), &wrote, &o))
      return last_error();
    if (wrote == 0) return std::unexpected(windows_error_text(ERROR_WRITE_FAULT));
    bytes.remove_prefix(wrote);
    if (!at_end) position += wrote;
  }
  return {};
}

// The errno number callers compare with, for the failures they tell apart.
int errno_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    default: return EIO;
  }
}

}  // namespace

std::expected<File, File::OpenError> File::open(const std::filesystem::path& path, Mode mode) {
  DWORD access = 0, disposition = 0, flags = FILE_ATTRIBUTE_NORMAL;
  switch (mode) {
    case Mode::Read: access = GENERIC_READ; disposition = OPEN_EXISTING; flags |= FILE_FLAG_SEQUENTIAL_SCAN; break;
    case Mode::CreateWrite: access = GENERIC_WRITE; disposition = CREATE_ALWAYS; break;
    case Mode::CreateNewRw: access = GENERIC_READ | GENERIC_WRITE; disposition = CREATE_NEW; break;
    case Mode::Append: access = FILE_APPEND_DATA | SYNCHRONIZE; disposition = OPEN_ALWAYS; break;
  }
  // Shared as POSIX files are: another handle may read, write, rename or remove the file meanwhile.
  HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return std::unexpected(OpenError{errno_of(code), windows_error_text(code)});
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), mode == Mode::Read ? _O_RDONLY : 0);
  if (fd < 0) {
    CloseHandle(h);
    return std::unexpected(OpenError{EMFILE, windows_error_text(ERROR_TOO_MANY_OPEN_FILES)});
  }
  File file(fd);
  if (mode == Mode::Append) file.position_ = kAtTheEnd;
  return file;
}

File::File(File&& other) noexcept
    : fd_(other.fd_), copies_in_system_(other.copies_in_system_), position_(other.position_) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) _close(fd_);
    fd_ = other.fd_;
    copies_in_system_ = other.copies_in_system_;
    position_ = other.position_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) _close(fd_);
}

Result<std::size_t> read_descriptor(int fd, char* buffer, std::size_t size) {
  DWORD got = 0;
  if (!ReadFile(handle_of(fd), buffer, static_cast<DWORD>(std::min<std::size_t>(size, kLargestCall)), &got, nullptr)) {
    if (GetLastError() == ERROR_HANDLE_EOF || GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
    return last_error();
  }
  return static_cast<std::size_t>(got);
}

Result<void> write_descriptor(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD wrote = 0;
    if (!WriteFile(handle_of(fd), bytes.data(), static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kLargestCall)),
                   &wrote, nullptr))
      return last_error();
    if (wrote == 0) return std::unexpected(windows_error_text(ERROR_WRITE_FAULT));
    bytes.remove_prefix(wrote);
  }
  return {};
}

Result<void> sync_descriptor(int fd) {
  if (!FlushFileBuffers(handle_of(fd))) return last_error();
  return {};
}

Result<std::size_t> File::read(char* buffer, std::size_t size) {
  auto n = read_at_handle(handle_of(fd_), position_, buffer, size);
  if (n) position_ += *n;
  return n;
}

Result<std::size_t> File::read_at(std::uint64_t position, char* buffer, std::size_t size) {
  if (position > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::size_t{0};
  return read_at_handle(handle_of(fd_), position, buffer, size);
}

Result<void> File::write_all(std::string_view bytes) {
  if (auto w = write_at_handle(handle_of(fd_), position_, bytes); !w) return w;
  if (position_ != kAtTheEnd) position_ += bytes.size();
  return {};
}

Result<void> File::write_at(std::uint64_t position, std::string_view bytes) {
  constexpr std::uint64_t kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (position > kLargest || bytes.size() > kLargest - position)
    return std::unexpected(windows_error_text(ERROR_FILE_TOO_LARGE));
  return write_at_handle(handle_of(fd_), position, bytes);
}

// Windows has no copy between two open handles inside the system: the bytes go through `buffer`.
Result<std::size_t> File::copy_to(File& to, std::size_t size, std::span<char> buffer) {
  auto n = read(buffer.data(), std::min(size, buffer.size()));
  if (!n || *n == 0) return n;
  if (auto w = to.write_all(std::string_view(buffer.data(), *n)); !w) return std::unexpected(w.error());
  return n;
}

Result<std::uint64_t> File::size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_of(fd_), &size)) return last_error();
  return static_cast<std::uint64_t>(size.QuadPart);
}

// Windows starts writing a file's bytes on its own; there is no call to hurry it on.
void File::start_writeback(std::uint64_t, std::uint64_t) {}

Result<void> File::sync() { return sync_descriptor(fd_); }

Result<void> File::close() {
  int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && _close(fd) != 0) return std::unexpected(windows_error_text(ERROR_INVALID_HANDLE));
  return {};
}

// Windows cannot flush a folder on its own; replace_file's renames are written through instead,
// so a rename made by it has reached the disk when it returns.
Result<void> sync_folder(const std::filesystem::path&) { return {}; }

Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return last_error();
  return {};
}

}  // namespace vansig
