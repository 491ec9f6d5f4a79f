#pragma once
// Lets a card write follow a stage while the studio is still filling it: every placed file wakes the
// writer, and a package the studio gives up on stops it. Only the running program knows this; the
// stage's files on disk stay the whole record of a stage.
#include <chrono>
#include <cstdint>
#include <filesystem>

namespace vansig {

struct StageNews {
  std::uint64_t placed = 0;  // files placed in the stage since the program started
  bool abandoned = false;    // the studio will place nothing more: its package failed
};

void note_stage_placed(const std::filesystem::path& stage);
void note_stage_abandoned(const std::filesystem::path& stage);

// Waits until the stage's count of placed files differs from `seen`, the stage is abandoned, or `limit` passes.
StageNews wait_for_stage(const std::filesystem::path& stage, std::uint64_t seen, std::chrono::milliseconds limit);

}  // namespace vansig
