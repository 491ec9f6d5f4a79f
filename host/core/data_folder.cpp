/*
 * Picks the program's data folder from environment variables and creates its two subfolders. The
 * two jobs are apart: configured_data_folder only works out a path, prepare_data_folder only
 * creates.
 */
#include "core/data_folder.h"

#include <cstdlib>
#include <system_error>

namespace vansig {

// A relative XDG_DATA_HOME is passed over for HOME; with neither usable the result is empty.
std::filesystem::path default_data_folder() {
  // XDG data home is the Linux counterpart of the roaming application-data folder.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg) / kAppIdentifier;
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / kAppIdentifier;
  return {};
}

bool data_folder_overridden() { return std::getenv("VANSIG_STUDIO_DATA") != nullptr; }

std::filesystem::path prepare_data_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  // Folders that already exist are left alone, so repeated calls do no harm.
  std::filesystem::create_directories(dir / "library", ec);
  std::filesystem::create_directories(dir / "stage", ec);
  return dir;
}

std::filesystem::path configured_data_folder() {
  std::filesystem::path dir;
  // Set but empty counts as unset here.
  if (const char* v = std::getenv("VANSIG_STUDIO_DATA"); v && *v) dir = v;
  else dir = default_data_folder();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  auto absolute = std::filesystem::absolute(dir, ec);
  return ec ? dir : absolute.lexically_normal();
}

}  // namespace vansig
