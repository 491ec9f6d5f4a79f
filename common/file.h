#pragma once
// A plain file descriptor with failures as the system's own words, and the flushes that make
// a rename durable. Only the platform file below knows the system calls.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/system_text.h"

namespace vansig {

class File {
 public:
  enum class Mode {
    Read,           // existing file, read only
    CreateWrite,    // create or empty, write only
    CreateNewRw,    // create a file that must not exist yet, read and write
    Append,         // create or keep, every write goes to the end
  };

  // On failure: the error number, so that callers can tell "already exists" apart.
  struct OpenError {
    int number;
    std::string text;
  };
  static std::expected<File, OpenError> open(const std::filesystem::path&, Mode);

  File() = default;
  File(File&&) noexcept;
  File& operator=(File&&) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool is_open() const { return fd_ >= 0; }
  // Up to `size` bytes; 0 at the end of the file.
  Result<std::size_t> read(char* buffer, std::size_t size);
  // Up to `size` bytes from a byte position, without moving the file's own position; 0 past the end.
  Result<std::size_t> read_at(std::uint64_t position, char* buffer, std::size_t size);
  Result<void> write_all(std::string_view bytes);
  // Writes at a byte position without moving the file's own position; a gap reads as zeros.
  Result<void> write_at(std::uint64_t position, std::string_view bytes);
  // Copies up to `size` bytes from this file's position to `to`'s position, inside the system
  // where it can (the bytes never pass through the program), else through `buffer` (another
  // kind of file system, a special file). 0 at the end of this file.
  Result<std::size_t> copy_to(File& to, std::size_t size, std::span<char> buffer);
  Result<std::uint64_t> size() const;
  // Asks the disk to start writing these bytes of the file, without waiting for it.
  void start_writeback(std::uint64_t position, std::uint64_t size);
  // A full flush to the disk, not only the program's buffers.
  Result<void> sync();
  Result<void> close();

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
  bool copies_in_system_ = true;  // until the system says it cannot
  // Where the next read or write goes on Windows, whose positioned calls move the handle's own
  // position: every call there names its place, so a read_at on another thread cannot move a write.
  std::uint64_t position_ = 0;
};

// The same operations on a descriptor owned elsewhere (the show writer's seam): interrupted calls
// are repeated and short writes continued, as File does.
Result<std::size_t> read_descriptor(int fd, char* buffer, std::size_t size);
Result<void> write_descriptor(int fd, std::string_view bytes);
Result<void> sync_descriptor(int fd);

// Flushes a folder's entries, so that a rename inside it survives a power cut. A file system that
// cannot flush a folder on its own (some card file systems) is flushed whole instead.
Result<void> sync_folder(const std::filesystem::path&);

// Renames in one step, replacing an existing file of the new name.
Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates or empties the file, writes the bytes and flushes them to the disk.
Result<void> write_file_synced(const std::filesystem::path&, std::string_view bytes);

// The whole file's bytes.
Result<std::string> read_whole_file(const std::filesystem::path&);

}  // namespace vansig
