#pragma once
// The show writer: puts a staged show into "VANTOR_SIGNAGE" under a card's root or a chosen folder,
// copying into a separate folder, reading every file back, and swapping it in with two renames,
// so the show folder never holds a mixture of the previous show and the new one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/args.h"
#include "core/call.h"
#include "drives/file_ops.h"

namespace vansig {

inline constexpr const char* kNewShowFolder = "VANTOR_SIGNAGE.new";
inline constexpr const char* kOldShowFolder = "VANTOR_SIGNAGE.old";
inline constexpr std::uint64_t kMaxSlides = 500;
inline constexpr std::uint64_t kRoomMargin = 8ull << 20;

struct WriteResult {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::filesystem::path folder;  // the show folder
};

// {files, bytes, folder}
ordered_json write_result_json(const WriteResult&);

struct ShowWriterOptions {
  // Card mode reads every file back past the system's file cache.
  bool card_mode = false;
  // Receives {phase, file, done, total}; empty discards every message.
  ProgressSink progress;
  // Bytes the user may still write on the target's volume; empty, or nullopt, skips the room check.
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> free_space;
  // The file operations; the real file system when null.
  FileOps* ops = nullptr;
};

// Writes the stage's files into `target`/VANTOR_SIGNAGE. Every failure removes the unfinished
// copy; the stage is only read.
Result<WriteResult> write_show(const std::filesystem::path& target, const std::filesystem::path& stage,
                               const ShowWriterOptions& options);

}  // namespace vansig
