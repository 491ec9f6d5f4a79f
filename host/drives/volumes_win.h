#pragma once
// The Windows volume provider, over the system calls below; tests hand in their own answers to see
// every path of a drive list and an ejection, including those Wine cannot show.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "drives/volumes.h"

namespace vansig {

// A whole volume opened for device I/O ("\\.\E:"). Each call answers whether the system did it.
class VolumeDevice {
 public:
  virtual ~VolumeDevice() = default;  // closing the device also lets go of a lock
  virtual bool flush() = 0;           // FlushFileBuffers
  virtual bool lock() = 0;            // FSCTL_LOCK_VOLUME
  virtual bool dismount() = 0;        // FSCTL_DISMOUNT_VOLUME
  virtual bool allow_removal() = 0;   // IOCTL_STORAGE_MEDIA_REMOVAL, removal not prevented
  virtual bool eject_medium() = 0;    // IOCTL_STORAGE_EJECT_MEDIA
};

struct WindowsDriveCalls {
  std::function<std::uint32_t()> logical_drives;  // GetLogicalDrives: bit 0 is A:, bit 25 is Z:
  std::function<DriveType(const std::filesystem::path& root)> drive_type;  // GetDriveTypeW
  std::function<std::optional<VolumeInfo>(const std::filesystem::path& root)> volume_information;
  std::function<std::optional<FreeSpace>(const std::filesystem::path& path)> free_space;
  std::function<std::string()> system_drive;  // the SystemDrive variable, "C:" when unset
  // The volume of a letter ("E:") opened for reading and writing, shared; null when it cannot be.
  std::function<std::unique_ptr<VolumeDevice>(const std::string& letter)> open_volume;
  // The pause between two refused locks.
  std::function<void(std::chrono::milliseconds)> wait;
};

// The real system calls.
WindowsDriveCalls windows_drive_calls();

// Lock attempts before an ejection gives up, and the pause after each refusal (about 3 seconds).
inline constexpr int kLockAttempts = 12;
inline constexpr std::chrono::milliseconds kLockRetryWait{250};

std::shared_ptr<VolumeProvider> make_windows_volumes(WindowsDriveCalls calls = windows_drive_calls());

}  // namespace vansig
