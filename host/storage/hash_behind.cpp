#include "storage/hash_behind.h"

#include <string_view>

namespace vansig {

HashBehind::HashBehind(std::size_t pieces, std::size_t piece_bytes)
    : piece_bytes_(piece_bytes), sizes_(pieces, 0) {
  for (std::size_t i = 0; i < pieces; ++i) ring_.emplace_back(new char[piece_bytes]);
  worker_ = std::thread([this] { run(); });
}

HashBehind::~HashBehind() {
  {
    std::lock_guard lock(m_);
    finishing_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

char* HashBehind::free_piece() {
  std::unique_lock lock(m_);
  changed_.wait(lock, [this] { return filled_ - hashed_ < ring_.size(); });
  return ring_[filled_ % ring_.size()].get();
}

void HashBehind::hash_piece(std::size_t size) {
  {
    std::lock_guard lock(m_);
    sizes_[filled_ % ring_.size()] = size;
    ++filled_;
  }
  changed_.notify_all();
}

void HashBehind::run() {
  for (;;) {
    std::size_t at, size;
    {
      std::unique_lock lock(m_);
      changed_.wait(lock, [this] { return hashed_ < filled_ || finishing_; });
      if (hashed_ == filled_) return;
      at = hashed_ % ring_.size();
      size = sizes_[at];
    }
    // The piece is this thread's alone until `hashed_` moves past it.
    digest_.add(std::string_view(ring_[at].get(), size));
    {
      std::lock_guard lock(m_);
      ++hashed_;
    }
    changed_.notify_all();
  }
}

std::string HashBehind::hex() {
  {
    std::lock_guard lock(m_);
    finishing_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
  return digest_.hex();
}

}  // namespace vansig
