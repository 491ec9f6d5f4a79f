#pragma once
// Hashing, randomness and the text forms of both, all from OpenSSL.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cloud {

std::string random_bytes(std::size_t n);
std::string base64url(std::string_view bytes);  // no padding
std::string hex(std::string_view bytes);
// Standard base64 with padding, for bytes kept in a text column; decoding gives nullopt for text
// that is not base64.
std::string base64(std::string_view bytes);
std::optional<std::string> from_base64(std::string_view text);
std::string sha256_hex(std::string_view data);
using Sha256Digest = std::array<unsigned char, 32>;
Sha256Digest sha256(std::string_view data);
bool is_sha256_hex(std::string_view s);  // 64 lower-case hexadecimal digits

// A SHA-256 fed piece by piece, for uploads that never sit in memory whole.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void update(const void* data, std::size_t n);
  std::string hex_digest();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cloud
