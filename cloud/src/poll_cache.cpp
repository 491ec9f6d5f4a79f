/*
 * Remembers paired and unpaired entries alike, as given, in shards by secret hash, with a second
 * map from screen id to hash so that a change, which names only the screen, finds its entry.
 * Lookups lock one shard; whatever changes the contents takes ids_mutex_ first and then one shard
 * at a time. Keep that order, or two threads can block each other.
 */
#include "poll_cache.hpp"

#include <chrono>

namespace cloud {

PollCache::PollCache(std::size_t most_entries, std::int64_t life_ms, std::function<std::int64_t()> clock)
    : most_(most_entries), life_ms_(life_ms), clock_(std::move(clock)) {
  if (!clock_)
    clock_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
}

PollCache::Shard& PollCache::shard_of(const Sha256Digest& secret_hash) const {
  // Picks by the last byte, while DigestHash uses the first ones, so the entries within a shard
  // still spread over its buckets.
  return shards_[secret_hash[31] % kShards];
}

std::optional<PollEntry> PollCache::find(const Sha256Digest& secret_hash) const {
  PollEntry e;
  if (!find_into(secret_hash, e)) return std::nullopt;
  return e;
}

bool PollCache::find_into(const Sha256Digest& secret_hash, PollEntry& out) const {
  if (!trusted_.load(std::memory_order_acquire)) return false;
  Shard& s = shard_of(secret_hash);
  std::lock_guard lock(s.mutex);
  auto it = s.by_hash.find(secret_hash);
  // An entry past its life is only reported as unknown; it stays until keep() replaces it or it is
  // dropped.
  if (it == s.by_hash.end() || clock_() - it->second.kept_at >= life_ms_) return false;
  const PollEntry& e = it->second;
  out.screen_id.assign(e.screen_id);
  out.show_seq = e.show_seq;
  out.paired = e.paired;
  out.code_expires = e.code_expires;
  out.kept_at = e.kept_at;
  return true;
}

void PollCache::keep(const Sha256Digest& secret_hash, PollEntry entry, std::uint64_t epoch_before) {
  // Under the same lock as forget(): a change either lands before (the epoch moved: keep
  // nothing) or after (it finds the entry and drops it).
  std::lock_guard ids(ids_mutex_);
  if (!trusted_.load(std::memory_order_acquire) || epoch_.load(std::memory_order_acquire) != epoch_before)
    return;
  // When full, everything goes at once; screens then come back through the database one by one.
  if (hash_by_id_.size() >= most_) clear();
  auto [it, fresh] = hash_by_id_.try_emplace(entry.screen_id, secret_hash);
  if (!fresh && it->second != secret_hash) {
    // The screen has a new secret, so the entry under the old one goes. This lock must end with
    // the block: the new hash may fall in the same shard, locked again below.
    Shard& old = shard_of(it->second);
    std::lock_guard lock(old.mutex);
    old.by_hash.erase(it->second);
    it->second = secret_hash;
  }
  entry.kept_at = clock_();
  Shard& s = shard_of(secret_hash);
  std::lock_guard lock(s.mutex);
  s.by_hash.insert_or_assign(secret_hash, std::move(entry));
}

void PollCache::forget(const std::string& screen_id) {
  std::lock_guard ids(ids_mutex_);
  // Moved even when nothing is held for the screen, as a poll may be between its read and its
  // keep().
  epoch_.fetch_add(1, std::memory_order_acq_rel);
  auto it = hash_by_id_.find(screen_id);
  if (it == hash_by_id_.end()) return;
  Shard& s = shard_of(it->second);
  {
    std::lock_guard lock(s.mutex);
    s.by_hash.erase(it->second);
  }
  hash_by_id_.erase(it);
}

void PollCache::set_trusted(bool trusted) {
  std::lock_guard ids(ids_mutex_);
  epoch_.fetch_add(1, std::memory_order_acq_rel);
  trusted_.store(trusted, std::memory_order_release);
  clear();
}

// The caller must hold ids_mutex_.
void PollCache::clear() {
  for (auto& s : shards_) {
    std::lock_guard lock(s.mutex);
    s.by_hash.clear();
  }
  hash_by_id_.clear();
}

std::size_t PollCache::size() const {
  std::size_t n = 0;
  for (auto& s : shards_) {
    std::lock_guard lock(s.mutex);
    n += s.by_hash.size();
  }
  return n;
}

}  // namespace cloud
