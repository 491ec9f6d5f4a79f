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
#include "media_store.hpp"

namespace cloud {

class MediaFiles final : public MediaStore {
 public:
  explicit MediaFiles(std::filesystem::path root);
  std::string path_of(const std::string& sha256) const;
  std::string where() const override { return root_.string(); }
  bool has(const std::string& sha256) const override;
  bool remove(const std::string& sha256) override;
  // Removes what interrupted uploads left in tmp/. An upload in progress, in this process or
  // in another one sharing the store, holds a lock on its file and is left alone.
  int clear_leftovers() override;

  const std::filesystem::path& root() const { return root_; }
  // The store's identity from its marker; nullopt when there is no marker. Throws when the
  // marker is there but cannot be read.
  std::optional<std::string> marker() const override;
  // Writes the marker unless one is there already; answers the identity the marker holds.
  std::string write_marker(const std::string& store_id) override;
  // True when the folder holds anything besides uploads under way and the marker.
  bool looks_used() const override;
  // Writes, syncs and removes a small file: the store takes files now.
  bool writable() const override;
  // Bytes an unprivileged writer can still put on the store's disk.
  std::optional<std::uint64_t> free_bytes() const override;

  std::unique_ptr<MediaStore::Incoming> incoming(const std::string& sha256, std::uint64_t size) override;
  std::optional<Delivery> deliver(const std::string& sha256, const std::string& method) const override;

  // One upload into a temporary file, hashed as it arrives; checked bytes are synced, then
  // renamed into place.
  class Incoming final : public MediaStore::Incoming {
   public:
    Incoming(const MediaFiles& files, std::string expected_sha256, std::uint64_t expected_size);
    ~Incoming() override;
    void write(const char* data, std::size_t n) override;
    std::uint64_t received() const override { return received_; }
    bool check(std::string& got) override;
    void place() override;
    void discard() override;

   private:
    const MediaFiles& files_;
    std::string expected_;
    std::uint64_t expected_size_;
    std::uint64_t received_ = 0;
    std::string tmp_path_;
    int fd_ = -1;
    Sha256 hash_;
  };

 private:
  std::filesystem::path root_;
};

}  // namespace cloud
