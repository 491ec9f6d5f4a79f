// Until the library provides its sweep, start-up links against this empty one; the library's
// own definition replaces it.
#include "storage/library_sweep.h"

namespace vansig {

[[gnu::weak]] void sweep_stale_parts(const std::filesystem::path&, const Clock&) {}

}  // namespace vansig
