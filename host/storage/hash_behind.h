#pragma once
// SHA-256 on a thread of its own, behind a copy: the copying thread fills pieces of a small ring
// and goes on reading and writing while the pieces before are hashed.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "storage/sha256.h"

namespace vansig {

class HashBehind {
 public:
  HashBehind(std::size_t pieces, std::size_t piece_bytes);
  ~HashBehind();  // waits for the hashing thread
  HashBehind(const HashBehind&) = delete;
  HashBehind& operator=(const HashBehind&) = delete;

  std::size_t piece_bytes() const { return piece_bytes_; }
  // A piece to fill; waits while every piece is still being hashed.
  char* free_piece();
  // Hands the first `size` bytes of the piece from free_piece() to the hash.
  void hash_piece(std::size_t size);
  // Waits for every piece handed over; 64 lower-case hexadecimal digits.
  std::string hex();

 private:
  void run();

  const std::size_t piece_bytes_;
  std::vector<std::unique_ptr<char[]>> ring_;
  std::vector<std::size_t> sizes_;
  std::size_t filled_ = 0;  // pieces handed over so far
  std::size_t hashed_ = 0;  // pieces hashed so far
  bool finishing_ = false;
  std::mutex m_;
  std::condition_variable changed_;
  Sha256 digest_;
  std::thread worker_;
};

}  // namespace vansig
