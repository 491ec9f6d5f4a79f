#pragma once
// The staging area's operations that the delivering commands share.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/args.h"
#include "core/context.h"

namespace vansig {

// The stage's folder, or the failure sentence for an identifier that names no stage.
Result<std::filesystem::path> find_stage(Context&, std::string_view stage_id);

// Accepted (the name), or the failure sentence.
Result<std::string> check_show_file_name(std::string name);

// Fails when the stage already holds a file whose name differs from `name` only in letter case:
// a FAT or exFAT card would keep one of the two.
Result<void> check_no_case_twin(const std::filesystem::path& stage, const std::string& name);

// jpg, jpeg, png, webp, mp4, m4v, webm in any letter case.
bool is_media_file_name(std::string_view name);

struct FileDigest {
  std::string sha256;  // 64 lower-case hex digits
  std::uint64_t size;  // bytes read
};

// Reads 1 MiB at a time; a failure is the system's description of the error.
Result<FileDigest> file_digest(const std::filesystem::path&);

// The SHA-256 of bytes in memory as 64 lower-case hexadecimal digits.
std::string sha256_of_bytes(std::string_view bytes);

}  // namespace vansig
