#pragma once
// The show writer: puts a staged show into "VANTOR_SIGNAGE" under a card's root or a chosen folder,
// copying into a separate folder, reading every file back, and swapping it in with two renames,
// so the show folder never holds a mixture of the previous show and the new one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/args.h"
#include "core/call.h"
#include "drives/file_ops.h"

namespace vansig {

inline constexpr const char* kNewShowFolder = "VANTOR_SIGNAGE.new";
inline constexpr const char* kOldShowFolder = "VANTOR_SIGNAGE.old";
inline constexpr std::uint64_t kMaxSlides = 500;
inline constexpr std::uint64_t kRoomMargin = 8ull << 20;
// Said after a failure once the room step had to take the card's previous show off.
inline constexpr const char* kNearlyFullSentence =
    "The card was nearly full, so the show that was on it had to be taken off first: the card holds no "
    "show now. Try again, and do not put it in the screen until the copy has finished.";

struct WriteResult {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::filesystem::path folder;  // the show folder
};

// The largest file a FAT file system holds: 4 GiB - 1 byte.
inline constexpr std::uint64_t kFatMaxFile = (4ull << 30) - 1;

// The largest file of the named file system, or 0 when it sets no limit a show could reach.
std::uint64_t max_file_size_of(const std::string& file_system);

// Bytes in the studio's wording: "512 B", "14 KB", "9.5 MB", "96 MB", "4.0 GB" (1,024-based, halves up).
std::string byte_words(std::uint64_t bytes);

// {files, bytes, folder}
ordered_json write_result_json(const WriteResult&);

// A stage the studio is still filling: the writer copies each file as it arrives.
struct FollowedStage {
  // Every file the finished stage will hold.
  std::vector<std::string> names;
  // The expected total size of those files in bytes, for the room check before the copy begins.
  std::uint64_t estimate = 0;
  // Waits a little for the stage to change; false once the studio gave up on the package.
  std::function<bool()> wait;
  // Whether the studio gave up on the package, answered at once; empty never gives up.
  std::function<bool()> abandoned;
};

struct ShowWriterOptions {
  // Card mode reads every file back past the system's file cache.
  bool card_mode = false;
  // Receives {phase, file, done, total}; empty discards every message.
  ProgressSink progress;
  // Bytes the user may still write on the target's volume; empty, or nullopt, skips the room check.
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> free_space;
  // The volume's allocation unit: every file takes a whole number of them. 0 counts bytes only.
  std::uint64_t cluster = 0;
  // The largest file the volume's file system can hold (4 GiB - 1 on FAT32); 0 when there is no such limit.
  std::uint64_t max_file_size = 0;
  // The file system's name as users know it ("FAT32"), for the message about a file that is too large.
  std::string file_system;
  // The file operations; the real file system when null.
  FileOps* ops = nullptr;
  // Called before the card is read back (once a file, or all of them, is copied and flushed): card
  // mode drops the system's memory of the card here, so the read-back sees the card itself. It may
  // be called from a second thread, for a file read back beside the copy.
  std::function<void()> before_read_back;
  // In card mode a file of at least this many bytes is read back on a second thread while the next
  // files are copied; 0 reads every file back on the writer's own thread.
  std::uint64_t check_beside_from = 32ull << 20;
  // Set when the stage is still being filled.
  std::optional<FollowedStage> follow;
};

// Writes the stage's files into `target`/VANTOR_SIGNAGE. Every failure removes the unfinished
// copy; the stage is only read. A followed stage is copied while it fills; the card's show changes
// only once every named file is copied and read back, as with a finished stage.
Result<WriteResult> write_show(const std::filesystem::path& target, const std::filesystem::path& stage,
                               const ShowWriterOptions& options);

}  // namespace vansig
