#pragma once
// The machine's volumes as drive letters; one implementation per platform
// (volumes_linux.cpp, volumes_win.cpp). The drive commands and the card writer see only this.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vansig {

enum class DriveType { Removable, Fixed, Other };

// One lettered volume of the machine.
struct Volume {
  std::string letter;          // "E:"
  std::filesystem::path root;  // where its files are: "E:\" on Windows, the mount point on Linux
  DriveType type = DriveType::Other;
};

struct VolumeInfo {
  std::string label;
  std::string fs;  // as users know it: FAT32, exFAT, NTFS, else the system's name
  std::uint32_t serial = 0;
};

struct FreeSpace {
  std::uint64_t free = 0;   // bytes the current user may still write
  std::uint64_t total = 0;  // size of the volume
  std::uint64_t cluster = 0;  // allocation unit: every file takes whole ones; 0 when unknown
};

class VolumeProvider {
 public:
  virtual ~VolumeProvider() = default;

  // The letter of this computer's own drive, such as "C:"; never among volumes().
  virtual std::string system_drive() = 0;
  // Every lettered volume but the system drive, in letter order, asked afresh.
  virtual std::vector<Volume> volumes() = 0;
  // The volume under `letter` (upper case, "E:"), if one is there now.
  virtual std::optional<Volume> find(const std::string& letter) = 0;
  // Label, file system and serial; nullopt when the volume cannot be queried.
  virtual std::optional<VolumeInfo> info(const Volume&) = 0;
  // Free and total bytes of the volume holding `path`.
  virtual std::optional<FreeSpace> space(const std::filesystem::path& path) = 0;
  // Writes the volume's cached data to the device; the system's description when that failed.
  virtual std::expected<void, std::string> flush(const Volume&) = 0;
  // Makes the next reads of the volume come from the medium: drops what the system still holds of
  // the device in memory, where it may. A file system in user space (exFAT through FUSE) reads its
  // device through that memory, so without this a read-back could see what was written, not the card.
  virtual void drop_cached(const Volume&) {}
  // Flushes, takes the volume off the system (retrying while it is busy) and ejects the
  // medium where possible. True exactly when the volume was dismounted.
  virtual bool eject(const Volume&) = 0;
};

std::shared_ptr<VolumeProvider> make_platform_volumes();

}  // namespace vansig
