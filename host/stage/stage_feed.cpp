/*
 * Keeps a count of placed files and an abandoned mark per stage path in one mutex-guarded map; the
 * note functions change an entry and wake every waiter, which then looks at its own stage's entry
 * again.
 */
#include "stage/stage_feed.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace vansig {

namespace {

struct Feed {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, StageNews> stages;
};

Feed& feed() {
  static Feed f;
  return f;
}

}  // namespace

void note_stage_placed(const std::filesystem::path& stage) {
  Feed& f = feed();
  {
    std::lock_guard lock(f.mutex);
    ++f.stages[stage.string()].placed;
  }
  f.changed.notify_all();
}

void note_stage_abandoned(const std::filesystem::path& stage) {
  Feed& f = feed();
  {
    std::lock_guard lock(f.mutex);
    f.stages[stage.string()].abandoned = true;
  }
  f.changed.notify_all();
}

StageNews wait_for_stage(const std::filesystem::path& stage, std::uint64_t seen, std::chrono::milliseconds limit) {
  Feed& f = feed();
  std::unique_lock lock(f.mutex);
  const std::string key = stage.string();
  // The condition is tested before sleeping too, so news noted before the call is not missed: with
  // `seen` 3 and 4 placed it returns at once.
  f.changed.wait_for(lock, limit, [&] {
    auto it = f.stages.find(key);
    return it != f.stages.end() && (it->second.placed != seen || it->second.abandoned);
  });
  auto it = f.stages.find(key);
  return it == f.stages.end() ? StageNews{} : it->second;
}

}  // namespace vansig
