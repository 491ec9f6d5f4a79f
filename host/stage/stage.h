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

}  // namespace vansig
