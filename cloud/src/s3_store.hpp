#pragma once
// Media in an S3-compatible object store: PREFIX/<sha256>. An upload streams to a temporary key
// PREFIX/tmp/up-<random> while it is hashed; only a match is copied to its name by the store
// itself, and the temporary goes. Screens are sent to a short-lived signed address, so the
// bytes never pass through the service.
#include <memory>

#include "media_store.hpp"
#include "s3_client.hpp"

namespace cloud {

class S3Store final : public MediaStore {
 public:
  explicit S3Store(S3Config config);
  std::string where() const override;
  bool has(const std::string& sha256) const override;
  bool remove(const std::string& sha256) override;
  // Temporaries older than the configured leftover age: an upload's temporary exists only from
  // the end of its bytes to its copy, a matter of seconds, so an old one was left by a process
  // that died in between.
  int clear_leftovers() override;
  std::optional<std::string> marker() const override;
  std::string write_marker(const std::string& store_id) override;
  bool looks_used() const override;
  bool writable() const override;
  std::optional<std::uint64_t> free_bytes() const override { return std::nullopt; }
  std::unique_ptr<Incoming> incoming(const std::string& sha256, std::uint64_t size) override;
  std::optional<Delivery> deliver(const std::string& sha256, const std::string& method) const override;

  const S3Client& client() const { return client_; }

 private:
  struct Listed {
    std::string key;
    std::int64_t modified_ms = 0;
  };
  // Up to `most` keys under `prefix` (all when 0).
  std::vector<Listed> list(const std::string& prefix, std::size_t most) const;
  S3Client client_;
};

}  // namespace cloud
