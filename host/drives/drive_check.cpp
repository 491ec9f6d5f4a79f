/*
 * Turns a drive text into a mounted volume, checking its form first, then that it is not the
 * system drive, then that its root can be reached.
 */
#include "drives/drive_check.h"

#include <cctype>

namespace vansig {

Result<Volume> check_drive(VolumeProvider& volumes, std::string_view drive) {
  // The size is tested first, so both indexes are in range.
  if (drive.size() != 2 || !std::isalpha(static_cast<unsigned char>(drive[0])) || drive[1] != ':' ||
      static_cast<unsigned char>(drive[0]) > 0x7F)
    return std::unexpected(std::string("pick a drive first"));
  // Upper case, so "e:" and "E:" find the same volume.
  std::string letter{static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0]))), ':'};
  std::string system = volumes.system_drive();
  if (system.size() == 2 && std::toupper(static_cast<unsigned char>(system[0])) == letter[0] && system[1] == ':')
    return std::unexpected(std::string("that is this computer's own drive, not a card"));
  auto volume = volumes.find(letter);
  std::error_code ec;
  if (!volume || !std::filesystem::is_directory(volume->root, ec))
    return std::unexpected(std::string("that drive is no longer there; put the card back in"));
  return *volume;
}

}  // namespace vansig
