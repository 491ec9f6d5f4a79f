/*
 * Hashes a growing file on a worker thread: written() raises the mark, run() reads back and
 * digests up to it, and hex() or stop() ends the thread and joins it. The mutex guards the
 * counters and flags, while reading and hashing run outside it so the writer is not held up. The
 * result is taken only after the join.
 */
#include "storage/hash_behind.h"

#include <algorithm>
#include <string_view>

namespace vansig {

HashBehind::HashBehind(File& file, std::size_t piece_bytes)
    : file_(file), piece_bytes_(piece_bytes), piece_(new char[piece_bytes]) {
  worker_ = std::thread([this] { run(); });
}

HashBehind::~HashBehind() { stop(); }

void HashBehind::written(std::uint64_t size) {
  {
    std::lock_guard lock(m_);
    written_ = std::max(written_, size);
  }
  changed_.notify_all();
}

void HashBehind::run() {
  for (;;) {
    std::uint64_t at, upto;
    {
      std::unique_lock lock(m_);
      changed_.wait(lock, [this] { return hashed_ < written_ || finishing_ || stopping_; });
      // A finishing thread still hashes what is left: with 10 bytes written and 4 hashed, it takes
      // the other 6 and returns on the next round.
      if (stopping_ || hashed_ == written_) return;
      at = hashed_;
      upto = written_;
    }
    // Only this thread reads the file and moves `hashed_`.
    while (at < upto) {
      auto n = file_.read_at(at, piece_.get(), static_cast<std::size_t>(std::min<std::uint64_t>(piece_bytes_, upto - at)));
      if (!n || *n == 0) {
        std::lock_guard lock(m_);
        failed_ = n ? std::string("the copy got shorter while it was being read back") : n.error();
        return;
      }
      digest_.add(std::string_view(piece_.get(), *n));
      at += *n;
      std::lock_guard lock(m_);
      // Tested after each piece, so stop() waits for one piece at most.
      if (stopping_) return;
      hashed_ = at;
    }
  }
}

Result<std::string> HashBehind::hex() {
  {
    std::lock_guard lock(m_);
    finishing_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
  if (failed_) return std::unexpected(*failed_);
  return digest_.hex();
}

void HashBehind::stop() {
  {
    std::lock_guard lock(m_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

}  // namespace vansig
