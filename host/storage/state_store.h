#pragma once
#include <atomic>
#include <memory>

namespace vansig {

// Run-wide state of the state file store: the once-per-run backup flag.
class StateStore {
 public:
  std::atomic<bool> backed_up{false};
};

std::shared_ptr<StateStore> make_state_store();

}  // namespace vansig
