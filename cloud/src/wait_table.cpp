#include "wait_table.hpp"

#include <algorithm>

namespace cloud {

WaitTable::WaitTable() : slots_(kSlots) {
  for (auto& s : slots_) s.prev = s.next = &s;
}

void WaitTable::enter(ParkedWait& w) {
  if (w.entered) return;
  by_key_.emplace(w.key, &w);
  w.entered = true;
}

void WaitTable::leave(ParkedWait& w) {
  unpark(w);
  if (!w.entered) return;
  auto [b, e] = by_key_.equal_range(w.key);
  for (auto it = b; it != e; ++it)
    if (it->second == &w) {
      by_key_.erase(it);
      break;
    }
  w.entered = false;
}

void WaitTable::park(ParkedWait& w, std::int64_t look_at_ms, std::int64_t now_ms) {
  unpark(w);
  if (parked_ == 0 || next_tick_ < 0) next_tick_ = now_ms / kTickMs;
  // The tick that comes at or after look_at (never one already taken), so that no wait looks early.
  std::int64_t tick = std::max((look_at_ms + kTickMs - 1) / kTickMs, next_tick_);
  WheelLink& ring = slots_[static_cast<std::size_t>(tick) % kSlots];
  w.look_at_ms = look_at_ms;
  w.prev = ring.prev;
  w.next = &ring;
  ring.prev->next = &w;
  ring.prev = &w;
  w.parked = true;
  ++parked_;
}

void WaitTable::unpark(ParkedWait& w) {
  if (!w.parked) return;
  w.prev->next = w.next;
  w.next->prev = w.prev;
  w.prev = w.next = nullptr;
  w.parked = false;
  --parked_;
}

void WaitTable::wake_one(ParkedWait& w, std::vector<ParkedWait*>& look) {
  if (w.parked) {
    unpark(w);
    look.push_back(&w);
  } else {
    w.woken = true;
  }
}

void WaitTable::wake(std::string_view key) {
  std::vector<ParkedWait*> look;
  auto [b, e] = by_key_.equal_range(key);
  for (auto it = b; it != e; ++it) wake_one(*it->second, look);
  for (auto* w : look) w->look();
}

void WaitTable::wake_all() {
  std::vector<ParkedWait*> look;
  for (auto& [key, w] : by_key_) wake_one(*w, look);
  for (auto* w : look) w->look();
}

std::vector<ParkedWait*> WaitTable::due(std::int64_t now_ms) {
  std::vector<ParkedWait*> out;
  if (parked_ == 0 || next_tick_ < 0) return out;
  std::int64_t last = now_ms / kTickMs;
  // After a long pause each slot needs looking at only once.
  std::int64_t first = std::max(next_tick_, last - static_cast<std::int64_t>(kSlots) + 1);
  for (std::int64_t tick = first; tick <= last; ++tick) {
    WheelLink& ring = slots_[static_cast<std::size_t>(tick) % kSlots];
    for (WheelLink* l = ring.next; l != &ring;) {
      auto* w = static_cast<ParkedWait*>(l);
      l = l->next;
      if (w->look_at_ms <= now_ms) {
        unpark(*w);
        out.push_back(w);
      }
    }
  }
  next_tick_ = std::max(next_tick_, last + 1);
  return out;
}

std::vector<ParkedWait*> WaitTable::take_all() {
  std::vector<ParkedWait*> out;
  for (auto& ring : slots_)
    for (WheelLink* l = ring.next; l != &ring;) {
      auto* w = static_cast<ParkedWait*>(l);
      l = l->next;
      out.push_back(w);
    }
  for (auto* w : out) leave(*w);
  return out;
}

}  // namespace cloud
