#pragma once
// The long waits of one event loop while they wait for nothing but time or a wake-up: a record
// each, with no coroutine and no timer of its own. A hashed timer wheel (as the kernel's and
// Netty's) holds them by the moment they look again, so parking and taking one out cost a few
// pointers, and one tick for the whole loop finds the ones due; a wake-up finds a screen's waits
// by its key.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cloud {

struct WheelLink {
  WheelLink* prev = nullptr;  // its slot's ring
  WheelLink* next = nullptr;
};

struct ParkedWait : WheelLink {
  virtual ~ParkedWait() = default;
  // Taken out of the wheel (by its time or a wake-up): look again. Called on the table's loop.
  virtual void look() = 0;

  std::string_view key;          // whose changes wake it; lives as long as the wait
  std::int64_t look_at_ms = 0;   // steady-clock milliseconds
  bool woken = false;            // a wake-up came while it was out of the wheel, looking
  bool parked = false;           // in the wheel
  bool entered = false;          // in the key index
};

// Used only from its loop's thread.
class WaitTable {
 public:
  static constexpr std::int64_t kTickMs = 100;

  WaitTable();
  WaitTable(const WaitTable&) = delete;
  WaitTable& operator=(const WaitTable&) = delete;

  // From before its first look until it is answered, a wait is found by its key.
  void enter(ParkedWait& w);
  void leave(ParkedWait& w);  // also out of the wheel
  // Into the wheel until `look_at_ms` or a wake-up; `now_ms` places one already due in the next tick.
  void park(ParkedWait& w, std::int64_t look_at_ms, std::int64_t now_ms);
  void unpark(ParkedWait& w);
  // Every wait of `key` (or every wait) looks again: a parked one at once, one looking right now
  // as soon as that look ends.
  void wake(std::string_view key);
  void wake_all();
  // Takes the waits due by `now_ms` out of the wheel.
  std::vector<ParkedWait*> due(std::int64_t now_ms);
  // Takes every parked wait out (the loop is ending).
  std::vector<ParkedWait*> take_all();
  std::size_t parked() const { return parked_; }

 private:
  static constexpr std::size_t kSlots = 1024;  // 102.4 s, longer than any wait
  void wake_one(ParkedWait& w, std::vector<ParkedWait*>& look);

  std::vector<WheelLink> slots_;  // sentinels of each slot's ring
  std::int64_t next_tick_ = -1;    // the first tick not yet taken
  std::size_t parked_ = 0;
  std::unordered_multimap<std::string_view, ParkedWait*> by_key_;
};

}  // namespace cloud
