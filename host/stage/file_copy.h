#pragma once
// Copying a file so that no reader ever sees it half-written. One implementation per platform.
#include <filesystem>

#include "core/args.h"

namespace vansig {

// Copies `from` to a temporary name beside `to`, flushes it to the device and renames it to `to`.
// A failure removes the temporary file and is the system's description of the error.
Result<void> copy_file_flushed(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vansig
