#pragma once
// The stale part sweep that start-up runs over the library folder.
#include <filesystem>

#include "core/clock.h"

namespace vansig {

// Removes part files left behind by writes that never finished. Never throws; failures are ignored.
void sweep_stale_parts(const std::filesystem::path& library_dir, const Clock& clock);

}  // namespace vansig
