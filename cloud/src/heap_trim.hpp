#pragma once
// Gives the heap's free pages back to the system now and then. glibc keeps what a rush of
// requests (a fleet pairing at once, a publish to every screen) freed inside its arenas and
// returns only the top of each on its own; a process that had one rush would keep that memory
// for the rest of its life.
#include <chrono>
#include <thread>

namespace cloud {

class HeapTrimmer {
 public:
  // Trims every `every` on a thread of its own, below the event loops' priority.
  explicit HeapTrimmer(std::chrono::milliseconds every = std::chrono::seconds(10));
  ~HeapTrimmer();  // stops the thread

 private:
  std::jthread thread_;
};

// Returns the free pages of every arena now; false where the allocator has no such call.
bool trim_heap();

}  // namespace cloud
