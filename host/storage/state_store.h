#pragma once
// The project document on disk: "studio.json", written through "studio.json.tmp" and a rename,
// with "studio.json.bak" taken once per run and damaged files set aside under their own name.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/args.h"
#include "core/clock.h"

namespace vansig {

// Run-wide state of the state file store.
class StateStore {
 public:
  // Set by the first save of the run that finds a state file; exactly one save takes the backup.
  std::atomic<bool> backed_up{false};
  // The pause after each failed read of a state file (six reads in all).
  std::chrono::milliseconds read_retry_wait{250};
};

std::shared_ptr<StateStore> make_state_store();

struct LoadAnswer {
  std::optional<std::string> json;  // none: start with an empty project
  bool recovered = false;
};

Result<LoadAnswer> load_state(const std::filesystem::path& data_dir, const StateStore&, const Clock&);
// Refuses broken text before the data folder is even resolved.
Result<void> save_state(const std::function<std::filesystem::path()>& data_folder, StateStore&,
                        std::string_view text);

}  // namespace vansig
