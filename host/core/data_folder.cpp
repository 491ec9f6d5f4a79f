/*
 * Chooses the data folder from the setting, the user's default or the current folder, and creates
 * the working subfolders below a given one.
 */
#include "core/data_folder.h"

#include <system_error>

namespace vansig {

std::filesystem::path prepare_data_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir / "library", ec);
  std::filesystem::create_directories(dir / "stage", ec);
  return dir;
}

std::filesystem::path configured_data_folder() {
  std::filesystem::path dir = data_folder_setting().value_or(std::filesystem::path());
  // A setting that is present but empty also falls to the default.
  if (dir.empty()) dir = default_data_folder();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  auto absolute = std::filesystem::absolute(dir, ec);
  return ec ? dir : absolute.lexically_normal();
}

}  // namespace vansig
