#include "connection_table.hpp"

#include <vector>

namespace cloud {

void ConnectionTable::add(TrackedConnection& c) {
  c.prev = tail_;
  c.next = nullptr;
  if (tail_) tail_->next = &c;
  else head_ = &c;
  tail_ = &c;
  ++size_;
}

void ConnectionTable::remove(TrackedConnection& c) {
  if (c.prev) c.prev->next = c.next;
  else head_ = c.next;
  if (c.next) c.next->prev = c.prev;
  else tail_ = c.prev;
  c.prev = c.next = nullptr;
  --size_;
}

std::size_t ConnectionTable::sweep(SteadyTime now) {
  // Closing only aborts the connection's pending operation; it leaves the table later, from its
  // own coroutine. Collected first all the same, so the walk never meets a changed list.
  std::vector<TrackedConnection*> late;
  for (auto* c = head_; c; c = c->next)
    if (!c->expired && c->deadline <= now) late.push_back(c);
  for (auto* c : late) {
    c->expired = true;
    c->close();
  }
  return late.size();
}

std::size_t ConnectionTable::reclaim_idle(std::size_t most) {
  std::vector<TrackedConnection*> idle;
  for (auto* c = head_; c && idle.size() < most; c = c->next)
    if (c->idle && !c->expired) idle.push_back(c);
  for (auto* c : idle) {
    c->expired = true;
    c->close();
  }
  return idle.size();
}

}  // namespace cloud
