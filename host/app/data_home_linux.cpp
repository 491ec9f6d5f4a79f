/*
 * Finds the data folder from environment variables: XDG_DATA_HOME, then HOME, and an empty path
 * when neither serves. VANSIG_STUDIO_DATA is read separately, afresh on each call.
 */
#include <cstdlib>

#include "core/data_folder.h"

namespace vansig {

std::filesystem::path default_data_folder() {
  // XDG data home is the Linux counterpart of the roaming application-data folder.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg) / kAppIdentifier;
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / kAppIdentifier;
  return {};
}

std::optional<std::filesystem::path> data_folder_setting() {
  const char* v = std::getenv("VANSIG_STUDIO_DATA");
  // Only an unset variable is nullopt; one set to nothing gives an empty path and still counts as
  // overridden.
  if (!v) return std::nullopt;
  return std::filesystem::path(v);
}

bool data_folder_overridden() { return std::getenv("VANSIG_STUDIO_DATA") != nullptr; }

}  // namespace vansig
