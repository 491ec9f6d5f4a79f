#pragma once
// The project document on disk: "studio.json", written through "studio.json.tmp" and a rename,
// with "studio.json.bak" taken once per run and damaged files set aside under their own name.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/args.h"
#include "core/clock.h"

namespace vansig {

struct LoadAnswer {
  std::optional<std::string> json;  // none: start with an empty project
  bool recovered = false;
};

// Run-wide state of the state file store.
class StateStore {
 public:
  // Set by the first save of the run that finds a state file; exactly one save takes the backup.
  std::atomic<bool> backed_up{false};
  // The pause after each failed read of a state file (six reads in all).
  std::chrono::milliseconds read_retry_wait{250};

  // Starts loading the state of `data_dir` on a thread of its own, as the program starts, so that
  // the studio's first load finds it read while the window and web view were being made.
  void load_ahead(const std::filesystem::path& data_dir, std::shared_ptr<const Clock>);
  // That load's answer, once, when it was made for `data_dir`; waits for it when still running.
  std::optional<Result<LoadAnswer>> take_loaded_ahead(const std::filesystem::path& data_dir);

 private:
  std::mutex ahead_mutex_;
  std::filesystem::path ahead_dir_;
  std::optional<std::future<Result<LoadAnswer>>> ahead_;
};

std::shared_ptr<StateStore> make_state_store();

Result<LoadAnswer> load_state(const std::filesystem::path& data_dir, const StateStore&, const Clock&);
// Refuses broken text before the data folder is even resolved.
Result<void> save_state(const std::function<std::filesystem::path()>& data_folder, StateStore&,
                        std::string_view text);

}  // namespace vansig
