#pragma once
// SHA-256 (OpenSSL's EVP digest on Linux, BCrypt on Windows) and its text form: 64 lower-case
// hexadecimal digits, which name library files, staged files and the service's media.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vansig {

using Sha256Digest = std::array<unsigned char, 32>;

// Fed piece by piece.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void add(std::string_view bytes);
  // Both end the digest.
  Sha256Digest digest();
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of bytes in memory; each thread keeps one digest context for it, so that hashing many
// small texts (every screen's poll hashes its secret) allocates nothing.
Sha256Digest sha256_digest(std::string_view bytes);
// The same as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// Two lower-case hexadecimal digits a byte.
std::string to_hex(std::string_view bytes);
// Exactly 64 lower-case hexadecimal digits.
bool is_sha256_hex(std::string_view text);

struct FileDigest {
  std::string sha256;  // 64 lower-case hex digits
  std::uint64_t size;  // bytes read
};

// Reads 1 MiB at a time; a failure is the system's description of the error.
Result<FileDigest> file_digest(const std::filesystem::path&);

}  // namespace vansig
