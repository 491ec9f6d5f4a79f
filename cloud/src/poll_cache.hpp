#pragma once
// What a screen's "anything new?" needs to answer 304 without the database: its id and the
// sequence number its ETag is made of, found by the hash of its secret.
//
// An entry is dropped whenever its screen changes (through this process at once, through another
// process when the database's change feed says so). A lookup that raced with a change never
// stores what it read: every change moves the epoch on, and an entry is kept only when the epoch
// is still the one seen before the database was read. While no change feed is running (another
// process's changes could go unseen) nothing is kept at all.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "crypto.hpp"

namespace cloud {

struct PollEntry {
  std::string screen_id;
  std::int64_t show_seq = 0;
  bool paired = false;
  std::int64_t code_expires = 0;
  std::int64_t kept_at = 0;  // set by keep()
};

class PollCache {
 public:
  // Entries expire after `life_ms` even when no change was heard: a bound on how long a change
  // lost on its way could go unseen.
  explicit PollCache(std::size_t most_entries = 2'000'000, std::int64_t life_ms = 5 * 60 * 1000,
                     std::function<std::int64_t()> clock = {});

  // Read before the database; pass to keep().
  std::uint64_t epoch() const { return epoch_.load(std::memory_order_acquire); }
  std::optional<PollEntry> find(const Sha256Digest& secret_hash) const;
  // The same into `out`, whose strings' room is used again (the poll answered from memory
  // allocates nothing); false when nothing is known.
  bool find_into(const Sha256Digest& secret_hash, PollEntry& out) const;
  void keep(const Sha256Digest& secret_hash, PollEntry entry, std::uint64_t epoch_before);

  void forget(const std::string& screen_id);
  // The change feed started (true) or broke (false): either way nothing kept so far is trusted.
  void set_trusted(bool trusted);
  bool trusted() const { return trusted_.load(std::memory_order_acquire); }
  std::size_t size() const;

 private:
  static constexpr std::size_t kShards = 16;
  // The digest is as good as random: its first bytes are the hash.
  struct DigestHash {
    std::size_t operator()(const Sha256Digest& d) const {
      std::size_t h = 0;
      for (std::size_t i = 0; i < sizeof h; ++i) h = h << 8 | d[i];
      return h;
    }
  };
  struct Shard {
    mutable std::mutex mutex;
    std::unordered_map<Sha256Digest, PollEntry, DigestHash> by_hash;
  };
  Shard& shard_of(const Sha256Digest& secret_hash) const;
  void clear();

  std::size_t most_;
  std::int64_t life_ms_;
  std::function<std::int64_t()> clock_;
  std::atomic<std::uint64_t> epoch_{0};
  std::atomic<bool> trusted_{false};
  mutable Shard shards_[kShards];
  std::mutex ids_mutex_;
  std::unordered_map<std::string, Sha256Digest> hash_by_id_;
};

}  // namespace cloud
