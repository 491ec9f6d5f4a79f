#pragma once
// Content-addressed media on disk: DIR/<first two hex digits>/<sha256>. A file appears under its
// name only whole and checked: uploads go to DIR/tmp, are synced, then renamed into place.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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

  // The marker written when the store is made: it tells a store that is really there (mounted,
  // and the one this database belongs to) from an empty folder in its place.
  static constexpr const char* kMarkerName = "vansig-store";
  const std::filesystem::path& root() const { return root_; }
  // The store's identity from its marker; nullopt when there is no marker. Throws when the
  // marker is there but cannot be read.
  std::optional<std::string> marker() const;
  // Writes the marker unless one is there already; answers the identity the marker holds.
  std::string write_marker(const std::string& store_id);
  // True when the folder holds anything besides uploads under way and the marker.
  bool looks_used() const;
  // Writes, syncs and removes a small file: the store takes files now.
  bool writable() const;
  // Bytes an unprivileged writer can still put on the store's disk.
  std::optional<std::uint64_t> free_bytes() const;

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
