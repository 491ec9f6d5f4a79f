#pragma once
// The media library: content-addressed files in the data folder's `library` folder, written under
// a part-file name and renamed into place only when complete and flushed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/args.h"
#include "core/call.h"
#include "core/clock.h"
#include "common/file.h"

namespace vansig {

inline constexpr std::size_t kCopyPieceBytes = 1 << 20;
// An import copies this much at a time inside the system and starts the disk writing it.
inline constexpr std::size_t kImportPieceBytes = 8 << 20;
// What the hash reads back at a time: with one copy piece, the import's whole memory.
inline constexpr std::size_t kHashPieceBytes = 1 << 20;

struct LibraryRecord {
  std::string id;  // SHA-256, 64 lower-case hex digits
  std::filesystem::path file;
  std::uint64_t bytes = 0;
  std::string name;  // the imported file's own name; empty for a stream
  std::string ext;
  ordered_json to_json() const;
};

std::filesystem::path library_folder(const std::filesystem::path& data_dir);

// Names the library gives its own files: a content name (64 hex digits, then the extension) or a
// part file of an import or stream in progress. The studio may neither write nor forget these by
// name: a write would put other bytes under a content name, a forget would pull a live part away.
bool is_content_name(std::string_view name);
bool is_part_name(std::string_view name);

// Copies `source` into the library while hashing the copy, flushed to the disk once at the end.
Result<LibraryRecord> import_file(const std::filesystem::path& library_dir, std::string_view source,
                                  const Clock&);

// Creates "<prefix><number>.part" that did not exist, starting from `number` and counting up,
// so that two part files made in the same nanosecond never share a file.
struct PartFile {
  std::filesystem::path path;
  std::uint64_t number;
  File file;
};
Result<PartFile> create_part_file(const std::filesystem::path& library_dir, std::string_view prefix,
                                  std::uint64_t number);

// Gives a complete, flushed part file its content name, or drops it when that name exists already.
// Failure: the system text of the rename (the part file stays).
Result<std::filesystem::path> settle_part_file(const std::filesystem::path& part,
                                               const std::filesystem::path& final_path);

// Removes part files whose last write lies more than six hours back (not in the future).
void sweep_stale_parts(const std::filesystem::path& library_dir, const Clock& clock);

}  // namespace vansig
