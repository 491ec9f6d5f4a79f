#pragma once
// The connections of one event loop, each with the moment it must have made progress by. A sweep
// once a second ends the ones past it: a deadline is only a number to move, so a request costs no
// timer. When the service runs out of connections or descriptors, idle ones (waiting for a
// request, as nginx reuses them) are ended first to make room.
#include <chrono>
#include <cstddef>
#include <functional>

namespace cloud {

using SteadyTime = std::chrono::steady_clock::time_point;

struct TrackedConnection {
  SteadyTime deadline = SteadyTime::max();
  bool idle = false;  // between requests: ending it loses nothing
  bool expired = false;
  std::function<void()> close;  // aborts whatever the connection waits for

  TrackedConnection* prev = nullptr;
  TrackedConnection* next = nullptr;
};

// Used only from its loop's thread.
class ConnectionTable {
 public:
  void add(TrackedConnection& c);
  void remove(TrackedConnection& c);
  // Ends the connections whose deadline passed; how many.
  std::size_t sweep(SteadyTime now);
  // Ends up to `most` idle connections, oldest first; how many.
  std::size_t reclaim_idle(std::size_t most);
  std::size_t size() const { return size_; }

 private:
  TrackedConnection* head_ = nullptr;  // oldest first
  TrackedConnection* tail_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace cloud
