#pragma once
// The staging area's operations that the delivering commands share.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/args.h"
#include "core/context.h"

struct evp_md_ctx_st;

namespace vansig {

// The stage's folder, or the failure sentence for an identifier that names no stage.
Result<std::filesystem::path> find_stage(Context&, std::string_view stage_id);

// Accepted (the name), or the failure sentence.
Result<std::string> check_show_file_name(std::string name);

// jpg, jpeg, png, webp, mp4, m4v, webm in any letter case.
bool is_media_file_name(std::string_view name);

struct FileDigest {
  std::string sha256;  // 64 lower-case hex digits
  std::uint64_t size;  // bytes read
};

// Reads 1 MiB at a time; a failure is the system's description of the error.
Result<FileDigest> file_digest(const std::filesystem::path&);

// A SHA-256 fed piece by piece (OpenSSL EVP), for hashing while copying.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(const void* data, std::size_t n);
  std::string hex();  // 64 lower-case hex digits; call once

 private:
  evp_md_ctx_st* ctx_;
};

std::string sha256_hex(std::string_view bytes);
std::string hex_lower(const unsigned char* bytes, std::size_t n);

}  // namespace vansig
