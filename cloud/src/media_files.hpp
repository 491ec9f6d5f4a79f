#pragma once
// Content-addressed media on disk: DIR/<first two hex digits>/<sha256>. A file appears under its
// name only whole and checked: uploads go to DIR/tmp, are synced, then renamed into place.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "crypto.hpp"

namespace cloud {

class MediaFiles {
 public:
  explicit MediaFiles(std::filesystem::path root);
  std::string path_of(const std::string& sha256) const;
  bool has(const std::string& sha256) const;
  // Removes a stored file (no longer referred to by anyone); true when it was there.
  bool remove(const std::string& sha256);
  // Removes what interrupted uploads left in tmp/. An upload in progress, in this process or
  // in another one sharing the store, holds a lock on its file and is left alone.
  int clear_leftovers();

  // One upload into a temporary file, hashed as it arrives.
  class Incoming {
   public:
    Incoming(const MediaFiles& files, std::string expected_sha256, std::uint64_t expected_size);
    ~Incoming();
    void write(const char* data, std::size_t n);
    std::uint64_t received() const { return received_; }
    // Checks size and hash; on a match the bytes are synced and true is returned, else the
    // temporary file is gone. `got` is the SHA-256 the bytes really had.
    bool check(std::string& got);
    // Renames the checked file into place.
    void place();
    void discard();

   private:
    const MediaFiles& files_;
    std::string expected_;
    std::uint64_t expected_size_;
    std::uint64_t received_ = 0;
    std::string tmp_path_;
    int fd_ = -1;
    Sha256Stream hash_;
  };

 private:
  std::filesystem::path root_;
};

}  // namespace cloud
