// Disk work that gives way to the window: on a small machine a card copy must not take the
// processor from the studio while it draws the slides the copy follows.
#pragma once

#include <functional>

namespace vansig {

// Runs `work` on a thread of its own at a lower scheduling priority and waits for it to end;
// an exception it throws is thrown here. The calling thread keeps its priority.
void run_giving_way(const std::function<void()>& work);

}  // namespace vansig
