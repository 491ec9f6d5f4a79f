#pragma once
// The Linux volume provider and the pieces of its decisions that tests reach directly.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drives/volumes.h"

namespace vansig {

// What the system knows of one block device; a partition answers for its disk but keeps its own node.
struct BlockDevice {
  bool loop = false;
  bool removable_media = false;    // the disk says its medium can be taken out
  std::vector<std::string> buses;  // the subsystems of the disk and of every device it hangs off
  std::string node;                // its device node, "/dev/sdb1"; empty when unknown
  std::string disk_sequence;       // changes with every medium put in; empty when unknown
};

// The block device with this number as libudev sees it; nullopt when there is none.
std::optional<BlockDevice> udev_block_device(unsigned major, unsigned minor);

struct LinuxVolumeOptions {
  std::function<std::optional<BlockDevice>(unsigned major, unsigned minor)> block_devices = udev_block_device;
  std::filesystem::path mountinfo = "/proc/self/mountinfo";
  // Loop devices are images on this machine, so they count as fixed; a test or a demo can have
  // them count as cards. Defaults to whether VANSIG_LOOP_CARDS is "1".
  std::optional<bool> loop_devices_removable;
  // When set, loop devices mounted outside this folder are left out altogether, so tests running
  // side by side each see only their own cards. Defaults to VANSIG_LOOP_CARDS_UNDER.
  std::optional<std::filesystem::path> loop_mounts_under;
};

// Whether `mount_point` is `folder` or lies inside it, compared by whole path parts.
bool mount_is_under(const std::filesystem::path& mount_point, const std::filesystem::path& folder);

std::shared_ptr<VolumeProvider> make_linux_volumes(LinuxVolumeOptions = {});

// One mount of the mount table.
struct MountEntry {
  std::string id;           // the kernel's mount id
  unsigned major = 0, minor = 0;
  std::string root;         // the folder of the file system that is mounted ("/" unless a bind mount)
  std::string mount_point;  // unescaped
  bool read_only = false;
  std::string fs_type;
  std::string source;
};

// The mounts of a mountinfo file, read by libmount; none when it cannot be read.
std::vector<MountEntry> read_mount_table(const std::filesystem::path& mountinfo);

// Removable when the disk says so or hangs off a USB, MMC/SD or memory-stick bus; loop devices
// follow `loop_removable`.
DriveType drive_type(const BlockDevice&, bool loop_removable);

// The name users know: FAT12/16/32 from the FAT version, exFAT, NTFS, else the system's name.
std::string display_fs_name(std::string_view blkid_type, std::string_view fat_version);

// FAT and exFAT "1234-ABCD" read as Windows shows it; NTFS its low 32 bits; others the first
// 32 bits of their UUID; 0 when there is none.
std::uint32_t serial_from_uuid(std::string_view blkid_type, std::string_view uuid);

}  // namespace vansig
