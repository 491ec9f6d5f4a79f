#pragma once
// SHA-256 of a file while it is being written, on a thread of its own: the writer says how far
// the file is complete and goes on, and the thread reads those bytes back (from the page cache)
// a piece at a time. The digest is of what the file holds, not of what was meant to go in.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/file.h"
#include "common/sha256.h"

namespace vansig {

class HashBehind {
 public:
  // `file` must stay open until hex() or stop() has returned.
  HashBehind(File& file, std::size_t piece_bytes);
  ~HashBehind();  // stops the hashing thread
  HashBehind(const HashBehind&) = delete;
  HashBehind& operator=(const HashBehind&) = delete;

  // The file's first `size` bytes are written and stay as they are.
  void written(std::uint64_t size);
  // Waits until every written byte is hashed: 64 lower-case hexadecimal digits, or why the file
  // could not be read back.
  Result<std::string> hex();
  // Gives up on the hash and waits for the thread to let go of the file.
  void stop();

 private:
  void run();

  File& file_;
  const std::size_t piece_bytes_;
  std::unique_ptr<char[]> piece_;
  std::uint64_t written_ = 0;  // bytes the writer has finished
  std::uint64_t hashed_ = 0;   // bytes hashed so far
  bool finishing_ = false;     // no more bytes will come
  bool stopping_ = false;      // the hash is no longer wanted
  std::optional<std::string> failed_;
  std::mutex m_;
  std::condition_variable changed_;
  Sha256 digest_;
  std::thread worker_;
};

}  // namespace vansig
